// song_end.cpp -- the rows a song has played, and the first one that comes again
#include "demo/capture/song_end.h"

#include <algorithm>

namespace {

constexpr std::uint8_t commandSpecial = 19;   // S; SBx is the pattern loop (x > 0: jump back x times)

std::uint32_t key(int position, int row)
{
    return static_cast<std::uint32_t>(position & 0xffff) << 16 | static_cast<std::uint32_t>(row & 0xffff);
}

}   // namespace

SongEnd::SongEnd(int endPosition_, std::uint64_t limitFrames_) : endPosition(endPosition_), limitFrames(limitFrames_) {}

void SongEnd::restart()
{
    played.clear();
    started = false;
    lastPosition = lastRow = 0;
    lastRowLoops = false;
    loopEnd = -1;
    ended = Reason::None;
}

bool SongEnd::loopsBack(const RowCell* cells)
{
    if (!cells)
        return false;
    for (int channel = 0; channel < 64; ++channel) {
        const RowCell& c = cells[channel];
        if ((c.mask & CellCommand) && c.command == commandSpecial && (c.commandValue & 0xF0) == 0xB0 &&
            (c.commandValue & 0x0F))
            return true;
    }
    return false;
}

SongEnd::Reason SongEnd::afterTick(int position, int row, bool finished, const RowCell* cells,
                                   std::uint64_t framesBefore)
{
    if (ended != Reason::None)
        return ended;
    if (framesBefore >= limitFrames)
        return ended = Reason::Limit;
    if (finished)
        return ended = Reason::Finished;
    if (position >= endPosition)
        return ended = Reason::EndPosition;
    if (started && position == lastPosition && row == lastRow)
        return Reason::None;   // still the same row (more ticks of it, a row delay)
    // A pattern loop replays the rows up to the row that jumped back (with
    // nested loops, up to the furthest such row) before the song goes on.
    if (started && lastRowLoops && position == lastPosition && row <= lastRow)
        loopEnd = std::max(loopEnd, lastRow);
    else if (position != lastPosition || row > loopEnd)
        loopEnd = -1;
    if (!played.insert(key(position, row)).second && row > loopEnd)
        return ended = Reason::Repeat;
    started = true;
    lastPosition = position;
    lastRow = row;
    lastRowLoops = loopsBack(cells);
    return Reason::None;
}
