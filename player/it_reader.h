// SPDX-License-Identifier: MIT
// it_reader.h -- checks an Impulse Tracker file's structure and unpacks its pattern rows
//
// readItStructure() works on the file's bytes alone and never reads or
// allocates past what the file can hold: every count, offset and length is
// checked against the size first, so a hostile header fails fast. Failures
// are thrown as MikModException with the player's texts. Sample data is not
// decoded here (playback does that); only its extent is checked.
#pragma once

#include "player/player_types.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

// One unpacked event: the channel (0..63) and its cell. Cells never have
// mask 0; a channel repeated within a row gives two events, applied in order.
struct ItEvent {
    std::uint8_t channel;
    RowCell cell;
};

// A pattern's rows, stored as the events they carry (memory follows the
// packed size, not the row count).
struct ItPattern {
    int rowCount = 64;
    std::vector<std::uint16_t> rowStart;   // rowCount + 1 indices into events; empty = no events at all
    std::vector<ItEvent> events;

    std::span<const ItEvent> row(int r) const;   // r outside 0..rowCount-1 gives no events
};

struct ItStructure {
    std::string name;
    std::uint16_t createdWith = 0, compatibleWith = 0, flags = 0;
    std::uint8_t globalVolume = 128, mixVolume = 48, initialSpeed = 6, initialTempo = 125;
    std::uint32_t reserved = 0;         // header bytes 0x3C..0x3F: some trackers sign their files here
    std::vector<std::uint8_t> orders;   // as in the file: pattern numbers, 254 skip, 255 end
    std::uint16_t instrumentCount = 0, sampleCount = 0;
    // PatNum entries, never null; offset 0 gives an empty 64-row pattern. Patterns
    // sharing one offset in the file share one unpacked copy.
    std::vector<std::shared_ptr<const ItPattern>> patterns;
    // What the player allocates for the samples once libxmp decoded them: the
    // sample points with its guard frames, ping-pong loops unrolled, and a
    // second copy of every sample with a sustain loop.
    std::uint64_t decodedSampleBytes = 0;
};

// A sample whose data (at the least its compressed form can take) runs past
// the end of the file; and samples that each fit but together claim more
// data than the file holds (headers sharing one piece of data).
inline constexpr const char* sampleDataCutText = "Sample data runs past the end of the file";
inline constexpr const char* samplesOverrunText = "Samples claim more data than the file holds";

// Throws MikModException: "Unknown module type", "Old impulse formats are not
// supported", "Can't load compressed modules", "Header too short", "Nothing to
// play, no orders", "Not an instrument", "Not a sample", sampleDataCutText,
// samplesOverrunText, "Invalid pattern".
ItStructure readItStructure(std::span<const std::uint8_t> file);

// The checks of readItStructure that need only the file's first bytes: the
// signature ("Unknown module type", "Old impulse formats are not supported",
// "Can't load compressed modules"). head: at least the first 4 bytes, or the
// whole file when it is shorter.
void checkItSignature(std::span<const std::uint8_t> head);

// Bytes of the IT header before its order list: the least a loader reads first.
inline constexpr std::size_t itHeaderBytes = itformat::HeaderBytes;
