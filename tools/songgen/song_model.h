// SPDX-License-Identifier: MIT
// song_model.h -- the composed song as plain data, before it becomes an IT file
//
// Conventions used throughout the song generator:
//   - Notes are Impulse Tracker note numbers: 0 = C-0 ... 119 = B-9, 12 per
//     octave; C-5 (60) plays a sample at its c5Speed, A-5 (69) is 440 Hz.
//   - Volumes are IT volumes 0..64; pans are 0 (left) .. 32 (centre) .. 64.
//   - Instrument and sample numbers are 1-based in events (as in the file),
//     0-based as indices into SongData's vectors.
//   - Time inside a pattern is counted in rows; one row lasts `speed` ticks.
#pragma once

#include "player/it_format.h"   // command numbers, special notes

#include <cstdint>
#include <string>
#include <vector>

namespace songgen {

// One generated 16-bit mono sample.
struct SampleData {
    std::string name;                // up to 25 characters
    std::vector<std::int16_t> pcm;   // signed 16-bit frames
    std::uint32_t c5Speed = 22050;   // playback rate (Hz) at note C-5
    bool loop = false;               // forward loop over [loopBegin, loopEnd)
    std::uint32_t loopBegin = 0, loopEnd = 0;
    std::uint8_t defaultVolume = 64;                                    // 0..64
    std::uint8_t globalVolume = 64;                                     // 0..64
    std::uint8_t vibratoSpeed = 0, vibratoDepth = 0, vibratoRate = 0;   // auto-vibrato, sine
};

// An envelope: node values at ticks (player ticks, about 18 ms at 140 BPM).
// Volume envelopes run 0..64; pan and filter envelopes -32..32 (filter: -32
// closes the filter, 32 leaves the instrument's cutoff as it is). A sustain
// point holds the envelope until the note is released (note off); a loop
// repeats the nodes from loopBegin to loopEnd. A pitch envelope runs -32..32
// in half semitones; an instrument has a filter or a pitch envelope, not both.
struct EnvelopeNode {
    std::int8_t value;
    std::uint16_t tick;
};
struct Envelope {
    std::vector<EnvelopeNode> nodes;    // empty: envelope off
    int sustainNode = -1;               // -1: no sustain
    int loopBegin = -1, loopEnd = -1;   // -1: no loop
};

// New note actions, as the IT instrument header numbers them.
enum class NewNoteAction : std::uint8_t {
    Cut = 0,        // the old note stops when a new one starts on its channel
    Continue = 1,   // the old note plays on in the background
    NoteOff = 2,    // the old note is released in the background
    NoteFade = 3,   // the old note fades out in the background
};

// Part of the keyboard: notes from lowNote up (to the next zone) play
// `sample`, which sounds at its own pitch (its c5Speed) at rootNote.
struct KeyZone {
    int lowNote = 0;
    int sample = 0;
    int rootNote = 60;
};

// An instrument: one or more samples over the keyboard plus its envelopes
// and filter.
struct InstrumentData {
    std::string name;
    std::vector<KeyZone> zones;   // ascending lowNote, the first from 0; sample 0-based
    NewNoteAction newNoteAction = NewNoteAction::Cut;
    std::uint16_t fadeOut = 0;         // IT fade-out per tick after release, 0..1024
    std::uint8_t globalVolume = 128;   // 0..128
    int defaultPan = -1;               // 0..64, or -1 to keep the channel's pan
    int filterCutoff = -1;             // 0..127 (about 130 Hz .. open), -1: the channel's own
    int filterResonance = -1;          // 0..127, -1: the channel's own
    Envelope volumeEnvelope, panEnvelope, filterEnvelope, pitchEnvelope;
};

// Special note values besides 0..119 (the format's own, player/it_format.h).
using itformat::NoteCut;
using itformat::NoteOff;
constexpr int Unset = -1;

// The IT commands the song uses, by what they do (numbers from player/it_format.h).
enum Command : std::uint8_t {
    CmdSetSpeed = itformat::Cmd::A,            // Axx
    CmdVolumeSlide = itformat::Cmd::D,         // Dxy (x0 up, 0y down, per tick; xF/Fy once, fine)
    CmdPortamentoDown = itformat::Cmd::E,      // Exx
    CmdPortamentoUp = itformat::Cmd::F,        // Fxx
    CmdTonePortamento = itformat::Cmd::G,      // Gxx
    CmdVibrato = itformat::Cmd::H,             // Hxy: speed x, depth y
    CmdSampleOffset = itformat::Cmd::O,        // Oxx: start xx * 256 frames into the sample
    CmdRetrigger = itformat::Cmd::Q,           // Qxy: retrigger every y ticks, x changes the volume
    CmdSpecial = itformat::Cmd::S,             // Sxy (SCx note cut, SDx note delay)
    CmdSetTempo = itformat::Cmd::T,            // Txx
    CmdGlobalVolume = itformat::Cmd::V,        // Vxx
    CmdGlobalVolumeSlide = itformat::Cmd::W,   // Wxy (x0 up, 0y down, per tick)
    CmdSetPan = itformat::Cmd::X,              // Xxx, 0 (left) .. 255 (right)
    CmdMidiMacro = itformat::Cmd::Z,           // Zxx: Z00..Z7F set the filter cutoff, Z80..Z8F the resonance
};

// One cell of one channel on one row. Fields left Unset are not written.
struct NoteEvent {
    int row = 0;              // 0..rows-1
    int channel = 0;          // 0..63
    int note = Unset;         // 0..119, NoteOff, NoteCut
    int instrument = Unset;   // 1-based
    int volume = Unset;       // 0..64 (volume column)
    int command = Unset;      // Command letter number
    int commandValue = 0;
};

struct PatternData {
    int rows = 128;
    std::vector<NoteEvent> events;   // any order; at most one per (row, channel)
};

struct SongData {
    std::string name;                 // up to 25 characters
    int speed = 3, tempo = 125;       // initial ticks per row and BPM
    int globalVolume = 128;           // 0..128
    int mixVolume = 48;               // 0..128
    int channelCount = 0;             // channels in use, from 0
    std::vector<int> channelPan;      // 0..64 per channel in use
    std::vector<int> channelVolume;   // 0..64 per channel in use
    std::vector<int> orders;          // pattern numbers; the file ends the list with 255
    std::vector<PatternData> patterns;
    std::vector<InstrumentData> instruments;
    std::vector<SampleData> samples;
};

}   // namespace songgen
