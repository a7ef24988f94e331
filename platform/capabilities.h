// SPDX-License-Identifier: MIT
// capabilities.h -- what the system under the program offers beyond one thread and a window
//
// A desktop runs threads beside the main one, starts processes and has a
// video driver that draws without a screen. A web page has none of these:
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

// Whether SDL's video driver "offscreen" (a window without a screen) exists.
bool offscreenVideoAvailable();

}   // namespace platform
