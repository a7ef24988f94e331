// SPDX-License-Identifier: MIT
// player_types.h -- the plain records of the module player: settings, row cells, errors, hooks
#pragma once

#include "player/it_format.h"   // RowCellMask: the field bits of RowCell::mask

#include <cstdint>

// Every failure of the player is thrown as this, by value. `message` points to
// a string with static storage (a literal, or a static buffer rewritten only by
// the next failing Player::start on the main thread).
struct MikModException {
    const char* message;
    // Why, where the message does not say and the system or SDL does (the
    // sound device's failures); null otherwise. Outlives the exception.
    const char* reason = nullptr;
};

// What PlayerSettings::device names.
enum PlayerDevice : std::int32_t {
    DeviceWave = 0,     // the default audio output, handed a quarter of bufferLength at a time
    DeviceDirect = 1,   // the default audio output, handed about 6 ms at a time: the show's device
    DeviceNone = 2,     // no output: the mixer thread runs the ticks at the pace of the clock, unheard
};

// The Player's settings record. The defaults are those of a new Player; only
// `volume` acts on a running player (from the next tick), every other field
// from the next start.
struct PlayerSettings {
    std::int32_t device = 0;           // PlayerDevice; any other value: "Illegal device"
    std::int32_t mixingRate = 44100;   // Hz; also the clock of the ticks
    std::int32_t stereo = 1;           // non-zero: two output channels (falls back to one)
    std::int32_t bits = 16;            // 16: 16-bit output, anything else 8-bit (16 falls back to 8)
    std::int32_t interpolation = 1;    // linear interpolation instead of nearest sample point
    std::int32_t dither = 0;           // white noise of at most half an output step before rounding (8-bit output)
    std::int32_t volumeRamping = 1;    // click removal; also switches interpolation on
    std::int32_t voices = 32;          // mixer voices, low 16 bits, 1..128
    std::int32_t bufferLength = 200;   // ms, low 16 bits: how far ahead of the audible output the mixer works
    std::int32_t spare = 0;            // read by nothing: keeps the record's fields and their order whole; copied
    std::int32_t volume = 100;         // percent, low 16 bits (0..200 take effect; more counts as 200)
    std::uint8_t loop = 1;             // non-zero: restart at position 0 at the end of the order list; zero: finish
};

// One pattern channel's event on the current row, in Impulse Tracker's own
// values. `mask` holds RowCellMask bits (it_format.h); bits 4..7 are always 0 (repeated
// "last values" are counted as carried).
struct RowCell {
    std::uint8_t mask, note, instrument, volumeColumn, command, commandValue;
};

// A tick hook: a plain function called on the mixer thread with its user data.
using TickHook = void (*)(void* userData);
