// SPDX-License-Identifier: MIT
// gl_window.cpp -- GLWindow construction, the window procedure, the observed paint and the base scene
#include "gl_window.h"

#include "platform/clocks.h"
#include "platform/dialogs.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <cstdio>

using namespace platform;

// Turns the window's messages into calls on the one GLWindow object. The constructor publishes
// itself in currentWindow and then creates the window. The Create message arrives during that
// call, and windowProc answers it by building the GL context. From then on each idle posts a
// Paint, which windowProc hands to paint(); that counts and draws the frame, and idle turns the
// count into the caption's frame rate. Close and Destroy release the context and post the quit.
GLWindow* currentWindow = nullptr;
PixelFormatRequest pixelFormatRequest{sizeof(PixelFormatRequest),
                                      1,
                                      PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER,
                                      PixelType::Rgba,
                                      0,
                                      0,
                                      0};

namespace {

bool pixelFormatFilled = false;

// A step of the window's set-up failed: the show cannot play (exit status 1).
void errorBox(const char* text)
{
    messageBox(text, "Error", DialogButtons::Ok, DialogIcon::Error);
    // Null when windowProc reports a message that came before any GLWindow existed.
    if (currentWindow)
        currentWindow->exitCode = 1;
}

// Context set-up for a new window; a failing step reports and asks to quit.
void createContext(WindowHandle hwnd, DeviceContext dc)
{
    // The constructor must have set pixelFormat by now, as this runs inside its createWindow call.
    const int format = choosePixelFormat(dc, currentWindow->pixelFormat);
    if (format == 0) {
        errorBox("Can't Find A Suitable PixelFormat.");
        postQuitMessage(0);
        return;
    }
    if (!setPixelFormat(dc, format, currentWindow->pixelFormat)) {
        errorBox("Can't Set The PixelFormat.");
        postQuitMessage(0);
        return;
    }
    GLContext context = platform::createContext(dc);
    if (!context) {
        errorBox("Can't Create A GL Rendering Context.");
        postQuitMessage(0);
        return;
    }
    if (!makeCurrent(dc, context)) {
        errorBox("Can't activate GLRC.");
        postQuitMessage(0);
        return;
    }
    currentWindow->init();   // during construction: GLWindow's own, empty init
    currentWindow->intervalStart = tickCount();
    (void)hwnd;
}

// Close and destroy end the same way: display mode back, context gone, quit.
void closeWindow(WindowHandle hwnd, DeviceContext dc)
{
    // shutdown comes while the context is still current, so an override can free its GL objects.
    // If both Close and Destroy arrive, it runs twice; the second time no context is current and
    // the delete is skipped.
    currentWindow->setFullscreen(false);
    currentWindow->shutdown();
    // Fetched before makeCurrent clears it, as there would be no handle left to delete afterwards.
    GLContext context = currentContext();
    makeCurrent(dc, nullptr);
    if (context)
        deleteContext(context);
    releaseDC(hwnd, dc);
    postQuitMessage(0);
}

}   // namespace

GLWindow::GLWindow(const GLWindowOptions& options)
    : intervalStart(0), frameCount(0), width(options.width), height(options.height), colorBits(options.colorBits),
      wideScreen(options.wideScreen), fullscreen(false), hwnd(nullptr), instance(nullptr), fieldOfView(90.0f),
      pixelFormat(nullptr), title(options.title)
{
    // Must precede createWindow: windowProc ends the process when it finds this null.
    currentWindow = this;
    instance = getModuleHandle();
    const WindowClass windowClass{options.title, windowProc};

    // The request is shared, so the bit depths of a later GLWindow have no effect.
    if (!pixelFormatFilled) {
        pixelFormatRequest.colorBits = static_cast<std::uint8_t>(options.colorBits);
        pixelFormatRequest.depthBits = static_cast<std::uint8_t>(options.depthBits);
        pixelFormatFilled = true;
    }
    pixelFormat = &pixelFormatRequest;

    if (!registerClass(windowClass)) {
        errorBox("Failed To Register The Window Class.");
        exitProcess(1);
    }

    // Must come before the style is chosen, which depends on fullscreen, and may set closing.
    GLWindow::setFullscreen(options.fullscreenRequest);   // the window does not exist yet
    if (closing)
        return;   // "No" to the full-screen question: the program ends here

    const WindowStyle style = fullscreen ? WindowStyle::Popup : WindowStyle::Overlapped;
    // hwnd stays null while the messages of this call are handled, so their handlers use the
    // handle passed to them.
    hwnd = createWindow(options.title, options.title, style, UseDefault, UseDefault, width, height);
    if (!hwnd) {
        errorBox("Window Creation Error.");
        exitProcess(1);
    }
}

