// composition.cpp -- the song itself: key, chords, melodies, drum parts, form
//
// Index: search for
//   [harmony]   chords and progressions
//   [melodies]  the lead lines, one eighth note per token
//   [builder]   PatternBuilder, the cell editor
//   [parts]     one function per instrument part, each deciding by position
//   [form]      composeSong: the positions in order
#include "tools/songgen/composition.h"

#include "tools/songgen/band.h"

#include <algorithm>
#include <array>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace songgen {
namespace {

// Time inside a pattern, in rows.
constexpr int Bar = 32, Beat = 8, Eighth = 4, Sixteenth = 2;
constexpr int BarsPerPattern = SongRows / Bar;

enum Channel : int {
    ChKick = 0, ChSnare = 1, ChBass = 2, ChHats = 3,
    ChPad = 4,              // three voices: 4, 5, 6
    ChLead = 7, ChArp = 8, ChCrash = 9, ChEcho = 10,
};

// ---------------------------------------------------------------- [harmony]
// A chord as the bass root and the three pad voices, voiced close around
// A-4..F-5 so that moving from one chord to the next moves each voice little.
struct Chord { int bass; std::array<int, 3> pad; };
constexpr Chord Am{33, {57, 60, 64}};  // A-2 | A-4 C-5 E-5
constexpr Chord Fmaj{41, {57, 60, 65}};// F-3 | A-4 C-5 F-5
constexpr Chord Cmaj{36, {55, 60, 64}};// C-3 | G-4 C-5 E-5
constexpr Chord Gmaj{31, {55, 59, 62}};// G-2 | G-4 B-4 D-5
constexpr Chord Em{40, {55, 59, 64}};  // E-3 | G-4 B-4 E-5

using Progression = std::array<Chord, BarsPerPattern>;   // one chord a bar
constexpr Progression MainChords{Am, Fmaj, Cmaj, Gmaj};   // i - VI - III - VII
constexpr Progression BreakChords{Fmaj, Gmaj, Em, Am};    // VI - VII - v - i
constexpr Progression EndChords{Am, Am, Am, Am};

// ---------------------------------------------------------------- [melodies]
// 32 tokens a pattern, one per eighth note: a note name starts the note,
// "." holds it, "-" releases it (note off). "|" separates bars.
constexpr const char* MelodyA =
    "A-5 . C-6 . E-6 . . D-6 | C-6 . . . A-5 . - - | G-5 . C-6 . E-6 . G-6 . | F-6 . E-6 . D-6 . - -";
constexpr const char* MelodyB =
    "A-5 . C-6 . E-6 . . A-6 | G-6 . F-6 . E-6 . C-6 . | D-6 . . E-6 . . C-6 . | B-5 . . . . . - -";
constexpr const char* SlowMelodyA =
    "A-5 . . . C-6 . . . | B-5 . . . D-6 . . . | E-6 . . . . . G-6 . | E-6 . . . . . - -";
constexpr const char* SlowMelodyB =
    "F-6 . . . E-6 . C-6 . | D-6 . . . B-5 . G-5 . | B-5 . . . . . E-6 . | C-6 . . . . . - -";
constexpr const char* LastNote =
    "A-5 . . . . . . . | . . . . . . . - | - . . . . . . . | . . . . . . . .";

// "C-5" -> 60, "F#6" -> 78.
int parseNote(const std::string& name) {
    static constexpr int semitone[7] = {9, 11, 0, 2, 4, 5, 7};   // A B C D E F G
    if (name.size() != 3 || name[0] < 'A' || name[0] > 'G' || name[2] < '0' || name[2] > '9')
        throw std::invalid_argument("bad note name: " + name);
    int n = semitone[name[0] - 'A'] + 12 * (name[2] - '0');
    if (name[1] == '#') ++n;
    else if (name[1] != '-') throw std::invalid_argument("bad note name: " + name);
    return n;
}

std::vector<std::string> melodyTokens(const char* text) {
    std::istringstream in(text);
    std::vector<std::string> tokens;
    for (std::string t; in >> t;)
        if (t != "|") tokens.push_back(t);
    if (tokens.size() != SongRows / Eighth) throw std::invalid_argument("melody is not 32 eighths");
    return tokens;
}

// ---------------------------------------------------------------- [builder]
// Collects one pattern's cells, keyed by (row, channel) so the result is in a
// fixed order whatever order the parts write in.
class PatternBuilder {
public:
    // A struck note; replaces any note already in the cell, keeps its command.
    void note(int row, int channel, int note, int instrument, int volume) {
        if (row < 0 || row >= SongRows) return;
        NoteEvent& e = at(row, channel);
        e.note = note;
        e.instrument = instrument;
        e.volume = volume;
    }
    // A note off, unless the cell already starts a note.
    void release(int row, int channel) {
        if (row < 0 || row >= SongRows) return;
        NoteEvent& e = at(row, channel);
        if (e.note == None) e.note = NoteOff;
    }
    // A volume change for the sounding note, unless the cell already has one.
    void volume(int row, int channel, int volume) {
        if (row < 0 || row >= SongRows) return;
        NoteEvent& e = at(row, channel);
        if (e.volume == None) e.volume = volume;
    }
    // A glide to `note` without restarting the voice (tone portamento).
    void glide(int row, int channel, int note, int volume, int speed) {
        if (row < 0 || row >= SongRows) return;
        NoteEvent& e = at(row, channel);
        e.note = note;
        e.volume = volume;
        e.command = CmdTonePortamento;
        e.commandValue = speed;
    }
    bool hasNote(int row, int channel) const {
        const auto it = cells.find({row, channel});
        return it != cells.end() && it->second.note != None;
    }

