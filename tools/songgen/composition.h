// composition.h -- the song itself: key, chords, melodies, drum parts, form
//
// A minor at 140 BPM; 128-row patterns of four 4/4 bars (32 rows a bar,
// 8 rows a beat, a sixteenth every 2 rows), speed 3. One pattern per song
// position, 48 positions, then the order list ends so the song finishes:
//
//   0-3   intro: pads, heartbeat kick, rim clicks, soft hats, arpeggio enters
//   4-6   build: bass, hats in sixteenths, kick to four-on-the-floor
//   7-25  the beat: full drums, rolling bass, arpeggio; lead from 11
//   26-37 breakdown: half-time drums, second progression, slow lead, build
//   38-46 finale: the beat with lead, echo and a brighter arpeggio
//   47    ending: last hits and a fading chord
//
// Channels (the show reads them): 0 kick, 1 snare/rim, 2 bass, 3 hats,
// 4-6 pad voices, 7 lead, 8 arpeggio, 9 crash, 10 lead echo. Channels 0, 1 and
// 3 have events in every pattern.
#pragma once

#include "tools/songgen/song_model.h"

namespace songgen {

constexpr int SongPositions = 48;
constexpr int SongRows = 128;
constexpr int SongChannels = 11;
constexpr int SongSpeed = 3;
constexpr int SongTempo = 140;

// The whole song: header values, instruments (from the band), patterns and
// the order list (without its end marker). Identical patterns are shared.
SongData composeSong();

} // namespace songgen
