// SPDX-License-Identifier: MIT
// band.cpp -- the song's instrument set: numbering, key zones, envelopes, levels
#include "tools/songgen/band.h"

#include "tools/songgen/synth.h"

#include <utility>

namespace songgen {
namespace {

// Envelope ticks are player ticks: about 18 ms at the song's 140 BPM (a row
// is 3 ticks, a bar 96). `sustain` indexes the node held until note off.
Envelope envelope(std::vector<EnvelopeNode> nodes, int sustain = -1)
{
    Envelope e;
    e.nodes = std::move(nodes);
    e.sustainNode = sustain;
    return e;
}

class BandBuilder {
public:
    explicit BandBuilder(SongData& s) : song(s) {}

    // Adds a sample and returns its 0-based index.
    int sample(SampleData data)
    {
        song.samples.push_back(std::move(data));
        return static_cast<int>(song.samples.size()) - 1;
    }

    // Adds an instrument over `zones`; `gain` is its global volume (0..128):
    // the mix balance, since every note carries its own volume for the dynamics.
    InstrumentData& instrument(const char* name, std::vector<KeyZone> zones, std::uint8_t gain)
    {
        InstrumentData ins;
        ins.name = name;
        ins.zones = std::move(zones);
        ins.newNoteAction = NewNoteAction::Cut;   // one voice per channel: the channel ring stays true
        ins.globalVolume = gain;
        song.instruments.push_back(std::move(ins));
        return song.instruments.back();
    }
    InstrumentData& instrument(const char* name, int sampleIndex, std::uint8_t gain)
    {
        return instrument(name, std::vector<KeyZone>{{0, sampleIndex, 60}}, gain);
    }

private:
    SongData& song;
};

}   // namespace

void assembleBand(SongData& song)
{
    song.samples.clear();
    song.instruments.clear();
    BandBuilder band(song);
    const int lead = band.sample(makeLead());

    // Order follows the Instrument enumeration.
    band.instrument("kick",
                    {{0, band.sample(makeKick()), KickNote}, {SoftKickNote, band.sample(makeSoftKick()), SoftKickNote}},
                    126);
    band.instrument("snare",
                    {{0, band.sample(makeSnare()), SnareNote},
                     {ClapNote, band.sample(makeClap()), ClapNote},
                     {RimNote, band.sample(makeRim()), RimNote}},
                    120);
    band.instrument("hats",
                    {{0, band.sample(makeClosedHat(0)), HatNote},
                     {HatNoteB, band.sample(makeClosedHat(1)), HatNoteB},
                     {PedalHatNote, band.sample(makePedalHat()), PedalHatNote}},
                    118);
    band.instrument("open hat", band.sample(makeOpenHat()), 104);

    InstrumentData& bass = band.instrument("bass", band.sample(makeBass()), 74);
    bass.volumeEnvelope = envelope({{64, 0}, {0, 6}}, 0);
    bass.fadeOut = 256;
    bass.filterCutoff = 96;
    bass.filterResonance = 48;
    bass.filterEnvelope = envelope({{32, 0}, {14, 10}, {6, 48}});   // a bright pluck that closes

    InstrumentData& pad = band.instrument("pad", band.sample(makePad()), 52);
    pad.volumeEnvelope = envelope({{36, 0}, {64, 12}, {0, 70}}, 1);
    pad.fadeOut = 128;
    pad.panEnvelope = envelope({{-8, 0}, {8, 192}, {-8, 384}});
    pad.panEnvelope.loopBegin = 0;
    pad.panEnvelope.loopEnd = 2;

    const Envelope leadShape = envelope({{0, 0}, {64, 2}, {50, 14}, {0, 26}}, 2);
    InstrumentData& leadIns = band.instrument("lead", lead, 82);
    leadIns.volumeEnvelope = leadShape;
    leadIns.fadeOut = 128;
    // The tone opens on the attack and settles darker over half a second;
    // held, it slowly opens again, a breathing loop.
    leadIns.filterCutoff = 110;
    leadIns.filterResonance = 40;
    leadIns.filterEnvelope = envelope({{32, 0}, {8, 16}, {0, 30}, {12, 70}, {0, 110}});
    leadIns.filterEnvelope.loopBegin = 2;
    leadIns.filterEnvelope.loopEnd = 4;

    band.instrument("pluck", band.sample(makePluck()), 80);
    InstrumentData& crash = band.instrument("crash", band.sample(makeCrash()), 100);
    crash.filterCutoff = 127;   // the riser on its channel leaves its filter behind
    crash.filterResonance = 0;
    InstrumentData& bell = band.instrument("bell", band.sample(makeBell()), 112);
    bell.filterCutoff = 127;   // its echoes share the lead echoes' channels and their filter
    bell.filterResonance = 0;

    InstrumentData& flute = band.instrument("flute", band.sample(makeFlute()), 84);
    flute.volumeEnvelope = envelope({{0, 0}, {64, 8}, {56, 30}, {0, 50}}, 2);
    flute.fadeOut = 64;
    // The flute shares the lead's channel: it opens the filter the lead's
    // envelope leaves behind (players differ in what a note without a
    // filter of its own inherits).
    flute.filterCutoff = 127;
    flute.filterResonance = 0;

    InstrumentData& riser = band.instrument("riser", band.sample(makeNoiseLoop()), 70);
    riser.volumeEnvelope = envelope({{0, 0}, {28, 96}, {64, 190}});
    riser.filterCutoff = 110;
    riser.filterResonance = 80;
    riser.filterEnvelope = envelope({{-32, 0}, {32, 190}});

    band.instrument("shaker", band.sample(makeShaker()), 100);
    band.instrument("tom", band.sample(makeTom()), 110);

    InstrumentData& layer = band.instrument("lead layer", band.sample(makeLeadLayer()), 68);
    layer.volumeEnvelope = leadShape;
    layer.fadeOut = 128;
    // Each note scoops up a semitone into its pitch and, held, drifts a
    // quarter tone flat and back.
    layer.pitchEnvelope = envelope({{-2, 0}, {0, 4}, {0, 40}, {-1, 90}, {0, 140}});

    InstrumentData& echo = band.instrument("lead echo", lead, 76);
    echo.volumeEnvelope = leadShape;
    echo.filterEnvelope = envelope({{32, 0}, {10, 20}});
    echo.fadeOut = 128;
    echo.filterCutoff = 72;
    echo.filterResonance = 0;
}

}   // namespace songgen
