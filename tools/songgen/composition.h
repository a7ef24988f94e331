// SPDX-License-Identifier: MIT
// composition.h -- the song itself: header, channels and the positions in order
//
// A minor at 140 BPM, lifted to B minor for the finale; 128-row patterns of
// four 4/4 bars (32 rows a bar, 8 rows a beat, a sixteenth every 2 rows),
// speed 3. One pattern per song position, 48 positions, then the order list
// ends so the song finishes:
//
//   0-3   intro: pads opening through their filter, a heartbeat, rim and
//         pedal hats; the bell hints at the hook (1) and plays it (2, 3)
//   4-6   build: the lead takes the hook, bass and hats in eighths and
//         sixteenths, kick to four on the floor, a snare roll and a riser
//   7-25  the beat: melody A (7-10), melody B (11-14), A over rotated chords
//         (15-18), a broken-beat interlude of bell calls and lead answers
//         (19, 20), A again (21-24), a drop (25); each return varied
//   26-37 breakdown: bells and a flute over new chords, a soft heartbeat for
//         a kick, echoes; the circle of fifths (30-33); the hook coming back
//         and the rebuild, pivoting to B minor (34-37)
//   38-46 finale in B minor: claps, busier hats and percussion, doubled lead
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
