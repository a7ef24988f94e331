// SPDX-License-Identifier: MIT
// song_measures_test.cpp -- the song measures on signals whose figures are known
#include "harness/temp_folder.h"
#include "tools/itwriter/it_writer.h"
#include "tools/songmeasure/measures.h"
#include "tools/songmeasure/score_repeats.h"
#include "tools/songmeasure/wav_file.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

namespace {

using songmeasure::Audio;
constexpr int Rate = 44100;
constexpr double TwoPi = 2 * std::numbers::pi;

// Fixed-seed noise in [-1, 1).
class Noise {
public:
    explicit Noise(std::uint32_t seed) : state(seed) {}
    float next()
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return static_cast<float>(state / 2147483648.0 - 1.0);
    }

private:
    std::uint32_t state;
};

Audio make(double seconds, const std::function<void(double t, float& l, float& r)>& at)
{
    Audio a;
    a.rate = Rate;
    const auto n = static_cast<std::size_t>(seconds * Rate);
    a.left.resize(n);
    a.right.resize(n);
    for (std::size_t i = 0; i < n; ++i)
        at(static_cast<double>(i) / Rate, a.left[i], a.right[i]);
    return a;
}

// A tone of `hz` whose pitch is one of 24 steps, picked afresh every quarter
// second by `pick`: a tune that repeats when `pick` repeats.
Audio tune(double seconds, const std::function<int(int quarter)>& pick)
{
    double phase = 0;
    return make(seconds, [&](double t, float& l, float& r) {
        const int step = pick(static_cast<int>(t * 4));
        phase += TwoPi * 220.0 * std::pow(2.0, step / 12.0) / Rate;
        l = r = static_cast<float>(0.3 * std::sin(phase));
    });
}

TEST(SongMeasures, FiguresOfKnownSignals)
{
    Noise noise(7);
    // Equal sines at 40 Hz and 1 kHz: half the energy lies below 60 Hz.
    const Audio low = make(10, [](double t, float& l, float& r) {
        l = r = static_cast<float>(0.25 * std::sin(TwoPi * 40 * t) + 0.25 * std::sin(TwoPi * 1000 * t));
    });
    EXPECT_NEAR(songmeasure::analyseSong(low).measures.lowShare, 0.5, 0.02);

    // Width: the same signal on both sides, unrelated noise, one side inverted.
    const struct {
        const char* name;
        float rightFactor;
        bool independent;
        double correlation;
    } widths[] = {{"mono", 1.0f, false, 1.0}, {"unrelated", 1.0f, true, 0.0}, {"inverted", -1.0f, false, -1.0}};
    for (const auto& w : widths) {
        const Audio a = make(10, [&](double, float& l, float& r) {
            l = 0.3f * noise.next();
            r = w.independent ? 0.3f * noise.next() : w.rightFactor * l;
        });
        EXPECT_NEAR(songmeasure::analyseSong(a).measures.stereoCorrelation, w.correlation, 0.02) << w.name;
    }

    // A quiet minute then a loud one (12 dB up), a peak of 0.5 near the end,
    // a tail that has faded to 0.001 (-60 dBFS), then a second of zeros a
    // capture pads with.
    const Audio shaped = make(131, [&](double t, float& l, float& r) {
        const double amplitude = t < 130 ? (t < 65 ? 0.05 : 0.2) : 0.001;
        l = r = static_cast<float>(amplitude * std::sin(TwoPi * 440 * t));
        if (std::fabs(t - 100.0) < 0.5 / Rate)
            l = 0.5f;
        if (t >= 130.2)
            l = r = 0.0f;
    });
    const songmeasure::Measures m = songmeasure::analyseSong(shaped).measures;
    EXPECT_NEAR(m.seconds, 130.2, 0.01);
    EXPECT_NEAR(m.trailingSilenceSeconds, 0.8, 0.01);
    ASSERT_TRUE(m.dynamicsMeasured);
    EXPECT_NEAR(m.dynamicsDb(), 12.0, 0.3);
    EXPECT_GE(m.quietestAt, 30.0);   // the measured span starts 30 s in
    EXPECT_LE(m.quietestAt, 45.0);
    EXPECT_NEAR(m.tailPeakDb, -60.0, 0.1);
    EXPECT_NEAR(m.peakDb, 20 * std::log10(0.5), 0.01);
}

