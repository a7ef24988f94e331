// SPDX-License-Identifier: MIT
// music_link_test.cpp -- tick capture, level decay, frame clock and set-up of the music link
#include "data/show_contract.h"
#include "demo/music_link.h"
#include "harness/scoped_hook.h"
#include "harness/temp_folder.h"
#include "harness/test_songs.h"
#include "platform/clocks.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <thread>

namespace {

using testsongs::TempFile;

// Sets one channel's level through the link's door, the rest as it stands.
void setLevel(MusicLink& link, int channel, std::uint8_t level)
{
    MusicFrame state = link.musicFrame();
    state.channels[channel].level = level;
    link.publish(state);
}

struct Linked {
    explicit Linked(const itwriter::Song& song) : file(song)
    {
        player.loadModule(file.c_str());
        PlayerSettings s;
        player.getSettings(s);
        s.loop = 0;
        player.setSettings(s);
        player.postTickHook = onPlayerTickAdapter;
        player.postTickData = &link;
        link.linkPlayer(player);
        player.startOffline();
    }
    void ticks(int n)
    {
        for (int i = 0; i < n; ++i)
            player.renderTick(samples);
        samples.clear();
    }
    TempFile file;
    Player player;
    MusicLink link;
    std::vector<std::int16_t> samples;
};

TEST(MusicLink, RowZeroIsNeverCapturedAndRingSegmentsFallUntilRowOne)
{
    Linked l(testsongs::basic(2, 32, 3));   // notes on channels 0 and 1 every fourth row
    for (int t = 1; t <= 3; ++t) {
        l.ticks(1);
        EXPECT_EQ(l.link.musicFrame().ringSegments, -t);
        EXPECT_EQ(l.link.musicFrame().row, 0);
        EXPECT_EQ(l.link.musicFrame().channelCount, 0);
    }
    l.ticks(1);   // row 1 begins: -(s + 1), then the capture raises it
    EXPECT_EQ(l.link.musicFrame().row, 1);
    EXPECT_EQ(l.link.musicFrame().position, 0);
    EXPECT_EQ(l.link.musicFrame().channelCount, 2);
    EXPECT_EQ(l.link.musicFrame().ringSegments, 2);
    // Row 1 has no events: the entries stay as they were.
    for (const ChannelState& e : l.link.musicFrame().channels)
        EXPECT_EQ(e.level | e.mask, 0);
    l.ticks(9);   // row 4: notes on 0 and 1
    EXPECT_EQ(l.link.musicFrame().row, 4);
    EXPECT_EQ(l.link.musicFrame().channels[0].level, 255);
    EXPECT_EQ(l.link.musicFrame().channels[0].note, 48);
    EXPECT_EQ(l.link.musicFrame().channels[1].note, 55);
    EXPECT_EQ(l.link.musicFrame().channels[1].instrument, 1);
    EXPECT_EQ(l.link.musicFrame().channels[1].mask, 3);
}

TEST(MusicLink, MaskOnlyCellsKeepTheLatestNoteAndInstrument)
{
    itwriter::Song song = testsongs::basic(1, 32, 1);
    song.patterns[0].cell(0, 3).note = 70;   // a third voice, so entry 2 lies below channelCount
    song.patterns[0].cell(0, 3).instrument = 1;
    song.patterns[0].cell(5, 0).volume = 30;
    song.patterns[0].cell(5, 2).command = itwriter::Cmd::D;   // channel 2 never had a note
    song.patterns[0].cell(5, 2).commandValue = 0x01;
    Linked l(song);
    l.ticks(6);
    ASSERT_EQ(l.link.musicFrame().row, 5);
    ASSERT_EQ(l.link.musicFrame().channelCount, 3);
    const MusicFrame state = l.link.musicFrame();
    const ChannelState& a = state.channels[0];
    EXPECT_EQ(a.mask, 4);
    EXPECT_EQ(a.level, 255);
    EXPECT_EQ(a.note, 48);
    EXPECT_EQ(a.instrument, 1);
    const ChannelState& b = state.channels[2];
    EXPECT_EQ(b.mask, 8);
    EXPECT_EQ(b.level, 255);
    EXPECT_EQ(b.note, 0);
    EXPECT_EQ(b.instrument, 0);
    EXPECT_EQ(l.link.musicFrame().channels[3].mask, 0);   // at channelCount: not captured
}

TEST(MusicLink, EndOfSongIsCapturedOnceAsPositionZero)
{
    itwriter::Song song = testsongs::basic(1, 32, 2);
    song.patterns[0].cell(31, 0).note = 50;
    Linked l(song);
    l.ticks(32 * 2);
    ASSERT_EQ(l.link.musicFrame().row, 31);
    const int countBefore = l.link.musicFrame().channelCount;
    setLevel(l.link, 0, 0);
    l.ticks(1);   // the finishing tick
    EXPECT_TRUE(l.player.module()->isFinished());
    EXPECT_EQ(l.link.musicFrame().position, 0);
    EXPECT_EQ(l.link.musicFrame().row, 32);
    EXPECT_EQ(l.link.musicFrame().channels[0].level, 255);
    EXPECT_EQ(l.link.musicFrame().channels[0].note, 50);
    EXPECT_EQ(l.link.musicFrame().channelCount, countBefore);
    const int rings = l.link.musicFrame().ringSegments;
    setLevel(l.link, 0, 7);
    l.ticks(50);
    EXPECT_EQ(l.link.musicFrame().row, 32);
    EXPECT_EQ(l.link.musicFrame().ringSegments, rings);
    EXPECT_EQ(l.link.musicFrame().channels[0].level, 7);
}

TEST(MusicLink, AJumpTakenAtTheEndOfRowZeroIsNotCaptured)
{
    Linked l(testsongs::basic(2, 32, 3));
    l.ticks(1);
    l.player.module()->nextPosition();
    l.ticks(3);   // lands on row 0 of position 1
    EXPECT_EQ(l.player.module()->currentPosition(), 1);
    EXPECT_EQ(l.link.musicFrame().position, 0);
    EXPECT_EQ(l.link.musicFrame().row, 0);
    EXPECT_EQ(l.link.musicFrame().ringSegments, -4);
    l.ticks(3);
    EXPECT_EQ(l.link.musicFrame().position, 1);
    EXPECT_EQ(l.link.musicFrame().row, 1);
}

// With a picture delay the state shows nothing of a tick until its time has
// come, and then exactly what the tick wrote at once without a delay.
TEST(MusicLink, ADelayedPictureSeesEachTickOnlyWhenItIsDueAndThenTheSame)
{
    itwriter::Song song = testsongs::basic(2, 32, 3);
    song.patterns[0].cell(5, 0).volume = 30;
    for (const int n : {1, 4, 13, 40, 32 * 3 + 2}) {
        Linked direct(song), delayed(song);
        delayed.link.setPictureDelayMs(60000);
        direct.ticks(n);
        delayed.ticks(n);
        const auto now = static_cast<std::int32_t>(platform::showTime());
        delayed.link.applyDueTicks(now);
        EXPECT_EQ(delayed.link.musicFrame().row, 0) << n;
        EXPECT_EQ(delayed.link.musicFrame().ringSegments, 0) << n;
        EXPECT_EQ(delayed.link.musicFrame().channels[0].level, 0) << n;
        delayed.link.applyDueTicks(now + 61000);
        EXPECT_EQ(delayed.link.musicFrame().row, direct.link.musicFrame().row) << n;
        EXPECT_EQ(delayed.link.musicFrame().position, direct.link.musicFrame().position) << n;
        EXPECT_EQ(delayed.link.musicFrame().channelCount, direct.link.musicFrame().channelCount) << n;
        EXPECT_EQ(delayed.link.musicFrame().ringSegments, direct.link.musicFrame().ringSegments) << n;
        for (int c = 0; c < 64; ++c) {
            const ChannelState a = direct.link.musicFrame().channels[c];
            const ChannelState b = delayed.link.musicFrame().channels[c];
            EXPECT_EQ(b.level, a.level) << n << " channel " << c;
            EXPECT_EQ(b.note, a.note) << n << " channel " << c;
            EXPECT_EQ(b.instrument, a.instrument) << n << " channel " << c;
            EXPECT_EQ(b.mask, a.mask) << n << " channel " << c;
        }
    }
}

TEST(MusicLink, LevelsDecayByHalfTheFrameTime)
{
    struct Case {
        std::uint32_t previous, now;
        std::uint8_t before, after;
    };
    const Case cases[] = {
        {1000, 1020, 255, 245}, {1000, 1001, 255, 255},         // under 2 ms: unchanged
        {1000, 1600, 255, 0},   {0xFFFFFFF0u, 0x10, 100, 84},   // across the clock's wrap: 32 ms
        {1000, 1003, 0, 0},
    };
    for (const Case& c : cases) {
        MusicLink link;
        MusicFrame state;
        state.ringSegments = 3;
        for (ChannelState& e : state.channels)
            e.level = c.before;
        state.previousClock = static_cast<std::int32_t>(c.previous);
        state.clock = static_cast<std::int32_t>(c.now);
        link.publish(state);
        link.decayLevels();
        const MusicFrame after = link.musicFrame();
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(after.channels[k].level, c.after) << c.previous << "->" << c.now;
        EXPECT_EQ(after.channels[3].level, c.before);   // from ringSegments on: untouched
    }
    MusicLink none;
    MusicFrame state;
    state.ringSegments = -2;
    state.channels[0].level = 200;
    state.clock = 500;
    none.publish(state);
    none.decayLevels();
    EXPECT_EQ(none.musicFrame().channels[0].level, 200);
}

TEST(MusicLink, CaptureAndDecayMeetWithoutLosingA255)
{
    // The capture on another thread keeps storing 255 (a note on every row
    // of four channels, one tick a row) while decays run: the final level
    // after the last store has been decayed at most once per decay call after it.
    itwriter::Song song = testsongs::basic(8, 64, 1);
    for (itwriter::Pattern& pattern : song.patterns)
        for (int r = 0; r < 64; ++r)
            for (int ch = 0; ch < 4; ++ch) {
                pattern.cell(r, ch).note = 60;
                pattern.cell(r, ch).instrument = 1;
            }
    Linked l(song);
    MusicFrame clocks = l.link.musicFrame();
    clocks.previousClock = 0;
    clocks.clock = 20;
    l.link.publish(clocks);
    std::atomic<bool> done{false};
    std::thread mixer([&] {
        l.ticks(8 * 64);
        done = true;
    });
    while (!done)
        l.link.decayLevels();
    mixer.join();
    for (const ChannelState& e : l.link.musicFrame().channels)   // 255 - 10k, or decayed away
        EXPECT_TRUE(e.level % 10 == 5 || e.level == 0) << int(e.level);
}

TEST(MusicLink, SampleClockKeepsThisFrameAndThePrevious)
{
    std::uint32_t now = 5000;
    const ScopedHook clock(platform::setShowTimeSource, [&] { return now; });
    MusicLink link;
    EXPECT_EQ(link.musicFrame().clock, 5000);
    EXPECT_EQ(link.musicFrame().previousClock, 0);
    now = 0xFFFFFFFFu;
    link.sampleClock();
    EXPECT_EQ(link.musicFrame().previousClock, 5000);
    EXPECT_EQ(link.musicFrame().clock, -1);
}

TEST(MusicLink, SetUpLoadsTheShowModuleWithDeviceOneAndNoLoop)
{
    const TempFolder dir("music_link_setup_");
    const ScopedCurrentPath inDir(dir.path());
    {
        Player player;
        MusicLink link;
        try {
            link.musicSetup(player, nullptr, nullptr);
            ADD_FAILURE() << "loaded a missing file";
        } catch (const MikModException& e) {
            EXPECT_STREQ(e.message, "Can't open file");
        }
        EXPECT_EQ(player.module(), nullptr);
        link.musicStart(player);   // no module: nothing happens
        link.musicStop(player);
    }
    testsongs::basic().writeFile(show::moduleFile);
    {
        Player player;
        MusicLink link;
        int preCalls = 0;
        link.musicSetup(
            player, [](void* d) { ++*static_cast<int*>(d); }, &preCalls);
        PlayerSettings s;
        player.getSettings(s);
        EXPECT_EQ(s.device, 1);
        EXPECT_EQ(s.loop, 0);
        EXPECT_EQ(s.mixingRate, 44100);
        EXPECT_EQ(player.postTickHook, &onPlayerTickAdapter);
        EXPECT_EQ(player.postTickData, &link);
        player.startOffline();
        std::vector<std::int16_t> out;
        for (int t = 0; t < 4; ++t)
            player.renderTick(out);
        EXPECT_EQ(preCalls, 4);
        EXPECT_EQ(link.musicFrame().row, 1);
    }
}

}   // namespace

