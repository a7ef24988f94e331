// SPDX-License-Identifier: MIT
// window.h -- window classes, windows, device contexts and GL rendering contexts
//
// A window class names a window procedure; createWindow makes an SDL window
// with OpenGL support, sends it Create and its first Size before it returns,
// and from then on SDL events reach the procedure through the message queue.
// The pixel-format and context calls mirror the classic set-up sequence:
// choose a format for a request, set it, create a context, make it current.
// Every call is main-thread only.
//
// The names of this layer are the Win32 ones, kept on purpose: hwnd is a
// window handle (WindowHandle), a DC (DeviceContext) the window's drawing
// surface that contexts and swaps are bound to, wParam and lParam a message's
// two payload words (unsigned and signed; each Msg says what they carry, see
// messages.h), PFD_* and PixelType the pixel-format request's flags and kinds,
// VK_* the virtual-key codes (keys.h). They are our own declarations over
// SDL2, not Windows headers; they stay so that the window procedure, the main
// loop and the context set-up in frame/ read as the classic Windows GL
// program they follow, step for step, for anyone who knows that pattern.
#pragma once

#include "messages.h"

#include <cstdint>

namespace platform {

// --- window classes and windows -------------------------------------------

struct WindowClass {
    const char* name = nullptr;
    WindowProc procedure = nullptr;
};

// Registers the class. Returns false for a missing name or procedure, or a
// name already registered with another procedure (registering the same
// class again is accepted).
bool registerClass(const WindowClass& windowClass);

enum class WindowStyle {
    Overlapped,   // a normal window with frame and caption
    Popup,        // no frame; covers the screen while the display mode is changed
};

constexpr int UseDefault = -0x7fff;   // let the system place the window

// Creates and shows a window of the outer size width x height (the client
// size, after setExactClientSize(true)). Returns null when the class is
// unknown or the window cannot be made.
WindowHandle createWindow(const char* className, const char* title, WindowStyle style, int x, int y, int width,
                          int height);

void setWindowText(WindowHandle window, const char* text);
// Copies at most capacity - 1 characters of the caption and a zero; returns the length copied.
int getWindowText(WindowHandle window, char* buffer, int capacity);

struct Rect {
    int left = 0, top = 0, right = 0, bottom = 0;
};
Rect getClientRect(WindowHandle window);   // (0, 0, client width, client height) in pixels

void setWindowStyle(WindowHandle window, WindowStyle style);
void setWindowPos(WindowHandle window, int x, int y, int width, int height);   // outer size
void setForegroundWindow(WindowHandle window);

// --- device contexts, pixel formats, rendering contexts -------------------

struct DeviceContextRecord;
using DeviceContext = DeviceContextRecord*;
struct GLContextRecord;
using GLContext = GLContextRecord*;

DeviceContext getDC(WindowHandle window);   // the window's own DC; null for a null window
void releaseDC(WindowHandle window, DeviceContext dc);

enum PixelFormatFlags : std::uint32_t {
    PFD_DRAW_TO_WINDOW = 0x04,
    PFD_SUPPORT_OPENGL = 0x20,
    PFD_DOUBLEBUFFER = 0x01,
};
enum class PixelType : std::uint8_t { Rgba, ColorIndex };

struct PixelFormatRequest {
    std::uint16_t size = sizeof(PixelFormatRequest);
    std::uint16_t version = 1;
    std::uint32_t flags = 0;
    PixelType pixelType = PixelType::Rgba;
    std::uint8_t colorBits = 0;   // 0: the driver's default
    std::uint8_t depthBits = 0;   // 0: the driver's default (there is a depth buffer)
    std::uint8_t layerType = 0;   // 0: the main plane
};

// 1-based index of a format that satisfies the request, or 0.
int choosePixelFormat(DeviceContext dc, const PixelFormatRequest* request);
bool setPixelFormat(DeviceContext dc, int format, const PixelFormatRequest* request);
GLContext createContext(DeviceContext dc);           // null on failure
bool makeCurrent(DeviceContext dc, GLContext ctx);   // ctx null: no context is current
bool deleteContext(GLContext ctx);
GLContext currentContext();   // null when none is current
// Shows the back buffer. A window whose context was made paced
// (swap_pacing.h) returns from here no sooner than a display refresh after
// its previous frame.
void swapBuffers(DeviceContext dc);

// --- the video driver ------------------------------------------------------

// What happens when no display can be opened (DISPLAY naming no server, or
// none named) as the first window is made. Offscreen (the default): SDL's
// offscreen driver renders into invisible windows (tools, tests, a capture).
// None: no window can be made; stderr says that no display could be opened
// and why. A program shown in real time sets None: an invisible window
// would play the whole show unseen. SDL_VIDEODRIVER=offscreen in the
// environment still asks for invisible windows explicitly. Before the first
// createWindow.
enum class VideoFallback { Offscreen, None };
void setVideoFallback(VideoFallback fallback);

// On (a capture): the sizes createWindow and setWindowPos are given are the
// client area's, so the picture is exactly the size asked for wherever the
// system draws a frame around a window (Windows). Off (the default): they
// are the outer size, the frame taken off the picture. Before createWindow.
void setExactClientSize(bool on);

// --- fault injection for tests ---------------------------------------------

enum class Fault {
    None,
    RegisterClass,
    CreateWindow,
    ChoosePixelFormat,
    SetPixelFormat,
    CreateContext,
    MakeCurrent,
};
void injectFault(Fault fault);   // the named call fails until injectFault(Fault::None)

// --- for the message queue ---------------------------------------------------

WindowProc windowProcedure(WindowHandle window);   // null for an unknown window
WindowHandle windowFromSdlId(std::uint32_t sdlWindowId);
bool isWindow(WindowHandle window);

}   // namespace platform
