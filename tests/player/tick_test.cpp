// SPDX-License-Identifier: MIT
// tick_test.cpp -- the tick loop offline: hook order, span lengths, rows, positions, the end, jumps
#include "harness/test_songs.h"
#include "player/player.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace {

using testsongs::TempFile;

struct Offline {
    explicit Offline(const itwriter::Song& song, std::uint8_t loop = 0, int stereo = 1, int voices = 32) : file(song)
    {
        player.loadModule(file.c_str());
        PlayerSettings s;
        player.getSettings(s);
        s.loop = loop;
        s.stereo = stereo;
        s.voices = voices;
        player.setSettings(s);
        player.startOffline();
    }
    Module& module() { return *player.module(); }
    std::size_t tick()
    {
        samples.clear();
        return player.renderTick(samples);
    }
    bool silent() const
    {
        return std::all_of(samples.begin(), samples.end(), [](std::int16_t v) { return v == 0; });
    }
    TempFile file;
    Player player;
    std::vector<std::int16_t> samples;
};

TEST(Tick, HooksRunAroundEveryTickAndSpansFollowTheTempo)
{
    for (const int tempo : {32, 125, 150, 255}) {
        itwriter::Song song = testsongs::basic(1, 32, 3, tempo);
        song.patterns[0].cell(2, 4).command = itwriter::Cmd::T;   // tempo 80 from row 2 on
        song.patterns[0].cell(2, 4).commandValue = 80;
        Offline o(song);
        std::string log;
        o.player.preTickHook = [](void* d) { *static_cast<std::string*>(d) += 'P'; };
        o.player.preTickData = &log;
        o.player.postTickHook = [](void* d) { *static_cast<std::string*>(d) += 'Q'; };
        o.player.postTickData = &log;
        for (int t = 0; t < 9; ++t) {
            log.clear();
            const std::uint32_t predicted = o.player.nextTickFrames();
            const std::size_t frames = o.tick();
            EXPECT_EQ(log, "PQ");
            const int expectedTempo = t < 6 ? tempo : 80;
            EXPECT_EQ(frames, 44100u * 125u / (expectedTempo * 50u)) << "tempo " << tempo << " tick " << t;
            if (t != 6) {
                EXPECT_EQ(predicted, frames) << "tempo " << tempo << " tick " << t;
            }
            EXPECT_EQ(o.samples.size(), 2 * frames);
        }
    }
    Offline mono(testsongs::basic(), 0, 0);
    EXPECT_EQ(mono.tick(), 882u);
    EXPECT_EQ(mono.samples.size(), 882u);
}

// (position, row) after every tick until the song finishes (or `limit` ticks).
std::vector<std::pair<int, int>> playThrough(Offline& o, int limit = 5000)
{
    std::vector<std::pair<int, int>> seen;
    for (int t = 0; t < limit && !o.module().isFinished(); ++t) {
        o.tick();
        seen.emplace_back(o.module().currentPosition(), o.module().currentRow());
    }
    return seen;
}

TEST(Tick, SongFinishesAtTheEndOfItsOrderListAndStaysThere)
{
    itwriter::Song song = testsongs::basic(3, 32, 3);
    song.orders = {0, 254, 1, 2, 255, 0};   // 254 passed over, 255 ends the song
    Offline o(song, 0);
    const auto seen = playThrough(o);
    ASSERT_EQ(seen.size(), 3u * 32 * 3 + 1);
    EXPECT_EQ(seen[0], std::make_pair(0, 0));
    EXPECT_EQ(seen[3], std::make_pair(0, 1));
    EXPECT_EQ(seen[96], std::make_pair(2, 0));
    EXPECT_EQ(seen[192], std::make_pair(3, 0));
    for (const auto& [pos, row] : seen)
        EXPECT_NE(pos, 1);
    EXPECT_EQ(seen.back(), std::make_pair(0, 32));   // the finishing tick: position 0, one past the last row
    EXPECT_TRUE(o.module().isFinished());
    EXPECT_TRUE(o.silent());
    for (int t = 0; t < 20; ++t) {
        EXPECT_EQ(o.tick(), 882u);
        EXPECT_EQ(o.module().currentPosition(), 0);
        EXPECT_EQ(o.module().currentRow(), 32);
        EXPECT_TRUE(o.module().isFinished());
    }

    // Restarting plays from the beginning again.
    o.player.startOffline();
    EXPECT_FALSE(o.module().isFinished());
    o.tick();
    EXPECT_EQ(o.module().currentRow(), 0);
    EXPECT_FALSE(o.silent());
}

