// SPDX-License-Identifier: MIT
// parallel_join_test.cpp -- a parallel capture's video join: a music that cannot be rendered fails the capture
#include "capture/parallel/join.h"
#include "capture/parallel/voices.h"
#include "capture/parallel/worker_set.h"
#include "harness/temp_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

// The coordinator renders a video's music while the workers draw: when that
// fails, the capture fails with the music's reason, no ffmpeg is started for
// it, and no video is made (it is not padded with silence).
TEST(ParallelJoin, AMusicThatCannotBeRenderedFailsTheVideo)
{
    const TempFolder work("parallel_join_");
    ParallelPlan plan;
    plan.output = (work.path() / "show.mp4").string();
    plan.video = true;
    plan.fps = 60;
    plan.total = 120;
    plan.starts = {0};
    bool rendered = false;
    const VideoMusic music = renderVideoMusic(
        plan,
        [&](std::vector<std::int16_t>& out) {
            rendered = true;
            out.assign(1000, 0);
            return std::string("the music stopped: the module's samples end early");
        },
        work.path().string());
    EXPECT_TRUE(rendered);
    EXPECT_EQ(music.failure, "the music stopped: the module's samples end early");
    EXPECT_EQ(music.audioCode, -1);   // never encoded
    EXPECT_FALSE(std::filesystem::exists(work.path() / "music.m4a"));

    const std::vector<Worker> workers;
    WorkerVoices voices;
    testing::internal::CaptureStderr();
    const int code = joinVideo(JoinInput{plan, workers, work.path().string(), "", voices}, music);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(code, 1);
    EXPECT_EQ(said, "capture failed: the music stopped: the module's samples end early\n"
                    "capture: no video was written\n");
    EXPECT_FALSE(std::filesystem::exists(plan.output));
}
