// SPDX-License-Identifier: MIT
// capabilities.h -- what the system under the program offers beyond one thread and a window
//
// A desktop runs threads beside the main one, starts processes and (but for
// Windows, which always has a desktop) has a video driver that draws without
// a screen. A web page has none of these:
// it has one thread (a thread the program starts runs its work at once,
// where it is started), no processes, and its canvas is the only place to
// draw. Code that would use them asks here and takes the one-thread path.
#pragma once

namespace platform {

// Whether a started thread runs beside its starter (a thread that waits for
// the starter's work must not be started where it does not).
bool threadsRunBeside();

// Whether the program may start copies of itself as child processes.
bool processesAvailable();

// Where there is no display (neither DISPLAY nor WAYLAND_DISPLAY set) and
// SDL_VIDEODRIVER chooses no driver, SDL is given its "offscreen" driver (a
// window without a screen): a capture wants no screen at all, where SDL could
// otherwise pick a console driver. Call before SDL starts. Windows always has
// a desktop to make the hidden window on, and a web page has only its canvas:
// nothing changes there.
void drawWithoutScreenIfNoDisplay();

}   // namespace platform
