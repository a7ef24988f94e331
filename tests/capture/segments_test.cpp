// SPDX-License-Identifier: MIT
// segments_test.cpp -- how a parallel capture cuts the show and how many processes it takes
#include "capture/capture_options.h"
#include "capture/parallel/plan.h"
#include "capture/parallel/split_policy.h"
#include "capture/parallel_capture.h"
#include "capture/segment_split.h"
#include "capture/worker_assignment.h"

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

// What the module makes each process take counts for every one of them,
// with the default and an explicit --jobs alike.
TEST(Segments, TheModulesMemoryBoundsTheProcessesToo)
{
    CaptureOptions folder;
    folder.capturePath = "frames";
    constexpr std::uint64_t gb = std::uint64_t(1) << 30;
    struct Case {
        int jobs;
        std::uint64_t music, available;
        int expected;
    };
    for (const Case c : {Case{8, 0, 10 * gb, 8}, Case{8, 2200 * (gb >> 10), 10 * gb, 3}, Case{24, 20 * gb, 10 * gb, 1},
                         Case{3, 2 * gb, 0, 3}}) {   // available 0: not known, taken as asked
        SCOPED_TRACE(std::to_string(c.jobs) + " jobs, " + std::to_string(c.music >> 20) + " MB of music");
        EXPECT_EQ(fittingCaptureJobs(folder, 640, 480, c.jobs, c.music, c.available, 8), c.expected);
    }
}

// A split gives the new worker the frames from the point where both finish
// at once, never a frame the worker is about to draw or has drawn, and none
// when starting the new one would cost more than the rest.
TEST(Segments, ASplitMeetsInTheMiddleOfWhatIsLeft)
{
    struct Case {
        std::uint64_t next, end;
        double start, forward;
        std::uint64_t cut;
    };
    for (const Case& c : {Case{10, 30, 0, 0, 20}, Case{0, 1800, 10, 0.01, 910}, Case{100, 200, 20, 0, 160},
                          Case{1700, 1800, 4, 0.05, 1797}, Case{1700, 1800, 4, 0.06, 1807 /* past the end */},
                          Case{10, 11, 0, 0, 0}, Case{10, 10, 0, 0, 0}, Case{10, 30, 1e9, 0, 0}, Case{0, 3, 0, 0, 2}}) {
        SCOPED_TRACE(std::to_string(c.next) + ".." + std::to_string(c.end));
        const std::uint64_t cut = segmentSplit::point(c.next, c.end, c.start, c.forward);
        if (c.cut >= c.end) {
            EXPECT_EQ(cut, 0u);   // the new worker would only arrive after the end
            continue;
        }
        EXPECT_EQ(cut, c.cut);
        if (cut > 0) {   // both take as long: cut - next = start + forward * cut + end - cut
            EXPECT_GT(cut, c.next);
            EXPECT_LT(cut, c.end);
            EXPECT_NEAR(static_cast<double>(cut - c.next),
                        c.start + c.forward * static_cast<double>(cut) + static_cast<double>(c.end - cut), 2.0);
        }
    }
}

TEST(Segments, TheChannelsLinesReadBackAndNonsenseIsSkipped)
{
    std::string heard = segmentSplit::atLine(42) + "cut x\nat -1\n" + segmentSplit::cutLine(0) +
                        segmentSplit::splitLine(12.5, 0.0087) + "split 1\n" + "at 7";   // the last line unfinished
    std::optional<segmentSplit::Message> m = segmentSplit::take(heard);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->kind, segmentSplit::Message::at);
    EXPECT_EQ(m->frame, 42u);
    ASSERT_TRUE(m = segmentSplit::take(heard));
    EXPECT_EQ(m->kind, segmentSplit::Message::cut);
    EXPECT_EQ(m->frame, 0u);
    ASSERT_TRUE(m = segmentSplit::take(heard));
    EXPECT_EQ(m->kind, segmentSplit::Message::split);
    EXPECT_DOUBLE_EQ(m->startCost, 12.5);
    EXPECT_DOUBLE_EQ(m->forwardCost, 0.0087);
    EXPECT_FALSE(segmentSplit::take(heard));
    EXPECT_EQ(heard, "at 7");   // kept for the rest of the line
}

