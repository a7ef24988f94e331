// SPDX-License-Identifier: MIT
// level_test.cpp -- the output level: the mixing rules a module was written for, the player's volume, no hard clipping
#include "harness/test_songs.h"
#include "player/mix_level.h"
#include "player/player.h"
#include "player/soft_limit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <limits>
#include <vector>

namespace {

// RMS of two seconds of the module, in dB, rendered offline at the given player volume.
double renderedRms(const std::vector<std::uint8_t>& bytes, int volume = 100)
{
    const testsongs::TempFile file(bytes);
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

void append(std::vector<std::uint8_t>& bytes, std::initializer_list<std::uint8_t> more)
{
    bytes.insert(bytes.end(), more);
}

// The header's reserved bytes, where trackers sign their files.
void sign(std::vector<std::uint8_t>& bytes, const char (&text)[5]) { std::copy(text, text + 4, bytes.begin() + 0x3C); }

// Song extensions as a ModPlug-line tracker appends them after the samples: one field.
void appendSongField(std::vector<std::uint8_t>& bytes, const char (&id)[5], std::uint8_t value)
{
    append(bytes, {'S', 'T', 'P', 'M'});
    bytes.insert(bytes.end(), id, id + 4);
    append(bytes, {1, 0, value});
}

TEST(Level, FollowsTheMixingRulesTheFileWasWrittenFor)
{
    struct Case {
        const char* what;
        std::uint8_t mixVolume;
        std::uint16_t createdWith, compatibleWith;
        void (*editSong)(itwriter::Song&);
        void (*editBytes)(std::vector<std::uint8_t>&);
        int volume;
        double expectedDb;   // against Impulse Tracker's rules at mix volume 64 and volume 100
    };
    const Case cases[] = {
        {"half the mix volume", 32, 0x0214, 0x0214, nullptr, nullptr, 100, -6.02},
        {"mix volume 48, the common default", 48, 0x0214, 0x0214, nullptr, nullptr, 100, -2.50},
        {"the player's volume on top", 32, 0x0214, 0x0214, nullptr, nullptr, 50, -12.04},
        // The old ModPlug-era tracker's signature: 64/96 for up to five channels...
        {"legacy rules, two channels", 64, 0x0217, 0x0200, nullptr, nullptr, 100, -3.52},
        // ...and 64/136 for ten (a cell on channel 9 counts, though it plays nothing).
        {"legacy rules, ten channels", 64, 0x0217, 0x0200,
         [](itwriter::Song& song) { song.patterns[0].cell(0, 9).volume = 64; }, nullptr, 100, -6.55},
        {"Impulse Tracker 2.14p3 is not that signature", 64, 0x0217, 0x0214, nullptr, nullptr, 100, 0.0},
        {"OpenMPT's own signature", 64, 0x5121, 0x0214, nullptr,
         [](std::vector<std::uint8_t>& bytes) { sign(bytes, "OMPT"); }, 100, -3.52},
        {"OpenMPT saving for compatibility", 64, 0x5121, 0x0214, nullptr, nullptr, 100, 0.0},
        {"instrument extensions mean a ModPlug-line tracker", 64, 0x0214, 0x0214, nullptr,
         [](std::vector<std::uint8_t>& bytes) {
             append(bytes, {'X', 'T', 'P', 'M'});
         },
         100, -3.52},
        {"a song extension naming the compatible rules", 64, 0x0217, 0x0200, nullptr,
         [](std::vector<std::uint8_t>& bytes) { appendSongField(bytes, ".MMP", 4); }, 100, 0.0},
        {"a song extension naming the rules without headroom", 64, 0x0214, 0x0214, nullptr,
         [](std::vector<std::uint8_t>& bytes) { appendSongField(bytes, ".MMP", 3); }, 100, 6.02},
        {"a song extension's pre-amp", 64, 0x0214, 0x0214, nullptr,
         [](std::vector<std::uint8_t>& bytes) { appendSongField(bytes, ".APS", 32); }, 100, -6.02},
    };
    const double full = renderedRms(testsongs::basic(4, 32, 3).toBytes() /* mix volume 48 */) + 2.50;
    for (const Case& c : cases) {
        itwriter::Song song = testsongs::basic(4, 32, 3);
        song.mixVolume = c.mixVolume;
        song.createdWith = c.createdWith;
        song.compatibleWith = c.compatibleWith;
        if (c.editSong)
            c.editSong(song);
        std::vector<std::uint8_t> bytes = song.toBytes();
        if (c.editBytes)
            c.editBytes(bytes);
        EXPECT_NEAR(renderedRms(bytes, c.volume) - full, c.expectedDb, 0.15) << c.what;
    }
}

TEST(Level, TheVolumeAlsoScalesNotesLeftSoundingInTheBackground)
{
    // Instrument mode, new note action "continue": every note goes on under
    // the next one, on libxmp's further virtual channels.
    itwriter::Song song = testsongs::basic(4, 32, 3);
    song.useInstruments = true;
    itwriter::Instrument ins;
    ins.mapAllNotesTo(1);
    ins.newNoteAction = 1;
    song.instruments.push_back(ins);
    for (itwriter::Pattern& p : song.patterns)
        for (int r = 0; r < p.rowCount(); ++r)
            p.cell(r, 0) = itwriter::Cell{static_cast<std::uint8_t>(40 + r % 12), 1, 16, std::nullopt, 0};
    const std::vector<std::uint8_t> bytes = song.toBytes();
    EXPECT_NEAR(renderedRms(bytes, 50) - renderedRms(bytes, 100), -6.02, 0.1);
}

TEST(Level, BrokenExtensionBlocksAreLeftOut)
{
    itwriter::Song song = testsongs::basic(1, 32, 3);
    song.mixVolume = 64;
    song.createdWith = 0x0217;
    song.compatibleWith = 0x0200;
    const std::vector<std::uint8_t> plain = song.toBytes();
    const LevelTerms legacy = levelTerms(readItStructure(plain), plain);
    EXPECT_EQ(legacy.rules, MixRules::Legacy);
    EXPECT_EQ(legacy.channels, 2);
    EXPECT_EQ(legacy.tracker, "OpenMPT 1.17 (compatibility export)");
    const std::vector<std::vector<std::uint8_t>> tails = {
        {'S', 'T', 'P', 'M', '.', 'M', 'M', 'P', 200, 0, 4},     // a field longer than the file
        {'S', 'T', 'P', 'M', '.', 'M', 'M', 'P'},                // cut inside the field's header
        {'S', 'T', 'P', 'M', 0xFF, 0xFF, 0xFF, 0xFF, 1, 0, 4},   // not a field name
        {'S', 'T', 'P'},                                         // cut inside the block's name
    };
    for (const auto& tail : tails) {
        std::vector<std::uint8_t> bytes = plain;
        bytes.insert(bytes.end(), tail.begin(), tail.end());
        const LevelTerms t = levelTerms(readItStructure(bytes), bytes);
        EXPECT_EQ(t.rules, MixRules::Legacy) << tail.size();
        EXPECT_EQ(t.mixVolume, 64) << tail.size();
        EXPECT_DOUBLE_EQ(t.gain, legacy.gain) << tail.size();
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
