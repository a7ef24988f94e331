// SPDX-License-Identifier: MIT
// swap_pacing.h -- one frame per display refresh: vsync where the driver gives it, a wait where it does not
//
// A paced window asks for vsync when its context is made (adaptive where
// offered, else plain). A driver without vblank (a software renderer under a
// virtual X server) returns from the swap at once; then the frame loop waits
// out the rest of the display's refresh period after each swap, so the show
// still draws one frame per refresh instead of as fast as it can. A swap that
// itself took half a period or more has waited for the display (or for a busy
// machine): the frames then follow its phase, but never come sooner than a
// period apart.
#pragma once

#include <chrono>
#include <optional>

namespace platform {

// Uncapped: frames are drawn as fast as the loop cycles (the default: tools,
// tests, benchmarks, a capture on its own clock). Display: one frame per
// refresh; only a show on the real clock is ever paced. Set before the
// window's context is made.
enum class SwapPacing { Uncapped, Display };
void setSwapPacing(SwapPacing pacing);
SwapPacing swapPacing();

// The refresh rate a display mode reports, in Hz; 0 (unknown, as a
// virtual X server reports) counts as 60.
constexpr int pacingRefreshRate(int reported) { return reported > 0 ? reported : 60; }

// When the next frame may begin after each swap. The frames are released on
// a grid one period apart, so that a frame a little late is followed by one a
// little early; a loop more than a period behind starts a new grid from now
// instead of drawing a burst to catch up.
class FramePacer {
public:
    using Clock = std::chrono::steady_clock;

    // The swap began at swapStart and returned at swapEnd: the time to wait
    // until (swapEnd or earlier: no wait).
    Clock::time_point afterSwap(Clock::time_point swapStart, Clock::time_point swapEnd, Clock::duration period);

private:
    std::optional<Clock::time_point> released;   // when the last frame was let go
};

}   // namespace platform
