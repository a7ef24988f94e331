// SPDX-License-Identifier: MIT
// drums.cpp -- kick, snare, hats, percussion, crash and risers for each groove
#include "tools/songgen/band.h"
#include "tools/songgen/form.h"
#include "tools/songgen/parts.h"

#include "data/show_contract.h"   // the positions the show picks out

#include <algorithm>

namespace songgen {
namespace {

int ramp(int from, int to, int step, int steps) { return steps <= 1 ? to : from + (to - from) * step / (steps - 1); }

struct Kit {
    Score& s;
    int p;
    int take;   // the position whose choices these strokes repeat (takeOf)
    int energy;
    Arrangement a;
    bool swing = false;   // off-beat sixteenths of the hats a tick late

    static unsigned bit(int row) { return 1u << std::clamp(row / Bar, 0, BarsPerPattern - 1); }
    // A stop bar keeps only its last beat (a pickup or fill into what
    // follows); the drop before the finale keeps nothing.
    bool stopped(int row) const { return (a.stop & bit(row)) != 0 && (a.silence || row % Bar < 3 * Beat); }
    void kick(int row, int volume, int note = KickNote)
    {
        if (!stopped(row) && (a.kickOut & bit(row)) == 0)
            s.note(p, row, ChKick, note, InsKick, scaled(volume, energy));
    }
    void snare(int row, int volume, int note = SnareNote)
    {
        if (!stopped(row))
            s.note(p, row, ChSnare, note, InsSnare, scaled(volume, energy));
    }
    // A ghost note: the snare struck softly and started past its crack (Oxx),
    // so what sounds is its body and its room.
    void ghost(int row, int volume)
    {
        if (stopped(row))
            return;
        snare(row, volume);
        s.command(p, row, ChSnare, CmdSampleOffset, 3);
    }
    // A roll on one stroke: the snare retriggered every tick (Qxy).
    void roll(int row, int volume)
    {
        if (stopped(row))
            return;
        snare(row, volume);
        s.command(p, row, ChSnare, CmdRetrigger, 0x01);
    }
    // Hats are humanised: a fixed pseudo-random touch of +-3 on the volume,
    // and with swing the off-beat sixteenths come a tick (or two) late.
    void hat(int row, int volume, int note = HatNote, int instrument = InsClosedHat)
    {
        if (stopped(row))
            return;
        const int touch = chance(take, row, 11, 50) ? 3 : (chance(take, row, 12, 50) ? -3 : 0);
        // The figures are written soft; the hats sound half again as loud, so
        // that they ride on top of the mix as this style wants them.
        s.note(p, row, ChHats, note, instrument, scaled((volume + touch) * 3 / 2, energy));
        if (swing && row % Eighth == Sixteenth)
            s.command(p, row, ChHats, CmdSpecial, 0xD0 | (chance(take, row, 13, 30) ? 2 : 1));
    }
    void openHat(int row, int volume) { hat(row, volume, 60, InsOpenHat); }
    void shaker(int row, int volume)
    {
        if (!stopped(row))
            s.note(p, row, ChPercussion, 60, InsShaker, scaled(volume, energy));
    }
    void tom(int row, int note, int volume)
    {
        if (!stopped(row))
            s.note(p, row, ChPercussion, note, InsTom, scaled(volume, energy));
    }
};

// Hat figures for one beat at `r`, chosen by the position so that the beat
// keeps changing colour: eighths with an open off-beat, sixteenths with
// accents, eighths over pedal sixteenths, two closed colours in turn.
void beatHats(Kit& k, int r, int figure, int beat)
{
    switch (figure % 4) {
    case 0:
        k.hat(r, 34);
        k.hat(r + 2, 18, HatNoteB);
        k.openHat(r + 4, 40);
        k.hat(r + 6, 22);
        break;
    case 1: {
        static constexpr int accent[4] = {36, 16, 28, 18};
        for (int i = 0; i < 4; ++i)
            k.hat(r + 2 * i, accent[i], i % 2 ? HatNoteB : HatNote);
        if (beat == 3)
            k.openHat(r + 6, 30);
        break;
    }
    case 2:
        k.hat(r, 32);
        k.hat(r + 2, 20, PedalHatNote);
        k.hat(r + 4, 38, HatNoteB);
        k.hat(r + 6, 20, PedalHatNote);
        break;
    default:
        k.hat(r, 30, HatNoteB);
        k.hat(r + 2, 16);
        k.hat(r + 4, 34);
        k.openHat(r + 6, 26);
        break;
    }
}

// A fill in the last beats of a phrase: sixteenth snares rising, or toms
// falling, picked by the position.
void fill(Kit& k, int from, bool toms)
{
    for (int row = from, i = 0; row < 128; row += Sixteenth, ++i) {
        if (toms && i % 2 == 0)
            k.tom(row, 72 - 2 * (i / 2), 40 + i);
        else if (row >= 124)
            k.roll(row, ramp(24, 50, row - from, 128 - from));
        else
            k.snare(row, ramp(24, 50, row - from, 128 - from));
    }
}

// The main beat, bar by bar, in the position's style: the kick pattern and
// the backbeat with ghost notes placed afresh in every take, hats and
// shaker.
void mainBeat(Kit& k, bool finale)
{
    const int p = k.take;
    const BeatStyle style = k.a.style;
    for (int bar = 0; bar < BarsPerPattern; ++bar) {
        const int r = bar * Bar;
        switch (style) {
        case BeatStyle::Floor:
            for (int beat = 0; beat < 4; ++beat)
                k.kick(r + beat * Beat, 64);
            if (bar == 1 && chance(p, bar, 0, 50))
                k.kick(r + 30, 36);
            if (bar == 3 && p % 2 == 1)
                k.kick(r + 28 + (chance(p, bar, 1, 50) ? 2 : 0), 40);
            break;
        case BeatStyle::Broken:
            k.kick(r, 64);
            k.kick(r + 6, 48);
            k.kick(r + 12, 56);
            k.kick(r + 20, 60);
            if (bar % 2 == 1)
                k.kick(r + 26, 40);
            break;
        case BeatStyle::TwoStep:
            k.kick(r, 64);
            k.kick(r + 14, 44);
            k.kick(r + 20, 60);
            if (bar == 3)
                k.kick(r + 28, 48);
            break;
        case BeatStyle::Half:
            k.kick(r, 64);
            k.kick(r + 18, 54);
            if (bar % 2 == 0)
                k.kick(r + 10, 40);
            break;
        }
        const bool clap = finale && (bar % 2 == 1);
        if (style == BeatStyle::Half) {
            k.snare(r + 16, 62, finale ? ClapNote : SnareNote);
            if (bar == 3)
                k.snare(r + 28, 30);
        } else {
            k.snare(r + 8, 62, clap ? ClapNote : SnareNote);
            k.snare(r + 24, 62, finale ? ClapNote : SnareNote);
        }
        for (const int slot : {14, 22, 30, 6})
            if (chance(p, bar, slot, finale ? 45 : 30))
                k.ghost(r + slot, 18 + (slot % 4) * 2);
        for (int beat = 0; beat < 4; ++beat)
            beatHats(k, r + beat * Beat, p + (bar == 3 ? 1 : 0) + (finale ? 1 : 0), beat);
        // Shaker sixteenths on every other phrase, the finale throughout.
        if (finale || (p / 4) % 2 == 1)
            for (int i = 0; i < 16; ++i)
                if (i % 4 != 0)
                    k.shaker(r + 2 * i, i % 2 ? 16 : 24);
    }
}

}   // namespace

void drums(Score& score, int p)
{
    const PositionPlan& plan = planAt(p);
    const Arrangement arrangement = arrangementAt(p);
    Kit k{score, p, takeOf(p), plan.energy, arrangement};
    k.swing = plan.section == Section::Beat || plan.section == Section::Finale || plan.groove == Groove::HalfTime ||
              plan.groove == Groove::Rebuild;
    switch (plan.groove) {
    case Groove::Heartbeat:
        for (int bar = 0; bar < BarsPerPattern; ++bar) {
            const int r = bar * Bar;
            k.kick(r, 56, SoftKickNote);
            k.kick(r + (p == 0 ? 20 : 16), 40, SoftKickNote);
            k.snare(r + 24, 34 + 4 * p, RimNote);
            if (p == 1 && bar % 2 == 1)
                k.snare(r + 14, 22, RimNote);
            for (int beat = 0; beat < 4; ++beat)
                k.hat(r + beat * Beat + 4, 30 + 6 * p, PedalHatNote);
        }
        break;
    case Groove::IntroPulse:
        for (int bar = 0; bar < BarsPerPattern; ++bar) {
            const int r = bar * Bar;
            k.kick(r, 60, SoftKickNote);
            k.kick(r + 16, 52, SoftKickNote);
            if (p == 3 && bar % 2 == 1)
                k.kick(r + 28, 36, SoftKickNote);
            k.snare(r + 8, 40, RimNote);
            k.snare(r + 24, 44, RimNote);
            for (int e = 0; e < 8; ++e)
                k.hat(r + e * Eighth, e % 2 ? 34 : 22, e % 4 == 3 ? HatNoteB : HatNote);
            if (p == 3)
                for (int i = 1; i < 16; i += 2)
                    k.shaker(r + 2 * i, 22);
        }
        break;
    case Groove::BuildHalf:
    case Groove::BuildFull:
    case Groove::BuildRoll: {
        const bool full = plan.groove != Groove::BuildHalf;
        for (int bar = 0; bar < BarsPerPattern; ++bar) {
            const int r = bar * Bar;
            for (int beat = 0; beat < 4; ++beat)
                if (full || beat % 2 == 0)
                    k.kick(r + beat * Beat, 60);
            k.snare(r + 8, 50);
            k.snare(r + 24, 54);
            static constexpr int accent[4] = {34, 16, 26, 18};
            for (int i = 0; i < 16; ++i)
                k.hat(r + 2 * i, accent[i % 4] + 2 * bar, i % 4 == 2 ? HatNoteB : HatNote);
            if (plan.groove == Groove::BuildRoll)
                for (int beat = 0; beat < 4; ++beat)
                    k.openHat(r + beat * Beat + 4, 34);
        }
        if (plan.groove == Groove::BuildRoll)
            for (int row = 64; row < 128; row += Sixteenth)
                k.snare(row, ramp(20, 58, row - 64, 64));
        else if (p == 5)
            fill(k, 120, false);
        break;
    }
    case Groove::Beat:
    case Groove::Drop:
    case Groove::Finale:
        mainBeat(k, plan.groove == Groove::Finale);
        if (p == show::swellingDinosaurScene)   // the dinosaur swells with every stroke
            for (int bar = 0; bar < BarsPerPattern; ++bar)
                for (const int slot : {4, 12, 20, 28})
                    k.snare(bar * Bar + slot, 24);
        if (plan.groove == Groove::Drop) {
            // The last bar: kick and snare in eighths, then sixteenths, rising into the breakdown.
            for (int row = 96; row < 128; row += Eighth)
                k.kick(row, ramp(40, 60, row - 96, 32));
            for (int row = 96; row < 128; row += Sixteenth)
                k.snare(row, ramp(22, 56, row - 96, 32));
        } else if (p + 1 < show::positions && planAt(p + 1).crash) {
            fill(k, 112, p % 2 == 0);   // into the next section: snares, or toms
        }
        break;
    case Groove::Interlude:
        for (int bar = 0; bar < BarsPerPattern; ++bar) {
            const int r = bar * Bar;
            k.kick(r, 64);
            k.kick(r + 10, 44);
            k.kick(r + 16 + (bar % 2 ? 4 : 0), 56);
            k.kick(r + 26, 40);
            k.snare(r + 16, 60);
            if (bar % 2 == 1)
                k.snare(r + 30, 20, RimNote);
            k.snare(r + 6, 18, RimNote);
            for (int i = 0; i < 16; ++i)
                k.hat(r + 2 * i, i % 2 ? 16 : 28, i % 4 == 1 ? PedalHatNote : HatNote);
            k.tom(r + 12, bar % 2 ? 64 : 67, 36);
            k.tom(r + 22, bar % 2 ? 60 : 62, 32);
        }
        break;
    case Groove::Hush:
        for (int bar = 0; bar < BarsPerPattern; ++bar) {
            const int r = bar * Bar;
            k.kick(r, 40, SoftKickNote);
            if (bar % 2 == 1)
                k.kick(r + 20, 26, SoftKickNote);
            k.snare(r + 8, 24, RimNote);
            k.snare(r + 24, 28, RimNote);
            for (int beat = 0; beat < 4; ++beat)
                k.hat(r + beat * Beat + 4, 22, PedalHatNote);
            if (p >= 28)
                for (int i = 1; i < 16; i += 2)
                    k.shaker(r + 2 * i, 14 + (i % 4) * 2);
        }
        break;
    case Groove::HalfTime:
        for (int bar = 0; bar < BarsPerPattern; ++bar) {
            const int r = bar * Bar;
            k.kick(r, 56, SoftKickNote);
            k.kick(r + 20, 44, SoftKickNote);
            k.snare(r + 16, 44);
            if (bar == 3)
                k.snare(r + 28, 22, RimNote);
            for (int e = 0; e < 8; ++e)
                k.hat(r + e * Eighth, e % 2 ? 26 : 18, e % 2 ? HatNoteB : PedalHatNote);
            for (int i = 1; i < 16; i += 2)
                k.shaker(r + 2 * i, 16);
        }
        break;
    case Groove::Rebuild: {
        const int stage = p - show::rebuildStart;   // 0..3
        for (int bar = 0; bar < BarsPerPattern; ++bar) {
            const int r = bar * Bar;
            for (int beat = 0; beat < 4; ++beat)
                if (stage >= 1 || beat % 2 == 0)
                    k.kick(r + beat * Beat, ramp(44, 64, stage * 4 + bar, 16));
            if (stage < 2) {
                k.snare(r + 8, 44, stage == 1 ? ClapNote : SnareNote);
                k.snare(r + 24, 48, stage == 1 ? ClapNote : SnareNote);
            }
            for (int i = 0; i < 16; ++i)
                if (stage >= 1 || i % 2 == 0)
                    k.hat(r + 2 * i, (i % 4 == 2 ? 30 : 18) + 2 * stage, i % 4 == 2 ? HatNoteB : HatNote);
        }
        if (stage == 2)
            for (int row = 0; row < 128; row += Eighth)
                k.snare(row, ramp(18, 44, row, 128));
        if (stage == 3)
            for (int row = 0; row < 128; row += Sixteenth)
                k.snare(row, ramp(24, 60, row, 128));
        break;
    }
    case Groove::Ending:
        for (int beat = 0; beat < 4; ++beat)
            k.kick(beat * Beat, 62);
        k.snare(8, 56);
        k.snare(24, 58, ClapNote);
        for (int e = 0; e < 8; ++e)
            k.hat(e * Eighth, e % 2 ? 30 : 22);
        k.kick(Bar, 60);
        k.snare(Bar, 56);
        k.hat(Bar + 4, 26, PedalHatNote);
        k.kick(2 * Bar, 64);
        k.snare(2 * Bar, 58);
        k.openHat(2 * Bar, 40);
        break;
    }

    // Crash on the downbeats the plan asks for.
    if (plan.crash)
        score.note(p, 0, ChCrash, 60, InsCrash,
                   plan.section == Section::Breakdown ? 30 : (p == show::buildStart ? 24 : 44));
    if (p == show::endingStart)
        score.note(p, 2 * Bar, ChCrash, 60, InsCrash, 42);
    // A riser holds its top until something stops it: the next crash, or a cut.
    if (plan.riser) {
        score.note(p, 64, ChCrash, 60, InsRiser, 44);
        if (arrangement.silence)   // the riser stops dead into the drop
            score.cut(p, 96, ChCrash);
        else if (p + 1 >= show::positions || !planAt(p + 1).crash)
            score.cut(p, 128, ChCrash);
    }
}

}   // namespace songgen
