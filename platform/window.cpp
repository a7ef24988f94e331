// SPDX-License-Identifier: MIT
// window.cpp -- windows and GL contexts on SDL2
#include "window.h"

#include "clocks.h"
#include "display.h"
#include "display_errors.h"
#include "sdl_video.h"
#include "swap_pacing.h"

#include <SDL.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace platform {

// Implements windows, pixel formats and GL contexts over SDL2, with opaque handles that point at
// the records below. createWindow starts SDL video, makes the SDL window, lists its record and
// then sends the first messages. The window's device context points back to that record, so
// pixel-format, context and swap calls find the SDL window from it. setPixelFormat has to precede
// createContext, which refuses a window without a format. File-level lists own the records, and
// handle checks search those lists.
struct DeviceContextRecord {
    WindowRecord* window = nullptr;
};

// The SDL window is kept beside the context because deleteContext needs one to release a context
// that is still current.
struct GLContextRecord {
    SDL_GLContext context = nullptr;
    SDL_Window* window = nullptr;
};

struct WindowRecord {
    SDL_Window* sdl = nullptr;
    WindowProc procedure = nullptr;
    std::string caption;
    WindowStyle style = WindowStyle::Overlapped;
    DeviceContextRecord dc;
    int pixelFormat = 0;   // 0 until setPixelFormat
    bool paced = false;    // its context was made for one frame per refresh (swap_pacing.h)
    FramePacer pacer;
};

namespace {

struct ClassEntry {
    std::string name;
    WindowProc procedure;
};

std::vector<ClassEntry> classes;
// Held by pointer, so handles and the back pointer in dc stay valid when the vector grows and
// moves its elements.
std::vector<std::unique_ptr<WindowRecord>> windows;   // live until the process ends
std::vector<std::unique_ptr<GLContextRecord>> contexts;
// One fault at a time: injecting another replaces the one before.
Fault fault = Fault::None;

bool failing(Fault f) { return fault == f; }

// The result points into the classes vector, so it holds only until the next registerClass adds an
// entry.
const ClassEntry* findClass(const char* name)
{
    if (!name)
        return nullptr;
    for (const ClassEntry& c : classes)
        if (c.name == name)
            return &c;
    return nullptr;
}

// Applies the style and the display-mode state to the SDL window: a popup
// while the display mode is changed covers the screen in that mode (or, for
// desktop full screen, at the desktop's own resolution).
void applyFullscreen(WindowRecord& w)
{
    if (w.style == WindowStyle::Popup && displayModeChanged() && desktopFullscreen()) {
        // Placed over the screen first: without a window manager (Xvfb, a
        // bare X server) nobody else would move or size it.
        const DisplayMode mode = changedDisplayMode();
        SDL_SetWindowPosition(w.sdl, 0, 0);
        SDL_SetWindowSize(w.sdl, mode.width, mode.height);
        SDL_SetWindowFullscreen(w.sdl, SDL_WINDOW_FULLSCREEN_DESKTOP);
    } else if (w.style == WindowStyle::Popup && displayModeChanged()) {
        const DisplayMode mode = changedDisplayMode();
        // Format and refresh rate stay zero, which leaves them to SDL. The mode is set before full
        // screen is entered, so that the switch uses it.
        SDL_DisplayMode sdlMode{};
        sdlMode.w = mode.width;
        sdlMode.h = mode.height;
        SDL_SetWindowDisplayMode(w.sdl, &sdlMode);
        SDL_SetWindowFullscreen(w.sdl, SDL_WINDOW_FULLSCREEN);
    } else {
        // Reached by overlapped windows, and by popups while the display mode is unchanged: flag 0
        // returns the window to the desktop.
        SDL_SetWindowFullscreen(w.sdl, 0);
    }
}

VideoFallback videoFallback = VideoFallback::Offscreen;
bool exactClientSize = false;   // sizes are the client area's (setExactClientSize)

// The display SDL was asked to open, for the message when it cannot.
std::string displayNamed()
{
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    std::string named;
    if (x11 && *x11)
        named = "DISPLAY=" + std::string(x11);
    // With both set the text reads, for example, "DISPLAY=:0, WAYLAND_DISPLAY=wayland-0". A
    // variable that is set but empty counts as unset.
    if (wayland && *wayland)
        named += (named.empty() ? "" : ", ") + std::string("WAYLAND_DISPLAY=") + wayland;
    return named.empty() ? "neither DISPLAY nor WAYLAND_DISPLAY is set" : named;
}

// SDL's drivers that show nothing on any screen.
bool invisibleDriver(const char* name)
{
    // The null test matters: SDL_GetHint returns null when no driver was asked for.
    return name && (SDL_strcasecmp(name, "offscreen") == 0 || SDL_strcasecmp(name, "dummy") == 0);
}

}   // namespace

