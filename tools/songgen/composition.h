// SPDX-License-Identifier: MIT
// composition.h -- the song itself: header, channels and the positions in order
//
// A minor at 140 BPM, lifted to B minor for the finale; 128-row patterns of
// four 4/4 bars (32 rows a bar, 8 rows a beat, a sixteenth every 2 rows),
// speed 3. 48 positions, then the order list ends so the song finishes;
// where the music repeats, the order list plays a pattern again:
//
//   0-3   intro: pads opening through their filter, a heartbeat, rim and
//         pedal hats; the bell hints at the hook (1) and plays it (2, 3)
//   4-6   build: the lead takes the hook, held back; kick to four on the
//         floor, the pads' filter closing, a riser, a stop bar into the beat
//   7-25  the beat: the chorus, melody A over Am F C G (7-10), the verse,
//         melody B (11-14), the second chorus over F C G Am (15-18), a
//         broken-beat interlude of bell calls and lead answers (19, 20), the
//         chorus again as it was (21-24), a drop (25); inside each section
//         the loop comes back and the arrangement changes around it
//   26-37 breakdown: bells and a flute over new chords, a soft heartbeat for
//         a kick, echoes; the circle of fifths (30-33); the hook coming back
//         and the rebuild, holding back, pivoting to B minor (34-37)
//   38-46 finale in B minor: both choruses a tone up, claps, busier hats
//   47    ending: last hits, the chord fading under a global fade, silence
//         by the last row
//
// See form.cpp for the plan of every position and parts.h for the channels.
#pragma once

#include "data/show_contract.h"
#include "tools/songgen/song_model.h"

namespace songgen {

constexpr int SongPositions = show::positions;   // one pattern each, played straight through
constexpr int SongRows = 128;
constexpr int SongChannels = 15;
constexpr int SongSpeed = 3;
constexpr int SongTempo = 140;

// The whole song: header values, instruments (from the band), patterns and
// the order list (without its end marker). Identical patterns are shared.
SongData composeSong();

}   // namespace songgen
