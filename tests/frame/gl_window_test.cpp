// SPDX-License-Identifier: MIT
// gl_window_test.cpp -- viewport and projection, caption, keys, full screen, close paths, base scene
#include "window_fixture.h"

#include "platform/keys.h"

#include <GL/gl.h>
#include <SDL.h>

#include <chrono>
#include <cmath>

using namespace platform;

namespace {

// A GLWindow that records the calls the frame makes on it.
class ProbeWindow : public GLWindow {
public:
    // The base constructor creates the window, so a test sets its faults, mode answers and hooks
    // before it declares a ProbeWindow. Virtual calls made during that construction still run
    // GLWindow's own methods, not the override below.
    ProbeWindow(bool fullscreenRequest = false, bool wide = false)
        : GLWindow({.width = 640,
                    .height = 480,
                    .title = "probe window",
                    .fullscreenRequest = fullscreenRequest,
                    .wideScreen = wide})
    {
    }
    // Counts instead of passing on to GLWindow::shutdown, so a close path can be checked for
    // running it exactly once.
    void shutdown() override { ++shutdowns; }
    int shutdowns = 0;
};

std::string caption(WindowHandle w)
{
    char buffer[200];
    getWindowText(w, buffer, sizeof buffer);
    return buffer;
}

}   // namespace

TEST_F(WindowTest, ViewportAndProjectionFollowTheClientArea)
{
    ProbeWindow window;
    struct Case {
        int w, h;
        bool wide;
        // Expected viewport. The offsets fit half the client size minus half the viewport, each
        // half cut to a whole number: 1000 wide gives 500 - 355 = 145, and 641 wide gives 320 -
        // 320 = 0. A wide 632x453 keeps its width, and 632 * 9 / 16 = 355.5 is cut to 355 rows.
        GLint x, y, vw, vh;
    } const cases[] = {
        {640, 480, false, 0, 0, 640, 480},   {480, 640, false, 0, 80, 480, 480}, {640, 480, true, 0, 60, 640, 360},
        {1024, 768, true, 0, 96, 1024, 576}, {632, 453, true, 0, 49, 632, 355},  {1000, 400, true, 145, 0, 711, 400},
        {640, 360, true, 0, 0, 640, 360},    {641, 360, true, 0, 0, 640, 360},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + (c.wide ? " wide" : ""));
        // Set before resize(), which works out the viewport from this flag and the size it is
        // given.
        window.wideScreen = c.wide;
        window.resize(c.w, c.h);
        GLint viewport[4];
        glGetIntegerv(GL_VIEWPORT, viewport);
        EXPECT_EQ(viewport[0], c.x);
        EXPECT_EQ(viewport[1], c.y);
        EXPECT_EQ(viewport[2], c.vw);
        EXPECT_EQ(viewport[3], c.vh);

        GLfloat projection[16];
        glGetFloatv(GL_PROJECTION_MATRIX, projection);
        // Elements 0 and 5 scale x and y, so their quotient is the aspect ratio. It must be that
        // of the whole-pixel viewport: 632 / 355 = 1.7803, which this tolerance tells from 16 / 9
        // = 1.7778.
        EXPECT_NEAR(projection[5] / projection[0], static_cast<double>(c.vw) / c.vh, 1e-5);
        EXPECT_NEAR(projection[5], 1.0, 1e-6);   // 90 degrees: cot(45) = 1
        GLint mode;
        glGetIntegerv(GL_MATRIX_MODE, &mode);
        // resize() has to hand back the modelview matrix as the current one, or later transforms
        // would pile up on the projection.
        EXPECT_EQ(mode, GL_MODELVIEW);
    }
}

TEST_F(WindowTest, CaptionShowsTheFrameRateAfterMoreThan500ms)
{
    ProbeWindow window;
    window.title = "quandrel : tavi rulk";
    std::uint32_t now = 10000;
    // The lambda holds `now` by reference, so assigning to it moves the clock. The window was
    // built before the hook was in place, which is why intervalStart is set by hand below.
    const ScopedHook clock(setTickCountSource, [&] { return now; });

    // Leftovers from creating the window would otherwise be counted among the paints at the end.
    drainQueue();
    window.intervalStart = 10000;
    window.frameCount = 30;
    setWindowText(window.hwnd, "before");
    // Exactly 500 ms is not yet enough: caption and count stay as they were. The count of 30 also
    // shows that idle() itself counts no frame.
    now = 10500;
    window.idle();
    EXPECT_EQ(caption(window.hwnd), "before");
    EXPECT_EQ(window.frameCount, 30);

    now = 10501;
    window.idle();
    // 30 frames in 501 ms: 30 * 1000 / 501 = 59.88.
    EXPECT_EQ(caption(window.hwnd), "quandrel : tavi rulk : (640x480) fps=59.88");
    EXPECT_EQ(window.frameCount, 0);
    EXPECT_EQ(window.intervalStart, 10501u);

    // Every idle asks for the next frame (an exposure may add one more).
    int paints = 0;
    for (const Message& m : drainQueue())
        paints += m.kind == Msg::Paint;
    EXPECT_GE(paints, 2);
}