// A tune that loops every 4 s is all twins; one that never repeats has none;
// one played twice has twins in both halves.
TEST(SongMeasures, RepetitionShareCountsWindowsWithATwin)
{
    Noise noise(99);
    std::vector<int> random(240);
    for (int& step : random)
        step = static_cast<int>((noise.next() + 1.0f) * 12.0f) % 24;
    const struct {
        const char* name;
        std::function<int(int)> pick;
        double low, high;
    } cases[] = {
        {"looped", [](int q) { return (q * 7) % 16; }, 0.99, 1.0},
        {"through-composed", [&](int q) { return random[q]; }, 0.0, 0.02},
        {"played twice", [&](int q) { return random[q % 120]; }, 0.9, 1.0},
    };
    for (const auto& c : cases) {
        const double share = songmeasure::analyseSong(tune(60, c.pick)).measures.repetitionShare;
        EXPECT_GE(share, c.low) << c.name;
        EXPECT_LE(share, c.high) << c.name;
    }
}

TEST(SongMeasures, TargetsNameWhatMisses)
{
    songmeasure::Measures m;
    m.repetitionShare = 0.2;
    m.lowShare = 0.1;
    m.stereoCorrelation = 0.95;   // misses
    m.breaksPerMinute = 2.0;
    m.longestFlatSeconds = 30.0;
    m.dynamicsMeasured = true;
    m.loudestDb = -12;
    m.quietestDb = -18;
    m.tailPeakDb = -70;
    m.peakDb = -0.5;   // misses
    m.arrivalLiftDb = 3.0;
    int missed = 0;
    for (const songmeasure::Figure& f : songmeasure::figures(m))
        missed += f.ok ? 0 : 1;
    EXPECT_EQ(2, missed);
    EXPECT_FALSE(songmeasure::allHold(m));
    const std::string text = songmeasure::report(m);
    EXPECT_NE(std::string::npos, text.find("left/right correlation       0.950"));
    EXPECT_NE(std::string::npos, text.find("MISS"));
}

// Breaks and flat stretches on a steady tone that stops for 2 s every 20 s:
// each stop is one break, and the tone is flat between the stops (18 s and
// the 1.1 s on either side that a 3-s window may reach into a stop before
// its loudness falls by 2 dB).
TEST(SongMeasures, BreaksAndFlatStretchesOfADippingTone)
{
    const Audio a = make(200, [](double t, float& l, float& r) {
        const double level = std::fmod(t, 20.0) >= 10.0 && std::fmod(t, 20.0) < 12.0 ? 0.001 : 0.1;
        l = r = static_cast<float>(level * std::sin(TwoPi * 330 * t));
    });
    const songmeasure::Measures m = songmeasure::analyseSong(a).measures;
    // Dips at 30, 50, ..., 170 s lie in the counted span, 30 s .. 180 s.
    EXPECT_EQ(8, m.breaks);
    EXPECT_NEAR(m.breaksPerMinute, 8 / 2.5, 0.01);
    EXPECT_NEAR(m.longestFlatSeconds, 20.2, 0.6);
}

