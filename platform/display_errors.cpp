// SPDX-License-Identifier: MIT
// display_errors.cpp -- X error and connection-loss handlers that report and return
#include "platform/display_errors.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <atomic>
#include <cstdio>

#if defined(SDL_VIDEO_DRIVER_X11) && !defined(_WIN32) && !defined(__EMSCRIPTEN__)
#define DEMO_X11_ERRORS 1
#include <X11/Xlib.h>
#endif

namespace platform {

namespace {

std::atomic<bool> lost{false};

#ifdef DEMO_X11_ERRORS

std::atomic<bool> errorReported{false};

// A request the server refused. Only the first is printed: one failure
// tends to bring a train of others.
int onRequestError(Display* display, XErrorEvent* event)
{
    if (errorReported.exchange(true))
        return 0;
    char text[160] = "";
    XGetErrorText(display, event->error_code, text, sizeof text);
    char number[16];
    std::snprintf(number, sizeof number, "%d", event->request_code);
    char request[96] = "";
    XGetErrorDatabaseText(display, "XRequest", number, "", request, sizeof request);
    if (request[0])
        std::fprintf(stderr, "video: the X server refused a request (%s): %s\n", request, text);
    else
        std::fprintf(stderr, "video: the X server refused request %d.%d: %s\n", event->request_code, event->minor_code,
                     text);
    return 0;
}

// Async-signal-safe only in spirit: it runs on the thread whose Xlib call met
// the loss, prints a line, and marks the display lost.
int onConnectionLost(Display* display)
{
    if (!lost.exchange(true)) {
        const char* name = DisplayString(display);
        std::fprintf(stderr, "video: the connection to the X display %s was lost\n", name ? name : "");
        SDL_Event quit{};
        quit.type = SDL_QUIT;
        SDL_PushEvent(&quit);   // SDL's queue needs no X: the frame loop sees it next
    }
    return 0;
}

// Called after onConnectionLost; returning leaves the display dead instead of exiting.
void onConnectionLostExit(Display*, void*) {}

#endif

}   // namespace

void watchDisplayErrors()
{
#ifdef DEMO_X11_ERRORS
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    XSetErrorHandler(onRequestError);
    XSetIOErrorHandler(onConnectionLost);
#endif
}

void watchDisplayOf(SDL_Window* window)
{
#ifdef DEMO_X11_ERRORS
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (window && SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11 && info.info.x11.display)
        XSetIOErrorExitHandler(info.info.x11.display, onConnectionLostExit, nullptr);
#else
    (void)window;
#endif
}

bool displayLost() { return lost.load(); }

}   // namespace platform
