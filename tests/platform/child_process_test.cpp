// SPDX-License-Identifier: MIT
// child_process_test.cpp -- a helper program's exit codes, a failing start, a child that stops reading, a stalled one after a signal
#include "platform/child_process.h"
#include "platform/signals.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <string>
#include <thread>
#include <vector>

TEST(ChildProcess, ExitCodesAndAFailingStart)
{
    platform::ChildProcess child;
    std::string error;
    bool missing = false;
    ASSERT_TRUE(child.start({"sh", "-c", "exit 3"}, false, error, &missing)) << error;
    EXPECT_EQ(child.wait(), 3);
    EXPECT_EQ(child.wait(), -1);   // reaped once

    EXPECT_FALSE(child.start({"no-such-program-for-capture-tests"}, false, error, &missing));
    EXPECT_TRUE(missing);

    // A child that does not read: the writer sees a failed write, not a SIGPIPE.
    ASSERT_TRUE(child.start({"true"}, true, error));
    const std::vector<char> big(1 << 20, 'x');
    bool wrote = true;
    for (int i = 0; i < 8 && wrote; ++i)
        wrote = child.write(big.data(), big.size());
    EXPECT_FALSE(wrote);
    EXPECT_EQ(child.wait(), 0);
}

TEST(ChildProcess, AfterASignalAStalledChildIsGivenUpAndKilled)
{
    // A child that neither reads nor works: before the signal the writer
    // waits for it; after it, the write gives up and the wait kills it.
    platform::installInterruptHandlers();
    platform::clearInterrupt();
    platform::ChildProcess child;
    std::string error;
    ASSERT_TRUE(child.start({"sleep", "600"}, true, error)) << error;
    const std::vector<char> big(4 << 20, 'x');   // more than the pipe holds
    std::thread signaller([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        std::raise(SIGTERM);
    });
    EXPECT_FALSE(child.write(big.data(), big.size()));
    signaller.join();
    EXPECT_FALSE(child.write(big.data(), 1));   // given up for good: no second wait
    EXPECT_EQ(child.wait(), 128 + SIGKILL);
    platform::clearInterrupt();
}
