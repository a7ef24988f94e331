// SPDX-License-Identifier: MIT
// win_main.cpp -- the entry point and the message loop: one frame per pass, shown to the observer
#include "gl_window.h"

#include "platform/clocks.h"
#include "platform/window.h"

using namespace platform;

int WinMain(ModuleHandle, ModuleHandle, char*, int)
{
    // A show on the real clock is watched as it plays: without a display it
    // must not play on unseen in an invisible window. (A capture, on its own
    // clock, may render offscreen.)
    if (showTimeIsReal())
        setVideoFallback(VideoFallback::None);
    std::unique_ptr<GLWindow> application = createApplication();
    if (!application)
        return 1;
    if (application->closing)   // the user chose to close before the window was made
        return application->exitCode;
    // Without a GL context (its failure already reported) nothing can be
    // drawn: the show's set-up would only add failures that follow from it.
    if (!currentContext())
        return 1;
    application->init();
    FrameObserver* observer = application->frameObserver();
    if (observer)
        observer->loopStarting();

    Message msg;   // the most recent message; its window receives the swaps
    for (;;) {
        bool quit = false;
        while (peekMessage(msg)) {
            if (!getMessage(msg)) {
                quit = true;
                break;
            }
            dispatchMessage(msg);
        }
        if (quit)
            break;
        swapBuffers(getDC(msg.window));
        application->idle();
        if (observer && observer->wantsClose())
            postMessage(application->hwnd, Msg::Close);
    }
    if (observer)
        observer->loopEnded();
    const int status = application->exitCode;
    application.reset();
    return status;
}
