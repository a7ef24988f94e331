// SPDX-License-Identifier: MIT
// song_module_test.cpp -- the composed module as libxmp loads and plays it
#include "tools/songgen/composition.h"
#include "tools/songgen/it_export.h"

#include <gtest/gtest.h>
#include <xmp.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <set>
#include <utility>
#include <vector>

namespace {

constexpr int Rate = 44100;
constexpr int Positions = 48;

struct ContextDeleter {
    void operator()(xmp_context c) const { xmp_free_context(c); }
};
using XmpContext = std::unique_ptr<std::remove_pointer_t<xmp_context>, ContextDeleter>;

// What one offline render of the whole song gives.
struct Render {
    std::vector<std::int16_t> frames;      // interleaved stereo
    std::vector<double> positionSquares;   // sum of squares of the samples rendered per position
    std::vector<std::size_t> positionSamples;
    int lastPosition = -1;
    bool reachedEnd = false;
};

class SongModule : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        bytes = new std::vector<std::uint8_t>(songgen::toItSong(songgen::composeSong()).toBytes());
        context.reset(xmp_create_context());
        loadResult = xmp_load_module_from_memory(context.get(), bytes->data(), static_cast<long>(bytes->size()));
        if (loadResult == 0)
            xmp_get_module_info(context.get(), &info);
    }
    static void TearDownTestSuite()
    {
        if (loadResult == 0)
            xmp_release_module(context.get());
        context.reset();
        delete bytes;
        bytes = nullptr;
    }

    static const xmp_module& mod() { return *info.mod; }

    // The IT note numbers (0..119) struck on `channel` in the pattern at `position`.
    static std::vector<int> notesAt(int position, int channel)
    {
        std::vector<int> notes;
        const xmp_pattern* pattern = mod().xxp[mod().xxo[position]];
        const xmp_track* track = mod().xxt[pattern->index[channel]];
        for (int row = 0; row < track->rows; ++row) {
            const int n = track->event[row].note;   // libxmp: 0 none, 1..120 notes, above: off/cut/fade
            if (n >= 1 && n <= 120)
                notes.push_back(n - 1);
        }
        return notes;
    }

    // Every event of the note column on `channel` at `position`: (row, libxmp
    // note value), note offs included, so a change of rhythm or articulation
    // tells as much as a change of pitch.
    static std::vector<std::pair<int, int>> noteColumnAt(int position, int channel)
    {
        std::vector<std::pair<int, int>> events;
        const xmp_pattern* pattern = mod().xxp[mod().xxo[position]];
        const xmp_track* track = mod().xxt[pattern->index[channel]];
        for (int row = 0; row < track->rows; ++row)
            if (track->event[row].note != 0)
                events.emplace_back(row, track->event[row].note);
        return events;
    }

    static Render renderSong()
    {
        Render r;
        r.positionSquares.assign(Positions + 1, 0.0);
        r.positionSamples.assign(Positions + 1, 0);
        xmp_context c = context.get();
        EXPECT_EQ(0, xmp_start_player(c, Rate, 0));
        xmp_set_player(c, XMP_PLAYER_MIX, 100);   // full stereo separation, as the show's player mixes
        std::vector<std::int16_t> buffer(2 * 1024);
        int status = 0;
        while ((status = xmp_play_buffer(c, buffer.data(), static_cast<int>(buffer.size() * 2), 1)) == 0) {
            xmp_frame_info fi;
            xmp_get_frame_info(c, &fi);
            const int p = std::clamp(fi.pos, 0, Positions);
            r.lastPosition = std::max(r.lastPosition, fi.pos);
            for (const std::int16_t s : buffer)
                r.positionSquares[p] += double(s) * s;
            r.positionSamples[p] += buffer.size();
            r.frames.insert(r.frames.end(), buffer.begin(), buffer.end());
            if (r.frames.size() > std::size_t(Rate) * 2 * 600)
                break;   // runaway guard: 10 min
        }
        r.reachedEnd = status == -XMP_END;
        xmp_end_player(c);
        return r;
    }

    static std::vector<std::uint8_t>* bytes;
    static XmpContext context;
    static int loadResult;
    static xmp_module_info info;
};

std::vector<std::uint8_t>* SongModule::bytes = nullptr;
XmpContext SongModule::context;
int SongModule::loadResult = -1;
xmp_module_info SongModule::info{};

