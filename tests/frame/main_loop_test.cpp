// SPDX-License-Identifier: MIT
// main_loop_test.cpp -- WinMain: init once, one frame per loop pass, the loop ends on quit; the loop's observer
#include "window_fixture.h"

#include <string>

using namespace platform;

namespace {

// Counts what the loop does and closes itself after a number of passes.
class LoopWindow : public GLWindow {
public:
    LoopWindow() : GLWindow({.width = 320, .height = 240, .title = "loop window", .fullscreenRequest = fullscreenStart})
    {
        alive = true;
    }
    ~LoopWindow() override
    {
        alive = false;
        hadWindow = hwnd != nullptr;
    }
    void init() override { ++inits; }
    void draw() override
    {
        ++draws;
        log += 'd';
    }
    void idle() override
    {
        ++idles;
        GLWindow::idle();
        if (idles == 50)
            postMessage(hwnd, Msg::Close);
    }
    static inline int inits = 0, draws = 0, idles = 0;
    static inline bool alive = false;
    static inline bool fullscreenStart = false, hadWindow = false;
    static inline std::string log;                     // d: a draw; the observer's letters between
    static inline FrameObserver* observer = nullptr;   // installed by createApplication
};

// Writes what it sees into the window's log and asks to close after five frames.
class LoopObserver final : public FrameObserver {
public:
    void loopStarting() override { LoopWindow::log += LoopWindow::inits == 1 ? 'S' : '?'; }
    void beforeFrame() override { LoopWindow::log += 'b'; }
    void afterDraw() override
    {
        LoopWindow::log += 'a';
        ++frames;
    }
    bool wantsClose() override { return frames >= 5; }
    void loopEnded() override { LoopWindow::log += LoopWindow::alive ? 'E' : '?'; }
    int frames = 0;
};

}   // namespace

std::unique_ptr<GLWindow> createApplication()
{
    auto window = std::make_unique<LoopWindow>();
    window->setObserver(LoopWindow::observer);
    return window;
}

TEST_F(WindowTest, MainLoopDrawsOneFramePerPassAndEndsOnClose)
{
    LoopWindow::inits = LoopWindow::draws = LoopWindow::idles = 0;
    LoopWindow::observer = nullptr;
    EXPECT_EQ(WinMain(getModuleHandle(), nullptr, nullptr, 0), 0);
    EXPECT_EQ(LoopWindow::inits, 1);   // the derived init, once, after construction
    EXPECT_EQ(LoopWindow::idles, 50);
    // Each pass dispatches the paint the previous idle posted; exposures of
    // the new window may add a frame or two at the start.
    EXPECT_GE(LoopWindow::draws, 49);
    EXPECT_LE(LoopWindow::draws, 53);
}

// The observer sees the loop start after init and end before the window
// goes, and every frame just before and after its draw; its wish to close
// ends the loop like the window's own close.
TEST_F(WindowTest, AnObserverSeesEachFrameAroundItsDrawAndMayCloseTheWindow)
{
    LoopWindow::inits = LoopWindow::draws = LoopWindow::idles = 0;
    LoopWindow::log.clear();
    LoopObserver observer;
    LoopWindow::observer = &observer;
    EXPECT_EQ(WinMain(getModuleHandle(), nullptr, nullptr, 0), 0);
    LoopWindow::observer = nullptr;
    // The paint the idle posted before the close is still drawn; exposures
    // of the new window may add a frame at the start.
    EXPECT_GE(observer.frames, 6);
    EXPECT_LE(observer.frames, 8);
    std::string expected = "S";
    for (int i = 0; i < observer.frames; ++i)
        expected += "bda";
    EXPECT_EQ(LoopWindow::log, expected + "E");
}

// "No" to the question whether to go on in a window ends the program there:
// no window is made, init never runs, nothing more is asked.
TEST_F(WindowTest, NoToTheFullscreenQuestionAtStartEndsTheProgramWithoutAWindow)
{
    LoopWindow::inits = LoopWindow::draws = LoopWindow::idles = 0;
    LoopWindow::fullscreenStart = true;
    answer = DialogAnswer::No;
    EXPECT_EQ(WinMain(getModuleHandle(), nullptr, nullptr, 0), 0);
    LoopWindow::fullscreenStart = false;
    EXPECT_FALSE(LoopWindow::hadWindow);
    EXPECT_EQ(LoopWindow::inits, 0);
    EXPECT_EQ(LoopWindow::draws, 0);
    ASSERT_EQ(dialogs.size(), 2u);
    EXPECT_EQ(dialogs[1].text, "Program Will Now Close.");
}
