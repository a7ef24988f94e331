// SPDX-License-Identifier: MIT
// song_player_test.cpp -- the composed module through the show's own player
//
// Plays the song offline the way the show captures it: after every tick, on a
// row with a new number, the events of the channels below the voice count
// reach the pictures. The scenes that pulse with channels 0, 1 and 3 must get
// those events, and the channel circles a full ring of voices.
#include "harness/temp_folder.h"
#include "player/player.h"
#include "tools/songgen/composition.h"
#include "tools/songgen/it_export.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <vector>

namespace {

constexpr int Positions = 48;

struct Capture {
    Player* player = nullptr;
    int songRow = 0;
    std::array<std::array<int, 64>, Positions> captured{};   // events reaching the pictures
    std::array<int, Positions> maxVoices{};
};

void onTick(void* data)
{
    auto& c = *static_cast<Capture*>(data);
    Module& m = *c.player->module();
    const int row = m.currentRow();
    if (row == c.songRow)
        return;
    c.songRow = row;
    const int position = m.currentPosition();
    if (position < 0 || position >= Positions || m.isFinished())
        return;
    const int voices = m.usedVoices();
    c.maxVoices[position] = std::max(c.maxVoices[position], voices);
    for (int ch = 0; ch < voices && ch < 64; ++ch)
        if (m.rowCells()[ch].mask != 0)
            ++c.captured[position][ch];
}

TEST(SongThroughPlayer, DrivesThePicturesAndFinishes)
{
    const TempFolder folder("song_player_");
    const auto path = folder / "song.it";
    songgen::toItSong(songgen::composeSong()).writeFile(path.string());

    Player player;
    ASSERT_TRUE(player.loadModule(path.string().c_str()));
    PlayerSettings settings;
    player.getSettings(settings);
    settings.loop = 0;
    player.setSettings(settings);
    Capture capture;
    capture.player = &player;
    player.postTickHook = onTick;
    player.postTickData = &capture;
    player.startOffline();

    std::vector<std::int16_t> audio;
    audio.reserve(std::size_t(44100) * 2 * 360);
    std::size_t frames = 0;
    int peak = 0;
    while (!player.module()->isFinished() && frames < std::size_t(44100) * 600) {
        const std::size_t before = audio.size();
        frames += player.renderTick(audio);
        for (std::size_t i = before; i < audio.size(); ++i)
            peak = std::max(peak, std::abs(int(audio[i])));
        if (audio.size() > std::size_t(1) << 20)
            audio.clear();
    }
    const double seconds = frames / 44100.0;
    EXPECT_TRUE(player.module()->isFinished());
    EXPECT_GE(seconds, 240.0);
    EXPECT_LE(seconds, 360.0);
    EXPECT_LT(peak, 31000);

    for (int p = 0; p < Positions; ++p) {
        EXPECT_GE(capture.captured[p][0], 4) << "position " << p;
        EXPECT_GE(capture.captured[p][1], 4) << "position " << p;
    }
    // The wave rings: the kick and the snare twice a bar or more, the hats
    // every beat (song_module_test checks the bars they fall in).
    for (const int p : {12, 13, 14, 39, 40, 41}) {
        EXPECT_GE(capture.captured[p][0], 8) << "position " << p;
        EXPECT_GE(capture.captured[p][1], 8) << "position " << p;
        EXPECT_GE(capture.captured[p][3], 16) << "position " << p;
    }
    for (const int p : {4, 5, 6, 21, 22, 23, 27, 43})   // the dinosaur's eyes, the swelling at 43
        EXPECT_GE(capture.captured[p][1], 4) << "position " << p;
    for (const int p : {17, 18, 38, 42, 44, 46})   // the channel circles
        EXPECT_GE(capture.maxVoices[p], 8) << "position " << p;
}

}   // namespace
