// SPDX-License-Identifier: MIT
// accompaniment.cpp -- bass lines, pads and arpeggios over the plan's chords
#include "tools/songgen/band.h"
#include "tools/songgen/form.h"
#include "tools/songgen/parts.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace songgen {
namespace {

// The pad voicing of every bar of the song, led smoothly from bar to bar. A
// position that restates an earlier one (takeOf) voices the chords they share
// as that one did, so the loop comes back note for note.
const std::array<std::array<int, 3>, show::positions * BarsPerPattern>& voicings()
{
    static const auto table = [] {
        std::array<std::array<int, 3>, show::positions * BarsPerPattern> v{};
        std::array<int, 3> previous{57, 60, 64};   // A-4 C-5 E-5
        for (int p = 0; p < show::positions; ++p) {
            const Progression chords = chordsAt(p);
            const int take = takeOf(p);
            const Progression taken = chordsAt(take);
            for (int bar = 0; bar < BarsPerPattern; ++bar) {
                previous = take != p && taken[bar] == chords[bar] ? v[take * BarsPerPattern + bar]
                                                                  : voiceChord(chords[bar], previous);
                v[p * BarsPerPattern + bar] = previous;
            }
        }
        return v;
    }();
    return table;
}

const std::array<int, 3>& voicing(int p, int bar) { return voicings()[p * BarsPerPattern + bar]; }

// A bass note lasting `length` rows, released unless something follows at once.
void bassNote(Score& s, int p, int row, int note, int length, int volume)
{
    s.note(p, row, ChBass, note, InsBass, volume);
    s.releaseNote(p, row, row + length, ChBass);
}

}   // namespace

void bass(Score& s, int p)
{
    const PositionPlan& plan = planAt(p);
    const Arrangement arrangement = arrangementAt(p);
    const Progression chords = chordsAt(p);
    const int e = plan.energy;
    for (int bar = 0; bar < BarsPerPattern; ++bar) {
        if (((arrangement.bassOut | arrangement.stop) >> bar) & 1u) {
            s.release(p, bar * Bar, ChBass);   // whatever rang on from the bar before ends here
            continue;
        }
        const int r = bar * Bar, root = bassRoot(chords[bar]);
        const int fifth = root + chords[bar].intervals[2], octave = root + 12;
        const bool nextChange = bar + 1 < BarsPerPattern && !(chords[bar + 1] == chords[bar]);
        switch (plan.bass) {
        case BassLine::None:
            break;
        case BassLine::Whole:
            bassNote(s, p, r, root, 28, scaled(40, e));
            break;
        case BassLine::Pulse:
            for (int i = 0; i < 8; ++i)
                bassNote(s, p, r + i * Eighth, i == 7 && nextChange ? fifth : root, 3, scaled(i % 2 ? 44 : 52, e));
            break;
        case BassLine::Offbeat:
            for (int beat = 0; beat < 4; ++beat) {
                bassNote(s, p, r + beat * Beat + 4, beat == 3 ? fifth : root, 2, scaled(54, e));
                bassNote(s, p, r + beat * Beat + 6, octave, 2, scaled(40, e));
            }
            break;
        case BassLine::Syncopated: {
            // Dotted eighths against the kick: 1, the e of 2, the and of 3, 4.
            static constexpr int at[6] = {0, 6, 12, 16, 22, 28};
            static constexpr int len[6] = {5, 5, 3, 5, 5, 3};
            for (int i = 0; i < 6; ++i)
                bassNote(s, p, r + at[i], i == 2 ? octave : (i == 4 ? fifth : root), len[i],
                         scaled(i % 3 ? 46 : 56, e));
            break;
        }
        case BassLine::Rolling:
            for (int beat = 0; beat < 4; ++beat) {
                bassNote(s, p, r + beat * Beat + 2, root, 2, scaled(40, e));
                bassNote(s, p, r + beat * Beat + 4, root, 2, scaled(52, e));
                bassNote(s, p, r + beat * Beat + 6, beat == 3 && nextChange ? fifth : octave, 2, scaled(42, e));
            }
            break;
        case BassLine::Slide:
            // Long notes that slide up to the octave and back.
            s.note(p, r, ChBass, root, InsBass, scaled(48, e));
            s.glide(p, r + 12, ChBass, octave, scaled(40, e), 0x30);
            s.glide(p, r + 20, ChBass, root, scaled(44, e), 0x30);
            s.releaseNote(p, r + 20, r + 30, ChBass);
            break;
        case BassLine::Octaves:
            for (int i = 0; i < 16; ++i) {
                if (i % 4 == 0)
                    continue;   // the kick's sixteenth
                const int note = i % 2 ? octave : root;
                bassNote(s, p, r + 2 * i, bar == 3 && i >= 12 && nextChange ? fifth : note, 2,
                         scaled(i % 4 == 2 ? 54 : 42, e));
            }
            break;
        case BassLine::Last:
            if (bar == 0)
                bassNote(s, p, r, root, 30, 50);
            if (bar == 1)
                bassNote(s, p, r, root, 30, 50);
            if (bar == 2) {   // the last note, dying away to nothing before its release
                bassNote(s, p, r, root, 44, 52);
                for (int row = r + 8; row <= r + 40; row += 4)
                    s.volume(p, row, ChBass, 52 * (r + 40 - row) / 32);
            }
            break;
        }
    }
}

