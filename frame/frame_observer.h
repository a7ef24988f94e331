// SPDX-License-Identifier: MIT
// frame_observer.h -- what watches the frame loop from beside the application
//
// An observer sees the loop that WinMain runs around the application object:
// when it starts and ends, each frame before it is drawn and after (the back
// buffer still holds the picture, before the swap), and after every idle it
// may ask the window to close. The offline capture is one; the application
// knows nothing of it. Main thread only, like the loop.
#pragma once

class FrameObserver {
public:
    virtual ~FrameObserver() = default;
    virtual void loopStarting() {}                // after the application's init, before the first message
    virtual void beforeFrame() {}                 // first thing of every frame, before draw
    virtual void afterDraw() {}                   // after draw, before the swap
    virtual bool wantsClose() { return false; }   // after every idle: true posts the window a close
    virtual void loopEnded() {}                   // the loop is over; the application still exists
};
