// SPDX-License-Identifier: MIT
// melodies.cpp -- the lead, its layer and echoes, and the bell, as the plan varies them
#include "tools/songgen/band.h"
#include "tools/songgen/form.h"
#include "tools/songgen/parts.h"

namespace songgen {
namespace {

constexpr int EchoDelay = 6;   // a dotted eighth: right, then left a dotted quarter late

// The echoes of a part, written as notes: quieter, later, darker, from the
// sides; their long notes die away with a volume slide.
void echoes(Score& s, int p, const Phrase& part, int instrument, int volume)
{
    const int echo = instrument == InsLead ? InsEcho : instrument;
    const int channels[2] = {ChEchoRight, ChEchoLeft};
    for (int i = 0; i < 2; ++i) {
        const Phrase late = shifted(part, (i + 1) * EchoDelay);
        playPhrase(s, p, late, channels[i], echo, volume * (i ? 28 : 45) / 100);
        for (const PhraseNote& n : late)
            for (int row = n.row + 4; row < n.row + n.length && n.length >= 8; ++row)
                s.command(p, row, channels[i], CmdVolumeSlide, 0x02);
    }
}

// Vibrato that sets in on the held part of the lead's long notes (Hxy), deeper as they go on.
void vibrato(Score& s, int p, const Phrase& line, int channel)
{
    for (const PhraseNote& n : line)
        for (int row = n.row + 6; row < n.row + n.length && n.length >= 10; ++row)
            s.command(p, row, channel, CmdVibrato, row < n.row + 14 ? 0x52 : 0x54);
}

// The tune of `line` at p with its variations applied, before any answer.
Phrase varied(const Line& line, int p)
{
    const Key key = keyAt(p);
    Phrase out = tunePhrase(line.tune, p);
    if (line.variation & OctaveUp)
        out = transposed(out, 12);
    if (line.variation & OctaveDown)
        out = transposed(out, -12);
    if (line.variation & Retimed)
        out = retimed(out);
    if (line.variation & Turned)
        out = turned(out, key, 2 * Bar);
    if (line.variation & Pushed)
        out = syncopated(out);
    if (line.variation & Detached)
        out = detached(out, 3);
    if (line.variation & Ornaments)
        out = ornamented(out, key);
    return out;
}

int volumeOf(int instrument)
{
    switch (instrument) {
    case InsFlute:
        return 36;
    case InsBell:
        return 42;
    default:
        return 46;
    }
}

}   // namespace

void melodies(Score& s, int p)
{
    const PositionPlan& plan = planAt(p);
    const Key key = keyAt(p);

    if (plan.lead.tune != Tune::None) {
        const unsigned v = plan.lead.variation;
        const Phrase line = varied(plan.lead, p);
        const int instrument = plan.lead.instrument ? plan.lead.instrument : InsLead;
        // The build holds the lead back a little, so that the beat arrives.
        const int volume = volumeOf(instrument) - (plan.section == Section::Build ? 8 : 0);
        // Call and response: the bell answers the second half an octave up.
        const Phrase call = v & Answered ? within(line, 0, 2 * Bar) : line;
        const Phrase answer = v & Answered ? transposed(within(line, 2 * Bar, 4 * Bar), 12) : Phrase{};
        playPhrase(s, p, call, ChLead, instrument, volume);
        vibrato(s, p, call, ChLead);
        // In the drop before the finale the lead is left alone.
        const Phrase layered = arrangementAt(p).silence ? within(call, 0, 3 * Bar) : call;
        if (v & Unison)
            playPhrase(s, p, layered, ChLayer, InsLeadLayer, 30);
        if (v & Thirds)
            playPhrase(s, p, harmonized(call, key, chordsAt(p)), ChLayer, InsLeadLayer, 28);
        if (!answer.empty())
            playPhrase(s, p, answer, ChBell, InsBell, volumeOf(InsBell));
        if (v & Echoed) {
            echoes(s, p, call, instrument, volume);
            if (!answer.empty())
                echoes(s, p, answer, InsBell, volumeOf(InsBell));
        }
    }
    if (plan.bell.tune != Tune::None) {
        const Phrase line = varied(plan.bell, p);
        playPhrase(s, p, line, ChBell, InsBell, volumeOf(InsBell));
        if (plan.bell.variation & Echoed)
            echoes(s, p, line, InsBell, volumeOf(InsBell));
    }
}

}   // namespace songgen