double dbfs(double meanSquare) { return 10.0 * std::log10(meanSquare / (32768.0 * 32768.0) + 1e-20); }

TEST_F(SongModule, LoadsAsFortyEightPositionsOfLongPatterns)
{
    ASSERT_EQ(0, loadResult);
    EXPECT_LT(bytes->size(), 1024u * 1024u) << "the module should stay small";
    EXPECT_STREQ("mz-lu", mod().name);
    ASSERT_GE(mod().len, Positions);
    for (int p = 0; p < Positions; ++p) {
        ASSERT_LT(mod().xxo[p], mod().pat) << "position " << p;
        EXPECT_EQ(128, mod().xxp[mod().xxo[p]]->rows) << "position " << p;
    }
    if (mod().len > Positions) {
        EXPECT_EQ(0xFF, mod().xxo[Positions]) << "the order list ends after 47";
    }
    EXPECT_GE(mod().chn, 8);
    EXPECT_GE(mod().ins, 9);
}

// The bars of `position` (0..3) in which `channel` strikes a note.
int barsStruck(const std::vector<std::pair<int, int>>& column)
{
    std::set<int> bars;
    for (const auto& [row, note] : column)
        if (note >= 1 && note <= 120)
            bars.insert(row / 32);
    return static_cast<int>(bars.size());
}

TEST_F(SongModule, DrivingChannelsStrikeInEveryPosition)
{
    ASSERT_EQ(0, loadResult);
    // Channels 0 (kick), 1 (snare) and 3 (hats) pulse the pictures all through.
    for (int p = 0; p < Positions; ++p)
        for (const int channel : {0, 1, 3})
            EXPECT_GE(notesAt(p, channel).size(), 4u) << "position " << p << ", channel " << channel;
    // The scenes that follow a channel see strikes on it in at least three
    // bars of four: the wave rings (kick, snare, hats), the channel circles
    // (all three), the dinosaur's eyes and its swelling at 43 (the snare).
    // The arrangement's drops of the kick fall elsewhere, or last one bar.
    for (const int p : {12, 13, 14, 15, 17, 18, 38, 39, 40, 41, 42, 44, 46})
        for (const int channel : {0, 1, 3})
            EXPECT_GE(barsStruck(noteColumnAt(p, channel)), 3) << "position " << p << ", channel " << channel;
    for (const int p : {4, 5, 6, 21, 22, 23, 27, 43})
        EXPECT_GE(barsStruck(noteColumnAt(p, 1)), 3) << "position " << p;
    // In the beat and the finale the kick is never out for more than two
    // bars of a position, and the hats keep going.
    for (int p = 7; p <= 46; ++p) {
        if (p >= 26 && p <= 37)
            continue;   // the breakdown
        EXPECT_GE(barsStruck(noteColumnAt(p, 0)), 2) << "position " << p;
        EXPECT_GE(notesAt(p, 3).size(), 24u) << "position " << p;
    }
    std::set<int> channelsWithNotes;
    for (int p = 0; p < Positions; ++p)
        for (int ch = 0; ch < mod().chn; ++ch)
            if (!notesAt(p, ch).empty())
                channelsWithNotes.insert(ch);
    EXPECT_GE(channelsWithNotes.size(), 8u);
}

// A minor (with the raised seventh of its major dominant, G#) up to the
// pivot, B minor (with A#) from position 37 on: every pitched note belongs to
// the key of its position.
TEST_F(SongModule, PitchedPartsStayInTheKeyOfTheirSection)
{
    ASSERT_EQ(0, loadResult);
    const std::set<int> aMinor = {9, 11, 0, 2, 4, 5, 7, 8};    // A B C D E F G G#
    const std::set<int> bMinor = {11, 1, 2, 4, 6, 7, 9, 10};   // B C# D E F# G A A#
    for (int p = 0; p < Positions; ++p) {
        const std::set<int>& scale = p < 37 ? aMinor : bMinor;
        for (const int channel : {2, 4, 5, 6, 7, 8, 10, 11, 12, 13})
            for (const int note : notesAt(p, channel))
                EXPECT_TRUE(scale.count(note % 12))
                    << "note " << note << " at position " << p << ", channel " << channel;
    }
}

