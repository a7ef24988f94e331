// SPDX-License-Identifier: MIT
// audio_output_test.cpp -- the server queue the user may choose, and the mixer thread's bounded priority
#include "harness/test_songs.h"
#include "player/audio_output.h"
#include "player/player.h"

#include <gtest/gtest.h>

#include <sched.h>          // sched_getscheduler, SCHED_RESET_ON_FORK
#include <sys/resource.h>   // getrlimit, RLIMIT_RTTIME

namespace {

TEST(ServerQueue, TheUsersLatencyStaysOnlyWhenItIsSane)
{
    struct Case {
        const char* value;
        int chosen;
        bool noted;
    };
    const Case cases[] = {
        {nullptr, 35, false}, {"100", 100, false}, {"10", 10, false},    {"500", 500, false},
        {"abc", 35, true},    {"-5", 35, true},    {"100000", 35, true}, {"9", 35, true},
        {"501", 35, true},    {"35ms", 35, true},  {"", 35, true},       {"99999999999999999999", 35, true},
    };
    for (const Case& c : cases) {
        std::string note = "stale";
        EXPECT_EQ(chooseServerQueueMs(c.value, 35, note), c.chosen) << (c.value ? c.value : "(unset)");
        EXPECT_EQ(!note.empty(), c.noted) << note;
        if (c.noted) {
            EXPECT_NE(note.find("PULSE_LATENCY_MSEC="), std::string::npos) << note;
            EXPECT_NE(note.find("35 ms"), std::string::npos) << note;
        }
    }
}

// Real time where the system grants it (root), bounded by RLIMIT_RTTIME; a
// nice value otherwise; either way not passed on to a forked child.
TEST(MixerPriority, IsBoundedAndNotInheritedByChildren)
{
    const testsongs::TempFile file{testsongs::basic(2, 32, 1)};
    Player player;
    player.loadModule(file.c_str());
    PlayerSettings s;
    player.getSettings(s);
    s.device = DeviceNone;
    player.setSettings(s);
    ASSERT_TRUE(player.start());
    const long mixer = player.mixerThreadId();
    ASSERT_GT(mixer, 0);
    const int policy = sched_getscheduler(static_cast<pid_t>(mixer));
    player.stop();
    EXPECT_NE(policy & SCHED_RESET_ON_FORK, 0) << "a child forked from the mixer would inherit its priority";
    if ((policy & ~SCHED_RESET_ON_FORK) == SCHED_RR) {
        rlimit limit{};
        ASSERT_EQ(getrlimit(RLIMIT_RTTIME, &limit), 0);
        EXPECT_LE(limit.rlim_cur, 200000u);
        EXPECT_NE(limit.rlim_max, RLIM_INFINITY);
    }
}

}   // namespace
