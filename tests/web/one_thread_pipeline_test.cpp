// SPDX-License-Identifier: MIT
// one_thread_pipeline_test.cpp -- the capture's frame pipeline where started threads do not run beside their starter
//
// Built with the web build's platform answers (capabilities_web.cpp): a worker
// there would run at once and wait for frames forever. Each frame's job must
// run in submit, on the calling thread, in order, however many workers are asked for.
#include "capture/frame_pipeline.h"
#include "platform/process.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

int platform::usableCores() { return 4; }   // frame_pipeline.cpp's defaultWorkers asks; this build has no process.cpp

TEST(OneThreadPipeline, EachFrameRunsInSubmitOnTheCallingThreadInOrder)
{
    for (const int workers : {0, 1, 4}) {
        std::vector<std::uint64_t> ran;
        std::vector<std::thread::id> threads;
        FramePipeline pipeline(4, workers, 2, [&](std::uint64_t index, const std::uint8_t* frame, std::string& why) {
            ran.push_back(index);
            threads.push_back(std::this_thread::get_id());
            EXPECT_EQ(frame[0], static_cast<std::uint8_t>(index));
            why = "frame " + std::to_string(index);
            return index != 3;
        });
        for (std::uint64_t i = 0; i < 6; ++i) {
            std::uint8_t* frame = pipeline.acquire();
            std::memset(frame, static_cast<int>(i), 4);
            EXPECT_EQ(pipeline.submit(), i < 3) << "workers " << workers << ", frame " << i;
            EXPECT_EQ(ran.size(), i + 1) << "the job ran in submit";
        }
        EXPECT_EQ(pipeline.finish(), std::optional<std::uint64_t>(3));
        EXPECT_EQ(pipeline.error(), "frame 3");
        EXPECT_EQ(ran, (std::vector<std::uint64_t>{0, 1, 2, 3, 4, 5}));
        for (const std::thread::id id : threads)
            EXPECT_EQ(id, std::this_thread::get_id());
    }
}