// Two songs the old targets let through: random sine beeps over a 55 Hz
// drone, panned about (never stops, never changes level), and a busy song
// whose right channel is its left turned over (nothing left in mono).
TEST(SongMeasures, BeepsOverADroneAndAMonoCancellingSongFail)
{
    Noise noise(2024);
    std::vector<int> pitch(1200);
    std::vector<float> pan(1200);
    for (std::size_t i = 0; i < pitch.size(); ++i) {
        pitch[i] = static_cast<int>((noise.next() + 1.0f) * 18.0f);
        pan[i] = 0.5f + 0.4f * noise.next();
    }
    double phase = 0;
    const Audio beeps = make(240, [&](double t, float& l, float& r) {
        const auto beep = static_cast<std::size_t>(t * 5);
        const double on = std::fmod(t * 5, 1.0) < 0.7 ? 1.0 : 0.0;
        phase += TwoPi * 330.0 * std::pow(2.0, pitch[beep] / 12.0) / Rate;
        const double drone = 0.2 * std::sin(TwoPi * 55 * t), tone = 0.12 * on * std::sin(phase);
        l = static_cast<float>(drone + 2 * (1 - pan[beep]) * tone);
        r = static_cast<float>(drone + 2 * pan[beep] * tone);
    });
    const songmeasure::Measures b = songmeasure::analyseSong(beeps).measures;
    EXPECT_LT(b.breaksPerMinute, songmeasure::Targets{}.minBreaksPerMinute);
    EXPECT_LT(b.repetitionShare, songmeasure::Targets{}.minRepetitionShare) << "it never says anything twice";
    EXPECT_GT(b.longestFlatSeconds, songmeasure::Targets{}.maxFlatSeconds);
    EXPECT_FALSE(songmeasure::allHold(b));

    const Audio cancelling = make(120, [&](double t, float& l, float& r) {
        const double beat = std::fmod(t, 0.5), bar = std::fmod(t, 8.0);
        const double level = bar > 7.0 ? 0.02 : 0.2 * std::exp(-beat / 0.1);   // a stop every 8 s
        l = static_cast<float>(level * noise.next() + 0.05 * std::sin(TwoPi * 45 * t));
        r = -0.9f * l;
    });
    const songmeasure::Measures c = songmeasure::analyseSong(cancelling).measures;
    EXPECT_LT(c.stereoCorrelation, songmeasure::Targets{}.minStereoCorrelation);
    EXPECT_FALSE(songmeasure::allHold(c));
    EXPECT_NE(std::string::npos, songmeasure::report(c).find("left/right correlation       -1.000"));
}

// The lift of a song that steps from -20 dBFS to -14 dBFS at 30 s: 6 dB
// there, and that is its strongest arrival; a steady song has none.
TEST(SongMeasures, ArrivalLiftOfAStep)
{
    const auto level = [](double db) { return std::sqrt(2.0) * std::pow(10.0, db / 20.0); };   // sine peak
    const Audio step = make(60, [&](double t, float& l, float& r) {
        l = r = static_cast<float>(level(t < 30 ? -20.0 : -14.0) * std::sin(TwoPi * 220 * t));
    });
    EXPECT_NEAR(songmeasure::liftDb(step, 30.0), 6.0, 0.05);
    EXPECT_NEAR(songmeasure::liftDb(step, 20.0), 0.0, 0.05);
    const songmeasure::Measures m = songmeasure::analyseSong(step).measures;
    EXPECT_NEAR(m.arrivalLiftDb, 6.0, 0.05);
    EXPECT_NEAR(m.arrivalAt, 30.0, 0.01);
    const Audio steady = make(60, [&](double t, float& l, float& r) {
        l = r = static_cast<float>(level(-14.0) * std::sin(TwoPi * 220 * t));
    });
    EXPECT_LT(songmeasure::analyseSong(steady).measures.arrivalLiftDb, songmeasure::Targets{}.minArrivalLiftDb);
}

// Tracks heard before, on small modules of two channels and four positions:
// a score written anew at every position restates nothing and fails; a
// pattern played again and a part copied into a new pattern both count.
TEST(SongMeasures, ScoreRepeatsCountTracksAChannelPlayedBefore)
{
    const TempFolder dir("score_repeats_");
    const auto module = [&](const std::vector<std::vector<int>>& notes, std::vector<std::uint8_t> orders) {
        itwriter::Song song;   // notes[pattern][channel]: the note it plays on row 0, -1 for none
        song.samples.emplace_back();
        song.samples.back().data16.assign(64, 1000);
        for (const std::vector<int>& channels : notes) {
            itwriter::Pattern& pattern = song.patterns.emplace_back(32);
            for (std::size_t ch = 0; ch < channels.size(); ++ch)
                if (channels[ch] >= 0) {
                    pattern.cell(0, static_cast<int>(ch)).note = static_cast<std::uint8_t>(channels[ch]);
                    pattern.cell(0, static_cast<int>(ch)).instrument = 1;
                }
        }
        song.orders = std::move(orders);
        song.orders.push_back(255);
        const std::string path = (dir.path() / "song.it").string();
        song.writeFile(path);
        return songmeasure::scoreRepeats(path);
    };
    struct Case {
        const char* name;
        std::vector<std::vector<int>> notes;
        std::vector<std::uint8_t> orders;
        int tracks, heardBefore;
        bool holds;
    };
    const Case cases[] = {
        {"new every time", {{60, 64}, {62, 65}, {64, 67}, {65, 69}}, {0, 1, 2, 3}, 8, 0, false},
        {"a pattern played again", {{60, 64}, {62, 65}}, {0, 1, 0, 1}, 8, 4, true},
        {"a part copied", {{60, 64}, {60, 67}, {60, 69}, {62, 71}}, {0, 1, 2, 3}, 8, 2, true},
        {"empty tracks left out", {{60, -1}, {60, -1}}, {0, 1, 0, 1}, 4, 3, true},   // all but the first
    };
    for (const Case& c : cases) {
        const songmeasure::ScoreRepeats r = module(c.notes, c.orders);
        EXPECT_EQ(c.tracks, r.tracks) << c.name;
        EXPECT_EQ(c.heardBefore, r.heardBefore) << c.name;
        EXPECT_EQ(c.holds, songmeasure::scoreHolds(r)) << c.name;
    }
    EXPECT_THROW(songmeasure::scoreRepeats((dir.path() / "none.it").string()), std::runtime_error);
}

