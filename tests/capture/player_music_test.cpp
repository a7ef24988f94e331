// player_music_test.cpp -- the Player as a capture's music: measuring, start position, hooks
#include "demo/capture/player_music.h"

#include "player/player.h"
#include "tools/itwriter/it_writer.h"

#include "temp_dir.h"

#include <cmath>
#include <stdexcept>

namespace {

constexpr int patterns = 4, rows = 32, speed = 3;   // 96 ticks of 882 frames per position
constexpr std::uint64_t tick = 882;
constexpr std::uint64_t position = rows * speed * tick;

// Four positions of a looped tone struck every fourth row, then the end marker.
std::vector<std::uint8_t> song()
{
    itwriter::Song s;
    s.name = "capture";
    s.initialSpeed = speed;
    s.initialTempo = 125;
    itwriter::Sample tone;
    tone.name = "tone";
    for (int i = 0; i < 2000; ++i)
        tone.data16.push_back(static_cast<std::int16_t>(12000 * std::sin(i * 2 * M_PI / 50)));
    tone.loop = true;
    tone.loopBegin = 0;
    tone.loopEnd = 2000;
    tone.c5Speed = 22050;
    s.samples.push_back(tone);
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
    return s.toBytes();
}

int hookCalls = 0;
void countHook(void*) { ++hookCalls; }

class PlayerMusicTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const auto bytes = song();
        std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        player.loadModule(file.c_str());
        PlayerSettings settings;
        player.getSettings(settings);
        settings.loop = 0;   // as the show sets it: the song finishes at its end
        player.setSettings(settings);
        player.postTickHook = countHook;
        hookCalls = 0;
    }

    TempDir dir;
    std::string file = dir / "song.it";
    Player player;
};

} // namespace

TEST_F(PlayerMusicTest, FromTheBeginningNothingRunsBeforeTheFirstFrame)
{
    PlayerMusic music(player, 0, 48);
    std::vector<std::int16_t> samples;
    EXPECT_EQ(music.startCapture(samples), 0u);
    EXPECT_TRUE(samples.empty());
    EXPECT_EQ(hookCalls, 0);                          // the measuring pass ran without hooks
    EXPECT_EQ(player.postTickHook, &countHook);       // and put them back
    // The song finishes before position 48: its four positions, and at most the finishing tick.
    EXPECT_GE(music.lengthFrames(), patterns * position);
    EXPECT_LE(music.lengthFrames(), patterns * position + tick);

    EXPECT_EQ(music.renderTick(samples), tick);
    EXPECT_EQ(samples.size(), 2 * tick);
    EXPECT_EQ(hookCalls, 1);
    EXPECT_EQ(music.position(), 0);
}

TEST_F(PlayerMusicTest, AStartPositionIsReachedWithTheHooksOnAndHeardFromTheFirstFrame)
{
    PlayerMusic music(player, 2, 48);
    std::vector<std::int16_t> samples;
    EXPECT_EQ(music.startCapture(samples), tick);   // the first tick of position 2
    EXPECT_EQ(samples.size(), 2 * tick);
    EXPECT_EQ(music.position(), 2);
    EXPECT_EQ(music.row(), 0);
    EXPECT_EQ(hookCalls, 2 * rows * speed + 1);     // the show's state follows every tick up to there
    EXPECT_GE(music.lengthFrames(), 2 * position);
    EXPECT_LE(music.lengthFrames(), 2 * position + tick);
    bool sound = false;
    for (std::int16_t s : samples)
        sound = sound || s != 0;
    EXPECT_TRUE(sound);   // the note struck on row 0 of position 2
}

TEST_F(PlayerMusicTest, TheShowsEndPositionBoundsTheLength)
{
    PlayerMusic music(player, 0, 2);
    std::vector<std::int16_t> samples;
    music.startCapture(samples);
    EXPECT_GE(music.lengthFrames(), 2 * position);
    EXPECT_LE(music.lengthFrames(), 2 * position + tick);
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
