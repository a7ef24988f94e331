// SPDX-License-Identifier: MIT
// mix_level.h -- the level a module is meant to be heard at, as a factor on libxmp's own mix
//
// Trackers disagree on how loud a module plays. Impulse Tracker and the
// trackers that follow its rules scale the mix by the header's mix volume
// (the sample pre-amp, 0..128); the old ModPlug-era trackers mixed by other
// rules: their own global pre-amp, a pre-attenuation that grows with the
// number of channels and more headroom. Which rules a file was written for is
// told by the tracker that saved it (the header's created-with and
// compatible-with versions, what it signs in the reserved bytes) and, for
// files of the newer ModPlug-line trackers, by the extension blocks they
// append after the samples ("XTPM" instrument and "STPM" song extensions,
// which can name the rules, the pre-amp and the channel count outright).
// libxmp 4.5 mixes every module alike, as if its mix volume were 64, so the
// player scales libxmp's master volume by the factor found here.
#pragma once

#include "player/it_reader.h"

#include <cstdint>
#include <span>
#include <string>

enum class MixRules {
    Compatible,   // Impulse Tracker's: mix volume / 256, one bit of headroom
    Legacy,       // the old ModPlug rules: global pre-amp, pre-attenuation by channels, four bits of headroom
    NoHeadroom,   // the compatible rules without the headroom bit (asked for by extension); their soft
                  // panning, which halves fully panned channels, is left out
};

struct LevelTerms {
    std::string tracker;   // who saved the file, as far as the file tells
    MixRules rules = MixRules::Compatible;
    int channels = 1;     // pattern channels in use: the highest one with data, plus one
    int mixVolume = 48;   // the sample pre-amp (the header's mix volume, or the song extension's)
    double gain = 0.75;   // the whole factor on libxmp's level (see mixGain)
};

// The terms for a file whose structure readItStructure gave; `file` is the
// same file's bytes (only the header and the extension blocks are read here,
// every read bounds-checked). Never throws for what the file holds.
LevelTerms levelTerms(const ItStructure& song, std::span<const std::uint8_t> file);

// The factor on libxmp's level that plays a module by those terms.
double mixGain(MixRules rules, int channels, int mixVolume);
