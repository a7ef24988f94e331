// SPDX-License-Identifier: MIT
// display.cpp -- display-mode changes and cursor visibility on SDL
#include "display.h"

#include "sdl_video.h"

#include <SDL.h>

namespace platform {
namespace {

// Grants or refuses mode changes and keeps the outcome as shared state; no call here switches the
// monitor itself. changeDisplayMode takes one of three routes: the desktop's own mode, the
// installed handler, or a search of SDL's mode list for display 0. A granted mode is what
// currentDisplayMode reports until restoreDisplayMode clears the flag.
DisplayModeHandler modeHandler;
bool desktopOnly = false;
bool changed = false;
DisplayMode changedMode;
int cursorCounter = 0;

bool displayListsMode(const DisplayMode& request)
{
    if (!detail::ensureVideo())
        return false;
    const int count = SDL_GetNumDisplayModes(0);
    for (int i = 0; i < count; ++i) {
        SDL_DisplayMode mode;
        if (SDL_GetDisplayMode(0, i, &mode) != 0)
            continue;
        const int bits = static_cast<int>(SDL_BITSPERPIXEL(mode.format));
        // SDL counts only the used bits, so the common 32-bit XRGB format reports 24; without the
        // last case a 32-bit request would miss it.
        const bool depthFits =
            request.bitsPerPixel == 0 || request.bitsPerPixel == bits || (request.bitsPerPixel == 32 && bits == 24);
        if (mode.w == request.width && mode.h == request.height && depthFits)
            return true;
    }
    return false;
}

}   // namespace

void setDisplayModeHandler(DisplayModeHandler handler) { modeHandler = std::move(handler); }

void setDesktopFullscreen(bool on) { desktopOnly = on; }
bool desktopFullscreen() { return desktopOnly; }

DisplayChange changeDisplayMode(const DisplayMode& request)
{
    if (desktopOnly) {
        const DisplayMode desktop = currentDisplayMode();
        // Zero width is how currentDisplayMode reports that no mode could be read.
        if (desktop.width <= 0)
            return DisplayChange::Failed;   // no display to fill
        changed = true;
        changedMode = desktop;
        return DisplayChange::Successful;
    }
    const bool accepted = modeHandler ? modeHandler(request) : displayListsMode(request);
    if (!accepted)
        return DisplayChange::Failed;
    changed = true;
    changedMode = request;
    return DisplayChange::Successful;
}

void restoreDisplayMode() { changed = false; }

bool displayModeChanged() { return changed; }
DisplayMode changedDisplayMode() { return changedMode; }

DisplayMode currentDisplayMode()
{
    if (changed)
        return changedMode;
    SDL_DisplayMode mode{};
    if (detail::ensureVideo() && SDL_GetDesktopDisplayMode(0, &mode) == 0 && mode.w > 0)
        return DisplayMode{mode.w, mode.h, static_cast<int>(SDL_BITSPERPIXEL(mode.format))};
    return DisplayMode{};
}

int showCursor(bool show)
{
    // The count moves even when video is unavailable. From 0, two hides give -2, so one show (-1)
    // leaves the cursor hidden and the second (0) brings it back.
    cursorCounter += show ? 1 : -1;
    if (detail::ensureVideo())
        SDL_ShowCursor(cursorCounter >= 0 ? SDL_ENABLE : SDL_DISABLE);
    return cursorCounter;
}

}   // namespace platform