// Read while ensureVideo makes its first attempt; once that has settled, a change has no effect.
void setVideoFallback(VideoFallback fallback) { videoFallback = fallback; }

void setExactClientSize(bool on) { exactClientSize = on; }

namespace detail {

bool ensureVideo()
{
    // A failure is remembered as well, so later calls return false without another attempt or a
    // second message.
    static int state = 0;   // 0 not tried, 1 running, -1 failed
    if (state != 0)
        return state > 0;
    // Without this SDL would post a quit event of its own when the last window closes.
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    // Read before initialisation, to tell an invisible driver the user asked for (SDL_VIDEODRIVER
    // counts as the hint) from one SDL fell back to. Only the latter is refused under
    // VideoFallback::None.
    const bool invisibleAsked = invisibleDriver(SDL_GetHint(SDL_HINT_VIDEODRIVER));
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) {
        // SDL itself ends its search with the offscreen driver when no display opens.
        if (videoFallback == VideoFallback::None && !invisibleAsked && invisibleDriver(SDL_GetCurrentVideoDriver())) {
            // Initialisation did succeed here, so it is undone before failure is reported.
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
            std::fprintf(stderr, "video: no display could be opened (%s)\n", displayNamed().c_str());
            state = -1;
            return false;
        }
        state = 1;
        return true;
    }
    if (videoFallback == VideoFallback::None) {
        std::fprintf(stderr, "video: no display could be opened (%s): %s\n", displayNamed().c_str(), SDL_GetError());
        state = -1;
        return false;
    }
    // No display: render offscreen through EGL instead.
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "video: %s\n", SDL_GetError());
        state = -1;
        return false;
    }
    state = 1;
    return true;
}

}   // namespace detail

void injectFault(Fault f) { fault = f; }

bool registerClass(const WindowClass& windowClass)
{
    if (failing(Fault::RegisterClass) || !windowClass.name || !*windowClass.name || !windowClass.procedure)
        return false;
    // Repeating a registration adds no second entry; the same name with another procedure is
    // refused and the first one stays.
    if (const ClassEntry* existing = findClass(windowClass.name))
        return existing->procedure == windowClass.procedure;
    classes.push_back({windowClass.name, windowClass.procedure});
    return true;
}

WindowHandle createWindow(const char* className, const char* title, WindowStyle style, int x, int y, int width,
                          int height)
{
    const ClassEntry* windowClass = findClass(className);
    if (!windowClass || failing(Fault::CreateWindow) || width <= 0 || height <= 0 || !detail::ensureVideo())
        return nullptr;

    // The visual is chosen when the SDL window is made, so the buffers every
    // pixel format of ours offers are asked for here: double-buffered RGBA
    // with a depth buffer, in a compatibility-profile context.
    SDL_GL_ResetAttributes();
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);

    const int px = x == UseDefault ? (style == WindowStyle::Popup ? 0 : static_cast<int>(SDL_WINDOWPOS_UNDEFINED)) : x;
    const int py = y == UseDefault ? (style == WindowStyle::Popup ? 0 : static_cast<int>(SDL_WINDOWPOS_UNDEFINED)) : y;
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE;
    if (style == WindowStyle::Popup)
        flags |= SDL_WINDOW_BORDERLESS;
    watchDisplayErrors();   // before GL is loaded: its first context is made in SDL_CreateWindow
    SDL_Window* sdl = SDL_CreateWindow(title ? title : "", px, py, width, height, flags);
    if (!sdl) {
        SDL_GL_ResetAttributes();
        SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
        SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 16);
        sdl = SDL_CreateWindow(title ? title : "", px, py, width, height, flags);
    }
    if (!sdl)
        return nullptr;
    watchDisplayOf(sdl);

    auto record = std::make_unique<WindowRecord>();
    record->sdl = sdl;
    record->procedure = windowClass->procedure;
    record->caption = title ? title : "";
    record->style = style;
    record->dc.window = record.get();
    WindowRecord* window = record.get();
    windows.push_back(std::move(record));

    // width x height is the outer size (the client area's for a capture): take the frame off.
    int top = 0, left = 0, bottom = 0, right = 0;
    if (style == WindowStyle::Overlapped && !exactClientSize &&
        SDL_GetWindowBordersSize(sdl, &top, &left, &bottom, &right) == 0 && width > left + right &&
        height > top + bottom)
        SDL_SetWindowSize(sdl, width - left - right, height - top - bottom);
    applyFullscreen(*window);

    sendMessage(window, Msg::Create);
    const Rect client = getClientRect(window);
    sendMessage(window, Msg::Size, 0, sizeParam(client.right, client.bottom));
    return window;
}

