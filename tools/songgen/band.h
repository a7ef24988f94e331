// band.h -- the song's instrument set: numbering, envelopes and levels
//
// Instrument numbers are what the patterns name (1-based) and what the show
// colours by (number x 32), so each part keeps one number for the whole song.
#pragma once

#include "tools/songgen/song_model.h"

namespace songgen {

// Instrument numbers as the patterns name them.
enum Instrument : int {
    InsKick = 1,        // synthesized kick drum
    InsSnare = 2,       // snare; played an octave up it is the intro's rim click
    InsClosedHat = 3,   // closed hi-hat
    InsOpenHat = 4,     // open hi-hat
    InsBass = 5,        // plucked bass, sustained until note off
    InsPad = 6,         // detuned saw pad, slow attack, long release
    InsLead = 7,        // lead voice (also its echo), auto-vibrato
    InsPluck = 8,       // FM bell pluck for the arpeggios
    InsCrash = 9,       // crash cymbal
};

// Fills song.samples and song.instruments (instrument n plays sample n).
void assembleBand(SongData& song);

} // namespace songgen
