// SPDX-License-Identifier: MIT
// score.h -- the cells of every pattern, written by the parts in song time
//
// A part writes at (position, row); a row past the end of its pattern runs on
// into the next positions, so an echo or a held note that crosses a pattern
// line lands where it is heard. Cells past the last position are dropped.
// Each cell keeps what was written first for its volume column and command,
// and the last note struck.
#pragma once

#include "tools/songgen/phrase.h"
#include "tools/songgen/song_model.h"

#include <map>
#include <utility>
#include <vector>

namespace songgen {

class Score {
public:
    Score(int positions, int rows);

    int positions() const { return static_cast<int>(cells.size()); }
    int rows() const { return rowCount; }

    // A struck note; replaces any note already in the cell, keeps its command.
    void note(int p, int row, int channel, int note, int instrument, int volume);
    // A note off, unless the cell already starts a note.
    void release(int p, int row, int channel);
    // The note struck at `startRow` ends at `endRow`: a note off there, if by
    // then no other note has been struck on the channel (by any part, before
    // or after this call). Settled by finish().
    void releaseNote(int p, int startRow, int endRow, int channel);
    // A note cut (the voice stops at once), unless the cell already starts a note.
    void cut(int p, int row, int channel);
    // A volume change for the sounding note, unless the cell already has one.
    void volume(int p, int row, int channel, int volume);
    // An effect command, unless the cell already has one.
    void command(int p, int row, int channel, int command, int value);
    // A glide to `note` without restarting the voice (tone portamento at `speed`).
    void glide(int p, int row, int channel, int note, int volume, int speed);

    // Writes the note offs of releaseNote; call once, after every part.
    void finish();

    // The pattern of position p, its cells in (row, channel) order.
    PatternData pattern(int p) const;

private:
    struct PendingRelease {
        int start, end, channel;
    };                                            // rows counted from the song's start
    NoteEvent* at(int p, int row, int channel);   // nullptr past the song
    const NoteEvent* find(int songRow, int channel) const;
    int rowCount;
    std::vector<std::map<std::pair<int, int>, NoteEvent>> cells;
    std::vector<PendingRelease> pending;
};

// Writes a phrase starting at row 0 of position p: each note struck (or glided
// into) with `volume` plus its accent, released where it ends unless the next
// note starts there (see releaseNote). Glides run at tone-portamento speed 0x20.
void playPhrase(Score& score, int p, const Phrase& phrase, int channel, int instrument, int volume);

}   // namespace songgen
