// SPDX-License-Identifier: MIT
// form.cpp -- the plan of the song, position by position, and its tunes
//
// Index: search for
//   [plan]   the 48 positions
//   [tunes]  the melodies as written
#include "tools/songgen/form.h"

#include "tools/songgen/band.h"

#include <array>
#include <stdexcept>

namespace songgen {
namespace {

using S = Section;
using G = Groove;
using L = BassLine;
using R = Arpeggio;
using T = Tune;
constexpr unsigned Or = Ornaments, Up = OctaveUp, Th = Thirds, Un = Unison, An = Answered, Ec = Echoed, De = Detached;

// ---------------------------------------------------------------- [plan]
// The sections sit where the scenes expect them: titles 0-3, the dinosaur
// and the build 4-6, the beat 7-25 (the wave rings 12-15, the channel circles
// 17 and 18), the breakdown with the credits 26-37, the finale 38-46 and
// "the end" at 47.
//
// One position a row, its columns under the header (lead and bell: {tune, variation, instrument}):
// clang-format off
constexpr PositionPlan Plan[show::positions] = {
//   section       chords                 groove         bass           arpeggio    lead                             bell                pads filter energy strike crash  riser
    {S::Intro,     "Am7 Am7 Fmaj7 Fmaj7", G::Heartbeat,  L::None,       R::None,    {},                              {},                 30,  20,    30,    true,  false, false},
    {S::Intro,     "Am7 Am7 Fmaj7 G",     G::Heartbeat,  L::None,       R::Slow,    {},                              {T::HookHint, Ec},  32,  40,    34,    false, false, false},
    {S::Intro,     "Am F Dm E",           G::IntroPulse, L::Whole,      R::Slow,    {},                              {T::Hook, Ec},      32,  60,    40,    false, false, false},
    {S::Intro,     "Am F Dm E",           G::IntroPulse, L::Whole,      R::Rise,    {},                              {T::Hook, Or | Ec}, 34,  80,    44,    false, false, true},
    {S::Build,     "Am F C G",            G::BuildHalf,  L::Pulse,      R::Rise,    {T::A, Ec},                      {},                 24,  80,    42,    true,  true,  false},
    {S::Build,     "Am F C G",            G::BuildFull,  L::Pulse,      R::Rise,    {T::A, An | Ec},                 {},                 22,  64,    44,    false, false, false},
    {S::Build,     "F G E E",             G::BuildRoll,  L::Offbeat,    R::Skip,    {T::Turn, Un | Ec},              {},                 20,  40,    40,    false, false, true},
    {S::Beat,      "Am F C G",            G::Beat,       L::Offbeat,    R::Rise,    {T::A, Ec},                      {},                 22,  127,   62,    true,  true,  false},
    {S::Beat,      "Am F C G",            G::Beat,       L::Offbeat,    R::Rise,    {T::A, Ec},                      {},                 22,  127,   62,    false, false, false},
    {S::Beat,      "Am F C G",            G::Beat,       L::Offbeat,    R::Rise,    {T::A, Un | Ec},                 {},                 22,  127,   62,    false, false, false},
    {S::Beat,      "Am F C E",            G::Beat,       L::Offbeat,    R::Rise,    {T::AToE, Un | Ec},              {},                 22,  127,   62,    false, false, false},
    {S::Beat,      "Am Dm G C",           G::Beat,       L::Rolling,    R::Pulse,   {T::B1, Ec},                     {},                 24,  127,   58,    true,  true,  false},
    {S::Beat,      "F Dm E Am",           G::Beat,       L::Rolling,    R::Pulse,   {T::B2, Ec},                     {},                 24,  127,   58,    false, false, false},
    {S::Beat,      "Am Dm G C",           G::Beat,       L::Rolling,    R::Pulse,   {T::B1, Th | Ec},                {},                 24,  127,   58,    false, false, false},
    {S::Beat,      "F Dm E Am",           G::Beat,       L::Rolling,    R::Pulse,   {T::B2, Th | Ec},                {},                 24,  127,   58,    false, false, false},
    {S::Beat,      "F C G Am",            G::Beat,       L::Syncopated, R::Cascade, {T::E, Ec},                      {},                 22,  127,   60,    true,  true,  false},
    {S::Beat,      "F C G Am",            G::Beat,       L::Syncopated, R::Cascade, {T::E, Ec},                      {},                 22,  127,   60,    false, false, false},
    {S::Beat,      "F C G Am",            G::Beat,       L::Syncopated, R::Cascade, {T::E, Un | Ec},                 {},                 22,  127,   60,    false, false, false},
    {S::Beat,      "F C G Am",            G::Beat,       L::Syncopated, R::Cascade, {T::E, Th | Ec},                 {},                 22,  127,   60,    false, false, true},
    {S::Beat,      "Dm Am Dm E",          G::Interlude,  L::Slide,      R::Gallop,  {T::AnswerA, Plain},             {T::CallA, Ec},     20,  110,   54,    true,  true,  false},
    {S::Beat,      "F G Am Am",           G::Interlude,  L::Slide,      R::Gallop,  {T::AnswerB, Or},                {T::CallB, Ec},     20,  120,   54,    false, false, false},
    {S::Beat,      "Am F C G",            G::Beat,       L::Offbeat,    R::Rise,    {T::A, Ec},                      {},                 22,  127,   62,    true,  true,  false},
    {S::Beat,      "Am F C G",            G::Beat,       L::Offbeat,    R::Rise,    {T::A, Ec},                      {},                 22,  127,   62,    false, false, false},
    {S::Beat,      "Am F C G",            G::Beat,       L::Offbeat,    R::Rise,    {T::A, Un | Ec},                 {},                 22,  127,   62,    false, false, false},
    {S::Beat,      "Am F C E",            G::Beat,       L::Offbeat,    R::Rise,    {T::AToE, Un | Ec},              {},                 22,  127,   62,    false, false, false},
    {S::Beat,      "Am F G E",            G::Drop,       L::Syncopated, R::Rise,    {T::ADrop, Ec},                  {},                 24,  127,   56,    false, false, false},
    {S::Breakdown, "Fmaj7 G Em7 Am7",     G::Hush,       L::Whole,      R::Bells,   {},                              {T::Chimes, Ec},    24,  60,    26,    true,  true,  false},
    {S::Breakdown, "Fmaj7 G Em7 Am7",     G::Hush,       L::Whole,      R::Bells,   {T::C, Ec, InsFlute},            {},                 22,  52,    24,    false, false, false},
    {S::Breakdown, "Fmaj7 G Em7 Am7",     G::Hush,       L::Slide,      R::Slow,    {T::C, Or | Ec, InsFlute},       {T::Chimes, De},    22,  52,    26,    false, false, false},
    {S::Breakdown, "Fmaj7 G Em7 Am7",     G::Hush,       L::Slide,      R::Slow,    {T::C, Up | Ec, InsFlute},       {},                 22,  56,    28,    false, false, false},
    {S::Breakdown, "Dm7 G Cmaj7 Fmaj7",   G::HalfTime,   L::Whole,      R::Bells,   {T::D1, Ec, InsFlute},           {},                 22,  64,    34,    true,  false, false},
    {S::Breakdown, "Bm7b5 E Am Am",       G::HalfTime,   L::Whole,      R::Bells,   {T::D2, Ec, InsFlute},           {},                 22,  68,    34,    false, false, false},
    {S::Breakdown, "Dm7 G Cmaj7 Fmaj7",   G::HalfTime,   L::Syncopated, R::Slow,    {T::D1, An | Or | Ec, InsFlute}, {},                 20,  72,    38,    false, false, false},
    {S::Breakdown, "Bm7b5 E Am Am",       G::HalfTime,   L::Syncopated, R::Slow,    {T::D2, Up | Th | Ec, InsFlute}, {},                 20,  76,    40,    false, false, false},
    {S::Breakdown, "F G Am Am",           G::Rebuild,    L::Pulse,      R::Rise,    {T::HookRise, Ec},               {},                 24,  72,    38,    true,  true,  false},
    {S::Breakdown, "F G E E",             G::Rebuild,    L::Pulse,      R::Rise,    {T::HookRiseE, Or | Ec},         {},                 24,  64,    40,    false, false, false},
    {S::Breakdown, "Dm E F G",            G::Rebuild,    L::Offbeat,    R::Skip,    {T::Climb, Ec},                  {},                 22,  56,    40,    false, false, false},
    {S::Breakdown, "Em G A F#",           G::Rebuild,    L::Offbeat,    R::Skip,    {T::Pivot, Ec},                  {},                 20,  44,    38,    false, false, true},
    {S::Finale,    "Bm G D A",            G::Finale,     L::Octaves,    R::Cascade, {T::A, Un | Ec},                 {},                 24,  127,   64,    true,  true,  false},
    {S::Finale,    "Bm G D A",            G::Finale,     L::Octaves,    R::Cascade, {T::A, Un | Ec},                 {},                 24,  127,   64,    false, false, false},
    {S::Finale,    "Bm G D A",            G::Finale,     L::Octaves,    R::Cascade, {T::A, Th | Ec},                 {},                 24,  127,   64,    false, false, false},
    {S::Finale,    "Bm G D F#",           G::Finale,     L::Octaves,    R::Cascade, {T::AToE, Un | Ec},              {},                 24,  127,   64,    false, false, false},
    {S::Finale,    "G D A Bm",            G::Finale,     L::Syncopated, R::Pulse,   {T::E, Un | Ec},                 {},                 24,  127,   64,    true,  true,  false},
    {S::Finale,    "G D A Bm",            G::Finale,     L::Syncopated, R::Pulse,   {T::E, Un | Ec},                 {},                 24,  127,   64,    false, false, false},
    {S::Finale,    "G D A Bm",            G::Finale,     L::Syncopated, R::Pulse,   {T::E, Th | Ec},                 {},                 24,  127,   64,    false, false, false},
    {S::Finale,    "G D A Bm",            G::Finale,     L::Syncopated, R::Pulse,   {T::E, Un | Ec},                 {},                 24,  127,   64,    false, false, true},
    {S::Finale,    "G A F# Bm",           G::Finale,     L::Octaves,    R::Cascade, {T::Climax, Un | Ec},            {},                 26,  127,   64,    true,  true,  false},
    {S::Ending,    "Bm Bm Bm Bm",         G::Ending,     L::Last,       R::Fall,    {T::Last, Ec},                   {},                 28,  127,   56,    true,  true,  false},
};
// clang-format on

// ---------------------------------------------------------------- [tunes]
// Lengths in sixteenths (see parsePhrase). Written in A minor unless marked B.
struct TuneText {
    // The value tunePhrase searches for. The rows need not follow the order of the enum (AnswerA
    // stands before CallB here), but each Tune apart from None needs one row, and a second row for
    // the same tune would never be reached.
    Tune tune;
    // The key the notes of text are spelled in, not the key they end up sounding in. Only the
    // difference between this tonic and that of the position's key matters. Pivot, Climax and Last
    // are planned at 37, 46 and 47, where keyAt already gives B minor, so they are marked BMinor
    // and are not moved. Marked AMinor, they would be transposed away from their chords.
    Key key;
    // Notes as pitch:length, r for a rest, with | between the bars. A position is four bars of 16
    // sixteenths, so the lengths of each tune add up to 64: the first bar of A is 3 + 3 + 2 + 2 +
    // 2 + 4 = 16. Last needs no bar lines and reaches the same total with 24 + 40, a note of a bar
    // and a half and then silence. Keep the total when editing, or the tune no longer matches the
    // four chords it is written over.
    const char* text;
};
// One tune a row, its bars on one line:
// clang-format off
constexpr TuneText Tunes[] = {
    {T::HookHint,  AMinor, "r:16 | r:8 A5:3 C6:3 E6:2 | r:16 | r:8 B5:3 D6:3 G6:2"},
    {T::Hook,      AMinor, "A5:3 C6:3 E6:2 D6:2 E6:2 C6:4 | r:2 A5:2 C6:2 F6:4 E6:2 C6:4 | F6:4 D6:2 A5:2 D6:6 F6:2 | E6:3 B5:3 G#5:2 ~A5:2 B5:6"},
    {T::A,         AMinor, "A5:3 C6:3 E6:2 D6:2 E6:2 C6:4 | r:2 A5:2 C6:2 F6:4 E6:2 C6:4 | G6:4 E6:2 D6:2 C6:6 E6:2 | D6:3 B5:3 G5:2 ~A5:2 ~B5:6"},
    {T::AToE,      AMinor, "A5:3 C6:3 E6:2 D6:2 E6:2 C6:4 | r:2 A5:2 C6:2 F6:4 E6:2 C6:4 | G6:4 E6:2 D6:2 C6:6 E6:2 | E6:2 B5:2 G#5:4 ~A5:2 B5:6"},
    {T::ADrop,     AMinor, "A5:3 C6:3 E6:2 D6:2 E6:2 C6:4 | r:2 A5:2 C6:2 F6:4 E6:2 C6:4 | G6:4 F6:2 D6:2 B5:6 D6:2 | G#5:3 B5:3 E6:10"},
    {T::Turn,      AMinor, "A5:12 C6:4 | B5:12 D6:4 | G#5:8 B5:8 | E6:16"},
    {T::B1,        AMinor, "E6:4 A6:4 G6:2 E6:2 C6:4 | D6:4 F6:4 E6:2 D6:2 A5:4 | B5:2 D6:2 G6:4 F6:2 E6:2 D6:4 | E6:6 D6:2 C6:8"},
    {T::B2,        AMinor, "C6:4 F6:4 E6:2 C6:2 A5:4 | D6:4 F6:4 A6:2 F6:2 D6:4 | B5:2 E6:2 G#6:4 E6:2 D6:2 B5:4 | C6:6 B5:2 A5:8"},
    {T::E,         AMinor, "r:2 A5:2 C6:2 F6:4 E6:2 C6:4 | G5:3 C6:3 E6:2 D6:4 C6:4 | B5:2 D6:2 G6:3 F6:3 D6:6 | E6:6 C6:2 A5:8"},
    {T::CallA,     AMinor, "D7:2 A6:2 F6:4 r:8 | C7:2 A6:2 E6:4 r:8 | D7:2 A6:2 F6:4 r:8 | B6:2 G#6:2 E6:4 r:8"},
    {T::AnswerA,   AMinor, "r:8 A5:2 D6:2 F6:4 | r:8 E6:2 C6:2 A5:4 | r:8 F6:2 D6:2 A5:4 | r:8 G#5:2 B5:2 E6:4"},
    {T::CallB,     AMinor, "C7:2 A6:2 F6:4 r:8 | D7:2 B6:2 G6:4 r:8 | E7:2 C7:2 A6:4 r:8 | E7:4 D7:4 C7:4 B6:4"},
    {T::AnswerB,   AMinor, "r:8 A5:2 C6:2 F6:4 | r:8 B5:2 D6:2 G6:4 | r:8 C6:2 E6:2 A6:4 | A6:16"},
    {T::Chimes,    AMinor, "C7:4 A6:4 E6:8 | D7:4 B6:4 G6:8 | B6:4 G6:4 E6:8 | C7:4 A6:4 E6:8"},
    {T::C,         AMinor, "C6:8 A5:4 C6:4 | D6:8 B5:4 G5:4 | E6:8 D6:4 B5:4 | C6:12 r:4"},
    {T::D1,        AMinor, "F6:6 E6:2 D6:4 A5:4 | B5:6 A5:2 G5:4 D6:4 | E6:6 D6:2 C6:4 G5:4 | A5:6 G5:2 F5:4 C6:4"},
    {T::D2,        AMinor, "D6:6 C6:2 B5:4 F5:4 | G#5:6 A5:2 B5:4 E6:4 | C6:8 B5:4 A5:4 | A5:16"},
    {T::HookRise,  AMinor, "A5:3 C6:3 F6:2 E6:4 C6:4 | B5:3 D6:3 G6:2 F6:4 D6:4 | A5:3 C6:3 E6:2 D6:2 E6:2 C6:4 | A5:16"},
    {T::HookRiseE, AMinor, "A5:3 C6:3 F6:2 E6:4 C6:4 | B5:3 D6:3 G6:2 F6:4 D6:4 | G#5:3 B5:3 E6:2 D6:2 B5:2 G#5:4 | B5:16"},
    {T::Climb,     AMinor, "D5:4 F5:4 A5:8 | E5:4 G#5:4 B5:8 | F5:4 A5:4 C6:8 | G5:4 B5:4 D6:8"},
    {T::Pivot,     BMinor, "E6:8 G6:8 | D6:8 B5:8 | C#6:8 E6:8 | ~F#6:16"},
    {T::Climax,    BMinor, "D6:3 G6:3 B6:2 A6:4 G6:4 | E6:3 A6:3 C#7:2 B6:4 A6:4 | C#6:3 F#6:3 A#6:2 C#7:4 A#6:4 | B6:16"},
    {T::Last,      BMinor, "B5:24 r:40"},
};
// clang-format on

// ---------------------------------------------------------------- [arrangement]
// What drops out where. The scenes that follow the kick, snare or hats
// channel (the wave rings 12-15 and 39-41, the channel circles 17, 18, 38,
// 42, 44 and 46, the swelling dinosaur 43 on the snare) lose at most one bar
// of kick in four and never a bar of snare or hats; the longer drops fall on
// the other scenes (9, 16, 20, 23, 45) and on the dinosaur at 43, which
// follows the snare only.
constexpr unsigned B0 = 1, B1 = 2, B2 = 4, B3 = 8;
using Y = BeatStyle;
struct ArrangementRow {
    // Counted from 0, as the rows of Plan are. Inserting or removing a row in Plan shifts the
    // positions after it, and these numbers must then be moved by hand, as must the 37 in keyAt.
    int p;
    // Written with designated initialisers, which must follow the order in which Arrangement
    // declares its members: kickOut, bassOut, arpOut, stop, silence, style, filterLow. Members
    // left out keep their defaults, so row 22 names only a style and a filterLow and has all its
    // bar masks at 0.
    Arrangement a;
};
constexpr ArrangementRow Arrangements[] = {
    {3, {.stop = B3}},   // the intro stops for a bar before the build
    {5, {.arpOut = B0 | B1}},
    // The build holds back before the beat lands: its last bar stops, and
    // the riser, the closed pads, the held E of the lead and the snare's
    // last beat are all that is left.
    {6, {.stop = B3}},
    {7, {.filterLow = 84}},
    {8, {.arpOut = B0 | B1, .style = Y::Broken, .filterLow = 84}},
    {9, {.kickOut = B2 | B3, .bassOut = B2 | B3, .arpOut = B2 | B3, .filterLow = 84}},
    {10, {.stop = B3, .style = Y::TwoStep, .filterLow = 84}},   // the stop before the second melody
    {11, {.arpOut = B0, .style = Y::Half, .filterLow = 72}},
    {12, {.filterLow = 72}},
    {13, {.style = Y::Broken, .filterLow = 72}},
    {14, {.arpOut = B2 | B3, .style = Y::TwoStep, .filterLow = 72}},
    {15, {.filterLow = 90}},
    {16, {.kickOut = B0 | B1, .bassOut = B0 | B1, .style = Y::Half, .filterLow = 90}},
    {17, {.style = Y::Broken, .filterLow = 90}},
    {18, {.arpOut = B0, .filterLow = 90}},
    {19, {.filterLow = 80}},
    {20, {.kickOut = B2 | B3, .bassOut = B2 | B3, .filterLow = 80}},
    // The chorus comes back as it went: the same drops and styles as 7-10.
    {21, {.filterLow = 84}},
    {22, {.arpOut = B0 | B1, .style = Y::Broken, .filterLow = 84}},
    {23, {.kickOut = B2 | B3, .bassOut = B2 | B3, .arpOut = B2 | B3, .filterLow = 84}},
    {24, {.stop = B3, .style = Y::TwoStep, .filterLow = 84}},
    {25, {.stop = B2, .filterLow = 90}},     // a bar's stop, then the roll into the breakdown
    {29, {.arpOut = B2 | B3, .stop = B3}},   // the breakdown catches its breath before the half-time
    {33, {.stop = B3}},                      // the stop before the rebuild
    {37, {.stop = B3, .silence = true}},     // the drop: the lead alone before the finale
    {38, {.filterLow = 80}},
    {39, {.style = Y::Broken, .filterLow = 80}},
    {40, {.kickOut = B3, .bassOut = B3, .filterLow = 80}},
    {41, {.arpOut = B0 | B1, .stop = B3, .style = Y::TwoStep, .filterLow = 80}},
    {42, {.style = Y::Broken, .filterLow = 90}},
    {43, {.kickOut = B1 | B2, .bassOut = B1 | B2, .arpOut = B1 | B2, .filterLow = 90}},
    {44, {.style = Y::TwoStep, .filterLow = 90}},
    {45, {.kickOut = B2 | B3, .bassOut = B2 | B3, .arpOut = B2 | B3, .style = Y::Half, .filterLow = 90}},
    {46, {.filterLow = 100}},
};

// Positions that restate an earlier one: they make the same choices (the
// fixed pseudo-random ones, the hat figures, the pads' drift), so where
// their plan and arrangement agree they play the very same cells. The
// chorus (7-10) comes back at 21-24; inside a section the loop repeats.
struct TakeRow {
    int p, take;
};
constexpr TakeRow Takes[] = {
    {8, 7},  {9, 7},  {10, 7}, {13, 11}, {14, 12}, {16, 15}, {17, 15}, {18, 15}, {21, 7},
    {22, 7}, {23, 7}, {24, 7}, {39, 38}, {40, 38}, {41, 38}, {43, 42}, {44, 42}, {45, 42},
};

}   // namespace

int takeOf(int p)
{
    for (const TakeRow& t : Takes)
        if (t.p == p)
            return t.take;
    return p;
}

// Finds the position's row by a plain search and returns a copy, so a caller may alter the result
// without touching the table. Having no row is normal and is no error: position 26 is not listed
// and gets the defaults. No range check is made here, so a number outside the song also gets the
// defaults, where planAt would throw.
Arrangement arrangementAt(int p)
{
    // The first match wins, so a position should appear once only; its settings are not merged
    // from several rows. The rows are sorted for the reader, and the search does not depend on it.
    for (const ArrangementRow& r : Arrangements)
        if (r.p == p)
            return r.a;
    // The empty braces apply the default member initialisers and not plain zeros: no bar dropped,
    // BeatStyle::Floor, and filterLow at 127, which leaves the filter nothing to sweep down to.
    return {};
}

// Returns a reference into the constant table, which lives as long as the program, so callers may
// keep it. chordsAt goes through here too and so shares the range check.
const PositionPlan& planAt(int p)
{
    // p is signed, so both ends need the test: -1 must be caught as well as show::positions
    // itself, which is one past the last row. It has to come before the indexing, since a built-in
    // array checks nothing.
    if (p < 0 || p >= show::positions)
        throw std::out_of_range("no such song position");
    // The row's place in the table is the position, so the order of the rows is the order of the
    // song. The array is sized by show::positions: one row too many does not compile, but a
    // missing row would leave a zeroed entry at the end with a null chords pointer.
    return Plan[p];
}

// The change falls at 37, the row with Tune::Pivot over Em G A F#, one position before the finale.
// So 36 is still A minor, and the pivot already counts as B minor, matching the key its text is
// marked with. The number is tied to that row: if the pivot moves in the plan, this must move with
// it, or the tunes from there on are transposed against their chords.
Key keyAt(int p) { return p >= 37 ? BMinor : AMinor; }

// The chord names are used as they stand in the plan and are never transposed, unlike the tunes.
// Position 7 has Am F C G and position 38 has Bm G D A, already written a whole tone higher. The
// text is parsed anew on each call; a position out of range throws from planAt, and a misspelt
// chord or a count other than four throws from parseProgression.
Progression chordsAt(int p) { return parseProgression(planAt(p).chords); }

// Gives the bare melody: the flags of Line::variation play no part here and are left to the
// caller. The position matters only through its key, so the same tune comes out identical at 7 and
// at 21, and higher or lower only where keyAt differs from the key it was written in.
Phrase tunePhrase(Tune tune, int p)
{
    // Must come before the search: None has no row in Tunes and would otherwise end in the throw
    // below. Plan rows with {} for the lead or bell hold this value, and they get an empty phrase.
    if (tune == Tune::None)
        return {};
    // The shift is the target tonic minus the written one. A at position 7 goes from A minor to A
    // minor, a shift of 0; at 38 it goes from A minor to B minor and follows the chords up from Am
    // to Bm. Climax at 46 is B minor on both sides and stays at its written pitch.
    for (const TuneText& t : Tunes)
        if (t.tune == tune)
            return transposed(parsePhrase(t.text), keyAt(p).tonic - t.key.tonic);
    // Reached when a tune other than None has no row in Tunes, for instance a new enumerator whose
    // melody was not added. The compiler does not check this, so it shows up only when such a tune
    // is asked for.
    throw std::invalid_argument("a tune without its text");
}

}   // namespace songgen
