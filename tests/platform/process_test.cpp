// process_test.cpp -- lowering the priority of the process's other threads
#include "platform/process.h"

#include <gtest/gtest.h>

#include <atomic>
#include <sys/resource.h>   // getpriority
#include <thread>

namespace {

int niceOf(long thread) { return getpriority(PRIO_PROCESS, static_cast<id_t>(thread)); }

// The caller and an ordinary thread take the new value; the spared thread
// keeps its own, and a thread already lower is not raised.
TEST(ThreadPriority, OtherThreadsYieldButTheSparedOneAndLowerOnesKeepTheirs)
{
    std::atomic<long> worker{0}, spared{0}, lazy{0};
    std::atomic<bool> done{false};
    auto park = [&done](std::atomic<long>& id, int ownNice) {
        if (ownNice > 0)
            setpriority(PRIO_PROCESS, static_cast<id_t>(platform::currentThreadId()), ownNice);
        id = platform::currentThreadId();
        while (!done)
            std::this_thread::yield();
    };
    std::thread a(park, std::ref(worker), 0), b(park, std::ref(spared), 0), c(park, std::ref(lazy), 15);
    while (worker == 0 || spared == 0 || lazy == 0)
        std::this_thread::yield();
    const int sparedBefore = niceOf(spared);

    platform::lowerOtherThreadsPriority(10, spared);

    EXPECT_EQ(niceOf(platform::currentThreadId()), 10);
    EXPECT_EQ(niceOf(worker), 10);
    EXPECT_EQ(niceOf(spared), sparedBefore);
    EXPECT_EQ(niceOf(lazy), 15);
    done = true;
    a.join();
    b.join();
    c.join();
}

}   // namespace
