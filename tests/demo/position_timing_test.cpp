// SPDX-License-Identifier: MIT
// position_timing_test.cpp -- the --benchmark table: what is counted where, and when counting stops
#include "demo/position_timing.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Ms = std::chrono::milliseconds;

struct Frame {
    int position;
    int doneMs;
    bool showOver = false;
};

std::vector<PositionTiming::Row> table(const std::vector<Frame>& frames)
{
    PositionTiming timing;
    const PositionTiming::Clock::time_point origin{};
    for (const Frame& f : frames)
        timing.frame(f.position, origin + Ms(f.doneMs), f.showOver);
    return timing.rows();
}

// The frames after the show, at the finished song's position 0, count nowhere:
// position 0's span stays its own instead of the whole show's.
TEST(PositionTiming, StopsCountingWhenTheShowIsOver)
{
    struct Case {
        const char* what;
        std::vector<Frame> after;
    };
    const Case cases[] = {
        {"the show said it ended", {{1, 70, true}, {0, 80}, {0, 90}}},
        {"the song finished", {{0, 70, true}}},
        {"the position went back to 0", {{0, 70}, {0, 80}}},
    };
    for (const Case& c : cases) {
        std::vector<Frame> frames = {{0, 0}, {0, 10}, {0, 20}, {1, 30}, {1, 50}, {1, 60}};
        frames.insert(frames.end(), c.after.begin(), c.after.end());
        const std::vector<PositionTiming::Row> rows = table(frames);
        ASSERT_EQ(rows.size(), 2u) << c.what;
        EXPECT_EQ(rows[0].position, 0) << c.what;
        EXPECT_EQ(rows[0].frames, 3) << c.what;
        EXPECT_DOUBLE_EQ(rows[0].seconds, 0.020) << c.what;
        EXPECT_EQ(rows[1].frames, 3) << c.what;
        EXPECT_DOUBLE_EQ(rows[1].seconds, 0.030) << c.what;
    }
}

// A frame's time runs from the frame before, whatever its position; the
// longest and the 99th percentile are the position's own.
TEST(PositionTiming, GivesEachPositionItsLongestFrameAndNinetyNinthPercentile)
{
    std::vector<Frame> frames = {{0, 0}, {0, 10}};
    int at = 10;
    for (int i = 0; i < 199; ++i)
        frames.push_back({1, at += (i == 50 ? 40 : i < 2 ? 20 : 10)});   // two of 20 ms, one of 40 ms, the rest 10
    const std::vector<PositionTiming::Row> rows = table(frames);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_NEAR(rows[0].longestMs, 10, 1e-3);
    EXPECT_NEAR(rows[1].longestMs, 40, 1e-3);
    EXPECT_NEAR(rows[1].p99Ms, 20, 1e-3);   // 199 frames: the 198th fastest is one of the two 20-ms ones
    EXPECT_NEAR(rows[1].framesPerSecond, 198 / ((at - 30) / 1000.0), 1e-9);
}

}   // namespace
