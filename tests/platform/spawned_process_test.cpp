// SPDX-License-Identifier: MIT
// spawned_process_test.cpp -- a program started with pipes: what it reads and says, how it ended, a signal to it
#include "platform/spawned_process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <optional>
#include <string>
#include <thread>

namespace {

using Descriptor = platform::SpawnedProcess::Descriptor;

// Waits up to 10 s for it to end.
std::optional<int> ending(platform::SpawnedProcess& p)
{
    for (int tries = 0; tries < 1000; ++tries) {
        if (const std::optional<int> status = p.reap())
            return status;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return std::nullopt;
}

}   // namespace

TEST(SpawnedProcess, ItsPipesCarryBothWaysAndItsEndIsReapedOnce)
{
    if (!platform::spawningAvailable())
        GTEST_SKIP() << "no spawned processes here";
    platform::SpawnedProcess p;
    std::string reason;
    // It reads a line on its standard input and says it back on descriptor 3, its exit code 7.
    const platform::SpawnedProcess::Request request{
        "/bin/sh",
        {"-c", "read line; echo \"heard $line\" >&3; exit 7"},
        {"PATH=/usr/bin:/bin"},
        {{Descriptor::pipeIn, 0}, {Descriptor::nothing, 1}, {Descriptor::nothing, 2}, {Descriptor::pipeOut, 3}}};
    ASSERT_EQ(p.start(request, reason), platform::SpawnedProcess::Started::yes) << reason;
    EXPECT_GT(p.id(), 0);
    EXPECT_EQ(p.pipe(0).write("hello\n"), platform::PipeEnd::Written::whole);
    EXPECT_EQ(ending(p), 7);
    EXPECT_FALSE(p.running());
    EXPECT_EQ(p.reap(), 7);   // asked again, the same answer
    std::string heard;
    p.pipe(3).readAvailable(heard);
    EXPECT_EQ(heard, "heard hello\n");
    EXPECT_FALSE(p.pipe(5).valid());   // not one of its pipes
}

TEST(SpawnedProcess, ASignalEndsItAndAProgramThatIsNoneIsSaid)
{
    if (!platform::spawningAvailable())
        GTEST_SKIP() << "no spawned processes here";
    platform::SpawnedProcess p;
    std::string reason;
    ASSERT_EQ(p.start({"/bin/sleep", {"30"}, {}, {}}, reason), platform::SpawnedProcess::Started::yes) << reason;
    EXPECT_TRUE(p.running());
    EXPECT_FALSE(p.reap());   // without waiting: still running
    p.signal(SIGTERM);
    EXPECT_EQ(ending(p), 128 + SIGTERM);

    platform::SpawnedProcess missing;
    EXPECT_EQ(missing.start({"/nonexistent/program", {}, {}, {}}, reason),
              platform::SpawnedProcess::Started::noProcess);
    EXPECT_FALSE(reason.empty());
    EXPECT_FALSE(missing.running());
}