TEST_F(WindowTest, CaptionIntervalSurvivesTheClockWrap)
{
    ProbeWindow window;
    // 256 ms short of the wrap, so 1000 ms later the clock reads 744. Unsigned 32-bit subtraction
    // still gives 744 - 0xFFFFFF00 = 1000, and 10 frames in that second make 10.00. Signed or
    // wider arithmetic would not.
    std::uint32_t now = 0xFFFFFF00u;
    const ScopedHook clock(setTickCountSource, [&] { return now; });
    window.intervalStart = now;
    window.frameCount = 10;
    now += 1000;   // wraps past 2^32
    window.idle();
    EXPECT_EQ(window.frameCount, 0);
    EXPECT_NE(caption(window.hwnd).find("fps=10.00"), std::string::npos);
}

TEST_F(WindowTest, KeysTheWindowDoesNotHandleReachTheDefaultHandler)
{
    ProbeWindow window;
    // Creating the window may already have reached the default handler, so only the increase is
    // compared.
    const int before = defaultWindowProcCalls();
    sendMessage(window.hwnd, Msg::KeyDown, 'Z');
    EXPECT_EQ(defaultWindowProcCalls(), before + 1);
    // Called directly, keyDown() only reports that it has no use for the key; the default handler
    // is reached through sendMessage, so the count does not move here.
    EXPECT_FALSE(window.keyDown('Z'));
    sendMessage(window.hwnd, Msg::KeyDown, 'W');
    EXPECT_EQ(defaultWindowProcCalls(), before + 1);
}

TEST_F(WindowTest, WTogglesWideScreenAndPostsTheClientSize)
{
    ProbeWindow window;
    drainQueue();
    EXPECT_TRUE(window.keyDown('W'));
    EXPECT_TRUE(window.wideScreen);
    const auto messages = drainQueue();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].kind, Msg::Size);
    const Rect client = getClientRect(window.hwnd);
    EXPECT_EQ(messages[0].lParam, sizeParam(client.right, client.bottom));
    // drainQueue() has taken the message off the queue, so it is dispatched by hand. The viewport
    // follows the toggle only through this Size message: 640 wide gives 360 rows.
    dispatchMessage(messages[0]);
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[3], static_cast<GLint>(client.right * 9.0 / 16.0));
}

TEST_F(WindowTest, RefusedFullscreenModeAsksAndGoesOnInAWindowOnYes)
{
    ProbeWindow window;
    answer = DialogAnswer::Yes;
    EXPECT_TRUE(window.keyDown(VK_SPACE));
    // The first refusal left `fullscreen` false, so Space requests full screen again rather than
    // leaving it.
    EXPECT_TRUE(window.keyDown(VK_SPACE));   // asked again every time
    ASSERT_EQ(dialogs.size(), 2u);
    EXPECT_EQ(dialogs[0].caption, "VANT");
    EXPECT_EQ(dialogs[0].text,
              "The Requested Fullscreen Mode Is Not Supported By\nYour Video Card. Use Windowed Mode Instead?");
    EXPECT_EQ(dialogs[0].buttons, DialogButtons::YesNo);
    EXPECT_EQ(dialogs[0].icon, DialogIcon::Exclamation);
    EXPECT_FALSE(window.fullscreen);
    EXPECT_FALSE(hasQuit(drainQueue()));
}

TEST_F(WindowTest, RefusedFullscreenModeQuitsOnNo)
{
    ProbeWindow window;
    answer = DialogAnswer::No;
    window.setFullscreen(true);
    // The question comes first and the closing notice second, hence index 1 below.
    ASSERT_EQ(dialogs.size(), 2u);
    EXPECT_EQ(dialogs[1].text, "Program Will Now Close.");
    EXPECT_EQ(dialogs[1].caption, "ERROR");
    EXPECT_EQ(dialogs[1].icon, DialogIcon::Error);
    EXPECT_FALSE(window.fullscreen);
    EXPECT_TRUE(hasQuit(drainQueue()));
}