bool isWindow(WindowHandle window)
{
    // Compares addresses without following the handle, so null or an unknown pointer simply yields
    // false.
    for (const auto& w : windows)
        if (w.get() == window)
            return true;
    return false;
}

WindowProc windowProcedure(WindowHandle window) { return isWindow(window) ? window->procedure : nullptr; }

WindowHandle windowFromSdlId(std::uint32_t id)
{
    for (const auto& w : windows)
        if (SDL_GetWindowID(w->sdl) == id)
            return w.get();
    return nullptr;
}

void setWindowText(WindowHandle window, const char* text)
{
    if (!isWindow(window))
        return;
    window->caption = text ? text : "";
    SDL_SetWindowTitle(window->sdl, window->caption.c_str());
}

int getWindowText(WindowHandle window, char* buffer, int capacity)
{
    // Also keeps capacity - 1 from going negative, which would turn into a huge unsigned length
    // below.
    if (!buffer || capacity <= 0)
        return 0;
    buffer[0] = '\0';
    if (!isWindow(window))
        return 0;
    // For the caption "demo640" and capacity 5, min(7, 4) copies "demo", writes the zero at index
    // 4 and returns 4.
    const int length = static_cast<int>(std::min<std::size_t>(window->caption.size(), capacity - 1));
    std::memcpy(buffer, window->caption.data(), length);
    buffer[length] = '\0';
    return length;
}

Rect getClientRect(WindowHandle window)
{
    // An unknown window gives the all-zero rectangle.
    Rect r;
    if (isWindow(window))
        SDL_GL_GetDrawableSize(window->sdl, &r.right, &r.bottom);
    return r;
}

void setWindowStyle(WindowHandle window, WindowStyle style)
{
    if (!isWindow(window))
        return;
    window->style = style;
    // SDL leaves the border of a full-screen window as it is: the frame and
    // title come back once full screen has been left, and go while still windowed.
    if (style == WindowStyle::Overlapped) {
        applyFullscreen(*window);
        SDL_SetWindowBordered(window->sdl, SDL_TRUE);
    } else {
        SDL_SetWindowBordered(window->sdl, SDL_FALSE);
        applyFullscreen(*window);
    }
}

void setWindowPos(WindowHandle window, int x, int y, int width, int height)
{
    if (!isWindow(window))
        return;
    if (!(SDL_GetWindowFlags(window->sdl) & SDL_WINDOW_FULLSCREEN)) {
        int top = 0, left = 0, bottom = 0, right = 0;
        if (window->style == WindowStyle::Overlapped && !exactClientSize &&
            SDL_GetWindowBordersSize(window->sdl, &top, &left, &bottom, &right) == 0 && width > left + right &&
            height > top + bottom) {
            width -= left + right;
            height -= top + bottom;
        }
        SDL_SetWindowSize(window->sdl, width, height);
        SDL_SetWindowPosition(window->sdl, x + left, y + top);
    }
}

void setForegroundWindow(WindowHandle window)
{
    if (isWindow(window))
        SDL_RaiseWindow(window->sdl);
}

DeviceContext getDC(WindowHandle window) { return isWindow(window) ? &window->dc : nullptr; }

void releaseDC(WindowHandle, DeviceContext) {}

int choosePixelFormat(DeviceContext dc, const PixelFormatRequest* request)
{
    if (!dc || !request || failing(Fault::ChoosePixelFormat))
        return 0;
    const std::uint32_t needed = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL;
    // Both flag bits must be present. PFD_DOUBLEBUFFER is not checked, since the one format has it
    // anyway.
    if ((request->flags & needed) != needed || request->pixelType != PixelType::Rgba || request->layerType != 0)
        return 0;
    if (request->colorBits > 32 || request->depthBits > 32)
        return 0;
    return 1;   // the one format: RGBA 8888, depth 24, double-buffered
}

