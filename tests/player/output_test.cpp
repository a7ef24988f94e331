// SPDX-License-Identifier: MIT
// output_test.cpp -- start and stop on an audio device (SDL's dummy driver), and their failures
#include "harness/test_songs.h"
#include "player/player.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;

class Output : public ::testing::Test {
protected:
    void SetUp() override { setenv("SDL_AUDIODRIVER", "dummy", 1); }
    void load(Player& player, int device = 1)
    {
        player.loadModule(file.c_str());
        PlayerSettings s;
        player.getSettings(s);
        s.device = device;
        s.loop = 1;
        player.setSettings(s);
    }
    static std::string startText(Player& player)
    {
        try {
            player.start();
        } catch (const MikModException& e) {
            return e.message;
        }
        return "(started)";
    }
    testsongs::TempFile file{testsongs::basic(2, 32, 1)};
};

TEST_F(Output, StopBeforeStartAndTwiceDoesNothing)
{
    Player empty;
    EXPECT_TRUE(empty.stop());
    EXPECT_TRUE(empty.stop());
    Player player;
    load(player);
    EXPECT_TRUE(player.stop());
    EXPECT_TRUE(player.stop());
    EXPECT_EQ(player.module()->currentPosition(), 0);
}

TEST_F(Output, StartFailuresHaveTheirTexts)
{
    Player none;
    EXPECT_EQ(startText(none), "No module loaded");
    EXPECT_THROW(none.startOffline(), MikModException);

    Player player;
    load(player, 3);
    EXPECT_EQ(startText(player), "Illegal device");
    load(player, -1);
    EXPECT_EQ(startText(player), "Illegal device");

    load(player, 1);
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    EXPECT_EQ(startText(player), "No directsound drivers present");
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    EXPECT_TRUE(player.stop());   // safe after a failed start

    PlayerSettings s;
    player.getSettings(s);
    s.mixingRate = 1000;   // below what the mixer supports
    player.setSettings(s);
    EXPECT_EQ(startText(player), "Failed setting primary buffer format : specified WAVE format not supported");
}

TEST_F(Output, TicksRunOnTheMixerThreadUntilStop)
{
    for (const int device : {DeviceWave, DeviceDirect, DeviceNone}) {
        Player player;
        load(player, device);
        std::atomic<int> ticks{0};
        player.postTickHook = [](void* d) { static_cast<std::atomic<int>*>(d)->fetch_add(1); };
        player.postTickData = &ticks;
        ASSERT_TRUE(player.start());
        const auto until = std::chrono::steady_clock::now() + 30s;   // only a hang ends the wait
        while (ticks.load() < 5 && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(1ms);
        EXPECT_GE(ticks.load(), 5) << "device " << device;
        EXPECT_TRUE(player.stop());
        const int after = ticks.load();
        std::this_thread::sleep_for(50ms);
        EXPECT_EQ(ticks.load(), after);   // no hook after stop returned
        EXPECT_EQ(player.module()->currentPosition(), 0);
        EXPECT_TRUE(player.stop());
    }
}

// The post-tick hook of a tick that sounds mostly with the next device buffer
// waits for that buffer, but hooks keep their order: pre, post, pre, post...
TEST_F(Output, PostTickHooksFollowTheirOwnTickInOrder)
{
    for (const int device : {DeviceWave, DeviceDirect, DeviceNone}) {
        struct Count {
            Player* player;
            std::atomic<int> pre{0}, post{0}, outOfOrder{0};
        } count;
        Player player;
        load(player, device);
        count.player = &player;
        player.preTickHook = [](void* d) {
            auto& c = *static_cast<Count*>(d);
            if (c.pre.load() != c.post.load())
                c.outOfOrder.fetch_add(1);
            c.pre.fetch_add(1);
        };
        player.preTickData = &count;
        player.postTickHook = [](void* d) {
            auto& c = *static_cast<Count*>(d);
            if (c.post.load() + 1 != c.pre.load())
                c.outOfOrder.fetch_add(1);
            c.post.fetch_add(1);
        };
        player.postTickData = &count;
        ASSERT_TRUE(player.start());
        const auto until = std::chrono::steady_clock::now() + 30s;   // only a hang ends the wait
        while (count.post.load() < 60 && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(1ms);
        player.stop();
        EXPECT_GE(count.post.load(), 60) << "device " << device;
        EXPECT_EQ(count.outOfOrder.load(), 0) << "device " << device;
        EXPECT_LE(count.pre.load() - count.post.load(), 1) << "device " << device;   // one may wait when stop comes
    }
}

// Without a device, and on SDL's dummy driver (which plays nowhere and
// would wait 5 ms for each 5.8 ms buffer), the ticks keep the song's pace:
// 50 a second for this song (tempo 125), not as fast as the mixer can go.
// Mixed a buffer at a time on a fixed schedule, the 50th tick of 20 ms cannot
// come before about 980 ms (the dummy driver's own pace brings it at about
// 850); a loaded machine can only make it later. The pace itself is measured
// by the live sound benchmark.
TEST_F(Output, WithoutADeviceOrOnTheDummyDriverTheTicksFollowTheClock)
{
    struct Case {
        const char* driver;
        int device;
    };
    for (const Case c : {Case{"no-such-driver", DeviceNone}, Case{"dummy", DeviceDirect}}) {
        setenv("SDL_AUDIODRIVER", c.driver, 1);
        Player player;
        load(player, c.device);
        std::atomic<int> ticks{0};
        player.postTickHook = [](void* d) { static_cast<std::atomic<int>*>(d)->fetch_add(1); };
        player.postTickData = &ticks;
        const auto started = std::chrono::steady_clock::now();
        ASSERT_TRUE(player.start()) << c.driver;
        const auto until = started + 30s;   // only a hang ends the wait
        while (ticks.load() < 50 && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(1ms);
        const auto elapsed = std::chrono::steady_clock::now() - started;
        player.stop();
        EXPECT_GE(ticks.load(), 50) << c.driver;
        EXPECT_GE(elapsed, 930ms) << c.driver;
    }
}

}   // namespace
