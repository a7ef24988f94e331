// SPDX-License-Identifier: MIT
// player_music_test.cpp -- the Player as a capture's music: measuring, start position, hooks
#include "capture/player_music.h"

#include "harness/test_songs.h"
#include "player/player.h"
#include "tools/itwriter/it_writer.h"

#include "harness/read_file.h"
#include "harness/temp_folder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <stdexcept>

namespace {

constexpr int patterns = 4, rows = 32, speed = 3;   // 96 ticks of 882 frames per position
constexpr std::uint64_t tick = 882;
constexpr std::uint64_t position = rows * speed * tick;

// Four positions of a looped tone struck every fourth row, then the end marker.
itwriter::Song songModel()
{
    itwriter::Song s;
    s.name = "capture";
    s.initialSpeed = speed;
    s.initialTempo = 125;
    s.samples.push_back(testsongs::tone());
    for (int p = 0; p < patterns; ++p) {
        itwriter::Pattern pattern(rows);
        for (int r = 0; r < rows; r += 4) {
            pattern.cell(r, 0).note = static_cast<std::uint8_t>(48 + p);
            pattern.cell(r, 0).instrument = 1;
        }
        s.patterns.push_back(pattern);
        s.orders.push_back(static_cast<std::uint8_t>(p));
    }
    s.orders.push_back(itwriter::OrderEnd);
    return s;
}

// One effect command on a row of a position's pattern (channel 5: no notes there).
void command(itwriter::Song& s, int pos, int row, std::uint8_t letter, std::uint8_t value)
{
    itwriter::Cell& cell = s.patterns[static_cast<std::size_t>(pos)].cell(row, 5);
    cell.command = letter;
    cell.commandValue = value;
}

int hookCalls = 0;
void countHook(void*) { ++hookCalls; }

class PlayerMusicTest : public ::testing::Test {
protected:
    void SetUp() override { load(songModel()); }

    void load(const itwriter::Song& model, bool loop = false)
    {
        const auto bytes = model.toBytes();
        std::ofstream(file, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        player.loadModule(file.c_str());
        PlayerSettings settings;
        player.getSettings(settings);
        settings.loop = loop ? 1 : 0;   // the show sets 0: the song finishes at its end
        player.setSettings(settings);
        player.postTickHook = countHook;
        hookCalls = 0;
    }

    TempFolder dir{"capture_"};
    std::string file = (dir / "song.it").string();
    Player player;
};

}   // namespace

TEST_F(PlayerMusicTest, FromTheBeginningNothingRunsBeforeTheFirstFrame)
{
    PlayerMusic music(player, 0, 48);
    std::vector<std::int16_t> samples;
    EXPECT_EQ(music.startCapture(samples), 0u);
    EXPECT_TRUE(samples.empty());
    EXPECT_EQ(hookCalls, 0);                      // the measuring pass ran without hooks
    EXPECT_EQ(player.postTickHook, &countHook);   // and put them back
    // The song finishes before position 48: its four positions, and at most the finishing tick.
    EXPECT_EQ(music.lengthFrames(), patterns * position);   // the finishing tick is not part of it

    EXPECT_EQ(music.renderTick(samples), tick);
    EXPECT_EQ(samples.size(), 2 * tick);
    EXPECT_EQ(hookCalls, 1);
    EXPECT_EQ(music.position(), 0);
}

// A later start position is measured, not played to: the music starts from
// the song's beginning (the capture runs those ticks in lockstep with the
// show's frames before its own first) and says where the position begins.
TEST_F(PlayerMusicTest, AStartPositionIsMeasuredAndTheMusicStartsFromTheSongsBeginning)
{
    PlayerMusic music(player, 2, 48);
    std::vector<std::int16_t> samples;
    EXPECT_EQ(music.startCapture(samples), 0u);
    EXPECT_TRUE(samples.empty());
    EXPECT_EQ(hookCalls, 0);
    EXPECT_EQ(music.lengthFrames(), 2 * position);
    // The tick after which the song stands at position 2 starts here.
    const std::uint64_t start = music.startSample();
    EXPECT_GT(start, 2 * position - 2 * tick);
    EXPECT_LE(start, 2 * position);

    std::uint64_t played = 0;
    while (played < start) {
        ASSERT_GT(music.renderTick(samples), 0u);
        played += tick;
    }
    EXPECT_EQ(played, start);   // ticks of one length: the start is on a tick
    EXPECT_LE(music.position(), 1);
    EXPECT_EQ(music.renderTick(samples), tick);
    EXPECT_EQ(music.position(), 2);
    EXPECT_EQ(music.row(), 0);
    EXPECT_EQ(hookCalls, static_cast<int>(start / tick) + 1);   // the hooks ran on every tick

    // With the measure given (a parallel capture's worker gets its
    // coordinator's), the song is not gone over again: the start and the
    // length as given.
    ASSERT_TRUE(music.measure());
    SongMeasure given = *music.measure();
    given.length = 12345;
    PlayerMusic again(player, 2, 48, {}, given);
    hookCalls = 0;
    std::vector<std::int16_t> same;
    EXPECT_EQ(again.startCapture(same), 0u);
    EXPECT_EQ(again.startSample(), start);
    EXPECT_EQ(again.lengthFrames(), 12345u);
    EXPECT_EQ(again.renderTick(same), tick);
    EXPECT_EQ(music.position(), 0);   // from the beginning again
}

TEST_F(PlayerMusicTest, TheShowsEndPositionBoundsTheLength)
{
    PlayerMusic music(player, 0, 2);
    std::vector<std::int16_t> samples;
    music.startCapture(samples);
    EXPECT_EQ(music.lengthFrames(), 2 * position);
}

TEST_F(PlayerMusicTest, APositionTheSongNeverReachesIsAnError)
{
    PlayerMusic music(player, 9, 48);
    std::vector<std::int16_t> samples;
    try {
        music.startCapture(samples);
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "the song never reaches position 9");
    }
    EXPECT_EQ(player.postTickHook, &countHook);

