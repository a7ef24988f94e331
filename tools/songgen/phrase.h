// SPDX-License-Identifier: MIT
// phrase.h -- melodies as notes in time, and the ways a melody changes when it returns
//
// Time is in pattern rows: a sixteenth is 2 rows, a beat 8, a bar 32. A
// phrase's rows count from the start of the pattern it begins in and may run
// on into the next pattern (echoes and held notes do).
#pragma once

#include "tools/songgen/harmony.h"

#include <string>
#include <vector>

namespace songgen {

struct PhraseNote {
    int row = 0;
    int length = 2;       // rows
    int pitch = 60;       // IT note number
    int accent = 0;       // added to the part's volume
    bool glide = false;   // slides from the previous note instead of striking anew
};
using Phrase = std::vector<PhraseNote>;

// Tokens separated by spaces: NOTE[:n] strikes a note lasting n sixteenths
// (2 if left out), r[:n] rests, a leading '~' glides into the note, and '|'
// marks a bar line, which must fall on a whole bar. Notes are a letter, an
// optional '#' or 'b' and the IT octave: "A5" is 440 Hz, "C5" middle C.
// Throws std::invalid_argument naming the bad token.
Phrase parsePhrase(const std::string& text);

Phrase transposed(Phrase p, int semitones);
// Moved later by `rows` (earlier when negative); notes moved before row 0 are dropped.
Phrase shifted(Phrase p, int rows);
// The notes that start in [fromRow, toRow), where they were.
Phrase within(const Phrase& p, int fromRow, int toRow);
Phrase joined(Phrase a, const Phrase& b);
// A second voice under the tune: under a note of its bar's chord, the
// nearest tone of that chord a minor third to a major sixth below (never a
// tritone); under any other note, the scale tone a third below.
Phrase harmonized(Phrase p, const Key& key, const Progression& chords);

// Grace notes: a note of a dotted eighth or more that follows a note long
// enough to lend a row is led into by its upper neighbour for that row; a
// long last note gets a turn (neighbour and back) after its attack.
Phrase ornamented(const Phrase& p, const Key& key);
// Pushes the notes on beats 2, 3 and 4 a sixteenth early, into the beat
// before, when the note before is long enough to give the time.
Phrase syncopated(const Phrase& p);
// Shortens every note to at most `rows`, leaving gaps: a detached delivery.
Phrase detached(Phrase p, int rows);
// A new rhythm from the old: in every bar the time from note to note is
// played in reverse order (3-3-2-2-2-4 becomes 4-2-2-2-3-3), the pitches in
// their order; rests stay with the note before them.
Phrase retimed(const Phrase& p);
// The contour turned over in the bars from `fromRow` on: each note moves as
// many scale steps away from its bar's first note as before, the other way;
// the bar's last note keeps its pitch class (it lands on the same chord
// tone) in the octave nearest the note before it. A bar that would climb
// past C-7 is moved an octave down (one that falls below A-4, up).
Phrase turned(const Phrase& p, const Key& key, int fromRow);

}   // namespace songgen
