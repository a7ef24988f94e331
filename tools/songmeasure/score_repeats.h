// SPDX-License-Identifier: MIT
// score_repeats.h -- how much of a module's score the listener has heard before
//
// A track is what one channel plays over one position of the order list
// (its pattern's rows on that channel). A track is heard before when the
// same channel played the very same cells (notes, instruments, volumes,
// effects) at an earlier position: a pattern played again, or a part
// copied into a new pattern. Empty tracks are left out. Songs that return
// to their material restate many tracks; one that writes every bar anew
// restates next to none.
#pragma once

#include <string>

namespace songmeasure {

struct ScoreRepeats {
    int tracks = 0;        // (position, channel) tracks that play something
    int heardBefore = 0;   // of those, the ones the channel played before
    double share() const { return tracks > 0 ? static_cast<double>(heardBefore) / tracks : 0.0; }
};

// Reads any module libxmp loads (IT, XM, S3M, MOD, ...); throws
// std::runtime_error naming the file when it cannot.
ScoreRepeats scoreRepeats(const std::string& modulePath);

// The share of restated tracks the song's score is held to: the band most
// real tracker songs fall in (see doc/sound.md).
struct ScoreTargets {
    double minHeardBefore = 0.2, maxHeardBefore = 0.95;
};
bool scoreHolds(const ScoreRepeats& r, const ScoreTargets& t = {});

}   // namespace songmeasure