// The hook is heard by 30 s (position 4 starts at 27.4 s), and it comes back
// as itself: its first two bars (the bell's at position 2), notes and rhythm,
// open the lead at the main beat (7), the chorus's return (21) and, a tone
// higher in B minor, the finale (38). A phrase is compared by its rows and
// its steps from its first note, so a transposed statement counts.
TEST_F(SongModule, HookComesEarlyAndReturnsAsItself)
{
    ASSERT_EQ(0, loadResult);
    bool early = false;
    for (int p = 0; p < 4; ++p)
        early = early || notesAt(p, 7).size() + notesAt(p, 12).size() >= 8;
    EXPECT_TRUE(early) << "no tune in the first 27 s";

    const auto phrase = [](int p, int channel) {
        std::vector<std::pair<int, int>> steps;
        int first = -1;
        for (const auto& [row, note] : noteColumnAt(p, channel)) {
            if (row >= 64)
                break;
            const bool pitched = note >= 1 && note <= 120;
            if (pitched && first < 0)
                first = note;
            steps.emplace_back(row, pitched ? note - first : 1000 + note);
        }
        return steps;
    };
    const auto hook = phrase(2, 12);
    ASSERT_GE(hook.size(), 10u) << "the bell's hook at position 2";
    std::vector<int> statements;
    for (int p = 3; p < Positions; ++p)
        if (phrase(p, 7) == hook)
            statements.push_back(p);
    for (const int p : {7, 21, 38})
        EXPECT_NE(statements.end(), std::find(statements.begin(), statements.end(), p))
            << "position " << p << " does not open with the hook";
    EXPECT_EQ(noteColumnAt(7, 7).front().second + 2, noteColumnAt(38, 7).front().second) << "the finale is a tone up";
}

TEST_F(SongModule, PlaysToItsEndInFourToSixMinutesWithoutClippingOrGaps)
{
    ASSERT_EQ(0, loadResult);
    const Render r = renderSong();
    const double seconds = r.frames.size() / 2.0 / Rate;
    EXPECT_TRUE(r.reachedEnd) << "the song should finish at the end of its order list";
    EXPECT_EQ(Positions - 1, r.lastPosition);
    EXPECT_GE(seconds, 240.0);
    EXPECT_LE(seconds, 360.0);

    int peak = 0;
    double squares = 0.0;
    for (const std::int16_t s : r.frames) {
        peak = std::max(peak, std::abs(int(s)));
        squares += double(s) * s;
    }
    EXPECT_LT(peak, 31000) << "headroom below full scale";
    const double overall = dbfs(squares / r.frames.size());
    EXPECT_GT(overall, -26.0) << "loud enough to be heard";

    // No second of near silence anywhere before the final fade (the last
    // three seconds, which must end in silence).
    const std::size_t second = 2 * Rate;
    const std::size_t fadeStart = r.frames.size() - std::min(r.frames.size(), std::size_t(3 * 2 * Rate));
    double quietest = 0.0;
    for (std::size_t at = 0; at + second <= fadeStart; at += second / 2) {
        double sq = 0.0;
        for (std::size_t i = at; i < at + second; ++i)
            sq += double(r.frames[i]) * r.frames[i];
        quietest = std::min(quietest, dbfs(sq / second));
    }
    EXPECT_GT(quietest, -40.0);

    std::printf("[ song     ] %.1f s, peak %.2f dBFS, RMS %.1f dBFS, quietest second %.1f dBFS\n", seconds,
                20.0 * std::log10(peak / 32768.0), overall, quietest);
    const struct {
        const char* name;
        int first, last;
    } sections[] = {{"intro", 0, 3},       {"build", 4, 6},    {"beat", 7, 25},
                    {"breakdown", 26, 37}, {"finale", 38, 46}, {"ending", 47, 47}};
    for (const auto& s : sections) {
        double sq = 0.0;
        std::size_t n = 0;
        for (int p = s.first; p <= s.last; ++p) {
            sq += r.positionSquares[p];
            n += r.positionSamples[p];
        }
        std::printf("[ song     ] %-9s positions %2d-%2d  RMS %.1f dBFS\n", s.name, s.first, s.last,
                    n ? dbfs(sq / n) : -200.0);
    }
}

}   // namespace
