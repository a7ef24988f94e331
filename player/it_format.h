// SPDX-License-Identifier: MIT
// it_format.h -- the IT format's numbers, one place for the reader, the player, the capture and the IT writer
//
// Only the values the format itself fixes: command numbers, special notes and
// order entries, the bits of a packed pattern's channel and mask bytes, the
// sizes of the fixed structures. What they mean to a player is left to the
// code that plays them.
#pragma once

#include <cstddef>
#include <cstdint>

// The mask byte of a packed pattern cell: which fields follow in the data.
// The same bit four places up (RowCellMask << LastValueShift) says "the
// channel's last value of this field again" with nothing in the data for it.
// RowCell::mask holds these bits with the last-value ones folded down.
enum RowCellMask : std::uint8_t {
    CellNote = 1 << 0,         // note
    CellInstrument = 1 << 1,   // instrument
    CellVolume = 1 << 2,       // volume column
    CellCommand = 1 << 3,      // command with its value
};

namespace itformat {

// Command letters as numbers (A = 1 .. Z = 26), as a cell's command byte holds them.
namespace Cmd {
constexpr std::uint8_t A = 1;    // set speed (ticks per row)
constexpr std::uint8_t B = 2;    // jump to order
constexpr std::uint8_t C = 3;    // break to row
constexpr std::uint8_t D = 4;    // volume slide
constexpr std::uint8_t E = 5;    // pitch slide down
constexpr std::uint8_t F = 6;    // pitch slide up
constexpr std::uint8_t G = 7;    // tone portamento
constexpr std::uint8_t H = 8;    // vibrato
constexpr std::uint8_t J = 10;   // arpeggio
constexpr std::uint8_t M = 13;   // channel volume
constexpr std::uint8_t O = 15;   // sample offset
constexpr std::uint8_t Q = 17;   // retrigger
constexpr std::uint8_t S = 19;   // special (SBx pattern loop, SEx pattern delay, SCx note cut, SDx note delay...)
constexpr std::uint8_t T = 20;   // tempo (BPM)
constexpr std::uint8_t V = 22;   // global volume
constexpr std::uint8_t W = 23;   // global volume slide
constexpr std::uint8_t X = 24;   // set pan 0..255
constexpr std::uint8_t Z = 26;   // MIDI macro (Z00..Z7F filter cutoff, Z80..Z8F resonance)
}   // namespace Cmd

// SBx with x > 0: the pattern loop jumps back (x times) from this row; SB0 marks where to.
constexpr bool loopsBack(std::uint8_t command, std::uint8_t value)
{
    return command == Cmd::S && (value & 0xF0) == 0xB0 && (value & 0x0F) != 0;
}

// Special note values (0..119 are C-0..B-9).
constexpr std::uint8_t NoteCut = 254;
constexpr std::uint8_t NoteOff = 255;
constexpr std::uint8_t NoteFade = 246;   // any of 120..253

// Order list entries besides pattern numbers.
constexpr std::uint8_t OrderSkip = 254;   // "+++": passed over
constexpr std::uint8_t OrderEnd = 255;    // "---": the song ends here

// Packed patterns: a channel byte is the channel + 1 (0 ends the row), with
// ChannelMaskFollows set when a new mask byte comes next.
constexpr int Channels = 64;
constexpr std::uint8_t ChannelMaskFollows = 0x80;
constexpr int LastValueShift = 4;

// Sizes of the fixed structures, in bytes.
constexpr std::size_t HeaderBytes = 0xC0;
constexpr std::size_t InstrumentBytes = 554;
constexpr std::size_t SampleHeaderBytes = 80;
constexpr std::size_t PatternHeaderBytes = 8;

}   // namespace itformat
