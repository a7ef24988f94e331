// SPDX-License-Identifier: MIT
// measures.h -- what a critical listener who cannot hear reads off a song
//
// Every figure is computed from the samples alone; levels are in dBFS, where
// 0 dB is a full-scale sample (peaks) or the mean square of a full-scale
// square wave (RMS), averaged over both channels. Digital silence at the end
// (exact zeros, as a capture pads its last picture frame with) is left out:
// the song ends where its sound ends.
//
//   repetitionShare  the share of 4-second windows (starting every second)
//                    that have a near twin: another window starting at
//                    least 8 s away (sought every 0.125 s) whose 40-band log
//                    spectrogram (40 Hz to 16 kHz, 16 slots of 0.25 s, in
//                    dB, less the song's mean spectrum) has a cosine
//                    similarity above 0.9 with its own. A song that only
//                    loops its material has twins everywhere; one that never
//                    says anything twice has none. Songs sit in between.
//   arrival          the strongest lift in the song: the largest step from
//                    the mean square of the 20 s before a moment to that of
//                    the 7 s after it (moments every 0.5 s), in dB, and
//                    where. A song that builds to something has one.
//   lowShare         the share of the spectral energy below 60 Hz.
//   stereoCorrelation  sum(L*R) / sqrt(sum(L*L) * sum(R*R)) over the song:
//                    1 is mono, 0 two unrelated channels, below 0 channels
//                    that cancel when summed to mono.
//   dynamics         the loudest and the quietest 20-second stretch (RMS,
//                    starting every second) lying wholly between 30 s in
//                    and 20 s before the end, and their difference; only
//                    for songs of two minutes or more (a shorter one has
//                    room for no more than a loop or two).
//   breaks           stops, drops and breaks: runs of 0.5-s blocks more than
//                    3 dB under the median block of the 16 s around them,
//                    counted between 30 s in and 20 s before the end, per
//                    minute of that span. A song that never lets go has none.
//   longestFlat      the longest stretch over which the 3-s loudness (RMS
//                    over 3 s, every 0.5 s) stays inside a 2 dB band.
//   tailPeak         the highest sample in the last 100 ms.
//   peak             the highest sample of the song.
#pragma once

#include "tools/songmeasure/spectrum.h"
#include "tools/songmeasure/wav_file.h"

#include <string>
#include <vector>

namespace songmeasure {

struct Measures {
    double seconds = 0;   // up to the end of the sound
    double trailingSilenceSeconds = 0;
    double repetitionShare = 0;      // 0..1
    double lowShare = 0;             // 0..1
    double stereoCorrelation = 0;    // -1..1
    bool dynamicsMeasured = false;   // false for a song shorter than two minutes
    double loudestDb = 0, quietestDb = 0;
    double loudestAt = 0, quietestAt = 0;   // start of each stretch, s
    int breaks = 0;
    double breaksPerMinute = 0;
    double longestFlatSeconds = 0, longestFlatAt = 0;   // its length and start, s
    double tailPeakDb = 0;
    double peakDb = 0;
    double arrivalLiftDb = 0, arrivalAt = 0;   // the strongest lift and its moment, s

    double dynamicsDb() const { return loudestDb - quietestDb; }
};

// The analysis the measures are made from, kept for the pictures.
struct Analysis {
    Measures measures;
    BandFrames spectra;              // layout 0: the 40 repetition bands; 1: the picture's bands
    std::vector<double> twinShare;   // per repetition window: 1 when it has a twin
    double windowHopSeconds = 1.0;
};

// The spectrogram's bands: 20 Hz to 20 kHz, 10 per third of an octave.
BandLayout pictureBands();

Analysis analyseSong(const Audio& audio);

// RMS per block of `blockSeconds`, in dBFS (-120 for silence).
std::vector<double> rmsCurve(const Audio& audio, double blockSeconds);

// The lift at `seconds`: the RMS of the 7 s after it against the 20 s
// before it, in dB (the span before is cut at the song's start).
double liftDb(const Audio& audio, double seconds);

// The figures the show's song is held to, and a check against them.
// Each target is met by most real tracker songs (see doc/sound.md for the
// songs and how many meet each one), so that it describes music rather than
// one song.
struct Targets {
    double minRepetitionShare = 0.05, maxRepetitionShare = 0.9;
    double minLowShare = 0.03, maxLowShare = 0.4;
    double minStereoCorrelation = 0.3, maxStereoCorrelation = 0.9;
    double minBreaksPerMinute = 1.5;
    double maxFlatSeconds = 70.0;
    double minDynamicsDb = 3.0;   // songs of two minutes or more
    double maxTailPeakDb = -50.0;
    double maxPeakDb = -1.0;
    double minArrivalLiftDb = 2.0;
};

// One figure as printed: its value and its target as text, and whether it holds.
struct Figure {
    std::string name, value, target;
    bool ok = false;
};
std::vector<Figure> figures(const Measures& m, const Targets& t = {});
bool allHold(const Measures& m, const Targets& t = {});

// The length and every figure, one line each, with its target and ok/MISS.
std::string report(const Measures& m, const Targets& t = {});

}   // namespace songmeasure
