// SPDX-License-Identifier: MIT
// main_loop_test.cpp -- WinMain: init once, one frame per loop pass, the loop ends on quit
#include "window_fixture.h"

using namespace platform;

namespace {

// Counts what the loop does and closes itself after a number of passes.
class LoopWindow : public GLWindow {
public:
    LoopWindow() : GLWindow({.width = 320, .height = 240, .title = "loop window"}) {}
    void init() override { ++inits; }
    void draw() override { ++draws; }
    void idle() override
    {
        ++idles;
        GLWindow::idle();
        if (idles == 50)
            postMessage(hwnd, Msg::Close);
    }
    static inline int inits = 0, draws = 0, idles = 0;
};

}   // namespace

std::unique_ptr<GLWindow> createApplication() { return std::make_unique<LoopWindow>(); }

TEST_F(WindowTest, MainLoopDrawsOneFramePerPassAndEndsOnClose)
{
    EXPECT_EQ(WinMain(getModuleHandle(), nullptr, nullptr, 0), 0);
    EXPECT_EQ(LoopWindow::inits, 1);   // the derived init, once, after construction
    EXPECT_EQ(LoopWindow::idles, 50);
    // Each pass dispatches the paint the previous idle posted; exposures of
    // the new window may add a frame or two at the start.
    EXPECT_GE(LoopWindow::draws, 49);
    EXPECT_LE(LoopWindow::draws, 53);
}