// The three pad voices glide from chord to chord; they strike anew where the
// plan says. Their level moves towards the plan's at every bar, and their
// filter (Zxx) from this position's cutoff towards the next's.
void pads(Score& s, int p)
{
    const PositionPlan& plan = planAt(p);
    const Arrangement arrangement = arrangementAt(p);
    if (plan.pads == 0)
        return;
    const int before = p > 0 ? planAt(p - 1).pads : 0;
    const int nextFilter = p + 1 < show::positions ? planAt(p + 1).filter : plan.filter;
    for (int v = 0; v < 3; ++v) {
        const int ch = ChPad + v;
        for (int bar = 0; bar < BarsPerPattern; ++bar) {
            const int row = bar * Bar, pitch = voicing(p, bar)[v];
            const int level = before == 0 ? plan.pads : before + (plan.pads - before) * (bar + 1) / BarsPerPattern;
            if (arrangement.silence && ((arrangement.stop >> bar) & 1u)) {   // gone by the drop
                for (int back = 6; back >= 2; back -= 2)
                    s.volume(p, row - back, ch, level * back / 8);
                s.cut(p, row, ch);
                continue;
            }
            const bool strike = bar == 0 && (plan.strikePads || before == 0);
            if (strike)
                s.note(p, row, ch, pitch, InsPad, p == 0 ? 12 : level);
            else if (pitch != voicing(bar > 0 ? p : p - 1, bar > 0 ? bar - 1 : BarsPerPattern - 1)[v])
                s.glide(p, row, ch, pitch, level, 0x18);
            else
                s.volume(p, row, ch, level);
            // The filter moves from this position's cutoff towards the next's,
            // and in the beat and the finale sweeps down to the arrangement's
            // floor and back up over every eight bars.
            for (int at = row + 1; at < row + Bar; at += 4) {
                const double x = (bar + (at - row) / double(Bar)) / BarsPerPattern;
                int cutoff = static_cast<int>(std::lround(plan.filter + (nextFilter - plan.filter) * x));
                if (arrangement.filterLow < 127) {
                    const double phase = 2 * std::numbers::pi * ((p % 2) + x) / 2.0;
                    const double dip = 0.5 - 0.5 * std::cos(phase);   // 0 at even positions' starts
                    cutoff = static_cast<int>(std::lround(cutoff - (cutoff - arrangement.filterLow) * dip));
                }
                s.command(p, at, ch, CmdMidiMacro, std::clamp(cutoff, 0, 127));
            }
        }
        if (p == 0)   // the opening swell
            for (int row = 8; row <= 64; row += 8)
                s.volume(p, row, ch, 12 + (plan.pads - 12) * row / 64);
        if (plan.section == Section::Ending) {   // the closing fade, to a whisper the global fade takes away
            for (int row = 40; row <= 120; row += 4)
                s.volume(p, row, ch, std::max(8, plan.pads * (128 - row) / 88));
            s.release(p, 126, ch);
        }
    }
}

void arpeggio(Score& s, int p)
{
    const PositionPlan& plan = planAt(p);
    const int e = plan.energy;
    int step = Sixteenth, high = 28, low = 18, octave = 12;
    static constexpr int rise[8] = {0, 1, 2, 3, 2, 1, 2, 3};
    static constexpr int skip[8] = {0, 2, 1, 3, 0, 2, 3, 1};
    static constexpr int pulse[8] = {0, 3, 1, 3, 2, 3, 1, 3};
    static constexpr int cascade[8] = {3, 2, 1, 0, 3, 2, 1, 0};
    const int* shape = rise;
    switch (plan.arpeggio) {
    case Arpeggio::None:
        return;
    case Arpeggio::Slow:
        step = Eighth;
        high = 24;
        low = 16;
        break;
    case Arpeggio::Rise:
        break;
    case Arpeggio::Skip:
        shape = skip;
        break;
    case Arpeggio::Pulse:
        shape = pulse;
        break;
    case Arpeggio::Gallop:
        shape = skip;
        break;
    case Arpeggio::Cascade:
        shape = cascade;
        octave = 24;
        high = 24;
        low = 15;
        break;
    case Arpeggio::Bells:
        step = Beat;
        high = 30;
        low = 24;
        octave = 24;
        break;
    case Arpeggio::Fall:
        step = Eighth;
        shape = cascade;
        break;
    }
    const Arrangement arrangement = arrangementAt(p);
    for (int row = 0, i = 0; row < BarsPerPattern * Bar; row += step, ++i) {
        if (((arrangement.arpOut | arrangement.stop) >> (row / Bar)) & 1u)
            continue;
        if (plan.arpeggio == Arpeggio::Gallop && row % Beat == 2)
            continue;   // x . x x
        if (plan.arpeggio == Arpeggio::Fall && row >= 3 * Bar)
            break;   // gone by the last bar
        const std::array<int, 3>& v = voicing(p, row / Bar);
        const int tones[4] = {v[0] + octave, v[1] + octave, v[2] + octave, v[0] + octave + 12};
        int volume = scaled(row % Beat == 0 ? high : low, e + 8);
        if (plan.arpeggio == Arpeggio::Fall)
            volume = std::max(4, 26 - row / 4);
        s.note(p, row, ChArp, tones[shape[i % 8]], InsPluck, volume);
        // Each note placed across the stereo field: a sweep from side to side every bar.
        const double angle = 2 * std::numbers::pi * (row % Bar) / Bar + (takeOf(p) % 2) * std::numbers::pi;
        s.command(p, row, ChArp, CmdSetPan, static_cast<int>(std::lround(128 + 92 * std::sin(angle))));
    }
}

}   // namespace songgen
