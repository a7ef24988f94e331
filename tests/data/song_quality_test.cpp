// SPDX-License-Identifier: MIT
// song_quality_test.cpp -- the built song holds its measures, through our player and openmpt123
//
// The figures a critical listener reads off the song (see measures.h): the
// song is rendered the way the show's capture renders it (the Player offline,
// tick by tick) and, where openmpt123 is installed, by the reference renderer
// whose levels our player is being brought to. Either render must meet every
// target (each one met by most real tracker songs, see doc/sound.md), so a
// change to the composer cannot quietly undo them; the main beat and the
// finale must arrive 2 dB louder than the 20 s before them, and the score
// must restate as much of itself as real songs do.
#include "harness/demo_process.h"
#include "harness/temp_folder.h"
#include "player/player.h"
#include "tools/songgen/composition.h"
#include "tools/songgen/it_export.h"
#include "tools/songmeasure/measures.h"
#include "tools/songmeasure/score_repeats.h"
#include "tools/songmeasure/wav_file.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

class SongQuality : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        folder.emplace("song_quality_");
        dir = folder->path();
        songgen::toItSong(songgen::composeSong()).writeFile((dir / "song.it").string());
    }
    static void TearDownTestSuite() { folder.reset(); }

    static void expectAllHold(const songmeasure::Audio& audio, const char* renderer)
    {
        const songmeasure::Measures m = songmeasure::analyseSong(audio).measures;
        std::printf("[ %-8s ] measures\n%s", renderer, songmeasure::report(m).c_str());
        for (const songmeasure::Figure& f : songmeasure::figures(m))
            EXPECT_TRUE(f.ok) << renderer << ": " << f.name << " " << f.value << ", target " << f.target;
        // Every position lasts the same: 128 rows of `speed` ticks at 2.5 s / tempo a tick.
        const double positionSeconds = 128.0 * songgen::SongSpeed * 2.5 / songgen::SongTempo;
        for (const int p : {show::beatStart, show::finaleStart}) {
            const double lift = songmeasure::liftDb(audio, p * positionSeconds);
            std::printf("[ %-8s ] lift at position %d: %.1f dB\n", renderer, p, lift);
            EXPECT_GE(lift, 2.0) << renderer << ": position " << p << " does not arrive";
        }
    }

    static std::optional<TempFolder> folder;
    static fs::path dir;
};

std::optional<TempFolder> SongQuality::folder;
fs::path SongQuality::dir;

TEST_F(SongQuality, MeasuresHoldThroughOurPlayer)
{
    Player player;
    ASSERT_TRUE(player.loadModule((dir / "song.it").string().c_str()));
    PlayerSettings settings;
    player.getSettings(settings);
    settings.loop = 0;   // as the show plays it: to the end, once
    player.setSettings(settings);
    player.startOffline();
    std::vector<std::int16_t> audio;
    audio.reserve(std::size_t(44100) * 2 * 340);
    while (!player.module()->isFinished() && audio.size() < std::size_t(44100) * 2 * 600)
        if (player.renderTick(audio) == 0)
            break;
    ASSERT_TRUE(player.module()->isFinished());
    expectAllHold(songmeasure::fromStereo16(audio, settings.mixingRate), "player");
}

TEST_F(SongQuality, MeasuresHoldThroughOpenmpt123)
{
    if (!onPath("openmpt123"))
        GTEST_SKIP() << "openmpt123 is not installed (scripts/packages-test.txt lists it)";
    const fs::path song = dir / "song.it", wav = dir / "song.it.wav";
    std::string errors;
    ASSERT_EQ(0, runDemo("openmpt123",
                         {dir,
                          {"--quiet", "--render", "--force", "--samplerate", "44100", "--no-float", "--subsong", "0",
                           song.string()}},
                         std::chrono::minutes(5), &errors))
        << errors;
    expectAllHold(songmeasure::readWav(wav.string()), "openmpt");
}

TEST_F(SongQuality, ScoreRestatesItselfAsRealSongsDo)
{
    const songmeasure::ScoreRepeats r = songmeasure::scoreRepeats((dir / "song.it").string());
    std::printf("tracks heard before: %d of %d\n", r.heardBefore, r.tracks);
    EXPECT_TRUE(songmeasure::scoreHolds(r)) << r.share();
}

}   // namespace
