// SPDX-License-Identifier: MIT
// capabilities.cpp -- a desktop's: threads, processes and an offscreen video driver
#include "platform/capabilities.h"

#include <cstdlib>   // getenv, setenv

namespace platform {

bool threadsRunBeside() { return true; }
bool processesAvailable() { return true; }
#ifdef _WIN32

void drawWithoutScreenIfNoDisplay() {}

#else

namespace {

bool unset(const char* name)
{
    const char* value = std::getenv(name);
    return !value || !*value;
}

}   // namespace

void drawWithoutScreenIfNoDisplay()
{
    if (unset("DISPLAY") && unset("WAYLAND_DISPLAY") && unset("SDL_VIDEODRIVER"))
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
}

#endif

}   // namespace platform
