// SPDX-License-Identifier: MIT
// spectrum.h -- short-time spectra of a stereo signal, gathered into bands
//
// Frames of `frameSize` samples under a Hann window, `hop` samples apart
// (half a frame). The power of a frame is the mean of the two channels'
// power spectra, scaled so that the bins of a frame sum to its mean square
// (a full-scale sine reads 0.5, -3 dB). Each FFT bin covers the frequencies
// within half a bin of its centre and shares its power among the bands its
// interval overlaps, in proportion, so bands narrower than a bin still get
// their part.
#pragma once

#include "tools/songmeasure/wav_file.h"

#include <vector>

namespace songmeasure {

// Band edges in Hz, ascending: band b runs from edges[b] to edges[b + 1].
struct BandLayout {
    std::vector<double> edges;
    int count() const { return static_cast<int>(edges.size()) - 1; }
};

// `count` bands of equal width in log frequency from lowHz to highHz.
BandLayout logBands(double lowHz, double highHz, int count);

// Band power per frame for each of the layouts asked for.
struct BandFrames {
    double rate = 0;
    int frameSize = 0, hop = 0;
    int frameCount = 0;
    // power[layout][frame * bands + band], in full-scale units squared.
    std::vector<std::vector<float>> power;

    double hopSeconds() const { return hop / rate; }
    // Time of the centre of frame i, in seconds.
    double frameTime(int i) const { return (static_cast<double>(i) * hop + frameSize / 2.0) / rate; }
};

// frameSize: a power of two; 4096 at 44.1 kHz resolves 10.8 Hz per bin.
BandFrames analyse(const Audio& audio, const std::vector<BandLayout>& layouts, int frameSize = 4096);

}   // namespace songmeasure