    PatternData take() {
        PatternData p;
        p.rows = SongRows;
        for (auto& [key, e] : cells) p.events.push_back(e);
        cells.clear();
        return p;
    }

private:
    NoteEvent& at(int row, int channel) {
        NoteEvent& e = cells[{row, channel}];
        e.row = row;
        e.channel = channel;
        return e;
    }
    std::map<std::pair<int, int>, NoteEvent> cells;
};

// ---------------------------------------------------------------- [parts]
enum class Section { Intro, Build, Beat, Breakdown, Finale, Ending };

Section sectionOf(int p) {
    if (p <= 3) return Section::Intro;
    if (p <= 6) return Section::Build;
    if (p <= 25) return Section::Beat;
    if (p <= 37) return Section::Breakdown;
    if (p <= 46) return Section::Finale;
    return Section::Ending;
}

// The last pattern of a phrase ends with a snare fill.
bool phraseEnd(int p) {
    return p == 10 || p == 14 || p == 18 || p == 22 || p == 25 || p == 41 || p == 45 || p == 46;
}

const Progression& chordsAt(int p) {
    const Section s = sectionOf(p);
    if (s == Section::Breakdown) return BreakChords;
    if (s == Section::Ending) return EndChords;
    return MainChords;
}

int ramp(int from, int to, int step, int steps) {
    return steps <= 1 ? to : from + (to - from) * step / (steps - 1);
}

void kick(PatternBuilder& b, int p) {
    const Section s = sectionOf(p);
    for (int bar = 0; bar < BarsPerPattern; ++bar) {
        const int r = bar * Bar;
        switch (s) {
        case Section::Intro:          // a heartbeat, then two beats a bar
            b.note(r, ChKick, 60, InsKick, 34 + 4 * p);
            b.note(r + (p >= 2 ? 16 : 20), ChKick, 60, InsKick, 26 + 4 * p);
            break;
        case Section::Build:          // half time, then four on the floor
            for (int beat = 0; beat < 4; ++beat)
                if (p >= 5 || beat % 2 == 0) b.note(r + beat * Beat, ChKick, 60, InsKick, 48 + 5 * (p - 4));
            break;
        case Section::Beat:
        case Section::Finale:
            for (int beat = 0; beat < 4; ++beat) b.note(r + beat * Beat, ChKick, 60, InsKick, 64);
            if (bar == 3 && p % 2 == 1) b.note(r + 30, ChKick, 60, InsKick, 40);   // pickup
            if (p == 25 && bar == 3) b.release(r + 3 * Beat, ChKick);           // drop before the break
            break;
        case Section::Breakdown:
            if (p <= 35) {
                b.note(r, ChKick, 60, InsKick, 44);
                if (bar % 2 == 1) b.note(r + 20, ChKick, 60, InsKick, 30);
            } else {                  // the build back: four, then eighths
                for (int beat = 0; beat < 4; ++beat)
                    b.note(r + beat * Beat, ChKick, 60, InsKick, ramp(36, 64, (p - 36) * 4 + bar, 8));
                if (p == 37 && bar == 3)
                    for (int e = 0; e < 6; ++e) b.note(r + e * Eighth, ChKick, 60, InsKick, 50 + 2 * e);
            }
            break;
        case Section::Ending:
            if (bar == 0) for (int beat = 0; beat < 4; ++beat) b.note(r + beat * Beat, ChKick, 60, InsKick, 60);
            if (bar == 1) b.note(r, ChKick, 60, InsKick, 60);
            if (bar == 2) b.note(r, ChKick, 60, InsKick, 64);
            if (bar == 3) b.note(r, ChKick, 60, InsKick, 28);
            break;
        }
    }
}

void snare(PatternBuilder& b, int p) {
    const Section s = sectionOf(p);
    constexpr int rim = 72;           // the snare an octave up: short and clicky
    for (int bar = 0; bar < BarsPerPattern; ++bar) {
        const int r = bar * Bar;
        switch (s) {
        case Section::Intro:
            if (p >= 2) b.note(r + 8, ChSnare, rim, InsSnare, 18 + 2 * p);
            b.note(r + 24, ChSnare, rim, InsSnare, 16 + 2 * p);
            if (p == 3 && bar == 3) b.note(r + 30, ChSnare, rim, InsSnare, 14);
            break;
        case Section::Build:
            b.note(r + 8, ChSnare, 60, InsSnare, 36 + 6 * (p - 4));
            b.note(r + 24, ChSnare, 60, InsSnare, 36 + 6 * (p - 4));
            break;
        case Section::Beat:
        case Section::Finale:
            b.note(r + 8, ChSnare, 60, InsSnare, 64);
            b.note(r + 24, ChSnare, 60, InsSnare, 64);
            if (bar % 2 == 1) b.note(r + 30, ChSnare, 60, InsSnare, 18);          // ghost notes
            if (bar == 2) b.note(r + 14, ChSnare, 60, InsSnare, 16);
            if (p == 43) {            // the dinosaur swells with every stroke
                b.note(r + 12, ChSnare, 60, InsSnare, 26);
                b.note(r + 28, ChSnare, 60, InsSnare, 26);
                b.note(r + 20, ChSnare, 60, InsSnare, 22);
            }
            break;
        case Section::Breakdown:
            if (p <= 35) {
                b.note(r + 16, ChSnare, 60, InsSnare, 44);                          // half time
                if (bar == 3) b.note(r + 28, ChSnare, rim, InsSnare, 20);
            }
            break;
        case Section::Ending:
            if (bar == 0) {
                b.note(r + 8, ChSnare, 60, InsSnare, 56);
                b.note(r + 24, ChSnare, 60, InsSnare, 56);
            }
            if (bar == 1) b.note(r, ChSnare, 60, InsSnare, 58);
            if (bar == 2) b.note(r, ChSnare, 60, InsSnare, 60);
            if (bar == 3) b.note(r, ChSnare, rim, InsSnare, 16);
            break;
        }
    }
    // Rolls: a build into the beat, fills at phrase ends, the long build back.
    if (p == 6 || phraseEnd(p)) {
        const int from = p == 6 ? 96 : 112;
        for (int row = from; row < SongRows; row += Sixteenth)
            if (p == 6 || row >= 120 || row % 4 == 0)
                b.note(row, ChSnare, 60, InsSnare, ramp(28, 58, row - from, SongRows - from));
    }
    if (p == 36)
        for (int row = 0; row < SongRows; row += Eighth) b.note(row, ChSnare, 60, InsSnare, ramp(14, 40, row, SongRows));
    if (p == 37)
        for (int row = 0; row < SongRows; row += Sixteenth) b.note(row, ChSnare, 60, InsSnare, ramp(26, 60, row, SongRows));
}

void hats(PatternBuilder& b, int p) {
    const Section s = sectionOf(p);
    for (int beat = 0; beat < SongRows / Beat; ++beat) {
        const int r = beat * Beat;
        switch (s) {
        case Section::Intro:
            if (p >= 1) b.note(r, ChHats, 60, InsClosedHat, 16 + 3 * p);
            b.note(r + 4, ChHats, 60, InsClosedHat, 24 + 3 * p);
            break;
        case Section::Build: {
            static constexpr int accent[4] = {38, 18, 28, 18};
            for (int k = 0; k < 4; ++k) b.note(r + 2 * k, ChHats, 60, InsClosedHat, accent[k] + 4 * (p - 4));
            if (p == 6) b.note(r + 4, ChHats, 60, InsOpenHat, 38);
            break;
        }
        case Section::Beat:
        case Section::Finale:
            b.note(r, ChHats, 60, InsClosedHat, 36);
            b.note(r + 2, ChHats, 60, InsClosedHat, 20);
            b.note(r + 4, ChHats, 60, InsOpenHat, 42);
            b.note(r + 6, ChHats, 60, InsClosedHat, 24);
            break;
        case Section::Breakdown:
            if (p <= 35) {
                b.note(r, ChHats, 60, InsClosedHat, 18);
                b.note(r + 4, ChHats, 60, InsClosedHat, 28);
            } else {
                for (int k = 0; k < 4; ++k) b.note(r + 2 * k, ChHats, 60, InsClosedHat, (k == 2 ? 32 : 20) + 6 * (p - 36));
            }
            break;
        case Section::Ending:
            if (r < Bar) for (int k = 0; k < 4; ++k) b.note(r + 2 * k, ChHats, 60, InsClosedHat, k == 2 ? 36 : 22);
            else if (r == 2 * Bar) b.note(r, ChHats, 60, InsOpenHat, 50);
            else if (r > 2 * Bar) b.note(r + 4, ChHats, 60, InsClosedHat, std::max(6, 24 - (r - 2 * Bar) / 4));
            break;
        }
    }
}

// A bass note that lasts `length` rows, then is released.
void bassNote(PatternBuilder& b, int row, int note, int length, int volume) {
    b.note(row, ChBass, note, InsBass, volume);
    if (row + length < SongRows && !b.hasNote(row + length, ChBass)) b.release(row + length, ChBass);
}

void bass(PatternBuilder& b, int p) {
    const Section s = sectionOf(p);
    const Progression& chords = chordsAt(p);
    for (int bar = 0; bar < BarsPerPattern; ++bar) {
        const int r = bar * Bar, root = chords[bar].bass;
        switch (s) {
        case Section::Intro:
            if (p >= 2) bassNote(b, r, root, 28, 30 + 4 * (p - 2));
            break;
        case Section::Build:
            if (p < 6) {
                bassNote(b, r, root, 14, 44);
                bassNote(b, r + 16, root, 12, 40);
                break;
            }
            [[fallthrough]];
        case Section::Beat:
        case Section::Finale:
            if (p == 19 || p == 20) {  // rolling sixteenths for the helicopters
                for (int beat = 0; beat < 4; ++beat) {
                    bassNote(b, r + beat * Beat + 2, root, 2, 40);
                    bassNote(b, r + beat * Beat + 4, root, 2, 50);
                    bassNote(b, r + beat * Beat + 6, root + 12, 2, 40);
                }
                break;
            }
            for (int beat = 0; beat < 4; ++beat) {   // off-beat root and octave
                const bool last = beat == 3;
                bassNote(b, r + beat * Beat + 4, last ? root + 7 : root, 2, 52);
                bassNote(b, r + beat * Beat + 6, root + 12, 2, 40);
            }
            break;
        case Section::Breakdown:
            if (p <= 35) bassNote(b, r, root, 30, 42);
            else for (int e = 0; e < 8; ++e) bassNote(b, r + e * Eighth, root, 3, ramp(34, 50, (p - 36) * 32 + bar * 8 + e, 64));
            break;
        case Section::Ending:
            if (bar == 0) bassNote(b, r, root, 30, 50);
            if (bar == 1) bassNote(b, r, root, 30, 50);
            if (bar == 2) {           // the last note, dying away with the pads
                bassNote(b, r, root, 60, 52);
                for (int row = r + 8; row < r + 60; row += 4) b.volume(row, ChBass, 52 - (row - r) * 3 / 4);
            }
            break;
        }
    }
}

// The three pad voices: struck at the start of the pattern, then gliding to
// each new chord, so a chord change never restarts the sound.
void pads(PatternBuilder& b, int p) {
    const Section s = sectionOf(p);
    const Progression& chords = chordsAt(p);
    int volume = 28;
    if (s == Section::Intro) volume = 34;
    else if (s == Section::Build) volume = 30;
    else if (s == Section::Breakdown) volume = 36;
    else if (s == Section::Ending) volume = 36;
    for (int v = 0; v < 3; ++v) {
        const int ch = ChPad + v;
        b.note(0, ch, chords[0].pad[v], InsPad, p == 0 ? 14 : volume);
        for (int bar = 1; bar < BarsPerPattern; ++bar)
            if (chords[bar].pad[v] != chords[bar - 1].pad[v])
                b.glide(bar * Bar, ch, chords[bar].pad[v], volume, 0x18);
        if (p == 0)                   // the opening swell
            for (int row = 8; row <= 64; row += 8) b.volume(row, ch, ramp(14, volume, row / 8, 9));
        if (s == Section::Ending)     // the closing fade
            for (int row = 68; row < SongRows; row += 4) b.volume(row, ch, std::max(2, volume - (row - 64) / 2));
    }
}

// Writes a melody (32 eighths) on `channel`, `delay` rows late.
void melody(PatternBuilder& b, const char* text, int channel, int volume, int delay) {
    const std::vector<std::string> tokens = melodyTokens(text);
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        const int row = static_cast<int>(i) * Eighth + delay;
        if (tokens[i] == ".") continue;
        if (tokens[i] == "-") b.release(row, channel);
        else b.note(row, channel, parseNote(tokens[i]), InsLead, volume);
    }
}

