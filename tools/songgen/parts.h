// SPDX-License-Identifier: MIT
// parts.h -- the band's parts, each writing one position of the plan into the score
//
// Channels (the show reads them): 0 kick, 1 snare/clap/rim, 2 bass, 3 hats,
// 4-6 pad voices, 7 lead, 8 arpeggio, 9 crash and risers, 10 and 11 the
// echoes (right and left), 12 bell, 13 the lead's layer, 14 percussion.
// Channels 0, 1 and 3 carry nothing but their drums' strokes: every event on
// them flashes the pictures.
#pragma once

#include "data/show_contract.h"
#include "tools/songgen/score.h"

namespace songgen {

enum Channel : int {
    ChKick = show::channelKick,
    ChSnare = show::channelSnare,
    ChBass = 2,
    ChHats = show::channelHats,
    ChPad = 4,   // three voices: 4, 5, 6
    ChLead = 7,
    ChArp = 8,
    ChCrash = 9,
    ChEchoRight = 10,
    ChEchoLeft = 11,
    ChBell = 12,
    ChLayer = 13,
    ChPercussion = 14,
};
constexpr int ChannelCount = 15;

// Time inside a pattern, in rows.
constexpr int Bar = 32, Beat = 8, Eighth = 4, Sixteenth = 2;
constexpr int BarsPerPattern = 4;

void drums(Score& score, int p);   // kick, snare, hats, percussion, crash, riser
void bass(Score& score, int p);
void pads(Score& score, int p);
void arpeggio(Score& score, int p);
void melodies(Score& score, int p);   // lead, its layer and echoes, bell

// A volume scaled by the position's energy (0..64).
int scaled(int volume, int energy);

// A fixed pseudo-random choice, the same on every build: true in about
// `percent` of the (p, bar, slot) asked about.
bool chance(int p, int bar, int slot, int percent);

}   // namespace songgen
