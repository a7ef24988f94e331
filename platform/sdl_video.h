// SPDX-License-Identifier: MIT
// sdl_video.h -- internal: the SDL video subsystem, started on first use
#pragma once

namespace platform::detail {

// Starts SDL video once per process; false (with SDL's reason on stderr)
// when no video driver works. Without a display SDL's offscreen driver is
// used, unless setVideoFallback (window.h) said None.
bool ensureVideo();

}   // namespace platform::detail
