// SPDX-License-Identifier: MIT
// display.h -- exclusive full-screen display modes and the cursor
//
// changeDisplayMode switches the display to a mode of the given size (the
// program's windows in popup style then cover it); restoreDisplayMode returns
// to the desktop mode. A size the display does not list exactly is refused.
// Tests decide acceptance through setDisplayModeHandler.
#pragma once

#include <functional>

namespace platform {

struct DisplayMode {
    int width = 0;
    int height = 0;
    int bitsPerPixel = 0;   // 0: any depth
};

enum class DisplayChange { Successful, Failed };

DisplayChange changeDisplayMode(const DisplayMode& request);
void restoreDisplayMode();
bool displayModeChanged();          // true between a successful change and the restore
DisplayMode changedDisplayMode();   // the mode in force while displayModeChanged()
DisplayMode currentDisplayMode();   // what the screen shows now

// Desktop full screen (on: from then on): a mode change is granted at once
// and keeps the display's own resolution; a popup window then covers the
// whole screen at that size, whatever size was asked for. Works where the
// display has no mode of the program's size (most panels, Xvfb, Wayland).
void setDesktopFullscreen(bool on);
bool desktopFullscreen();

// Replaces the check of the display's mode list (empty: the real check).
using DisplayModeHandler = std::function<bool(const DisplayMode&)>;
void setDisplayModeHandler(DisplayModeHandler handler);

// Show (true) or hide (false) the cursor; a display counter as the classic
// API keeps it: the cursor is visible while the counter is 0 or more.
// Returns the new counter.
int showCursor(bool show);

}   // namespace platform
