// level_test.cpp -- the output level: the module's mix volume, the player's volume, no hard clipping
#include "player/player.h"
#include "player/soft_limit.h"
#include "tests/player/test_songs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

// RMS of two seconds of the song, in dB, rendered offline at the given player volume.
double renderedRms(const itwriter::Song& song, int volume = 100)
{
    const testsongs::TempFile file(song);
    Player player;
    player.loadModule(file.c_str());
    PlayerSettings s;
    player.getSettings(s);
    s.volume = volume;
    player.setSettings(s);
    player.startOffline();
    std::vector<std::int16_t> out;
    while (out.size() < 2u * 44100 * 2)
        player.renderTick(out);
    double sum = 0;
    for (const std::int16_t v : out)
        sum += double(v) * v;
    return 10 * std::log10(sum / out.size());
}

TEST(Level, FollowsTheMixVolumeAndTheOldTrackersSofterMix)
{
    itwriter::Song song = testsongs::basic(4, 32, 3);
    song.mixVolume = 64;
    const double full = renderedRms(song);
    struct Case {
        const char* what;
        std::uint8_t mixVolume;
        std::uint16_t createdWith, compatibleWith;
        int volume;
        double expectedDb;
    };
    const Case cases[] = {
        {"half the mix volume", 32, 0x0214, 0x0214, 100, -6.02},
        {"mix volume 48, the common default", 48, 0x0214, 0x0214, 100, -2.50},
        {"the old tracker's files mix softer", 64, 0x0217, 0x0200, 100, -3.30},
        {"only that exact signature", 64, 0x0217, 0x0214, 100, 0.0},
        {"the player's volume on top", 32, 0x0214, 0x0214, 50, -12.04},
    };
    for (const Case& c : cases) {
        song.mixVolume = c.mixVolume;
        song.createdWith = c.createdWith;
        song.compatibleWith = c.compatibleWith;
        EXPECT_NEAR(renderedRms(song, c.volume) - full, c.expectedDb, 0.15) << c.what;
    }
}

TEST(Level, RestoringTheLevelDoublesBelowTheKneeAndNeverReachesFullScale)
{
    std::vector<std::int16_t> in;
    for (int v = std::numeric_limits<std::int16_t>::min(); v <= std::numeric_limits<std::int16_t>::max(); ++v)
        in.push_back(static_cast<std::int16_t>(v));
    std::vector<std::int16_t> out(in.size());
    restoreLevel(in.data(), out.data(), in.size());
    for (std::size_t i = 0; i < in.size(); ++i) {
        const int v = in[i];
        if (std::abs(2 * v) <= softLimitKnee) {
            ASSERT_EQ(out[i], 2 * v) << v;
        }
        ASSERT_LT(std::abs(int{out[i]}), 32767) << v;
        if (i > 0) {
            ASSERT_GE(out[i], out[i - 1]) << "not monotonic at " << v;
        }
    }
    // Symmetric: -v gives the negated result.
    for (int v = 1; v <= 32767; v += 97) {
        std::int16_t pair[2] = {static_cast<std::int16_t>(v), static_cast<std::int16_t>(-v)};
        restoreLevel(pair, pair, 2);
        EXPECT_EQ(pair[0], -pair[1]) << v;
    }
    // A sample's result does not depend on its neighbours: quiet runs with a loud
    // sample here and there, at lengths that end inside a block, in place.
    std::vector<std::int16_t> mix;
    for (int i = 0; i < 1000; ++i)
        mix.push_back(static_cast<std::int16_t>(i % 331 == 7 ? 30000 - i : (i * 37) % 2000 - 1000));
    for (const std::size_t length : {std::size_t{1}, std::size_t{255}, std::size_t{257}, mix.size()}) {
        std::vector<std::int16_t> inPlace(mix.begin(), mix.begin() + static_cast<std::ptrdiff_t>(length));
        restoreLevel(inPlace.data(), inPlace.data(), length);
        for (std::size_t i = 0; i < length; ++i) {
            std::int16_t alone = mix[i];
            restoreLevel(&alone, &alone, 1);
            ASSERT_EQ(inPlace[i], alone) << "sample " << i << " of " << length;
        }
    }
}

}   // namespace
