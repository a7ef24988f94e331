// SPDX-License-Identifier: MIT
// it_writer.h -- builds Impulse Tracker (.it) module files in memory
//
// An itwriter::Song is a plain description of a module: header values, order
// list, samples (uncompressed 8- or 16-bit PCM), optional instruments and
// patterns of cells. toBytes() lays it out as an IT 2.14-compatible file:
//
//   header (0xC0 bytes) | order list | instrument, sample, pattern offset tables
//   | song message | instrument headers (554 bytes each) | sample headers (80
//   bytes each) | packed patterns | sample data
//
// Conventions
// - Numbers are the format's own, unchanged: notes 0..119 are C-0..B-9 (C-5 =
//   60), 254 note cut, 255 note off, 120..253 note fade; instruments and
//   samples are numbered from 1 in cells and keyboard tables; volumes 0..64
//   (sample/channel) or 0..128 (global, mix); pans 0..64.
// - Commands are letters counted from A = 1 (see the Cmd constants).
// - The order list is written exactly as given: end it with 255 yourself
//   (254 entries are skipped by players).
// - Patterns are packed with per-channel remembered masks (the mask byte is
//   left out when it repeats). With PackOptions::useLastValueFlags a value
//   equal to the channel's previous one is sent as a "last value" flag
//   (mask bits 4..7) instead of being written again.
// - Empty patterns are still written with a header (one end-of-row byte per
//   row), never as offset 0, unless PackOptions::emptyPatternsAsZeroOffset.
#pragma once

