// SPDX-License-Identifier: MIT
// song_end.h -- where a captured song ends: its end, the show's end, or its first repeat
//
// A capture follows the song tick by tick and stops at the first tick that
//   - finishes the song (the end of the order list, loop off),
//   - reaches the show's end position,
//   - enters a row that was already played, other than by a pattern loop
//     (SBx jumping back within its pattern, and the rows it then plays again
//     up to the SBx row): the song now repeats for ever, as after a jump
//     back to an earlier position or a restart at position 0,
//   - or would take the music past the length limit.
// Rows are told apart by their (position, row) pair, so a row that jumps to
// itself (the pair never changes) is left to the length limit. That tick and
// everything after it are not part of the capture. The repeat is the rule
// of player/played_rows.h, which the player itself follows with loop off
// (its song then finishes on that tick).
#pragma once

#include "player/played_rows.h"
#include "player/player_types.h"

#include <cstdint>

class SongEnd {
public:
    enum class Reason {
        None,          // the song goes on
        Finished,      // the player finished the song (loop off: the order list ended, or a row came again)
        EndPosition,   // the show's end position was reached
        Repeat,        // a row played before came again
        Limit,         // the length limit was reached
    };

    // endPosition: the song position that ends the show; limitFrames: sample frames at most.
    SongEnd(int endPosition, std::uint64_t limitFrames);

    void restart();   // the song starts again from its beginning
    // After each tick: where the song stands now, the current row's cells
    // (64), and the sample frames before this tick. Once it returns a
    // reason it keeps returning it until restart.
    Reason afterTick(int position, int row, bool finished, const RowCell* cells, std::uint64_t framesBefore);
    Reason reason() const { return ended; }

private:
    int endPosition;
    std::uint64_t limitFrames;
    PlayedRows played;
    Reason ended = Reason::None;
};
