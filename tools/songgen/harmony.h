// SPDX-License-Identifier: MIT
// harmony.h -- chords, progressions, keys and the voicing of chords for the pads
//
// Pitches are IT note numbers (C-5 = 60); pitch classes 0..11 with C = 0.
// Chord names are written as in a lead sheet: "Am", "F", "F#", "Bb",
// "Fmaj7", "Dm7", "E7", "Bm7b5".
#pragma once

#include <array>
#include <string>
#include <vector>

namespace songgen {

struct Chord {
    int root = 9;                 // pitch class
    std::vector<int> intervals;   // semitones above the root, root first (0, 3, 7 for minor)

    std::vector<int> pitchClasses() const;
    bool operator==(const Chord&) const = default;
};

// Throws std::invalid_argument on a name it does not know.
Chord parseChord(const std::string& name);

// One chord a bar, four bars a pattern.
using Progression = std::array<Chord, 4>;
Progression parseProgression(const std::string& text);   // "Am F C G"

// A minor key: its tonic's pitch class. Its scale is the natural minor plus
// the raised seventh the major dominant chord brings (harmonic minor).
struct Key {
    int tonic = 9;
    bool contains(int pitch) const;   // any octave
    // The scale tone `steps` scale steps from `pitch` (a scale tone itself;
    // others are first moved down to the scale). Uses the natural minor.
    int step(int pitch, int steps) const;
};

constexpr Key AMinor{9}, BMinor{11};

// The chord's root in the bass: the octave from G-2 (31, 49 Hz) to F#-3.
int bassRoot(const Chord& c);

// Three pad voices for `c`, each moving as little as it can from `previous`
// and kept within G-4 (55) .. A-5 (69); a chord of four tones leaves out its
// fifth. Voices stay in ascending order.
std::array<int, 3> voiceChord(const Chord& c, const std::array<int, 3>& previous);

}   // namespace songgen
