// SPDX-License-Identifier: MIT
// process_test.cpp -- lowering the drawing threads' priority, and children that do not inherit it
#include "platform/process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <pthread.h>        // pthread_setname_np
#include <sys/resource.h>   // getpriority, setpriority
#include <sys/wait.h>       // waitpid
#include <thread>
#include <unistd.h>   // fork
#include <vector>

namespace {

int niceOf(long thread) { return getpriority(PRIO_PROCESS, static_cast<id_t>(thread)); }

// The caller and the renderer's threads yield; the threads of the audio
// libraries and any thread of another name keep their priority, and a
// renderer thread already lower is not raised. A child forked afterwards
// runs at the process's first value again where the system lets it. The
// values are taken from the one the test starts at (a suite run under
// `nice` starts above 0), within the highest nice value, 19.
TEST(ThreadPriority, OnlyTheCallerAndTheRenderersThreadsYield)
{
    const int start = getpriority(PRIO_PROCESS, 0);
    const int lowered = std::min(start + 10, 19), lowerStill = std::min(start + 15, 19);
    struct Case {
        const char* name;
        int ownNice;
        bool lowered;
    };
    const Case cases[] = {
        {"llvmpipe-0", start, true},       {"llvmpipe-11", start, true},
        {"llvmpipe-1", lowerStill, false}, {"SDLAudioP1", start, false},
        {"threaded-ml", start, false},     {"data-loop.0", start, false},
        {"pw-thread-loop", start, false},  {"", start, false},   // unnamed: the program's own name
    };
    constexpr int count = sizeof cases / sizeof cases[0];
    std::atomic<long> ids[count] = {};
    std::atomic<bool> done{false};
    std::vector<std::thread> threads;
    for (int i = 0; i < count; ++i)
        threads.emplace_back([&, i] {
            if (*cases[i].name)
                pthread_setname_np(pthread_self(), cases[i].name);
            if (cases[i].ownNice != start)
                setpriority(PRIO_PROCESS, static_cast<id_t>(platform::currentThreadId()), cases[i].ownNice);
            ids[i] = platform::currentThreadId();
            while (!done)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        });
    for (auto& id : ids)
        while (id == 0)
            std::this_thread::yield();
    const int first = niceOf(platform::currentThreadId());
    int before[count];
    for (int i = 0; i < count; ++i)
        before[i] = niceOf(ids[i]);

    EXPECT_GE(platform::lowerRenderingThreadsPriority(lowered), 3);

    EXPECT_EQ(niceOf(platform::currentThreadId()), lowered);
    for (int i = 0; i < count; ++i)
        EXPECT_EQ(niceOf(ids[i]), cases[i].lowered ? lowered : before[i]) << cases[i].name;
    done = true;
    for (std::thread& t : threads)
        t.join();

    const pid_t child = fork();
    if (child == 0)
        _exit(getpriority(PRIO_PROCESS, 0) + 20);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    rlimit limit{};
    getrlimit(RLIMIT_NICE, &limit);
    const bool mayRaise = geteuid() == 0 || limit.rlim_cur == RLIM_INFINITY || 20 - int(limit.rlim_cur) <= first;
    if (mayRaise) {
        EXPECT_EQ(WEXITSTATUS(status) - 20, first) << "the child kept the lowered value";
    }
    setpriority(PRIO_PROCESS, 0, first);   // where allowed: the other tests run at the first value
}

TEST(ThreadPriority, RendererThreadsAreKnownByName)
{
    EXPECT_TRUE(platform::isRendererThreadName("llvmpipe-0"));
    EXPECT_TRUE(platform::isRendererThreadName("llvmpipe-14"));
    for (const char* other : {"llvmpipe", "demo640", "SDLAudioP1", "threaded-ml", "data-loop.0", ""})
        EXPECT_FALSE(platform::isRendererThreadName(other)) << other;
}

}   // namespace