// The coordinator asks the worker whose split saves the most time, one at a
// time, only while fewer than `jobs` run, and only when the saving beats
// both a second and a new worker's start.
TEST(Segments, TheSplitGoesToTheWorkerWithTheMostTimeLeft)
{
    // Each drew 100 frames in 10 s since it began drawing at t = 0: 0.1 s a frame.
    const auto drawing = [](std::uint64_t at, std::uint64_t end) {
        WorkerProgress w;
        w.running = true;
        w.end = end;
        w.at = at;
        w.drawingAt = 1e-9;
        w.drawingFrom = at - 100;
        return w;
    };
    const WorkerProgress done{};                 // ended: its core is free
    const SplitRules rules{3, 0.0, -1, {2.0}};   // a new worker starts in 2 s
    const double now = 10;
    std::vector<WorkerProgress> workers{done, drawing(200, 1000), drawing(1100, 1400)};
    std::optional<SplitChoice> choice = chooseSplit(workers, rules, now);
    ASSERT_TRUE(choice);
    EXPECT_EQ(choice->worker, 1u);                // 800 frames left against 300
    EXPECT_NEAR(choice->startCost, 20.0, 1e-6);   // 2 s at 0.1 s a frame

    // Not while a split is asked for, nor with every core busy.
    workers[2].asked = true;
    EXPECT_FALSE(chooseSplit(workers, rules, now));
    workers[2].asked = false;
    EXPECT_FALSE(chooseSplit(workers, SplitRules{2, 0.0, -1, {2.0}}, now));
    // Nor when it declined, nor before it has drawn two frames; the other one is asked then.
    workers[1].declined = true;
    choice = chooseSplit(workers, rules, now);
    ASSERT_TRUE(choice);
    EXPECT_EQ(choice->worker, 2u);
    workers[2].at = workers[2].drawingFrom + 1;
    EXPECT_FALSE(chooseSplit(workers, rules, now));
    // A few frames left save less than a new worker's start.
    EXPECT_FALSE(chooseSplit({done, drawing(990, 1020)}, SplitRules{2, 0.0, -1, {2.0}}, now));
    // DEMO_CAPTURE_SPLIT_SECONDS 0: any saving will do.
    EXPECT_TRUE(chooseSplit({done, drawing(990, 1020)}, SplitRules{2, 0.0, 0, {}}, now));
}

// The hidden options the coordinator writes are those a worker reads back.
TEST(Segments, AWorkersAssignmentReadsBackAsWritten)
{
    const WorkerAssignment sent{120, 340, 2, 0, 3, "/t/m:x.wav", "/t/frames1"};
    const std::vector<std::string> arguments = sent.toArguments();
    ASSERT_EQ(arguments.size(), 2u);
    EXPECT_EQ(arguments[0], "--capture=/t/frames1");
    const std::string prefix = "--capture-worker=";
    ASSERT_EQ(arguments[1].rfind(prefix, 0), 0u);
    const std::optional<WorkerAssignment> read = WorkerAssignment::parse(arguments[1].substr(prefix.size()));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->first, 120u);
    EXPECT_EQ(read->end, 340u);
    EXPECT_EQ(read->outputThreads, 2);
    EXPECT_EQ(read->channelIn, 0);
    EXPECT_EQ(read->channelOut, 3);
    EXPECT_EQ(read->musicPath, "/t/m:x.wav");   // the rest of the value, colons and all
    EXPECT_EQ(WorkerAssignment{}.toArguments(), (std::vector<std::string>{"--capture-worker=0:0:0:-:"}));
    for (const char* bad : {"1:2", "1:2:0:3:m.wav", "x:2:0:-:m", "1:2:0:-:", "-1:2:0:-:m", "1:2:99999:-:m"})
        EXPECT_FALSE(WorkerAssignment::parse(bad)) << bad;

    const SongMeasure song{8064, 14520000};
    const std::string songText = songArgument(song);
    ASSERT_EQ(songText, "--capture-song=8064:14520000");
    const std::optional<SongMeasure> measured = parseSongMeasure(songText.substr(songText.find('=') + 1));
    ASSERT_TRUE(measured);
    EXPECT_EQ(measured->samplesBeforeStart, 8064u);
    EXPECT_EQ(measured->length, 14520000u);
    for (const char* bad : {"12", "-1:5", ":5", "5:"})
        EXPECT_FALSE(parseSongMeasure(bad)) << bad;
}
