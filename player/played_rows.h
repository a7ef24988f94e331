// SPDX-License-Identifier: MIT
// played_rows.h -- the rows a song has played, and the first one that comes again: where a song played once ends
//
// A song played once ends at the end of its order list or where it first
// enters a row it has already played, other than by a pattern loop (SBx
// jumping back within its pattern, and the rows it then plays again up to
// the SBx row): from there on it repeats for ever, as after a jump back to
// an earlier position. Rows are told apart by their (position, row) pair, so
// a row that jumps to itself (the pair never changes) is no repeat.
// The Player's module (loop off) and the capture's song end both follow it.
// One thread at a time; enter allocates only when reserve was too small.
#pragma once

#include "player/player_types.h"

#include <cstdint>
#include <vector>

class PlayedRows {
public:
    // Room for positions 0..positions-1 (rows 0..255 each) without allocating.
    void reserve(int positions);
    void restart();   // nothing played yet
    // A tick at (position, row), with the cells of that row (64, or null
    // for none). Ticks that stay on one row count once. False when the row
    // is a repeat: the song ends there.
    bool enter(int position, int row, const RowCell* cells) { return enter(position, row, loopsBack(cells)); }
    // The same, told whether that row loops back (loopsBack of its cells).
    bool enter(int position, int row, bool rowLoopsBack);
    // Whether a row's cells hold an SBx with x > 0: a pattern loop may jump back from it.
    static bool loopsBack(const RowCell* cells);

private:
    static constexpr int rowsPerPosition = 256;
    bool playedBefore(int position, int row);   // marks it played; positions or rows out of range never repeat

    std::vector<std::uint64_t> bits;   // one per (position, row), 256 rows a position
    bool started = false;
    int lastPosition = 0, lastRow = 0;
    bool lastRowLoops = false;
    int loopEnd = -1;   // rows up to this one of lastPosition are being replayed by a pattern loop
};
