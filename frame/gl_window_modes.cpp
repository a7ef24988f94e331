// SPDX-License-Identifier: MIT
// gl_window_modes.cpp -- viewport and projection, full-screen switching, base keys
#include "gl_window.h"

#include "platform/dialogs.h"
#include "platform/display.h"
#include "platform/keys.h"

#include <GL/gl.h>
#include <GL/glu.h>

using namespace platform;

// The whole client area, a centred square when it is taller than wide, or in
// wide-screen mode a centred 16:9 letterbox (or pillarbox when wider).
void GLWindow::resize(int w, int h)
{
    if (w <= 0 || h <= 0)
        return;   // minimised: keep the projection until a real size arrives
    int x = 0, y = 0, vw = w, vh = h;
    // A 600 by 800 window gives a 600 by 600 viewport with y = 400 - 300 = 100; one at least as
    // wide as tall is filled whole.
    if (!wideScreen) {
        if (w < h) {
            vh = w;
            y = h / 2 - w / 2;
        }
    } else if (w * 9 > h * 16) {
        // Cross-multiplying keeps the test in integers. At 2560 by 1080, 23040 > 17280, so vw =
        // 1920 and x = 1280 - 960 = 320.
        vw = static_cast<int>(h * 16.0 / 9.0);
        x = w / 2 - static_cast<int>(h * 16.0 / 18.0);
    } else {
        // At 1024 by 768, vh = 576 and y = 384 - 288 = 96, leaving equal bars above and below.
        vh = static_cast<int>(w * 9.0 / 16.0);
        y = h / 2 - static_cast<int>(w * 9.0 / 32.0);
    }
    glViewport(x, y, vw, vh);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // The aspect ratio comes from the viewport, not the window, so the bars do not stretch the
    // picture.
    gluPerspective(fieldOfView, static_cast<double>(vw) / vh, static_cast<double>(0.1f), 1000.0);
    glMatrixMode(GL_MODELVIEW);
}

bool GLWindow::keyDown(int virtualKey)
{
    switch (virtualKey) {
    case VK_ESCAPE:
    case 'Q':
        postMessage(hwnd, Msg::Close);
        return true;
    case VK_SPACE:
    case 'F':
        setFullscreen(!fullscreen);
        return true;
    case 'W': {
        // Flipping the flag leaves the viewport as it was; the size message, carrying the
        // unchanged client size, asks for it to be worked out again.
        wideScreen = !wideScreen;
        const Rect client = getClientRect(hwnd);
        postMessage(hwnd, Msg::Size, 0, sizeParam(client.right, client.bottom));
        return true;
    }
    default:
        return false;
    }
}

void GLWindow::setFullscreen(bool on)
{
    // Asking for the mode already in force matches neither branch and does nothing.
    if (on && !fullscreen) {
        const DisplayMode request{width, height, colorBits};
        if (changeDisplayMode(request) == DisplayChange::Successful) {
            // Before the window exists, only the display mode, cursor and flag change.
            if (hwnd) {
                setWindowStyle(hwnd, WindowStyle::Popup);
                setWindowPos(hwnd, 0, 0, width, height);
            }
            showCursor(false);
            if (hwnd)
                setForegroundWindow(hwnd);
            fullscreen = true;
        } else if (messageBox("The Requested Fullscreen Mode Is Not Supported By\nYour Video Card. Use Windowed Mode "
                              "Instead?",
                              "VANT", DialogButtons::YesNo, DialogIcon::Exclamation) == DialogAnswer::Yes) {
            fullscreen = false;
        } else {
            // WinMain tests closing before its loop; a refusal after a key press relies on the
            // quit message instead.
            messageBox("Program Will Now Close.", "ERROR", DialogButtons::Ok, DialogIcon::Error);
            closing = true;   // during start-up: no window is made, nothing more is asked
            postQuitMessage(0);
        }
    } else if (!on && fullscreen) {
        // Restored first, so the window is centred on the desktop's size: 1024 by 576 on 1920 by
        // 1080 lands at 448, 252.
        restoreDisplayMode();
        const DisplayMode mode = currentDisplayMode();
        setWindowStyle(hwnd, WindowStyle::Overlapped);
        setWindowPos(hwnd, mode.width / 2 - width / 2, mode.height / 2 - height / 2, width, height);
        showCursor(true);
        setForegroundWindow(hwnd);
        fullscreen = false;
    }
}
