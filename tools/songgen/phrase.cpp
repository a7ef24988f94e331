// SPDX-License-Identifier: MIT
// phrase.cpp -- the melody notation and the variations of a melody
#include "tools/songgen/phrase.h"

#include <algorithm>
#include <sstream>
#include <stdexcept>

namespace songgen {
namespace {

// Turns melody text into timed notes and derives changed copies of them. parsePhrase keeps a
// running row that notes and rests both advance; the other functions take a phrase and return a
// new one, so they can be chained, each working on the result before it. Those that change rhythm,
// ornaments or contour look at neighbours by index or gather consecutive notes into bars, so they
// need the notes in ascending row order.
constexpr int Sixteenth = 2, Beat = 8, Bar = 32;

// Reads letter, accidental and octave digit, and insists that the digit ends the name. The
// accidental is applied before the octave, so "Bb4" is 11 - 1 + 48 = 58 and "Cb5" is 59, just
// below C5. The token is passed along for the error message.
int parsePitch(const std::string& name, const std::string& token)
{
    static constexpr int letters[7] = {9, 11, 0, 2, 4, 5, 7};   // A B C D E F G
    std::size_t at = 0;
    if (name.empty() || name[0] < 'A' || name[0] > 'G')
        throw std::invalid_argument("bad note: " + token);
    int pitch = letters[name[at++] - 'A'];
    if (at < name.size() && (name[at] == '#' || name[at] == 'b'))
        pitch += name[at++] == '#' ? 1 : -1;
    if (at + 1 != name.size() || name[at] < '0' || name[at] > '9')
        throw std::invalid_argument("bad note: " + token);
    return pitch + 12 * (name[at] - '0');
}

}   // namespace

Phrase parsePhrase(const std::string& text)
{
    std::istringstream in(text);
    Phrase out;
    int row = 0;
    for (std::string token; in >> token;) {
        if (token == "|") {
            if (row % Bar != 0)
                throw std::invalid_argument("bar line off the bar at row " + std::to_string(row) + " in: " + text);
            continue;
        }
        std::string body = token;
        bool glide = false;
        // The mark is removed before the length and pitch are read. A lone "~" leaves an empty
        // name, which parsePitch rejects.
        if (body[0] == '~') {
            glide = true;
            body.erase(0, 1);
        }
        int sixteenths = 2;
        if (const std::size_t colon = body.find(':'); colon != std::string::npos) {
            try {
                sixteenths = std::stoi(body.substr(colon + 1));
            } catch (const std::exception&) {
                throw std::invalid_argument("bad length: " + token);
            }
            if (sixteenths < 1)
                throw std::invalid_argument("bad length: " + token);
            body.erase(colon);
        }
        const int length = sixteenths * Sixteenth;
        // A rest stores no note and just moves the row on: "C5:4 r E5" puts notes at rows 0 and
        // 12.
        if (body != "r")
            out.push_back({row, length, parsePitch(body, token), 0, glide});
        row += length;
    }
    return out;
}

Phrase transposed(Phrase p, int semitones)
{
    for (PhraseNote& n : p)
        n.pitch += semitones;
    return p;
}

// The test is on the start row alone: a note moved before row 0 goes entirely, even if its length
// would reach past it.
Phrase shifted(Phrase p, int rows)
{
    for (PhraseNote& n : p)
        n.row += rows;
    std::erase_if(p, [](const PhraseNote& n) { return n.row < 0; });
    return p;
}

// A note that starts inside keeps its full length, so it may sound beyond toRow.
Phrase within(const Phrase& p, int fromRow, int toRow)
{
    Phrase out;
    for (const PhraseNote& n : p)
        if (n.row >= fromRow && n.row < toRow)
            out.push_back(n);
    return out;
}

// The stable sort restores row order and, where two notes share a row, keeps those of `a` first.
Phrase joined(Phrase a, const Phrase& b)
{
    a.insert(a.end(), b.begin(), b.end());
    std::stable_sort(a.begin(), a.end(), [](const PhraseNote& x, const PhraseNote& y) { return x.row < y.row; });
    return a;
}

Phrase harmonized(Phrase p, const Key& key, const Progression& chords)
{
    for (PhraseNote& n : p) {
        const std::vector<int> tones = chords[static_cast<std::size_t>((n.row / Bar) % 4)].pitchClasses();
        const auto isTone = [&tones](int pitch) {
            return std::find(tones.begin(), tones.end(), ((pitch % 12) + 12) % 12) != tones.end();
        };
        // Zero means nothing found yet. Over A minor, C6 (72) finds A5 three semitones down, while
        // A5 (69) passes F#5 and F5 and takes E5, five down.
        int below = 0;
        if (isTone(n.pitch))
            for (int down = 3; down <= 9 && !below; ++down)
                if (down != 6 && isTone(n.pitch - down))
                    below = n.pitch - down;   // never a tritone
        n.pitch = below ? below : key.step(n.pitch, -2);
    }
    return p;
}

Phrase ornamented(const Phrase& p, const Key& key)
{
    Phrase out;
    for (std::size_t i = 0; i < p.size(); ++i) {
        PhraseNote n = p[i];
        const bool last = i + 1 == p.size();
        const bool lends = !out.empty() && out.back().row + out.back().length == n.row && out.back().length >= 4;
        // The lender must end exactly where this note starts; a rest between them rules the grace
        // note out. With notes at rows 0 and 8, the first shrinks from 8 rows to 7 and the grace
        // note fills row 7, so the main note keeps its place.
        if (!n.glide && n.length >= 3 * Sixteenth && lends && !last) {
            out.back().length -= 1;
            out.push_back({n.row - 1, 1, key.step(n.pitch, 1), -6, false});
        }
        if (last && n.length >= 6 * Sixteenth) {   // a turn: note, upper neighbour, note
            out.push_back({n.row, 2, n.pitch, n.accent, n.glide});
            out.push_back({n.row + 2, 2, key.step(n.pitch, 1), n.accent - 4, false});
            out.push_back({n.row + 4, n.length - 4, n.pitch, n.accent - 2, false});
            continue;
        }
        out.push_back(n);
    }
    return out;
}

// Both edits leave the note's end where it was, so the next note still finds its predecessor
// adjoining even after a push. Two notes of 8 rows at 0 and 8 become 6 rows at 0 and 10 rows at 6.
// The first note of a bar stays put.
Phrase syncopated(const Phrase& p)
{
    Phrase out = p;
    for (std::size_t i = 1; i < out.size(); ++i) {
        PhraseNote& n = out[i];
        PhraseNote& before = out[i - 1];
        const bool onInnerBeat = n.row % Beat == 0 && n.row % Bar != 0;
        if (onInnerBeat && before.row + before.length == n.row && before.length >= 2 * Sixteenth) {
            before.length -= Sixteenth;
            n.row -= Sixteenth;
            n.length += Sixteenth;
            n.accent += 4;
        }
    }
    return out;
}

Phrase detached(Phrase p, int rows)
{
    for (PhraseNote& n : p)
        n.length = std::min(n.length, rows);
    return p;
}

}   // namespace songgen

