// SPDX-License-Identifier: MIT
// song_end.cpp -- where a captured song ends: finished, the show's end position, a repeat, the length limit
#include "capture/song_end.h"

SongEnd::SongEnd(int endPosition_, std::uint64_t limitFrames_) : endPosition(endPosition_), limitFrames(limitFrames_) {}

void SongEnd::restart()
{
    played.restart();
    ended = Reason::None;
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
    if (!played.enter(position, row, cells))
        return ended = Reason::Repeat;
    return Reason::None;
}