TEST(Tick, WithLoopTheSongContinuesAtPositionZero)
{
    itwriter::Song song = testsongs::basic(2, 32, 3);
    song.orders = {0, 1};   // no end marker: runs off the end of the list
    Offline o(song, 1);
    const auto seen = playThrough(o, 2 * 32 * 3 + 4);
    EXPECT_FALSE(o.module().isFinished());
    EXPECT_EQ(seen[2 * 32 * 3 - 1], std::make_pair(1, 31));
    EXPECT_EQ(seen[2 * 32 * 3], std::make_pair(0, 0));
}

TEST(Tick, SubSongMarkersDoNotRestartTheSubSong)
{
    // libxmp would loop the second sub-song on its own; the song goes to position 0.
    itwriter::Song song = testsongs::basic(2, 32, 3);
    song.orders = {0, 255, 1, 255};
    Offline o(song, 1);
    o.tick();
    o.module().nextPosition();   // onto the end marker: with loop, position 0
    for (int t = 0; t < 3; ++t)
        o.tick();
    EXPECT_EQ(o.module().currentPosition(), 0);
    EXPECT_EQ(o.module().currentRow(), 0);
}

TEST(Tick, JumpsAreTakenAtTheNextRowBoundary)
{
    itwriter::Song song = testsongs::basic(3, 32, 3);
    Offline o(song, 0);
    for (int t = 0; t < 4; ++t)
        o.tick();   // row 1 began
    o.module().nextPosition();
    o.module().nextPosition();   // the same row: still one position
    o.tick();                    // rest of row 1, silenced
    EXPECT_TRUE(o.silent());
    EXPECT_EQ(o.module().currentPosition(), 0);
    o.tick();
    EXPECT_EQ(o.module().currentRow(), 1);
    o.tick();   // next row boundary: the jump lands on row 0
    EXPECT_EQ(o.module().currentPosition(), 1);
    EXPECT_EQ(o.module().currentRow(), 0);
    EXPECT_FALSE(o.silent());   // notes of the new position's row 0

    o.module().previousPosition();
    for (int t = 0; t < 3; ++t)
        o.tick();
    EXPECT_EQ(o.module().currentPosition(), 0);

    // At position 0 previousPosition cancels a pending request and moves nowhere.
    o.module().nextPosition();
    o.module().previousPosition();
    for (int t = 0; t < 6; ++t)
        o.tick();
    EXPECT_EQ(o.module().currentPosition(), 0);
    EXPECT_EQ(o.module().currentRow(), 2);

    // From the last playable entry a jump onto the end marker finishes the song (loop 0).
    o.module().nextPosition();
    for (int t = 0; t < 3; ++t)
        o.tick();
    o.module().nextPosition();
    for (int t = 0; t < 3; ++t)
        o.tick();
    ASSERT_EQ(o.module().currentPosition(), 2);
    o.module().nextPosition();
    for (int t = 0; t < 3; ++t)
        o.tick();
    EXPECT_TRUE(o.module().isFinished());
    EXPECT_EQ(o.module().currentPosition(), 0);
    EXPECT_EQ(o.module().currentRow(), 1);
}

// A B command back to an earlier position would repeat the song for ever:
// played once it finishes there (as at the end of the order list); looped it
// goes on. A jump the listener asks for is no repeat.
TEST(Tick, AJumpBackFinishesASongPlayedOnce)
{
    itwriter::Song song = testsongs::basic(3, 32, 3);
    song.patterns[2].cell(31, 5).command = itwriter::Cmd::B;
    song.patterns[2].cell(31, 5).commandValue = 1;
    for (const std::uint8_t loop : {0, 1}) {
        SCOPED_TRACE(int{loop});
        Offline o(song, loop);
        const auto seen = playThrough(o, 3 * 32 * 3 + 10);
        EXPECT_EQ(seen[3 * 32 * 3 - 1], std::make_pair(2, 31));
        if (loop) {
            EXPECT_FALSE(o.module().isFinished());
            EXPECT_EQ(seen[3 * 32 * 3], std::make_pair(1, 0));
        } else {
            EXPECT_EQ(seen.size(), 3u * 32 * 3 + 1);
            EXPECT_EQ(seen.back(), std::make_pair(0, 32));
            EXPECT_TRUE(o.module().isFinished());
        }
    }
    Offline o(song, 0);
    for (int t = 0; t < 2 * 32 * 3 + 3; ++t)
        o.tick();   // into position 2
    o.module().previousPosition();
    const auto seen = playThrough(o, 32 * 3 + 50);
    EXPECT_FALSE(o.module().isFinished());   // position 1 again, then 2
    EXPECT_EQ(seen.back().first, 2);
    playThrough(o);   // the B back to position 1 repeats what was played since the jump
    EXPECT_TRUE(o.module().isFinished());
}