namespace songgen {

// Works bar by bar. The gaps add up to the same sum in either order, so each bar keeps its start
// and its total span. Gaps of 12, 4 and 16 rows give starts at 0, 16 and 20.
Phrase retimed(const Phrase& p)
{
    Phrase out;
    for (std::size_t first = 0; first < p.size();) {
        const int bar = p[first].row / Bar;
        std::size_t end = first;
        while (end < p.size() && p[end].row / Bar == bar)
            ++end;
        // The time from each note to the next (the last: to its end), reversed.
        std::vector<int> gaps;
        for (std::size_t i = first; i < end; ++i)
            gaps.push_back(i + 1 < end ? p[i + 1].row - p[i].row : p[i].length);
        std::reverse(gaps.begin(), gaps.end());
        int row = p[first].row;
        for (std::size_t i = first, k = 0; i < end; ++i, ++k) {
            PhraseNote n = p[i];
            const int oldGap = i + 1 < end ? p[i + 1].row - p[i].row : p[i].length;
            n.row = row;
            // The rest after a note is taken out of its new gap, but at least one row sounds: a
            // 4-row note with a 4-row rest, given a gap of 4, lasts 1 row.
            n.length = std::max(1, gaps[k] - std::max(0, oldGap - p[i].length));
            out.push_back(n);
            row += gaps[k];
        }
        first = end;
    }
    return out;
}

Phrase turned(const Phrase& p, const Key& key, int fromRow)
{
    // Scale steps between two pitches, counted on the natural minor (a
    // raised seventh is first moved down to the scale).
    const auto stepsFrom = [&key](int from, int to) {
        // At most one of the two loops runs, giving a positive count upwards and a negative one
        // downwards; the limit of 30 ends the walk in either direction.
        int steps = 0;
        for (int at = key.step(from, 0); at < key.step(to, 0) && steps < 30; at = key.step(at, 1))
            ++steps;
        for (int at = key.step(from, 0); at > key.step(to, 0) && steps > -30; at = key.step(at, -1))
            --steps;
        return steps;
    };
    Phrase out = p;
    for (std::size_t first = 0; first < out.size();) {
        std::size_t end = first;
        while (end < out.size() && out[end].row / Bar == out[first].row / Bar)
            ++end;
        // A bar with a single note has no contour to turn.
        if (out[first].row >= fromRow && end - first >= 2) {
            // Distances are measured on the untouched input. In A minor with the pivot A5 (69), C6
            // is two steps up and becomes F5 (65), two steps down.
            const int pivot = p[first].pitch;
            for (std::size_t i = first + 1; i + 1 < end; ++i)
                out[i].pitch = key.step(pivot, -stepsFrom(pivot, p[i].pitch));
            // The bar's last note keeps its pitch class, in the octave nearest the note before it.
            PhraseNote& last = out[end - 1];
            const int before = out[end - 2].pitch;
            // Follows the already turned neighbour: after F5 (65), an E6 (76) drops to E5 (64). A
            // distance of exactly six semitones is left alone.
            while (last.pitch - before > 6)
                last.pitch -= 12;
            while (before - last.pitch > 6)
                last.pitch += 12;
            // Kept in the tune's range: an octave down when it climbs past C-7, up below A-4.
            int high = 0, low = 127;
            for (std::size_t i = first; i < end; ++i) {
                high = std::max(high, out[i].pitch);
                low = std::min(low, out[i].pitch);
            }
            // The whole bar moves together, first note included, so its intervals survive. The
            // upper limit is tested first and decides when both are crossed.
            const int move = high > 84 ? -12 : (low < 57 ? 12 : 0);
            for (std::size_t i = first; i < end; ++i)
                out[i].pitch += move;
        }
        first = end;
    }
    return out;
}

}   // namespace songgen
