// song_generator_test.cpp -- the song generator: same bytes every run, clean loops
#include "tools/songgen/composition.h"
#include "tools/songgen/form.h"
#include "tools/songgen/it_export.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <unistd.h>   // getpid
#include <vector>

namespace {

std::vector<char> readAll(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(SongGenerator, TwoRunsWriteTheSameBytes)
{
    const auto dir = std::filesystem::temp_directory_path() / ("song_test_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const auto a = dir / "a.it", b = dir / "b.it";
    for (const auto& out : {a, b}) {
        const std::string command = std::string("\"") + COMPOSE_SONG_PATH + "\" \"" + out.string() + "\"";
        ASSERT_EQ(0, std::system(command.c_str())) << command;
    }
    const std::vector<char> first = readAll(a), second = readAll(b);
    std::filesystem::remove_all(dir);
    ASSERT_GT(first.size(), 1000u);
    EXPECT_TRUE(first == second);
    // The program writes exactly what the library composes.
    const std::vector<std::uint8_t> inProcess = songgen::toItSong(songgen::composeSong()).toBytes();
    EXPECT_TRUE(std::vector<std::uint8_t>(first.begin(), first.end()) == inProcess);
}

TEST(SongGenerator, ComposeSongRejectsAMissingOutputPath)
{
    const std::string command = std::string("\"") + COMPOSE_SONG_PATH + "\" > /dev/null 2>&1";
    EXPECT_NE(0, std::system(command.c_str()));
    const std::string badDir = std::string("\"") + COMPOSE_SONG_PATH + "\" /nonexistent-dir/x.it > /dev/null 2>&1";
    EXPECT_NE(0, std::system(badDir.c_str()));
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