// WAV files: what our capture and openmpt123 write reads back exactly; broken
// or foreign files fail with the reason.
TEST(SongMeasures, ReadsPcmWavAndRejectsBrokenFiles)
{
    const TempFolder folder("song_measures_");
    const std::filesystem::path& dir = folder.path();
    const auto write = [&](const std::string& name, std::uint16_t format, std::uint16_t channels, std::uint16_t bits,
                           const std::vector<std::uint8_t>& data, std::size_t cut = 0) {
        std::vector<std::uint8_t> b;
        const auto u16 = [&b](std::uint32_t v) {
            b.push_back(v & 0xFF);
            b.push_back((v >> 8) & 0xFF);
        };
        const auto u32 = [&](std::uint32_t v) {
            u16(v & 0xFFFF);
            u16(v >> 16);
        };
        const auto tag = [&b](const char* t) {
            for (int i = 0; i < 4; ++i)
                b.push_back(static_cast<std::uint8_t>(t[i]));
        };
        tag("RIFF");
        u32(36 + static_cast<std::uint32_t>(data.size()));
        tag("WAVE");
        tag("fmt ");
        u32(16);
        u16(format);
        u16(channels);
        u32(44100);
        u32(44100 * channels * bits / 8);
        u16(channels * bits / 8);
        u16(bits);
        tag("data");
        u32(static_cast<std::uint32_t>(data.size()));
        b.insert(b.end(), data.begin(), data.end());
        b.resize(b.size() - cut);
        std::ofstream(dir / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
        return (dir / name).string();
    };
    // Stereo 16-bit: -32768 and 16384 | mono 16-bit: 8192.
    const Audio stereo = songmeasure::readWav(write("stereo.wav", 1, 2, 16, {0x00, 0x80, 0x00, 0x40}));
    ASSERT_EQ(1u, stereo.frames());
    EXPECT_EQ(-1.0f, stereo.left[0]);
    EXPECT_EQ(0.5f, stereo.right[0]);
    const Audio mono = songmeasure::readWav(write("mono.wav", 1, 1, 16, {0x00, 0x20, 0x00, 0x20}));
    ASSERT_EQ(2u, mono.frames());
    EXPECT_EQ(0.25f, mono.right[1]);
    // A header that claims more data than the file holds: read what is there.
    EXPECT_EQ(1u, songmeasure::readWav(write("short.wav", 1, 2, 16, {1, 0, 2, 0, 3, 0, 4, 0}, 4)).frames());

    std::ofstream(dir / "text.wav") << "hello, this is not a sound file";
    const struct {
        const char* name;
        std::string path;
        const char* reason;
    } bad[] = {
        {"missing", (dir / "none.wav").string(), "cannot open"},
        {"not RIFF", (dir / "text.wav").string(), "not a RIFF/WAVE file"},
        {"ADPCM", write("adpcm.wav", 2, 2, 4, {0, 0, 0, 0}), "unsupported sample format"},
        {"no frames", write("empty.wav", 1, 2, 16, {}), "no sample frames"},
    };
    for (const auto& b : bad) {
        try {
            songmeasure::readWav(b.path);
            ADD_FAILURE() << b.name << " was read";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string::npos, std::string(e.what()).find(b.reason)) << e.what();
            EXPECT_NE(std::string::npos, std::string(e.what()).find(b.path)) << "names the file: " << e.what();
        }
    }
}

}   // namespace
