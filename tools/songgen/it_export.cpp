// SPDX-License-Identifier: MIT
// it_export.cpp -- turns the composed song into an itwriter::Song (IT file layout)
#include "tools/songgen/it_export.h"

#include <algorithm>
#include <stdexcept>

namespace songgen {
namespace {

// Converts the composed song into the structures of the IT writer. toItSong checks the channel
// tables, fills the header fields, then passes each sample, instrument and pattern to its own
// converter and appends the results in source order, so an index in an order list or key zone
// still names the same thing. Optional source fields, marked by a negative number or Unset, turn
// into flags or leave the writer's default. byte() keeps just the low eight bits, so values must
// fit before they get here.
std::uint8_t byte(int value) { return static_cast<std::uint8_t>(value); }

itwriter::Sample toItSample(const SampleData& s)
{
    itwriter::Sample out;
    out.name = s.name;
    // The IT file name field has room for twelve characters; substr takes a shorter name whole.
    out.fileName = s.name.substr(0, 12);
    out.sixteenBit = true;
    out.data16 = s.pcm;
    out.globalVolume = s.globalVolume;
    out.defaultVolume = s.defaultVolume;
    out.c5Speed = s.c5Speed;
    out.loop = s.loop;
    out.loopBegin = s.loopBegin;
    out.loopEnd = s.loopEnd;
    out.vibratoSpeed = s.vibratoSpeed;
    out.vibratoDepth = s.vibratoDepth;
    out.vibratoRate = s.vibratoRate;
    out.vibratoWaveform = 0;   // sine
    return out;
}

itwriter::Envelope toItEnvelope(const Envelope& env, bool filter)
{
    itwriter::Envelope out;
    if (env.nodes.empty())
        return out;
    out.enabled = true;
    out.filter = filter;
    for (const EnvelopeNode& n : env.nodes)
        out.nodes.push_back({n.value, n.tick});
    // A negative index means no sustain. A sustain on one node is stored as a loop that begins and
    // ends there, which holds its value until note off.
    if (env.sustainNode >= 0) {
        out.sustain = true;
        out.sustainBegin = out.sustainEnd = byte(env.sustainNode);
    }
    if (env.loopBegin >= 0 && env.loopEnd >= env.loopBegin) {
        out.loop = true;
        out.loopBegin = byte(env.loopBegin);
        out.loopEnd = byte(env.loopEnd);
    }
    return out;
}

itwriter::Instrument toItInstrument(const InstrumentData& ins)
{
    itwriter::Instrument out;
    out.name = ins.name;
    out.fileName = ins.name.substr(0, 12);
    out.newNoteAction = static_cast<std::uint8_t>(ins.newNoteAction);
    out.fadeOut = ins.fadeOut;
    out.globalVolume = ins.globalVolume;
    out.usePan = ins.defaultPan >= 0;
    out.defaultPan = byte(ins.defaultPan >= 0 ? ins.defaultPan : 32);
    // Bit 7 marks the value as in use, so a cutoff of 0 is stored as 0x80 and differs from a
    // negative one, which sets nothing. Resonance works the same way.
    if (ins.filterCutoff >= 0)
        out.filterCutoff = byte(0x80 | ins.filterCutoff);
    if (ins.filterResonance >= 0)
        out.filterResonance = byte(0x80 | ins.filterResonance);
    if (ins.zones.empty())
        throw std::invalid_argument("instrument " + ins.name + " has no samples");
    // The last zone whose lowNote is not above n wins, so zones must be listed from low to high;
    // notes below them all fall to the first. The table then maps n to the note that plays the
    // sample at the right pitch: with a root of 48, note 55 becomes 67, seven semitones above C-5.
    // Sample numbers are stored from 1 because 0 means no sample.
    for (int n = 0; n < 120; ++n) {
        const KeyZone* zone = &ins.zones.front();
        for (const KeyZone& z : ins.zones)
            if (z.lowNote <= n)
                zone = &z;
        out.keyboard[static_cast<std::size_t>(n)] = {byte(std::clamp(n - zone->rootNote + 60, 0, 119)),
                                                     byte(zone->sample + 1)};
    }
    out.volumeEnvelope = toItEnvelope(ins.volumeEnvelope, false);
    out.panEnvelope = toItEnvelope(ins.panEnvelope, false);
    // IT has one envelope slot for both, and the filter flag decides which of the two it drives.
    if (!ins.filterEnvelope.nodes.empty() && !ins.pitchEnvelope.nodes.empty())
        throw std::invalid_argument("instrument " + ins.name + " has both a filter and a pitch envelope");
    out.pitchEnvelope = ins.filterEnvelope.nodes.empty() ? toItEnvelope(ins.pitchEnvelope, false)
                                                         : toItEnvelope(ins.filterEnvelope, true);
    return out;
}

itwriter::Pattern toItPattern(const PatternData& p)
{
    itwriter::Pattern out(p.rows);
    for (const NoteEvent& e : p.events) {
        // Fields left Unset do not touch the cell, so a later event for the same cell adds to an
        // earlier one.
        itwriter::Cell& c = out.cell(e.row, e.channel);
        if (e.note != Unset)
            c.note = byte(e.note);
        if (e.instrument != Unset)
            c.instrument = byte(e.instrument);
        if (e.volume != Unset)
            c.volume = byte(e.volume);
        if (e.command != Unset) {
            c.command = byte(e.command);
            c.commandValue = byte(e.commandValue);
        }
    }
    return out;
}

}   // namespace

itwriter::Song toItSong(const SongData& song)
{
    // Checked first because the channel loop below indexes both tables up to channelCount.
    if (song.channelCount < 1 || song.channelCount > 64 ||
        static_cast<int>(song.channelPan.size()) != song.channelCount ||
        static_cast<int>(song.channelVolume.size()) != song.channelCount)
        throw std::invalid_argument("channel table does not match the channel count");
    itwriter::Song out;
    out.name = song.name;
    out.highlightMinor = 8;    // a beat
    out.highlightMajor = 32;   // a bar
    out.stereo = true;
    out.useInstruments = true;
    out.linearSlides = true;
    out.globalVolume = byte(song.globalVolume);
    out.mixVolume = byte(song.mixVolume);
    out.initialSpeed = byte(song.speed);
    out.initialTempo = byte(song.tempo);
    for (int ch = 0; ch < 64; ++ch) {
        const bool used = ch < song.channelCount;
        // Adding 128 to the centre pan of 32 disables the channel.
        out.channelPan[ch] = byte(used ? song.channelPan[ch] : 32 + 128);
        out.channelVolume[ch] = byte(used ? song.channelVolume[ch] : 64);
    }
    for (const int o : song.orders)
        out.orders.push_back(byte(o));
    out.orders.push_back(itwriter::OrderEnd);
    for (const SampleData& s : song.samples)
        out.samples.push_back(toItSample(s));
    for (const InstrumentData& i : song.instruments)
        out.instruments.push_back(toItInstrument(i));
    for (const PatternData& p : song.patterns)
        out.patterns.push_back(toItPattern(p));
    out.pack.useLastValueFlags = true;
    return out;
}

}   // namespace songgen
