// SPDX-License-Identifier: MIT
// segments_test.cpp -- how a parallel capture cuts the show and how many processes it takes
#include "capture/capture_options.h"
#include "capture/parallel_capture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

TEST(Segments, EveryWorkerTakesAboutAsLongAndEverySegmentHasFrames)
{
    struct Case {
        std::uint64_t frames;
        int jobs;
        double cost;
    };
    for (const Case& c : {Case{19737, 15, 0.12}, Case{1800, 4, 0.4}, Case{5, 8, 0.12}, Case{1, 3, 0.12},
                          Case{1000, 1, 0.12}, Case{600, 6, 0.02}}) {
        SCOPED_TRACE(std::to_string(c.frames) + " frames, " + std::to_string(c.jobs) + " jobs");
        const std::vector<std::uint64_t> starts = segmentStarts(c.frames, c.jobs, c.cost);
        ASSERT_EQ(starts.size(), std::min<std::uint64_t>(c.frames, static_cast<std::uint64_t>(c.jobs)));
        EXPECT_EQ(starts.front(), 0u);
        std::vector<double> times;
        for (std::size_t i = 0; i < starts.size(); ++i) {
            const std::uint64_t end = i + 1 < starts.size() ? starts[i + 1] : c.frames;
            ASSERT_LT(starts[i], end);   // at least one frame each, in order
            times.push_back(c.cost * static_cast<double>(starts[i]) + static_cast<double>(end - starts[i]));
        }
        if (c.frames >= 100 * static_cast<std::uint64_t>(c.jobs)) {
            const auto [low, high] = std::minmax_element(times.begin(), times.end());
            EXPECT_LT(*high - *low, 0.01 * *high + 2) << "unbalanced";
        }
    }
}

TEST(Segments, MemoryBoundsTheProcesses)
{
    CaptureOptions folder, video;
    folder.capturePath = "frames";
    video.capturePath = "show.mp4";
    // x264 at 3840x2160 needs gigabytes; a folder at 640x480 a fraction of one.
    EXPECT_GT(captureWorkerBytes(video, 3840, 2160), std::uint64_t(3) << 30);
    EXPECT_LT(captureWorkerBytes(folder, 640, 480), std::uint64_t(1) << 30);
    EXPECT_GE(defaultCaptureJobs(video, 3840, 2160), 1);
    EXPECT_LE(defaultCaptureJobs(video, 3840, 2160), defaultCaptureJobs(folder, 640, 480));
}
