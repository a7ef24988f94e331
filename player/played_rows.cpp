// SPDX-License-Identifier: MIT
// played_rows.cpp -- the rows a song has played, and the first one that comes again
#include "player/played_rows.h"

#include "player/it_format.h"   // the pattern loop command, channel count

#include <algorithm>

void PlayedRows::reserve(int positions)
{
    const std::size_t words = static_cast<std::size_t>(std::max(positions, 0)) * rowsPerPosition / 64;
    if (words > bits.size())
        bits.resize(words, 0);
}

void PlayedRows::restart()
{
    std::fill(bits.begin(), bits.end(), 0);
    started = false;
    lastPosition = lastRow = 0;
    lastRowLoops = false;
    loopEnd = -1;
}

bool PlayedRows::loopsBack(const RowCell* cells)
{
    if (!cells)
        return false;
    for (int channel = 0; channel < itformat::Channels; ++channel) {
        const RowCell& c = cells[channel];
        if ((c.mask & CellCommand) && itformat::loopsBack(c.command, c.commandValue))
            return true;
    }
    return false;
}

bool PlayedRows::playedBefore(int position, int row)
{
    if (position < 0 || position > 0xffff || row < 0 || row >= rowsPerPosition)
        return false;
    const std::size_t index = static_cast<std::size_t>(position) * rowsPerPosition + static_cast<std::size_t>(row);
    if (index / 64 >= bits.size())
        bits.resize((static_cast<std::size_t>(position) + 1) * rowsPerPosition / 64, 0);
    std::uint64_t& word = bits[index / 64];
    const std::uint64_t bit = std::uint64_t{1} << (index % 64);
    const bool before = (word & bit) != 0;
    word |= bit;
    return before;
}

bool PlayedRows::enter(int position, int row, bool rowLoopsBack)
{
    if (started && position == lastPosition && row == lastRow)
        return true;   // still the same row (more ticks of it, a row delay)
    // A pattern loop replays the rows up to the row that jumped back (with
    // nested loops, up to the furthest such row) before the song goes on.
    if (started && lastRowLoops && position == lastPosition && row <= lastRow)
        loopEnd = std::max(loopEnd, lastRow);
    else if (position != lastPosition || row > loopEnd)
        loopEnd = -1;
    if (playedBefore(position, row) && row > loopEnd)
        return false;
    started = true;
    lastPosition = position;
    lastRow = row;
    lastRowLoops = rowLoopsBack;
    return true;
}