TEST(Tick, NextPositionOnTheLastEntryContinuesAtZero)
{
    itwriter::Song song = testsongs::basic(2, 32, 3);
    song.orders = {0, 1};
    Offline o(song, 0);
    o.tick();
    o.module().nextPosition();
    for (int t = 0; t < 3; ++t)
        o.tick();
    ASSERT_EQ(o.module().currentPosition(), 1);
    o.module().nextPosition();
    for (int t = 0; t < 3; ++t)
        o.tick();
    EXPECT_EQ(o.module().currentPosition(), 0);
    EXPECT_FALSE(o.module().isFinished());
}

TEST(Tick, PatternDelayRepeatsTheRowAndBreaksLandOnTheirRow)
{
    itwriter::Song song = testsongs::basic(2, 32, 3);
    song.patterns[0].cell(1, 6).command = itwriter::Cmd::S;
    song.patterns[0].cell(1, 6).commandValue = 0xE2;   // row 1 played three times
    song.patterns[0].cell(5, 6).command = itwriter::Cmd::C;
    song.patterns[0].cell(5, 6).commandValue = 5;   // break to row 5 of the next pattern
    Offline o(song, 0);
    const auto seen = playThrough(o, 40);
    for (int t = 3; t < 12; ++t)
        EXPECT_EQ(seen[t], std::make_pair(0, 1)) << t;
    EXPECT_EQ(seen[12], std::make_pair(0, 2));
    EXPECT_EQ(seen[12 + 3 * 3], std::make_pair(0, 5));
    EXPECT_EQ(seen[12 + 4 * 3], std::make_pair(1, 5));
}

TEST(Tick, RowCellsCarryTheLatestValuesAndUsedVoicesStayWithinVoices)
{
    itwriter::Song song = testsongs::basic(1, 32, 1);
    for (int ch = 0; ch < 40; ++ch) {
        song.patterns[0].cell(0, ch).note = 60;
        song.patterns[0].cell(0, ch).instrument = 1;
    }
    song.patterns[0].cell(2, 0) = {};
    song.patterns[0].cell(2, 0).volume = 20;   // volume only: note and instrument kept
    for (const int voices : {32, 64}) {
        Offline o(song, 0, 1, voices);
        o.tick();
        EXPECT_EQ(o.module().rowCells()[39].mask, 3);
        o.tick();
        o.tick();
        EXPECT_EQ(o.module().usedVoices(), std::min(voices, 40));
        const RowCell c = o.module().rowCells()[0];
        EXPECT_EQ(c.mask, 4);
        EXPECT_EQ(c.volumeColumn, 20);
        EXPECT_EQ(c.note, 60);
        EXPECT_EQ(o.module().rowCells()[39].mask, 0);
        EXPECT_EQ(o.module().rowCells()[39].note, 60);
    }
}

TEST(Tick, VolumeScalesTheMixFromTheTickAfterTheChange)
{
    auto peak = [](const std::vector<std::int16_t>& v) {
        int p = 0;
        for (const auto x : v)
            p = std::max(p, std::abs(static_cast<int>(x)));
        return p;
    };
    auto setVolume = [](Player& p, int volume) {
        PlayerSettings s;
        p.getSettings(s);
        s.volume = volume;
        p.setSettings(s);
    };
    Offline loud(testsongs::basic());
    Offline quiet(testsongs::basic());
    loud.tick();
    quiet.tick();
    EXPECT_EQ(peak(loud.samples), peak(quiet.samples));
    setVolume(quiet.player, 50);   // applied after the next tick's mix
    loud.tick();
    quiet.tick();
    EXPECT_EQ(peak(loud.samples), peak(quiet.samples));
    loud.tick();
    quiet.tick();
    EXPECT_GT(peak(loud.samples), 1000);
    EXPECT_NEAR(peak(quiet.samples) * 2.0, peak(loud.samples), peak(loud.samples) * 0.05);

    // Set before the start, it acts from the first tick.
    Offline halved(testsongs::basic());
    setVolume(halved.player, 50);
    halved.player.startOffline();
    halved.tick();
    Offline full(testsongs::basic());
    full.tick();
    EXPECT_NEAR(peak(halved.samples) * 2.0, peak(full.samples), peak(full.samples) * 0.05);
}

}   // namespace
