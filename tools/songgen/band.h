// SPDX-License-Identifier: MIT
// band.h -- the song's instrument set: numbering, key zones, envelopes, levels
//
// Instrument numbers are what the patterns name (1-based) and what the show
// colours by (number x 32), so each part keeps one number for the whole song.
// Some instruments hold more than one sample on their keyboard (the
// variations of one drum); the Note constants below pick them.
#pragma once

#include "tools/songgen/song_model.h"

namespace songgen {

// Instrument numbers as the patterns name them.
enum Instrument : int {
    InsKick = 1,         // kick drum; KickNote or the intro's SoftKickNote
    InsSnare = 2,        // SnareNote, ClapNote or RimNote
    InsClosedHat = 3,    // HatNote, HatNoteB (a second colour) or PedalHatNote
    InsOpenHat = 4,      // open hi-hat
    InsBass = 5,         // plucked bass under a closing resonant filter, held until note off
    InsPad = 6,          // detuned saw pad, slow attack, long release, drifting pan
    InsLead = 7,         // lead voice, auto-vibrato
    InsPluck = 8,        // FM bell pluck for the arpeggios
    InsCrash = 9,        // crash cymbal
    InsBell = 10,        // inharmonic FM bell: the hook in the intro, answers to the lead
    InsFlute = 11,       // soft lead of the breakdown
    InsRiser = 12,       // noise swelling up through an opening filter over two bars
    InsShaker = 13,      // shaker
    InsTom = 14,         // tom; C-5 sounds A-2
    InsLeadLayer = 15,   // detuned saws doubling or harmonising the lead
    InsEcho = 16,        // the lead's sample behind a darker filter: its echoes
};

// Notes that pick a drum's variation on its instrument's keyboard.
constexpr int KickNote = 60, SoftKickNote = 62;
constexpr int SnareNote = 60, ClapNote = 62, RimNote = 72;
constexpr int HatNote = 60, HatNoteB = 62, PedalHatNote = 64;

// Fills song.samples and song.instruments in the order of the enumeration.
void assembleBand(SongData& song);

}   // namespace songgen