void lead(PatternBuilder& b, int p) {
    const char* line = nullptr;
    bool echo = false;
    if ((p >= 11 && p <= 18) || (p >= 21 && p <= 25) || (p >= 38 && p <= 46)) {
        line = p % 2 == 1 ? MelodyA : MelodyB;
        echo = p >= 15;
    } else if (p >= 28 && p <= 35) {
        line = p % 2 == 0 ? SlowMelodyA : SlowMelodyB;
        echo = p >= 32;
    } else if (p == 47) {
        line = LastNote;
        echo = true;
    }
    if (!line) return;
    melody(b, line, ChLead, 50, 0);
    if (echo) melody(b, line, ChEcho, 20, 6);   // a dotted-eighth echo
}

void arpeggio(PatternBuilder& b, int p) {
    const Section s = sectionOf(p);
    const Progression& chords = chordsAt(p);
    int step = Sixteenth, high = 26, low = 16, octave = 12;
    static constexpr int rise[8] = {0, 1, 2, 3, 2, 1, 2, 3};
    static constexpr int skip[8] = {0, 2, 1, 3, 0, 2, 3, 1};
    const int* shape = rise;
    switch (s) {
    case Section::Intro:
        if (p == 0) return;
        step = Eighth; high = 12 + 3 * p; low = 8 + 3 * p;
        break;
    case Section::Build: high = 20 + 3 * (p - 4); low = 12 + 2 * (p - 4); break;
    case Section::Beat: if (p == 19 || p == 20) shape = skip; break;
    case Section::Breakdown: if (p <= 35) { step = Eighth; high = 22; low = 14; } break;
    case Section::Finale: if (p >= 42) octave = 24; break;
    case Section::Ending: step = Eighth; break;
    }
    for (int row = 0, i = 0; row < SongRows; row += step, ++i) {
        const Chord& c = chords[row / Bar];
        const int tones[4] = {c.pad[0] + octave, c.pad[1] + octave, c.pad[2] + octave, c.pad[0] + octave + 12};
        int volume = row % Beat == 0 ? high : low;
        if (s == Section::Ending) {   // falling, fading, gone by the last bar
            if (row >= 3 * Bar) break;
            volume = std::max(4, 24 - row / 5);
            b.note(row, ChArp, tones[3 - i % 4], InsPluck, volume);
            continue;
        }
        b.note(row, ChArp, tones[shape[i % 8]], InsPluck, volume);
    }
}

