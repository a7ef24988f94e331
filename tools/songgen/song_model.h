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

#include <cstdint>
#include <string>
#include <vector>

namespace songgen {

// One generated 16-bit mono sample.
struct SampleData {
    std::string name;                 // up to 25 characters
    std::vector<std::int16_t> pcm;    // signed 16-bit frames
    std::uint32_t c5Speed = 22050;    // playback rate (Hz) at note C-5
    bool loop = false;                // forward loop over [loopBegin, loopEnd)
    std::uint32_t loopBegin = 0, loopEnd = 0;
    std::uint8_t defaultVolume = 64;  // 0..64
    std::uint8_t globalVolume = 64;   // 0..64
    std::uint8_t vibratoSpeed = 0, vibratoDepth = 0, vibratoRate = 0; // auto-vibrato, sine
};

// A volume envelope: node values 0..64 at ticks; an optional sustain point
// holds the envelope until the note is released (note off).
struct EnvelopeNode { std::uint8_t value; std::uint16_t tick; };
struct VolumeEnvelope {
    std::vector<EnvelopeNode> nodes;  // empty: envelope off
    int sustainNode = -1;             // -1: no sustain
};

// New note actions, as the IT instrument header numbers them.
enum class NewNoteAction : std::uint8_t {
    Cut = 0,       // the old note stops when a new one starts on its channel
    Continue = 1,  // the old note plays on in the background
    NoteOff = 2,   // the old note is released in the background
    NoteFade = 3,  // the old note fades out in the background
};

// An instrument: one sample over the whole keyboard plus its envelope.
struct InstrumentData {
    std::string name;
    int sample = 0;                   // 0-based index into SongData::samples
    NewNoteAction newNoteAction = NewNoteAction::Cut;
    std::uint16_t fadeOut = 0;        // IT fade-out per tick after release, 0..1024
    std::uint8_t globalVolume = 128;  // 0..128
    int defaultPan = -1;              // 0..64, or -1 to keep the channel's pan
    VolumeEnvelope volumeEnvelope;
};

// Special note values besides 0..119.
constexpr std::uint8_t NoteOff = 255;
constexpr std::uint8_t NoteCut = 254;
constexpr int None = -1;

// IT effect command letters (1 = A ... 26 = Z).
enum Command : std::uint8_t {
    CmdSetSpeed = 1,          // Axx
    CmdVolumeSlide = 4,       // Dxy
    CmdTonePortamento = 7,    // Gxx
    CmdSpecial = 19,          // Sxy (SCx note cut, SDx note delay)
    CmdSetTempo = 20,         // Txx
    CmdGlobalVolume = 22,     // Vxx
};

// One cell of one channel on one row. Fields set to None are not written.
struct NoteEvent {
    int row = 0;                      // 0..rows-1
    int channel = 0;                  // 0..63
    int note = None;                  // 0..119, NoteOff, NoteCut
    int instrument = None;            // 1-based
    int volume = None;                // 0..64 (volume column)
    int command = None;               // Command letter number
    int commandValue = 0;
};

struct PatternData {
    int rows = 128;
    std::vector<NoteEvent> events;    // any order; at most one per (row, channel)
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

} // namespace songgen
