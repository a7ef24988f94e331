// SPDX-License-Identifier: MIT
// synth.h -- the song's instruments, synthesized as 16-bit samples
//
// Every generator is deterministic: noise comes from a fixed-seed xorshift
// generator, never from the C library. Each sample is normalised to the same
// peak (about -1 dBFS); the mix balance is set by the instruments' global
// volumes and the pattern volumes, not here.
//
// Pitched samples are built so that their loops are seamless: every partial
// completes a whole number of cycles inside the loop, so the loop end joins
// its start without a step. Their c5Speed makes note C-5 sound 261.63 Hz.
// The drums are tuned to the song's key, A: the kicks settle on A-1 (55 Hz),
// the snare's body and the toms sit on A and E. Snare, clap, rim and bell
// carry a small room's tail rendered into the sample; the cymbals and the
// snare family are made at 44.1 kHz, so their tops reach the air band.
#pragma once

#include "tools/songgen/song_model.h"

namespace songgen {

SampleData makeKick();                   // sine sweep 160 -> 55 Hz, short tail, a click; one-shot
SampleData makeSoftKick();               // rounder, quieter-attack kick for the intro's heartbeat
SampleData makeSnare();                  // A-3 body plus noise and a room's tail, one-shot
SampleData makeClap();                   // four quick noise bursts and a room's tail
SampleData makeRim();                    // short woody click
SampleData makeClosedHat(int variant);   // metallic noise, very short; variants 0 and 1 differ in colour
SampleData makePedalHat();               // a tick, shorter and darker than the closed hat
SampleData makeOpenHat();                // metallic noise, longer ring
SampleData makeCrash();                  // bright noise wash, about a second
SampleData makeShaker();                 // high band of noise with a soft attack
SampleData makeTom();                    // pitched drum at A-2, sweeping down a little
SampleData makeNoiseLoop();              // white noise on a seamless loop, for the risers
SampleData makeBass();                   // plucked saw that settles into a looped cycle
SampleData makePad();                    // three detuned saws whose overtones swell, a 2-s loop
SampleData makeLead();                   // saw/square blend, two voices, looped, auto-vibrato
SampleData makeLeadLayer();              // brighter detuned saws, the lead's doubling layer
SampleData makeFlute();                  // soft, nearly sine lead with breath, for the breakdown
SampleData makePluck();                  // FM bell pluck for the arpeggios, one-shot
SampleData makeBell();                   // inharmonic FM bell with a room's tail, for the hook and the answers

}   // namespace songgen