void crash(PatternBuilder& b, int p) {
    static constexpr int hits[] = {7, 11, 15, 19, 21, 24, 26, 38, 42, 47};
    if (p == 4) b.note(0, ChCrash, 60, InsCrash, 20);
    for (const int h : hits)
        if (h == p) b.note(0, ChCrash, 60, InsCrash, p == 26 ? 30 : 42);
    if (p == 47) b.note(2 * Bar, ChCrash, 60, InsCrash, 46);
}

PatternData composePosition(int p) {
    PatternBuilder b;
    kick(b, p);
    snare(b, p);
    hats(b, p);
    bass(b, p);
    pads(b, p);
    lead(b, p);
    arpeggio(b, p);
    crash(b, p);
    return b.take();
}

bool samePattern(const PatternData& a, const PatternData& b) {
    if (a.rows != b.rows || a.events.size() != b.events.size()) return false;
    for (std::size_t i = 0; i < a.events.size(); ++i) {
        const NoteEvent& x = a.events[i];
        const NoteEvent& y = b.events[i];
        if (x.row != y.row || x.channel != y.channel || x.note != y.note || x.instrument != y.instrument
            || x.volume != y.volume || x.command != y.command || x.commandValue != y.commandValue)
            return false;
    }
    return true;
}

} // namespace

// ---------------------------------------------------------------- [form]
SongData composeSong() {
    SongData song;
    song.name = "mz-lu";
    song.speed = SongSpeed;
    song.tempo = SongTempo;
    song.globalVolume = 128;
    song.mixVolume = 40;
    song.channelCount = SongChannels;
    //                 kick snare bass hats pad pad pad lead arp crash echo
    song.channelPan = {32,  28,   32,  42,  16, 32, 48, 28,  40, 22,   46};
    song.channelVolume.assign(SongChannels, 64);
    assembleBand(song);

    for (int p = 0; p < SongPositions; ++p) {
        PatternData pattern = composePosition(p);
        int number = -1;
        for (std::size_t i = 0; i < song.patterns.size(); ++i)
            if (samePattern(song.patterns[i], pattern)) number = static_cast<int>(i);
        if (number < 0) {
            number = static_cast<int>(song.patterns.size());
            song.patterns.push_back(std::move(pattern));
        }
        song.orders.push_back(number);
    }
    return song;
}

} // namespace songgen
