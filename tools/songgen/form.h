// SPDX-License-Identifier: MIT
// form.h -- the plan of the song: what every position plays
//
// One row of the plan per song position (one 128-row pattern, four bars):
// its section, chords, key, the groove of the drums, the bass line, the
// arpeggio, the tunes of the lead and the bell and how they are varied this
// time, the pads' level and filter. The parts read the plan; the plan is the
// one place where the form of the song can be read from top to bottom.
#pragma once

#include "data/show_contract.h"
#include "tools/songgen/harmony.h"
#include "tools/songgen/phrase.h"

namespace songgen {

enum class Section { Intro, Build, Beat, Breakdown, Finale, Ending };

enum class Groove {
    Heartbeat,    // soft kick like a pulse, rim clicks, pedal hats
    IntroPulse,   // soft kick on 1 and 3, rim on 2 and 4, eighth hats
    BuildHalf,    // kick on 1 and 3, snare on 2 and 4, sixteenth hats
    BuildFull,    // four on the floor
    BuildRoll,    // four on the floor, a snare roll into the beat
    Beat,         // the main beat; hats, ghost notes and fills vary with the position
    Interlude,    // broken kick, snare on 3, toms
    Drop,         // the beat, its last bar a kick and snare roll into the breakdown
    Hush,         // a soft heartbeat, rim and pedal hats only
    HalfTime,     // soft half-time beat
    Rebuild,      // the kick comes back, the snare rolls faster position by position
    Finale,       // the beat with claps, busier hats and percussion
    Ending,       // last hits, then nothing
};

enum class BassLine { None, Whole, Pulse, Offbeat, Syncopated, Rolling, Slide, Octaves, Last };

enum class Arpeggio { None, Slow, Rise, Skip, Pulse, Gallop, Cascade, Bells, Fall };

// The tunes of the song. Each is written for the chords of the positions it
// is planned on (see the plan); in the finale they are moved into its key.
enum class Tune {
    None,
    HookHint,    // the hook's rhythm, a bar at a time (Am Am F G)
    Hook,        // the hook with its answer (Am F Dm E)
    A,           // the main melody: the hook, then its answer over C and G (Am F C G)
    AToE,        // A turning to E in its last bar (Am F C E)
    ADrop,       // A over Am F G E, its last bar held into the breakdown
    Turn,        // long notes over F G E E
    B1,          // the second melody's first half (Am Dm G C)
    B2,          // and its second half (F Dm E Am)
    E,           // the hook over the rotated chords (F C G Am)
    CallA,       // the interlude's bell calls over Dm Am Dm E
    CallB,       // and over F G Am Am
    AnswerA,     // the lead's answers in the bells' rests, after CallA
    AnswerB,     // and after CallB
    Chimes,      // bells over Fmaj7 G Em7 Am7
    C,           // the slow breakdown tune (Fmaj7 G Em7 Am7)
    D1,          // the circle of fifths tune, first half (Dm7 G Cmaj7 Fmaj7)
    D2,          // and second half (Bm7b5 E Am Am)
    HookRise,    // the hook coming back in the breakdown (F G Am Am)
    HookRiseE,   // and turning to E (F G E E)
    Climb,       // rising pairs over Dm E F G
    Pivot,       // into B minor over Em G A F#
    Climax,      // the finale's peak over G A F# Bm
    Last,        // the last note
};

// How a tune is played this time (a set of flags).
enum Variation : unsigned {
    Plain = 0,
    Ornaments = 1 << 0,   // grace notes and a turn on the last note
    OctaveUp = 1 << 1,
    OctaveDown = 1 << 2,
    Pushed = 1 << 3,     // syncopated: beats anticipated by a sixteenth
    Thirds = 1 << 4,     // the layer plays a third below
    Unison = 1 << 5,     // the layer doubles it
    Answered = 1 << 6,   // the bell takes the second half, an octave up
    Echoed = 1 << 7,     // ping-pong echoes left and right
    Detached = 1 << 8,   // short notes
    Retimed = 1 << 9,    // each bar's rhythm played backwards (see retimed)
    Turned = 1 << 10,    // the answer's contour turned over (see turned)
};

struct Line {
    Tune tune = Tune::None;
    unsigned variation = Plain;
    int instrument = 0;   // 0: the part's own
};

struct PositionPlan {
    Section section;
    const char* chords;   // one chord a bar
    Groove groove;
    BassLine bass;
    Arpeggio arpeggio;
    Line lead;         // the lead channel (and its layer and echoes)
    Line bell;         // the bell channel
    int pads;          // pad volume 0..64 (0: no pads)
    int filter;        // the pads' filter cutoff at the start, 0..127
    int energy;        // 0..64: the drums', bass's and arpeggio's level
    bool strikePads;   // the pads strike anew (else they glide on)
    bool crash;        // a crash on the downbeat
    bool riser;        // a noise riser over the last two bars
};

// What drops out, and where, on top of the plan: the subtractive arranging
// of the beat and the finale. Bar masks: bit b is bar b (0..3) of the position.
enum class BeatStyle {
    Floor,     // four on the floor, backbeat, ghost notes
    Broken,    // kick on 1, the a of 1, the and of 2 and 3: a broken, funky bar
    TwoStep,   // kick on 1 and the and of 3, a skipping sixteenth before 3
    Half,      // half time: kick on 1 and the e of 3, snare on 3
};
struct Arrangement {
    unsigned kickOut = 0;   // bars without kick (the snare and hats play on)
    unsigned bassOut = 0;   // bars without bass
    unsigned arpOut = 0;    // bars without the arpeggio
    unsigned stop = 0;      // bars where the band stops: pads and the lead only
    bool silence = false;   // a stop bar keeps only the lead (the drop before the finale)
    BeatStyle style = BeatStyle::Floor;
    int filterLow = 127;   // the pads' filter sweeps down to this and back, over two positions
};
Arrangement arrangementAt(int p);

// The position whose choices p repeats: p itself, or the earlier position it
// restates (the chorus's return, a loop inside a section).
int takeOf(int p);

const PositionPlan& planAt(int p);   // p in 0 .. show::positions - 1
Key keyAt(int p);                    // A minor, B minor from the pivot on
Progression chordsAt(int p);

// The tune as written, moved into the key of position p.
Phrase tunePhrase(Tune tune, int p);

}   // namespace songgen
