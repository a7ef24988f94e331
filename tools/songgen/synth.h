// synth.h -- the song's instruments, synthesized as 16-bit samples
//
// Every generator is deterministic: noise comes from a fixed-seed xorshift
// generator, never from the C library. Each sample is normalised to the same
// peak (about -1 dBFS); the mix balance is set by default volumes and the
// pattern volumes, not here.
//
// Pitched samples are built so that their loops are seamless: every partial
// completes a whole number of cycles inside the loop, so the loop end joins
// its start without a step. Their c5Speed makes note C-5 sound 261.63 Hz.
#pragma once

#include "tools/songgen/song_model.h"

namespace songgen {

SampleData makeKick();        // sine sweep 150 -> 45 Hz with a click, one-shot
SampleData makeSnare();       // tone body plus noise, one-shot
SampleData makeClosedHat();   // metallic noise, very short
SampleData makeOpenHat();     // metallic noise, longer ring
SampleData makeCrash();       // bright noise wash, about a second
SampleData makeBass();        // plucked saw that settles into a looped cycle
SampleData makePad();         // three detuned saws, fully looped
SampleData makeLead();        // saw/square blend, two voices, looped, auto-vibrato
SampleData makePluck();       // FM bell pluck for the arpeggios, one-shot

} // namespace songgen
