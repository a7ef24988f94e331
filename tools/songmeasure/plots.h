// SPDX-License-Identifier: MIT
// plots.h -- the two pictures of a measured song: spectrogram and loudness curve
#pragma once

#include "tools/songmeasure/measures.h"
#include "tools/songmeasure/wav_file.h"

#include <string>
#include <vector>

namespace songmeasure {

// Time runs left to right over the whole song in both; `marks` (seconds)
// are drawn as thin vertical lines, e.g. where the sections begin.
//
// Spectrogram: 20 Hz (bottom) to 20 kHz on a log axis, 70 dB of colour
// below the loudest band, the 60 Hz line in red; under it a strip of the
// repetition windows (red: has a twin, green: none). Throws on write errors.
void drawSpectrogram(const Analysis& analysis, const std::string& title, const std::vector<double>& marks,
                     const std::string& path);

// Loudness: RMS per half second (grey), peak per half second (blue), RMS
// over 20 s (white); the span the dynamics are measured over is shaded and
// its loudest and quietest 20 s stretches are drawn as bars.
void drawLoudness(const Audio& audio, const Analysis& analysis, const std::string& title,
                  const std::vector<double>& marks, const std::string& path);

}   // namespace songmeasure
