// band.cpp -- the song's instrument set: numbering, envelopes and levels
#include "tools/songgen/band.h"

#include "tools/songgen/synth.h"

#include <utility>

namespace songgen {
namespace {

// Envelope ticks are player ticks: 1/50 s at 125 BPM, about 18 ms at the
// song's 140 BPM. `sustain` indexes the node held until note off.
VolumeEnvelope envelope(std::vector<EnvelopeNode> nodes, int sustain) {
    VolumeEnvelope e;
    e.nodes = std::move(nodes);
    e.sustainNode = sustain;
    return e;
}

// `gain` is the instrument's global volume (0..128): the mix balance, since
// every note carries its own volume for the dynamics.
void add(SongData& song, SampleData sample, std::uint8_t gain, VolumeEnvelope env,
         std::uint16_t fadeOut) {
    InstrumentData ins;
    ins.name = sample.name;
    ins.sample = static_cast<int>(song.samples.size());
    ins.newNoteAction = NewNoteAction::Cut;   // one voice per channel: the channel ring stays true
    ins.fadeOut = fadeOut;
    ins.globalVolume = gain;
    ins.volumeEnvelope = std::move(env);
    song.samples.push_back(std::move(sample));
    song.instruments.push_back(std::move(ins));
}

} // namespace

void assembleBand(SongData& song) {
    song.samples.clear();
    song.instruments.clear();
    // Order follows the Instrument enumeration.
    add(song, makeKick(), 116, {}, 0);
    add(song, makeSnare(), 128, {}, 0);
    add(song, makeClosedHat(), 128, {}, 0);
    add(song, makeOpenHat(), 120, {}, 0);
    add(song, makeBass(), 120, envelope({{64, 0}, {0, 6}}, 0), 256);
    add(song, makePad(), 100, envelope({{36, 0}, {64, 12}, {0, 70}}, 1), 128);
    add(song, makeLead(), 128, envelope({{0, 0}, {64, 2}, {50, 14}, {0, 26}}, 2), 128);
    add(song, makePluck(), 120, {}, 0);
    add(song, makeCrash(), 110, {}, 0);
}

} // namespace songgen
