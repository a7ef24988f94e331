// SPDX-License-Identifier: MIT
// song_generator_test.cpp -- the song generator: same bytes every run, clean loops
#include "harness/demo_process.h"
#include "harness/read_file.h"
#include "harness/temp_folder.h"
#include "tools/songgen/composition.h"
#include "tools/songgen/form.h"
#include "tools/songgen/it_export.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace {

TEST(SongGenerator, TwoRunsWriteTheSameBytes)
{
    const TempFolder dir("song_test_");
    const auto a = dir / "a.it", b = dir / "b.it";
    for (const auto& out : {a, b})
        ASSERT_EQ(0, runDemo(COMPOSE_SONG_PATH, {dir.path(), {out.string()}}, std::chrono::minutes(1))) << out;
    const auto first = readFile<std::vector<char>>(a), second = readFile<std::vector<char>>(b);
    ASSERT_GT(first.size(), 1000u);
    EXPECT_TRUE(first == second);
    // The program writes exactly what the library composes.
    const std::vector<std::uint8_t> inProcess = songgen::toItSong(songgen::composeSong()).toBytes();
    EXPECT_TRUE(std::vector<std::uint8_t>(first.begin(), first.end()) == inProcess);
}

TEST(SongGenerator, ComposeSongRejectsAMissingOutputPath)
{
    const TempFolder dir("song_test_");
    EXPECT_NE(0, runDemo(COMPOSE_SONG_PATH, {dir.path(), {}}, std::chrono::minutes(1)));
    EXPECT_NE(0, runDemo(COMPOSE_SONG_PATH, {dir.path(), {"/nonexistent-dir/x.it"}}, std::chrono::minutes(1)));
}

// A loop joins its end to its start: the step across the join must be no
// larger than the steps inside the loop, or every pass clicks.
TEST(SongGenerator, LoopsJoinWithoutAStep)
{
    const songgen::SongData song = songgen::composeSong();
    int looped = 0;
    for (const songgen::SampleData& s : song.samples) {
        if (!s.loop) {
            ASSERT_FALSE(s.pcm.empty());
            EXPECT_LT(std::abs(int(s.pcm.back())), 200) << s.name << " should end on silence";
            continue;
        }
        ++looped;
        ASSERT_LT(s.loopBegin, s.loopEnd);
        ASSERT_LE(s.loopEnd, s.pcm.size());
        int largest = 0;
        for (std::uint32_t i = s.loopBegin; i + 1 < s.loopEnd; ++i)
            largest = std::max(largest, std::abs(s.pcm[i + 1] - s.pcm[i]));
        const int join = std::abs(s.pcm[s.loopBegin] - s.pcm[s.loopEnd - 1]);
        EXPECT_LE(join, largest) << s.name;
    }
    EXPECT_GE(looped, 3) << "bass, pad and lead sustain on loops";
}

// The chords: at least four different progressions; none played more than
// 60 s on end (a position lasts 6.85 s, so at most eight in a row); the
// finale in another key than the beat.
TEST(SongGenerator, HarmonyKeepsMovingAndLiftsForTheFinale)
{
    std::set<std::string> progressions;
    int run = 1, longest = 1;
    for (int p = 0; p < songgen::SongPositions; ++p) {
        const std::string chords = songgen::planAt(p).chords;
        progressions.insert(chords);
        run = p > 0 && chords == songgen::planAt(p - 1).chords ? run + 1 : 1;
        longest = std::max(longest, run);
    }
    EXPECT_GE(progressions.size(), 4u);
    EXPECT_LE(longest * 128 * 3 * 787 / 44100.0, 60.0) << longest << " positions of one progression";
    EXPECT_NE(songgen::keyAt(7).tonic, songgen::keyAt(38).tonic);
}

}   // namespace

