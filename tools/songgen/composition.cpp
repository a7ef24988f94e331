// SPDX-License-Identifier: MIT
// composition.cpp -- the song's header and channels, and every position written in turn
#include "tools/songgen/composition.h"

#include "tools/songgen/band.h"
#include "tools/songgen/form.h"
#include "tools/songgen/parts.h"
#include "tools/songgen/score.h"

#include <cmath>
#include <utility>

namespace songgen {
namespace {

static_assert(SongChannels == ChannelCount);

bool samePattern(const PatternData& a, const PatternData& b)
{
    if (a.rows != b.rows || a.events.size() != b.events.size())
        return false;
    for (std::size_t i = 0; i < a.events.size(); ++i) {
        const NoteEvent& x = a.events[i];
        const NoteEvent& y = b.events[i];
        if (x.row != y.row || x.channel != y.channel || x.note != y.note || x.instrument != y.instrument ||
            x.volume != y.volume || x.command != y.command || x.commandValue != y.commandValue)
            return false;
    }
    return true;
}

// The song's last bars: from row 88 of the last pattern the global volume
// falls by half every 6.4 rows from the song's own (about 30 dB by row 120,
// over the parts' gentler fades) and is 0 from row 126. Written every two
// rows on the crash channel, whose command column is free there. The parts
// keep a little level to the end, so what is left fades out on this curve
// instead of stopping when a part's own volume runs out.
void finalFade(Score& score, int globalVolume)
{
    const int p = SongPositions - 1;
    for (int row = 88; row <= 126; row += 2) {
        const double level = row >= 126 ? 0.0 : globalVolume * std::exp2(-(row - 88) / 6.4);
        score.command(p, row, ChCrash, CmdGlobalVolume, static_cast<int>(std::lround(level)));
    }
}

}   // namespace

SongData composeSong()
{
    SongData song;
    song.name = "mz-lu";
    song.speed = SongSpeed;
    song.tempo = SongTempo;
    song.globalVolume = 128;
    // Both our player and openmpt123 scale the mix by the mix volume; at 64
    // the song sits near -18 LUFS, its loudest peak about 2 dB below full scale.
    song.mixVolume = 64;
    song.channelCount = SongChannels;
    // Kick, snare and bass in the middle; the pads' voices, the echoes and
    // the percussion spread out; the arpeggio pans itself note by note.
    //                 kick snare bass hats pad pad pad lead arp crash echoR echoL bell layer perc
    song.channelPan = {32, 30, 32, 48, 8, 26, 56, 18, 32, 12, 56, 8, 52, 48, 8};
    song.channelVolume.assign(SongChannels, 64);
    assembleBand(song);

    Score score(SongPositions, SongRows);
    for (int p = 0; p < SongPositions; ++p) {
        drums(score, p);
        bass(score, p);
        pads(score, p);
        arpeggio(score, p);
        melodies(score, p);
    }
    finalFade(score, song.globalVolume);
    score.finish();

    for (int p = 0; p < SongPositions; ++p) {
        PatternData pattern = score.pattern(p);
        int number = -1;
        for (std::size_t i = 0; i < song.patterns.size(); ++i)
            if (samePattern(song.patterns[i], pattern))
                number = static_cast<int>(i);
        if (number < 0) {
            number = static_cast<int>(song.patterns.size());
            song.patterns.push_back(std::move(pattern));
        }
        song.orders.push_back(number);
    }
    return song;
}

}   // namespace songgen
