// SPDX-License-Identifier: MIT
// gl_window.h -- the application window: one window, one GL context, a message loop
//
// GLWindow turns the window's messages into calls of its virtual operations.
// Used as it is, it draws a spinning colour quad and shows the frame rate in
// its caption; the production derives from it. WinMain creates the one
// application object (see createApplication), runs its init and then draws
// one frame per pass of the message loop, as fast as the machine allows. A
// FrameObserver installed with setObserver watches that loop from outside
// the application (the offline capture). Everything here runs on the main
// thread, which owns the window, the queue and the rendering context.
#pragma once

#include "frame/frame_observer.h"
#include "platform/messages.h"
#include "platform/process.h"
#include "platform/window.h"

#include <cstdint>
#include <memory>

// What a GLWindow is made with; callers name the fields they set
// (GLWindow({.width = 640, .height = 480, .title = "probe"})).
struct GLWindowOptions {
    int width = 0;   // the window's size, also the full-screen mode's size
    int height = 0;
    const char* title = "";           // class name and first caption; must outlive the window
    int colorBits = 0;                // colour depth for the full-screen mode and the pixel format (0: the default)
    int depthBits = 0;                // depth buffer bits of the pixel format (0: the driver's default)
    bool fullscreenRequest = false;   // start in the full-screen display mode
    bool wideScreen = false;          // 16:9 letterbox viewport
};

class GLWindow {
public:
    explicit GLWindow(const GLWindowOptions& options);

    // Virtual operations, in table order.
    virtual ~GLWindow();
    virtual void resize(int width, int height);   // viewport and projection for a client area
    virtual void shutdown();                      // before the context is released; empty here
    virtual void draw();                          // one frame into the back buffer
    virtual void idle();                          // caption every 500 ms, requests the next frame
    virtual bool keyDown(int virtualKey);         // true when the key was handled
    virtual void init();                          // one-time set-up; empty here
    virtual void setFullscreen(bool on);          // enter or leave the full-screen display mode

    // The loop's observer (not owned; null: none). Install it before WinMain
    // runs the loop, and keep it alive until the loop has ended.
    void setObserver(FrameObserver* frameObserver) { observer = frameObserver; }
    FrameObserver* frameObserver() const { return observer; }
    // One frame as the window procedure paints it: counted, drawn, and shown
    // to the observer before and after.
    void paint();

    // Fields, in order.
    std::uint32_t intervalStart;   // ms (tickCount) at the start of the frame-rate interval
    std::int32_t frameCount;       // frames drawn since intervalStart
    std::int32_t width;            // requested window size, also the full-screen mode's size
    std::int32_t height;
    std::int32_t colorBits;        // colour depth asked for the full-screen mode (0: any)
    bool wideScreen;               // 16:9 letterbox viewport
    bool fullscreen;               // true while the display mode is switched
    platform::WindowHandle hwnd;   // null until window creation returns
    platform::ModuleHandle instance;
    float fieldOfView;   // vertical, degrees
    const platform::PixelFormatRequest* pixelFormat;
    const char* title;   // caption text used by idle; a derived class may repoint it
    // How start-up went: closing is set when the user chose to close before
    // the window was made (the full-screen question answered No), and WinMain
    // then ends at once, without a window; exitCode is the program's status,
    // 1 when the show could not play (no GL context, no music).
    bool closing = false;
    int exitCode = 0;

private:
    FrameObserver* observer = nullptr;
};

// The window procedure of every GLWindow's class. Reaches the object only
// through currentWindow.
long windowProc(platform::WindowHandle hwnd, platform::Msg message, std::uintptr_t wParam, std::intptr_t lParam);

// The application object, set by the GLWindow constructor; never cleared.
extern GLWindow* currentWindow;

// The pixel format every window asks for; the colour and depth bits are
// filled in by the first GLWindow constructed.
extern platform::PixelFormatRequest pixelFormatRequest;

// The program's entry point: creates the application object, runs init and
// the message loop (telling the object's observer, if any), destroys the
// object. Returns 0, or 1 when no application object was made.
int WinMain(platform::ModuleHandle instance, platform::ModuleHandle previousInstance, char* commandLine,
            int showCommand);

// Defined by each program: makes the one application object.
std::unique_ptr<GLWindow> createApplication();