TEST_F(WindowTest, FullscreenHidesTheCursorOnceAndLeavingRestoresIt)
{
    // Must precede the window, whose constructor already asks for the full screen mode.
    acceptMode = true;
    ProbeWindow window(true);
    EXPECT_TRUE(window.fullscreen);
    EXPECT_TRUE(displayModeChanged());
    EXPECT_TRUE(dialogs.empty());
    // showCursor returns the counter after its change, so showing once and subtracting 1 gives the
    // value before; the hide that follows puts it back.
    const int hidden = showCursor(true) - 1;   // probe the counter, then undo
    showCursor(false);
    window.setFullscreen(true);   // already on: nothing happens
    EXPECT_EQ(showCursor(true) - 1, hidden);
    showCursor(false);
    window.keyDown('F');
    EXPECT_FALSE(window.fullscreen);
    EXPECT_FALSE(displayModeChanged());
    EXPECT_EQ(showCursor(true) - 1, hidden + 1);
    showCursor(false);
}

// Desktop full screen asks nothing of the display: a display without a mode of
// the window's size (this test's Xvfb screen) is covered at its own
// resolution, the show letterboxed inside, and Space goes back to a window.
TEST_F(WindowTest, DesktopFullscreenCoversTheScreenAtItsOwnResolution)
{
    acceptMode = false;   // no mode of 640x480 on this display
    // In place before the window is built, since the constructor goes to full screen. With the
    // mode refused above, the empty dialog list shows that no mode was asked for.
    const ScopedHook desktop(setDesktopFullscreen, true);
    ProbeWindow window(true, true);
    EXPECT_TRUE(window.fullscreen);
    EXPECT_TRUE(dialogs.empty());

    const DisplayMode screen = currentDisplayMode();
    // The window manager's answer, however long a loaded machine takes (the
    // limit only ends a wait that would never end).
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    Rect client = getClientRect(window.hwnd);
    // Peeking first means getMessage is called only when a message is waiting, so the loop keeps
    // returning to its size and deadline checks.
    for (Message m;
         (client.right != screen.width || client.bottom != screen.height) && std::chrono::steady_clock::now() < until;
         client = getClientRect(window.hwnd))
        while (peekMessage(m) && getMessage(m))
            dispatchMessage(m);
    ASSERT_EQ(client.right, screen.width);
    ASSERT_EQ(client.bottom, screen.height);
    window.resize(client.right, client.bottom);
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    // Cross-multiplied to compare with 16:9 in whole numbers. A 1280x1024 screen gives 11520
    // against 16384, so the width is filled and the picture is 720 rows high. An exact 16:9 screen
    // takes the same branch.
    if (screen.width * 9 > screen.height * 16) {
        EXPECT_EQ(viewport[3], screen.height);
        EXPECT_EQ(viewport[2], static_cast<int>(screen.height * 16.0 / 9.0));
    } else {
        EXPECT_EQ(viewport[2], screen.width);
        EXPECT_EQ(viewport[3], static_cast<int>(screen.width * 9.0 / 16.0));
    }

    window.keyDown(VK_SPACE);
    EXPECT_FALSE(window.fullscreen);
    EXPECT_FALSE(displayModeChanged());
    EXPECT_TRUE(dialogs.empty());
    // Back in a window that has its frame and title again (made borderless for full screen).
    SDL_Window* sdl = nullptr;
    // SDL window ids start at 1; the one wanted is found by matching its handle.
    for (Uint32 id = 1; id < 256 && !sdl; ++id)
        if (windowFromSdlId(id) == window.hwnd)
            sdl = SDL_GetWindowFromID(id);
    ASSERT_NE(sdl, nullptr);
    EXPECT_FALSE(SDL_GetWindowFlags(sdl) & SDL_WINDOW_BORDERLESS);
}

TEST_F(WindowTest, EveryClosePathReleasesTheContextAndQuits)
{
    struct Path {
        const char* name;
        Msg message;
        int key;
    } const paths[] = {{"close box", Msg::Close, 0},
                       {"destroy", Msg::Destroy, 0},
                       {"escape", Msg::KeyDown, VK_ESCAPE},
                       {"q", Msg::KeyDown, 'Q'}};
    for (const Path& path : paths) {
        SCOPED_TRACE(path.name);
        acceptMode = true;
        ProbeWindow window(true);
        ASSERT_NE(currentContext(), nullptr);
        // Emptied so that a key press can be checked to post one message and nothing else.
        drainQueue();
        sendMessage(window.hwnd, path.message, static_cast<std::uintptr_t>(path.key));
        auto messages = drainQueue();
        if (path.message == Msg::KeyDown) {   // keys post the close message
            ASSERT_EQ(messages.size(), 1u);
            EXPECT_EQ(messages[0].kind, Msg::Close);
            dispatchMessage(messages[0]);
            messages = drainQueue();
        }
        EXPECT_TRUE(hasQuit(messages));
        // Checked while the window object is still alive, so the shutdown and the released context
        // come from the message and not from the destructor.
        EXPECT_EQ(window.shutdowns, 1);
        EXPECT_EQ(currentContext(), nullptr);
        EXPECT_FALSE(window.fullscreen);
        EXPECT_FALSE(displayModeChanged());
    }
}