GLWindow::~GLWindow() = default;

void GLWindow::shutdown() {}

void GLWindow::init() {}

void GLWindow::draw()
{
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    gluLookAt(0, 0, 1, 0, 0, 0, 0, 1, 0);
    // Tick 1000 gives 250 degrees; tick 1440 gives 360, which wraps to 0.
    glRotatef(static_cast<float>((tickCount() / 4u) % 360u), 0, 0, 1);   // one turn every 1.44 s
    glBegin(GL_QUADS);
    glColor3ub(255, 0, 0);
    glVertex2f(-1, 1);
    glColor3ub(0, 255, 0);
    glVertex2f(-1, -1);
    glColor3ub(0, 0, 255);
    glVertex2f(1, -1);
    glColor3ub(0, 0, 0);
    glVertex2f(1, 1);
    glEnd();
    glFlush();
}

void GLWindow::paint()
{
    frameCount += 1;
    // After the close handling the context is gone: the observer sees no
    // frame without one (nothing could be read back).
    FrameObserver* const watching = currentContext() ? observer : nullptr;
    if (watching)
        watching->beforeFrame();
    draw();
    if (watching)
        watching->afterDraw();
}

void GLWindow::idle()
{
    // Unsigned subtraction survives the counter's wrap: from 0xFFFFFF00 to 0x100 is 512 ms.
    const auto elapsed = static_cast<std::int32_t>(tickCount() - intervalStart);
    if (elapsed > 500) {
        // 36 frames in 600 ms give 60.00. The test above keeps the divisor from being zero.
        const double fps = frameCount * 1000.0 / elapsed;
        char caption[256];
        std::snprintf(caption, sizeof caption, "%s : (%dx%d) fps=%.2f", title, width, height, fps);
        setWindowText(hwnd, caption);
        intervalStart = tickCount();
        frameCount = 0;
    }
    // Keeps the animation going: without this post no further frame would be requested here.
    postMessage(hwnd, Msg::Paint);
}

long windowProc(WindowHandle hwnd, Msg message, std::uintptr_t wParam, std::intptr_t lParam)
{
    DeviceContext dc = getDC(hwnd);
    if (!currentWindow) {
        errorBox("Oh no! Pointer error.");
        exitProcess(1);
    }
    switch (message) {
    case Msg::Create:
        createContext(hwnd, dc);
        return 0;
    case Msg::Close:
    case Msg::Destroy:
        closeWindow(hwnd, dc);
        return 0;
    case Msg::Size:
        // The low word is the width, the high word the height: 0x01E00280 is 640 by 480.
        currentWindow->resize(loWord(lParam), hiWord(lParam));
        return 0;
    case Msg::Paint:
        currentWindow->paint();
        return defaultWindowProc(hwnd, message, wParam, lParam);
    case Msg::KeyDown:
        // A key the object does not handle goes on to the default procedure.
        if (currentWindow->keyDown(static_cast<int>(wParam)))
            return 0;
        return defaultWindowProc(hwnd, message, wParam, lParam);
    default:
        return defaultWindowProc(hwnd, message, wParam, lParam);
    }
}
