// SPDX-License-Identifier: MIT
// child_process_test.cpp -- a helper program's exit codes, a failing start, a child that stops reading, a stalled one after a signal, its setup, its end by signal or timeout
#include "platform/child_process.h"
#include "platform/signals.h"

#include "harness/read_file.h"
#include "harness/temp_folder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>   // setenv, unsetenv
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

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

TEST(ChildProcess, RunsWhereItsSetupSaysWithItsFilesAndEnvironment)
{
    const TempFolder dir{"child_"};
    ::setenv("CHILD_TEST_REMOVED", "ours", 1);
    const platform::ChildSetup setup{.workingFolder = dir.path().string(),
                                     .outputFile = (dir / "out.txt").string(),
                                     .errorFile = (dir / "err.txt").string(),
                                     .environment = {"CHILD_TEST_SET=given", "CHILD_TEST_REMOVED"}};
    platform::ChildProcess child;
    std::string error;
    ASSERT_TRUE(child.start(
        {"sh", "-c", "pwd; echo \"$CHILD_TEST_SET ${CHILD_TEST_REMOVED-gone}\"; echo oops >&2; exit 4"}, setup, error))
        << error;
    EXPECT_EQ(child.wait(), 4);
    ::unsetenv("CHILD_TEST_REMOVED");
    EXPECT_EQ(readFile(dir / "out.txt"), fs::canonical(dir.path()).string() + "\ngiven gone\n");
    EXPECT_EQ(readFile(dir / "err.txt"), "oops\n");

    // A program looked up on the PATH the child is given: none there.
    bool missing = false;
    EXPECT_FALSE(child.start({"sh", "-c", "exit 0"},
                             platform::ChildSetup{.environment = {"PATH=" + dir.path().string()}}, error, &missing));
    EXPECT_TRUE(missing) << error;
}

TEST(ChildProcess, ASignalEndsItAndATimeoutKillsItsGroup)
{
    platform::ChildProcess child;
    std::string error;
    ASSERT_TRUE(child.start({"sleep", "600"}, false, error)) << error;
    EXPECT_FALSE(child.hasEnded());
    child.signal(SIGTERM, false);
    EXPECT_EQ(child.waitFor(std::chrono::seconds(20)), 128 + SIGTERM);

    // A shell waiting for a child of its own: both go when the time is up.
    ASSERT_TRUE(child.start({"sh", "-c", "sleep 600 & wait"}, false, error)) << error;
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(child.waitFor(std::chrono::milliseconds(200)), -1);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
    EXPECT_FALSE(child.running());
}