TEST_F(WindowTest, ContextFailuresReportAndQuitButCreationCompletes)
{
    struct Case {
        Fault fault;
        const char* text;
    } const cases[] = {
        {Fault::ChoosePixelFormat, "Can't Find A Suitable PixelFormat."},
        {Fault::SetPixelFormat, "Can't Set The PixelFormat."},
        {Fault::CreateContext, "Can't Create A GL Rendering Context."},
        {Fault::MakeCurrent, "Can't activate GLRC."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Each round expects exactly one dialog, so the previous round's must go.
        dialogs.clear();
        // The fault has to be armed before the constructor, which sets up the context, and is
        // cleared right after so that nothing later in the round meets it.
        injectFault(c.fault);
        ProbeWindow window;
        injectFault(Fault::None);
        EXPECT_NE(window.hwnd, nullptr);
        ASSERT_EQ(dialogs.size(), 1u);
        EXPECT_EQ(dialogs[0].text, c.text);
        EXPECT_EQ(dialogs[0].caption, "Error");
        EXPECT_EQ(dialogs[0].icon, DialogIcon::Error);
        // After a failed context the frame rate interval is never started.
        EXPECT_EQ(window.intervalStart, 0u);
        EXPECT_TRUE(hasQuit(drainQueue()));
    }
}

TEST_F(WindowTest, ClassAndWindowFailuresEndTheProcess)
{
    // The threadsafe style runs the test binary afresh for each death test instead of carrying on
    // from a bare fork, which is unreliable once a process has threads. The fault is armed inside
    // the statement, so it exists only in the child.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            injectFault(Fault::RegisterClass);
            ProbeWindow window;
        },
        ::testing::ExitedWithCode(1), "");
    EXPECT_EXIT(
        {
            injectFault(Fault::CreateWindow);
            ProbeWindow window;
        },
        ::testing::ExitedWithCode(1), "");
}

TEST_F(WindowTest, BaseSceneQuadSpansTheViewportHeight)
{
    ProbeWindow window;
    window.resize(640, 480);
    const ScopedHook clock(setTickCountSource, [] { return 0u; });   // angle 0
    glClearColor(0, 0, 0, 0);
    window.draw();
    std::vector<std::uint8_t> pixels(640 * 480 * 4);
    // Read before any buffer swap, after which the back buffer's content is undefined.
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, 640, 480, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    // glReadPixels delivers the bottom row first, so y = 477 lies near the top of the picture.
    auto at = [&](int x, int y) { return &pixels[(static_cast<std::size_t>(y) * 640 + x) * 4]; };

    // The quad covers x in [80, 560) at full height; outside it is the clear colour.
    EXPECT_EQ(at(78, 240)[0] + at(78, 240)[1] + at(78, 240)[2], 0);
    EXPECT_EQ(at(562, 240)[0] + at(562, 240)[1] + at(562, 240)[2], 0);
    const std::uint8_t* topLeft = at(82, 477);      // red corner at (-1, 1)
    const std::uint8_t* bottomLeft = at(82, 2);     // green corner at (-1, -1)
    const std::uint8_t* bottomRight = at(557, 2);   // blue corner at (1, -1)
    const std::uint8_t* topRight = at(557, 477);    // black corner at (1, 1)
    // The samples lie about 2 pixels inside the corners, where blending across 480 pixels has
    // changed the corner colour by only about one percent.
    EXPECT_GT(topLeft[0], 230);
    EXPECT_LT(topLeft[1] + topLeft[2], 30);
    EXPECT_GT(bottomLeft[1], 230);
    EXPECT_LT(bottomLeft[0] + bottomLeft[2], 30);
    EXPECT_GT(bottomRight[2], 230);
    EXPECT_LT(bottomRight[0] + bottomRight[1], 30);
    EXPECT_LT(topRight[0] + topRight[1] + topRight[2], 30);
}