#include "player/it_format.h"   // command numbers, special notes, order entries, mask bits

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace itwriter {

// The format's numbers, named once in player/it_format.h: commands as Cmd::A ..
// Cmd::X, special notes and order entries.
namespace Cmd = itformat::Cmd;
using itformat::NoteCut;
using itformat::NoteFade;
using itformat::NoteOff;
using itformat::OrderEnd;
using itformat::OrderSkip;

// Turns "C-5", "D#4", "A-0" into a note number (C-5 = 60); throws
// std::invalid_argument on anything else.
std::uint8_t noteNumber(const char* name);

// One channel's event on one row. Fields left empty are not written.
struct Cell {
    std::optional<std::uint8_t> note;         // 0..119, 254, 255, 120..253
    std::optional<std::uint8_t> instrument;   // 1..99 (sample number in sample mode)
    std::optional<std::uint8_t> volume;       // volume column byte
    std::optional<std::uint8_t> command;      // Cmd::*, written together with commandValue
    std::uint8_t commandValue = 0;

    bool empty() const { return !note && !instrument && !volume && !command; }
};

class Pattern {
public:
    explicit Pattern(int rowCount = 64);   // 32..200 for real players; any 1..65535 is written

    int rowCount() const { return rows; }
    Cell& cell(int row, int channel);   // channel 0..63; throws std::out_of_range
    const Cell& cell(int row, int channel) const;

private:
    int rows;
    std::vector<Cell> cells;   // rows x 64, row-major
};

struct Sample {
    std::string name;                   // up to 25 characters
    std::string fileName;               // up to 12 characters
    std::vector<std::int16_t> data16;   // used when sixteenBit
    std::vector<std::int8_t> data8;     // used otherwise
    bool sixteenBit = true;
    std::uint8_t globalVolume = 64;    // 0..64
    std::uint8_t defaultVolume = 64;   // 0..64
    std::uint8_t defaultPan = 32;      // 0..64, written only when usePan
    bool usePan = false;
    std::uint32_t c5Speed = 8363;   // Hz at C-5
    bool loop = false, pingPongLoop = false;
    std::uint32_t loopBegin = 0, loopEnd = 0;   // in sample frames, end exclusive
    bool sustainLoop = false, pingPongSustain = false;
    std::uint32_t sustainBegin = 0, sustainEnd = 0;
    std::uint8_t vibratoSpeed = 0, vibratoDepth = 0, vibratoRate = 0, vibratoWaveform = 0;

    std::uint32_t frameCount() const { return static_cast<std::uint32_t>(sixteenBit ? data16.size() : data8.size()); }
};

struct EnvelopeNode {
    std::int8_t value;   // 0..64 volume; -32..32 pan and pitch
    std::uint16_t tick;
};

struct Envelope {
    bool enabled = false, loop = false, sustain = false;
    bool filter = false;   // pitch envelope only: drives the filter
    std::uint8_t loopBegin = 0, loopEnd = 0, sustainBegin = 0, sustainEnd = 0;   // node indices
    std::vector<EnvelopeNode> nodes;                                             // up to 25
};

struct Instrument {
    Instrument();   // keyboard maps every note to itself, sample 0

    std::string name;                 // up to 25 characters
    std::string fileName;             // up to 12 characters
    std::uint8_t newNoteAction = 0;   // 0 cut, 1 continue, 2 note off, 3 note fade
    std::uint8_t duplicateCheckType = 0, duplicateCheckAction = 0;
    std::uint16_t fadeOut = 0;   // 0..1024 (volume units per tick / 1024)
    std::int8_t pitchPanSeparation = 0;
    std::uint8_t pitchPanCenter = 60;
    std::uint8_t globalVolume = 128;   // 0..128
    std::uint8_t defaultPan = 32;      // 0..64, written only when usePan
    bool usePan = false;
    std::uint8_t randomVolume = 0, randomPan = 0;
    std::uint8_t filterCutoff = 0, filterResonance = 0;   // bit 7 set = used
    // keyboard[n] = {note played, sample number (1-based, 0 none)} for the note n struck.
    std::array<std::array<std::uint8_t, 2>, 120> keyboard{};
    Envelope volumeEnvelope, panEnvelope, pitchEnvelope;

    void mapAllNotesTo(std::uint8_t sampleNumber);   // every note plays itself on this sample
};

struct PackOptions {
    bool useLastValueFlags = false;           // emit mask bits 4..7 for repeated values
    bool emptyPatternsAsZeroOffset = false;   // a 64-row pattern with no event gets offset 0
};

// Where toBytes() put each structure (byte offsets into the file), for tests.
struct Layout {
    std::size_t orderListOffset = 0;
    std::size_t instrumentTableOffset = 0, sampleTableOffset = 0, patternTableOffset = 0;
    std::size_t tablesEnd = 0;   // first byte after the pattern offset table
    std::size_t messageOffset = 0;
    std::vector<std::uint32_t> instrumentOffsets, sampleOffsets, patternOffsets, sampleDataOffsets;
    std::size_t fileSize = 0;
};

struct Song {
    Song();   // 64 channels at pan 32, volume 64

    std::string name;   // up to 25 characters
    std::uint8_t highlightMinor = 4, highlightMajor = 16;
    std::uint16_t createdWith = 0x0214, compatibleWith = 0x0214;
    bool stereo = true;
    bool useInstruments = false;   // instrument mode; else cells name samples
    bool linearSlides = true;
    bool oldEffects = false;
    bool linkGWithEF = false;
    std::uint8_t globalVolume = 128;   // 0..128
    std::uint8_t mixVolume = 48;       // 0..128
    std::uint8_t initialSpeed = 6;     // ticks per row
    std::uint8_t initialTempo = 125;   // BPM
    std::uint8_t panSeparation = 128;
    std::uint8_t pitchWheelDepth = 0;
    std::array<std::uint8_t, 64> channelPan{};      // 0..64, 100 surround, +128 disabled
    std::array<std::uint8_t, 64> channelVolume{};   // 0..64
    std::string message;                            // song message, CR line ends; empty = none

    std::vector<std::uint8_t> orders;      // pattern numbers, 254, 255
    std::vector<Instrument> instruments;   // written whenever given; played only with useInstruments
    std::vector<Sample> samples;
    std::vector<Pattern> patterns;
    PackOptions pack;

    std::vector<std::uint8_t> toBytes(Layout* layout = nullptr) const;
    void writeFile(const std::string& path) const;   // throws std::runtime_error on failure
};

// Packs one pattern's rows (without the 8-byte header).
std::vector<std::uint8_t> packPattern(const Pattern& pattern, const PackOptions& options);

}   // namespace itwriter