namespace {

// The kick channel's strokes per bar of the song (bar = position * 4 + bar in it).
std::vector<std::vector<int>> kickRowsPerBar(const songgen::SongData& song)
{
    std::vector<std::vector<int>> bars(songgen::SongPositions * 4);
    for (int p = 0; p < songgen::SongPositions; ++p)
        for (const songgen::NoteEvent& e : song.patterns[static_cast<std::size_t>(song.orders[p])].events)
            if (e.channel == 0 && e.note >= 0 && e.note < 120)
                bars[static_cast<std::size_t>(p * 4 + e.row / 32)].push_back(e.row % 32);
    return bars;
}

// The beat (positions 7-25) and the finale (38-46) breathe: the kick drops
// out for a bar or more at least every 32 bars, never for more than four,
// and it plays at least four different bar patterns in them.
TEST(SongGenerator, BeatAndFinaleDropTheKickAndChangeTheGroove)
{
    const songgen::SongData song = songgen::composeSong();
    const auto bars = kickRowsPerBar(song);
    for (const auto& [first, last] : {std::pair{7, 25}, std::pair{38, 46}}) {
        int sinceDrop = 0, dropRun = 0, drops = 0;
        std::set<std::vector<int>> patterns;
        for (int bar = first * 4; bar < (last + 1) * 4; ++bar) {
            const bool empty = bars[static_cast<std::size_t>(bar)].empty();
            patterns.insert(bars[static_cast<std::size_t>(bar)]);
            sinceDrop = empty ? 0 : sinceDrop + 1;
            dropRun = empty ? dropRun + 1 : 0;
            drops += empty && dropRun == 1 ? 1 : 0;
            EXPECT_LE(sinceDrop, 32) << "bar " << bar << ": 32 bars of kick on end";
            EXPECT_LE(dropRun, 4) << "bar " << bar;
        }
        EXPECT_GE(drops, 2) << "positions " << first << "-" << last;
        EXPECT_GE(patterns.size(), 5u) << "positions " << first << "-" << last;   // four grooves and the drop
    }
    // The last bar before the finale is the drop: no kick, snare or hats.
    for (const songgen::NoteEvent& e : song.patterns[static_cast<std::size_t>(song.orders[37])].events)
        if (e.row >= 96 && e.note >= 0 && e.note < 120) {
            EXPECT_TRUE(e.channel == 7 || e.channel == 10 || e.channel == 11)
                << "channel " << e.channel << " plays at row " << e.row << " of the drop";
        }
}

// Retimed plays each bar's note-to-note times backwards; turned mirrors the
// steps from each bar's first note and lands the bar on its last pitch class.
TEST(SongGenerator, MelodiesVaryByRhythmAndContour)
{
    using songgen::parsePhrase;
    const songgen::Phrase bar = parsePhrase("A5:3 C6:3 E6:2 D6:2 E6:2 C6:4");
    const songgen::Phrase re = songgen::retimed(bar);
    std::vector<int> rows, lengths;
    for (const songgen::PhraseNote& n : re) {
        rows.push_back(n.row);
        lengths.push_back(n.length);
    }
    EXPECT_EQ((std::vector<int>{0, 8, 12, 16, 20, 26}), rows);
    EXPECT_EQ((std::vector<int>{8, 4, 4, 4, 6, 6}), lengths);
    EXPECT_EQ(bar.back().pitch, re.back().pitch);

    // G6 E6 D6 C6 | E6 turned: G6 B6 C7 D7, ending on an E near D7: E7, then
    // past C-7, so the bar moves down an octave.
    const songgen::Phrase turned = songgen::turned(parsePhrase("r:16 | G6:4 E6:2 D6:2 C6:6 E6:2"), songgen::AMinor, 32);
    std::vector<int> pitches;
    for (const songgen::PhraseNote& n : turned)
        pitches.push_back(n.pitch);
    EXPECT_EQ((std::vector<int>{67, 71, 72, 74, 76}), pitches);
    EXPECT_EQ(40, turned[1].row);
}

}   // namespace
