// SPDX-License-Identifier: MIT
// score.cpp -- the song's cells across pattern lines, and phrases written into them
#include "tools/songgen/score.h"

#include <algorithm>

namespace songgen {

// Collects the parts' notes in one sparse map per position and hands them out as patterns. Writers
// reach their cell through at(), which carries long rows into later positions. Note ends are
// queued by releaseNote and settled in finish(), which has to run after the last part has written
// and before pattern() is read, or the note offs are absent.
Score::Score(int positions, int rows) : rowCount(rows), cells(static_cast<std::size_t>(positions)) {}

NoteEvent* Score::at(int p, int row, int channel)
{
    if (row < 0)
        return nullptr;
    // With 128 rows a pattern, row 130 of position 2 is row 2 of position 3. Negative rows are
    // refused above, as their remainder would not be a valid row.
    p += row / rowCount;
    row %= rowCount;
    if (p < 0 || p >= positions())
        return nullptr;
    NoteEvent& e = cells[static_cast<std::size_t>(p)][{row, channel}];
    e.row = row;
    e.channel = channel;
    return &e;
}

void Score::note(int p, int row, int channel, int note, int instrument, int volume)
{
    if (NoteEvent* e = at(p, row, channel)) {
        e->note = note;
        e->instrument = instrument;
        e->volume = std::clamp(volume, 0, 64);
    }
}

void Score::release(int p, int row, int channel)
{
    if (NoteEvent* e = at(p, row, channel); e && e->note == Unset)
        e->note = NoteOff;
}

void Score::cut(int p, int row, int channel)
{
    // A cut may replace a note off, whereas release() leaves a cut in place.
    if (NoteEvent* e = at(p, row, channel); e && (e->note == Unset || e->note == NoteOff))
        e->note = NoteCut;
}

void Score::releaseNote(int p, int startRow, int endRow, int channel)
{
    pending.push_back({p * rowCount + startRow, p * rowCount + endRow, channel});
}

// Looks up without creating a cell, unlike at().
const NoteEvent* Score::find(int songRow, int channel) const
{
    const int p = songRow / rowCount;
    if (songRow < 0 || p >= positions())
        return nullptr;
    const auto& map = cells[static_cast<std::size_t>(p)];
    const auto it = map.find({songRow % rowCount, channel});
    return it == map.end() ? nullptr : &it->second;
}

void Score::finish()
{
    for (const PendingRelease& r : pending) {
        bool struckSince = false;
        // Starts one row after the note so that it does not count itself, and includes the end
        // row, where a new strike makes the note off needless. A note from 10 to 30 gets none if
        // another starts at 20. Note offs are not strikes, so the order of the queue does not
        // matter; a cut does count.
        for (int row = r.start + 1; row <= r.end && !struckSince; ++row) {
            const NoteEvent* e = find(row, r.channel);
            struckSince = e && e->note != Unset && e->note != NoteOff;
        }
        // The row already counts from the song's start, so position 0 lets at() find the right
        // pattern.
        if (!struckSince)
            release(0, r.end, r.channel);
    }
    pending.clear();
}

void Score::volume(int p, int row, int channel, int volume)
{
    if (NoteEvent* e = at(p, row, channel); e && e->volume == Unset)
        e->volume = std::clamp(volume, 0, 64);
}

void Score::command(int p, int row, int channel, int command, int value)
{
    if (NoteEvent* e = at(p, row, channel); e && e->command == Unset) {
        e->command = command;
        e->commandValue = value;
    }
}

void Score::glide(int p, int row, int channel, int note, int volume, int speed)
{
    if (NoteEvent* e = at(p, row, channel)) {
        e->note = note;
        // Clears an instrument left by an earlier note. The command is overwritten too, since
        // without the portamento the note would strike anew.
        e->instrument = Unset;
        e->volume = std::clamp(volume, 0, 64);
        e->command = CmdTonePortamento;
        e->commandValue = speed;
    }
}

PatternData Score::pattern(int p) const
{
    PatternData out;
    out.rows = rowCount;
    for (const auto& [key, e] : cells[static_cast<std::size_t>(p)])
        if (e.note != Unset || e.instrument != Unset || e.volume != Unset || e.command != Unset)
            out.events.push_back(e);
    return out;
}

void playPhrase(Score& score, int p, const Phrase& phrase, int channel, int instrument, int volume)
{
    for (std::size_t i = 0; i < phrase.size(); ++i) {
        const PhraseNote& n = phrase[i];
        // A glide on the first note has nothing in the phrase to slide from, so it is struck.
        if (n.glide && i > 0)
            score.glide(p, n.row, channel, n.pitch, volume + n.accent, 0x20);
        else
            score.note(p, n.row, channel, n.pitch, instrument, volume + n.accent);
        const int end = n.row + n.length;
        // Overlap counts as legato too. A note of 8 rows before one at row 8 gets no release;
        // shortened to 3 rows, it ends at row 3.
        const bool legato = i + 1 < phrase.size() && phrase[i + 1].row <= end;
        if (!legato)
            score.releaseNote(p, n.row, end, channel);
    }
}

}   // namespace songgen
