// SPDX-License-Identifier: MIT
// swap_pacing.cpp -- the pacing choice and the grid of frame releases
#include "platform/swap_pacing.h"

#include <algorithm>

namespace platform {

namespace {
SwapPacing chosenPacing = SwapPacing::Uncapped;
}   // namespace

void setSwapPacing(SwapPacing pacing) { chosenPacing = pacing; }

SwapPacing swapPacing() { return chosenPacing; }

FramePacer::Clock::time_point FramePacer::afterSwap(Clock::time_point swapStart, Clock::time_point swapEnd,
                                                    Clock::duration period)
{
    if (!released || swapEnd >= *released + 2 * period) {
        released = swapEnd;
        return swapEnd;
    }
    const Clock::time_point due = *released + period;
    // A swap that blocked followed the display (or a busy machine): the grid
    // takes its phase from there, still no sooner than a period after the last.
    const bool displayWaited = swapEnd - swapStart >= period / 2;
    released = displayWaited ? std::max(swapEnd, due) : due;
    return *released;   // already past when the frame came a little late
}

}   // namespace platform