bool setPixelFormat(DeviceContext dc, int format, const PixelFormatRequest* request)
{
    if (!dc || !request || format != 1 || failing(Fault::SetPixelFormat))
        return false;
    WindowRecord& w = *dc->window;
    if (w.pixelFormat != 0 && w.pixelFormat != format)
        return false;   // a window's pixel format is set once
    // Just a record that the step was taken: the real buffers were fixed when createWindow made
    // the SDL window.
    w.pixelFormat = format;
    return true;
}

GLContext createContext(DeviceContext dc)
{
    if (!dc || dc->window->pixelFormat == 0 || failing(Fault::CreateContext))
        return nullptr;
    SDL_Window* previousWindow = SDL_GL_GetCurrentWindow();
    SDL_GLContext previous = SDL_GL_GetCurrentContext();
    SDL_GLContext context = SDL_GL_CreateContext(dc->window->sdl);
    if (!context)
        return nullptr;
    // A show on the real clock draws a frame per refresh: adaptive vsync
    // (a late frame is shown at once instead of a refresh later) where the
    // driver offers it, else plain. Everything else draws as fast as the loop cycles.
    dc->window->paced = swapPacing() == SwapPacing::Display && showTimeIsReal();
    if (!dc->window->paced || (SDL_GL_SetSwapInterval(-1) != 0 && SDL_GL_SetSwapInterval(1) != 0))
        SDL_GL_SetSwapInterval(0);
    // Creating does not make current, as with the classic API.
    SDL_GL_MakeCurrent(previousWindow, previous);
    auto record = std::make_unique<GLContextRecord>();
    record->context = context;
    record->window = dc->window->sdl;
    contexts.push_back(std::move(record));
    return contexts.back().get();
}

bool makeCurrent(DeviceContext dc, GLContext ctx)
{
    if (failing(Fault::MakeCurrent))
        return false;
    // Releasing works without a DC too; the window that is current then stands in.
    if (!ctx)
        return SDL_GL_MakeCurrent(dc ? dc->window->sdl : SDL_GL_GetCurrentWindow(), nullptr) == 0;
    if (!dc)
        return false;
    return SDL_GL_MakeCurrent(dc->window->sdl, ctx->context) == 0;
}

bool deleteContext(GLContext ctx)
{
    // Looking the handle up first means null or an already deleted context returns false and is
    // not followed.
    for (auto it = contexts.begin(); it != contexts.end(); ++it) {
        if (it->get() == ctx) {
            if (SDL_GL_GetCurrentContext() == ctx->context)
                SDL_GL_MakeCurrent(ctx->window, nullptr);
            SDL_GL_DeleteContext(ctx->context);
            // Frees the record, so ctx is dead from here and the loop must not go on with its
            // iterator.
            contexts.erase(it);
            return true;
        }
    }
    return false;
}

GLContext currentContext()
{
    SDL_GLContext current = SDL_GL_GetCurrentContext();
    if (!current)
        return nullptr;
    // Maps SDL's context back to our handle; one that was not made by createContext gives null.
    for (const auto& c : contexts)
        if (c->context == current)
            return c.get();
    return nullptr;
}

namespace {

// One refresh of the display the window is on.
std::chrono::steady_clock::duration refreshPeriod(SDL_Window* window)
{
    SDL_DisplayMode mode{};
    const int display = SDL_GetWindowDisplayIndex(window);
    const int reported = display >= 0 && SDL_GetCurrentDisplayMode(display, &mode) == 0 ? mode.refresh_rate : 0;
    return std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(1.0 / pacingRefreshRate(reported)));
}

}   // namespace

void swapBuffers(DeviceContext dc)
{
    if (!dc || !SDL_GL_GetCurrentContext())
        return;
    WindowRecord& w = *dc->window;
    const auto swapStart = std::chrono::steady_clock::now();
    SDL_GL_SwapWindow(w.sdl);
    if (!w.paced)
        return;
    const auto swapEnd = std::chrono::steady_clock::now();
    const auto release = w.pacer.afterSwap(swapStart, swapEnd, refreshPeriod(w.sdl));
    if (release > swapEnd)
        std::this_thread::sleep_until(release);
}

}   // namespace platform