    Player empty;
    PlayerMusic none(empty, 0, 48);
    EXPECT_THROW(none.startCapture(samples), std::runtime_error);
}

// Played once (loop off) the player itself finishes the song where it would
// repeat; looped, the capture's song end finds the repeat: the same length.
TEST_F(PlayerMusicTest, TheMusicEndsWhereTheSongFirstRepeats)
{
    struct Case {
        const char* name;
        std::function<void(itwriter::Song&)> change;
        std::uint64_t length;
    };
    const Case cases[] = {
        {"jump back to position 1", [](itwriter::Song& s) { command(s, 2, rows - 1, itwriter::Cmd::B, 1); },
         3 * position},
        {"jump back from the middle of a row", [](itwriter::Song& s) { command(s, 3, 9, itwriter::Cmd::B, 0); },
         3 * position + 10 * speed * tick},
        {"the end of the order list", [](itwriter::Song&) {}, patterns * position},
        // Rows 0-7 of position 1 play three times: a pattern loop is no repeat.
        {"pattern loop",
         [](itwriter::Song& s) {
             command(s, 1, 0, itwriter::Cmd::S, 0xB0);
             command(s, 1, 7, itwriter::Cmd::S, 0xB2);
         },
         patterns * position + 16 * speed * tick},
        // The same, then a jump back into the looped rows: that is one.
        {"pattern loop, then a jump back",
         [](itwriter::Song& s) {
             command(s, 1, 0, itwriter::Cmd::S, 0xB0);
             command(s, 1, 7, itwriter::Cmd::S, 0xB2);
             command(s, 2, 0, itwriter::Cmd::B, 1);
         },
         position + (rows + 16) * speed * tick + speed * tick},
    };
    for (const Case& c : cases)
        for (const bool loop : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.name << (loop ? ", looped" : ", played once"));
            itwriter::Song model = songModel();
            c.change(model);
            load(model, loop);
            PlayerMusic music(player, 0, 48);
            std::vector<std::int16_t> samples;
            music.startCapture(samples);
            EXPECT_EQ(music.lengthFrames(), c.length);
            // Played again for the capture, the music stops at the same place.
            std::uint64_t played = 0;
            for (std::size_t frames; (frames = music.renderTick(samples)) > 0;)
                played += frames;
            EXPECT_EQ(played, c.length);
            EXPECT_EQ(samples.size(), 2 * c.length);   // the repeating tick's samples were taken back
            EXPECT_EQ(music.endReason(), loop ? SongEnd::Reason::Repeat : SongEnd::Reason::Finished);
            EXPECT_EQ(music.renderTick(samples), 0u);
        }
}

TEST_F(PlayerMusicTest, ASignalStopsTheMeasuringAtOnce)
{
    int asked = 0;
    PlayerMusic music(player, 0, 48, [&] { return ++asked > 20; });
    std::vector<std::int16_t> samples;
    EXPECT_THROW(music.startCapture(samples), MusicInterrupted);
    EXPECT_EQ(asked, 21);                         // asked before every tick
    EXPECT_EQ(player.postTickHook, &countHook);   // the hooks are back
    EXPECT_FALSE(music.lengthFrames());
}