namespace {

using namespace std::chrono_literals;

// The capture on the mixer thread (SDL's dummy audio device) while the main
// thread reads the module, skips, changes the volume, samples the clock and
// decays the levels: ThreadSanitizer's case for the music link's sharing rules.
TEST(MusicLink, CaptureOnTheMixerThreadMeetsTheMainThreadsReadsAndDecay)
{
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    const TempFile file(testsongs::basic(2, 32, 1));
    Player player;
    player.loadModule(file.c_str());
    PlayerSettings s;
    player.getSettings(s);
    s.device = DeviceDirect;
    s.loop = 1;
    s.bits = 8;   // also exercises the 8-bit conversion with dither
    s.dither = 1;
    player.setSettings(s);
    std::atomic<int> ticks{0};
    player.preTickHook = [](void* d) { static_cast<std::atomic<int>*>(d)->fetch_add(1); };
    player.preTickData = &ticks;
    MusicLink link;
    link.linkPlayer(player);
    player.postTickHook = onPlayerTickAdapter;
    player.postTickData = &link;
    for (int round = 0; round < 5; ++round) {
        player.start();
        const int before = ticks.load();
        const auto until = std::chrono::steady_clock::now() + 30s;   // only a hang ends the wait
        while (ticks.load() < before + 3 && std::chrono::steady_clock::now() < until) {
            (void)player.module()->currentPosition();
            (void)player.module()->currentRow();
            (void)player.module()->isFinished();
            player.module()->nextPosition();
            link.sampleClock();
            (void)link.musicFrame();
            link.decayLevels();
            s.volume = 100 - round * 10;
            player.setSettings(s);
            std::this_thread::sleep_for(1ms);
        }
        EXPECT_GE(ticks.load(), before + 3);
        if (round % 2)
            player.stop();   // and start again on top of a running one
    }
    // Destruction stops.
}

}   // namespace
