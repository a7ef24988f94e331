// SPDX-License-Identifier: MIT
// harmony.cpp -- chord names, keys and voice leading
#include "tools/songgen/harmony.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <sstream>
#include <stdexcept>

namespace songgen {
namespace {

// The % of a negative number is negative or zero in C++, hence the second step: -1 gives -1, then
// 11.
int pitchClass(int pitch) { return ((pitch % 12) + 12) % 12; }

// Ascending order matters, as Key::step searches it from the top down.
constexpr int NaturalMinor[7] = {0, 2, 3, 5, 7, 8, 10};

}   // namespace

// Keeps the order of intervals, root first, which voiceChord relies on to find the fifth.
std::vector<int> Chord::pitchClasses() const
{
    std::vector<int> out;
    for (const int i : intervals)
        out.push_back(pitchClass(root + i));
    return out;
}

// Reads a letter, one optional accidental, then the kind. F#m7 is 5 + 1 = 6 with kind m7; in Bm7b5
// the b is not in second place, so it stays part of the kind.
Chord parseChord(const std::string& name)
{
    static constexpr int letters[7] = {9, 11, 0, 2, 4, 5, 7};   // A B C D E F G
    if (name.empty() || name[0] < 'A' || name[0] > 'G')
        throw std::invalid_argument("bad chord name: " + name);
    Chord c;
    c.root = letters[name[0] - 'A'];
    std::size_t at = 1;
    if (at < name.size() && (name[at] == '#' || name[at] == 'b')) {
        c.root = pitchClass(c.root + (name[at] == '#' ? 1 : -1));
        ++at;
    }
    const std::string kind = name.substr(at);
    if (kind.empty())
        c.intervals = {0, 4, 7};
    else if (kind == "m")
        c.intervals = {0, 3, 7};
    else if (kind == "maj7")
        c.intervals = {0, 4, 7, 11};
    else if (kind == "m7")
        c.intervals = {0, 3, 7, 10};
    else if (kind == "7")
        c.intervals = {0, 4, 7, 10};
    else if (kind == "m7b5")
        c.intervals = {0, 3, 6, 10};
    else
        throw std::invalid_argument("bad chord name: " + name);
    return c;
}

Progression parseProgression(const std::string& text)
{
    std::istringstream in(text);
    std::vector<Chord> chords;
    for (std::string name; in >> name;)
        chords.push_back(parseChord(name));
    if (chords.size() != 4)
        throw std::invalid_argument("a progression is four chords: " + text);
    return {chords[0], chords[1], chords[2], chords[3]};
}

// Accepts both sevenths, 10 and the raised 11, so G and G# both belong to A minor.
bool Key::contains(int pitch) const
{
    const int degree = pitchClass(pitch - tonic);
    return std::find(std::begin(NaturalMinor), std::end(NaturalMinor), degree) != std::end(NaturalMinor) ||
           degree == 11;
}

// Moves by scale degrees. A pitch outside the natural scale first counts as the degree below it,
// so the raised seventh is treated as 10.
int Key::step(int pitch, int steps) const
{
    int degree = pitchClass(pitch - tonic);
    int base = pitch - degree;   // the tonic at or below
    int index = 6;
    while (index > 0 && NaturalMinor[index] > degree)
        --index;
    index += steps;
    // Division truncates towards zero, so negative indexes need their own form: index -1 gives -(7
    // / 7), one octave down, and then wraps to degree 6.
    base += 12 * (index >= 0 ? index / 7 : -((6 - index) / 7));
    index = ((index % 7) + 7) % 7;
    return base + NaturalMinor[index];
}

// Folds the root into 31 to 42: root 7 gives 31, root 9 gives 33 and root 6 gives 42.
int bassRoot(const Chord& c) { return 31 + pitchClass(c.root - 7); }

// Picks the voicing that moves least from the previous one. From {57, 60, 64}, an F chord becomes
// {57, 60, 65} at a cost of 1.
std::array<int, 3> voiceChord(const Chord& c, const std::array<int, 3>& previous)
{
    std::vector<int> tones = c.pitchClasses();
    if (tones.size() == 4)
        tones.erase(tones.begin() + 2);   // drop the fifth
    constexpr int low = 55, high = 69;
    std::array<int, 3> best = previous;
    int bestCost = INT_MAX;
    // Every assignment of the three tones to three ascending voices in range.
    std::vector<int> candidates;
    for (int p = low; p <= high; ++p)
        if (std::find(tones.begin(), tones.end(), pitchClass(p)) != tones.end())
            candidates.push_back(p);
    for (std::size_t a = 0; a < candidates.size(); ++a)
        for (std::size_t b = a + 1; b < candidates.size(); ++b)
            for (std::size_t d = b + 1; d < candidates.size(); ++d) {
                const std::array<int, 3> v{candidates[a], candidates[b], candidates[d]};
                const int classes[3] = {pitchClass(v[0]), pitchClass(v[1]), pitchClass(v[2])};
                bool complete = true;
                // With three distinct tones and three voices, this means each tone is sung exactly
                // once.
                for (const int t : tones)
                    complete = complete && std::find(std::begin(classes), std::end(classes), t) != std::end(classes);
                if (!complete)
                    continue;
                const int cost =
                    std::abs(v[0] - previous[0]) + std::abs(v[1] - previous[1]) + std::abs(v[2] - previous[2]);
                // Strictly less, so on a tie the first voicing found stays, the one with the lower
                // bottom voice.
                if (cost < bestCost) {
                    bestCost = cost;
                    best = v;
                }
            }
    // Still previous if no voicing was complete.
    return best;
}

}   // namespace songgen
