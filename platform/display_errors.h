// SPDX-License-Identifier: MIT
// display_errors.h -- the X server's errors and its loss, reported once and survived
//
// Xlib's own handlers end the program from inside whatever call met the
// error: a failed request prints "X Error of failed request" and exits, a
// lost connection (the X server killed or gone) exits too, running the
// static destructors while the program's threads are still at work. These
// handlers print one line instead and return: a failed request then fails
// through the call that made it (a GL context that cannot be made is
// reported as such), and after the connection is lost the display lies dead
// (every later Xlib call returns at once), SDL is asked to quit, and the
// program ends through its normal path, seeing displayLost().
#pragma once

struct SDL_Window;

namespace platform {

// Before the first window: replaces Xlib's process-wide error handlers
// (and SDL's, which hand on to Xlib's). Once; no effect without X11.
void watchDisplayErrors();
// After a window is made: its display's connection loss no longer exits.
void watchDisplayOf(SDL_Window* window);

// The X connection was lost. Any thread.
bool displayLost();

}   // namespace platform
