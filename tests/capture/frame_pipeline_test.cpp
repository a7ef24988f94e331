// SPDX-License-Identifier: MIT
// frame_pipeline_test.cpp -- the output's worker threads: every frame once, the first failure, bounded memory
#include "capture/frame_pipeline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <new>
#include <set>
#include <thread>
#include <vector>

TEST(FramePipeline, EveryFrameRunsOnceWithItsBytesAndTheLowestFailureIsReported)
{
    constexpr std::size_t bytes = 64;
    constexpr std::size_t slots = 4;
    std::mutex seenMutex;
    std::multiset<std::uint64_t> seen;
    std::atomic<int> running{0}, mostRunning{0};
    std::atomic<std::uint64_t> done{0};
    FramePipeline pipeline(bytes, 3, slots, [&](std::uint64_t index, const std::uint8_t* frame, std::string& why) {
        const int now = ++running;
        for (int most = mostRunning; now > most && !mostRunning.compare_exchange_weak(most, now);) {}
        std::this_thread::sleep_for(std::chrono::milliseconds(index % 3));   // out of order
        bool intact = true;
        for (std::size_t i = 0; i < bytes; ++i)
            intact = intact && frame[i] == static_cast<std::uint8_t>(index);
        {
            const std::lock_guard<std::mutex> lock(seenMutex);
            seen.insert(intact ? index : 1000 + index);
        }
        --running;
        ++done;
        if (index == 7 || index == 5) {
            why = "frame " + std::to_string(index) + " failed";
            return false;
        }
        return true;
    });
    bool accepted = true;
    for (std::uint64_t k = 0; k < 20; ++k) {
        std::uint8_t* frame = pipeline.acquire();
        EXPECT_LE(k - done, slots - 1) << "frames held beyond the slots";
        std::memset(frame, static_cast<int>(k), bytes);
        accepted = pipeline.submit() && accepted;
    }
    EXPECT_EQ(pipeline.finish(), std::optional<std::uint64_t>(5));
    EXPECT_EQ(pipeline.error(), "frame 5 failed");
    EXPECT_FALSE(accepted);   // submit tells once a frame has failed
    EXPECT_EQ(pipeline.submitted(), 20u);
    std::multiset<std::uint64_t> expected;
    for (std::uint64_t k = 0; k < 20; ++k)
        expected.insert(k);
    EXPECT_EQ(seen, expected);              // each frame once, with the bytes it was given
    EXPECT_LE(mostRunning.load(), 3 + 1);   // the workers, and the capture's thread while it waits for a slot
    EXPECT_FALSE(pipeline.submit());        // after finish nothing more is taken
}

// Workers that get no time (a machine busy with other work, the workers at
// the lowest priority) do not stop the capture: while no slot is free, the
// capturing thread runs the queued frames itself, each once, in the order
// they came.
TEST(FramePipeline, TheCapturingThreadRunsQueuedFramesWhileTheWorkersGetNoTime)
{
    const std::thread::id capturing = std::this_thread::get_id();
    std::mutex gate;
    std::unique_lock<std::mutex> workersHeld(gate);   // the workers wait here until the frames are in
    std::mutex seenMutex;
    std::multiset<std::uint64_t> seen;
    std::vector<std::uint64_t> ranHere;
    FramePipeline pipeline(8, 2, 4, [&](std::uint64_t index, const std::uint8_t*, std::string&) {
        if (std::this_thread::get_id() == capturing) {
            ranHere.push_back(index);
        } else {
            const std::lock_guard<std::mutex> wait(gate);
        }
        const std::lock_guard<std::mutex> lock(seenMutex);
        seen.insert(index);
        return true;
    });
    for (int k = 0; k < 20; ++k) {
        pipeline.acquire();
        ASSERT_TRUE(pipeline.submit());
    }
    workersHeld.unlock();
    EXPECT_EQ(pipeline.finish(), std::nullopt);
    std::multiset<std::uint64_t> expected;
    for (std::uint64_t k = 0; k < 20; ++k)
        expected.insert(k);
    EXPECT_EQ(seen, expected);
    // Two slots stay with the held workers: the capture ran the rest, oldest first.
    EXPECT_GE(ranHere.size(), 20u - 4u);
    EXPECT_TRUE(std::is_sorted(ranHere.begin(), ranHere.end()));
}

// And at the end: finish runs what is still queued itself, so the end of a
// capture or its Ctrl-C waits only for the frames the workers have begun.
TEST(FramePipeline, FinishRunsTheQueuedFramesItselfWhileTheWorkersGetNoTime)
{
    const std::thread::id capturing = std::this_thread::get_id();
    std::mutex gate;
    std::condition_variable opened;
    bool open = false;
    std::atomic<int> ran{0}, ranHere{0};
    FramePipeline pipeline(8, 2, 6, [&](std::uint64_t, const std::uint8_t*, std::string&) {
        if (std::this_thread::get_id() == capturing) {
            ++ranHere;
        } else {
            std::unique_lock<std::mutex> lock(gate);
            opened.wait(lock, [&] { return open; });
        }
        ++ran;
        return true;
    });
    for (int k = 0; k < 6; ++k) {   // six slots: submitting never waits
        pipeline.acquire();
        ASSERT_TRUE(pipeline.submit());
    }
    // The workers hold at most two frames; the gate opens once the other
    // four have run here (or after a while, so that a fault fails, not hangs).
    std::thread opener([&] {
        for (int tries = 0; tries < 10000 && ranHere.load() < 4; ++tries)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        {
            const std::lock_guard<std::mutex> lock(gate);
            open = true;
        }
        opened.notify_all();
    });
    EXPECT_EQ(pipeline.finish(), std::nullopt);
    opener.join();
    EXPECT_EQ(ran.load(), 6);
    EXPECT_GE(ranHere.load(), 4);
}

TEST(FramePipeline, AFrameOutOfMemoryFailsLikeAnyOtherInsteadOfEndingTheProgram)
{
    // What a memory limit (ulimit -v) does to a frame writer's buffers.
    FramePipeline pipeline(16, 2, 4, [](std::uint64_t index, const std::uint8_t*, std::string&) -> bool {
        if (index == 3)
            throw std::bad_alloc();
        return true;
    });
    for (int k = 0; k < 8; ++k) {
        pipeline.acquire();
        pipeline.submit();
    }
    EXPECT_EQ(pipeline.finish(), std::optional<std::uint64_t>(3));
    EXPECT_EQ(pipeline.error(), "out of memory");
}
