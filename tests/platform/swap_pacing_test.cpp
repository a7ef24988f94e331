// SPDX-License-Identifier: MIT
// swap_pacing_test.cpp -- the frame pacer's releases: a grid one refresh apart that follows a swap which waited
#include "platform/swap_pacing.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using platform::FramePacer;
using Ms = std::chrono::milliseconds;

// A swap of `took` ms that began `start` ms after the clock's origin, and when the pacer releases the next frame.
struct Swap {
    int start;
    int took;
    int released;
};

TEST(FramePacer, ReleasesFramesOnAGridOneRefreshApart)
{
    const Ms period{16};
    struct Case {
        const char* what;
        std::vector<Swap> swaps;
    };
    const Case cases[] = {
        {"quick frames wait out the rest of each period", {{0, 1, 1}, {3, 1, 17}, {20, 1, 33}, {36, 1, 49}}},
        {"a frame a little late is followed by a shorter wait", {{0, 1, 1}, {3, 1, 17}, {22, 2, 33}, {35, 1, 49}}},
        {"more than a period behind: a new grid from now, no burst", {{0, 1, 1}, {60, 1, 61}, {63, 1, 77}}},
        {"a swap that waited for the display follows its phase", {{0, 1, 1}, {3, 14, 17}, {21, 12, 33}, {35, 1, 49}}},
        {"a slow swap still keeps a period after the last frame", {{0, 1, 1}, {3, 9, 17}, {19, 9, 33}}},
    };
    for (const Case& c : cases) {
        FramePacer pacer;
        const FramePacer::Clock::time_point origin{};
        for (const Swap& s : c.swaps) {
            const auto release = pacer.afterSwap(origin + Ms(s.start), origin + Ms(s.start + s.took), period);
            const auto swapEnd = origin + Ms(s.start + s.took);
            EXPECT_EQ(std::max(release, swapEnd) - origin, Ms(s.released)) << c.what << ", swap at " << s.start;
        }
    }
}

TEST(FramePacer, AnUnknownRefreshRateCountsAsSixtyHertz)
{
    EXPECT_EQ(platform::pacingRefreshRate(0), 60);
    EXPECT_EQ(platform::pacingRefreshRate(-1), 60);
    EXPECT_EQ(platform::pacingRefreshRate(144), 144);
}

}   // namespace
