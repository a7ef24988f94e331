// SPDX-License-Identifier: MIT
// swap_pacing.cpp -- the pacing choice and the grid of frame releases
#include "platform/swap_pacing.h"

namespace platform {

namespace {
SwapPacing chosenPacing = SwapPacing::Uncapped;
}   // namespace

void setSwapPacing(SwapPacing pacing) { chosenPacing = pacing; }

SwapPacing swapPacing() { return chosenPacing; }

FramePacer::Clock::time_point FramePacer::afterSwap(Clock::time_point swapStart, Clock::time_point swapEnd,
                                                    Clock::duration period)
{
    const bool displayWaited = swapEnd - swapStart >= period / 2;
    if (displayWaited || !released || swapEnd >= *released + 2 * period) {
        released = swapEnd;
        return swapEnd;
    }
    *released += period;
    return *released;   // already past when the frame came a little late
}

}   // namespace platform
