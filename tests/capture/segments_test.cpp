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

TEST(Segments, CostlierScenesGetShorterSegments)
{
    // Frames 0..999 cost half a frame, 1000..1999 one and a half: each worker's
    // fast-forward plus its drawing comes out the same, whatever the weights.
    const std::vector<CostSpan> cost{{0, 0.5}, {1000, 1.5}};
    const auto drawn = [&](std::uint64_t f) {
        const double light = static_cast<double>(std::min<std::uint64_t>(f, 1000));
        return 0.5 * light + 1.5 * (static_cast<double>(f) - light);
    };
    struct Case {
        int jobs;
        double forward;
    };
    for (const Case& c : {Case{2, 0.015}, Case{4, 0.12}, Case{7, 0.4}}) {
        SCOPED_TRACE(std::to_string(c.jobs) + " jobs");
        const std::vector<std::uint64_t> starts = segmentStarts(2000, c.jobs, c.forward, cost);
        ASSERT_EQ(starts.size(), static_cast<std::size_t>(c.jobs));
        EXPECT_EQ(starts.front(), 0u);
        std::vector<double> times;
        for (std::size_t i = 0; i < starts.size(); ++i) {
            const std::uint64_t end = i + 1 < starts.size() ? starts[i + 1] : 2000;
            ASSERT_LT(starts[i], end);
            times.push_back(c.forward * static_cast<double>(starts[i]) + drawn(end) - drawn(starts[i]));
        }
        const auto [low, high] = std::minmax_element(times.begin(), times.end());
        EXPECT_LT(*high - *low, 0.01 * *high + 2) << "unbalanced";
        // The light first frames make the first segment longer than an even share.
        EXPECT_GT(starts.size() > 1 ? starts[1] : 2000, 2000u / starts.size());
    }
    // No weights, one frame a segment, or one job: as the even split.
    EXPECT_EQ(segmentStarts(19737, 15, 0.12, {}), segmentStarts(19737, 15, 0.12));
    EXPECT_EQ(segmentStarts(3, 8, 0.12, cost), (std::vector<std::uint64_t>{0, 1, 2}));
    EXPECT_EQ(segmentStarts(500, 1, 0.12, cost), (std::vector<std::uint64_t>{0}));
}

TEST(Segments, TheShowsCostsStartAtItsFirstFrameInOrder)
{
    for (const int fps : {1, 30, 60, 1000}) {
        const std::vector<CostSpan> cost = showDrawCost(fps);
        ASSERT_FALSE(cost.empty());
        EXPECT_EQ(cost.front().first, 0u);
        for (std::size_t i = 1; i < cost.size(); ++i)
            EXPECT_GT(cost[i].first, cost[i - 1].first);
        for (const CostSpan& span : cost)
            EXPECT_GT(span.cost, 0);
    }
}
