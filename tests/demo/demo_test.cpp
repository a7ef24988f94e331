// SPDX-License-Identifier: MIT
// demo_test.cpp -- the Demo's lifecycle: caption, debug keys, the end of the show, music errors
#include "demo_fixture.h"

#include "data/show_contract.h"
#include "harness/scoped_hook.h"
#include "platform/clocks.h"
#include "platform/data_files.h"
#include "platform/keys.h"
#include "platform/window.h"

#include <GL/gl.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <regex>
#include <set>
#include <thread>
#include <vector>

using namespace platform;
using namespace std::chrono_literals;

namespace {

// Waits up to `limit` for a condition that the mixer thread brings about.
template <typename Condition>
bool eventually(Condition condition, std::chrono::milliseconds limit = 30000ms)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

// A Demo run by WinMain that notes, as its window closes, what a test wants
// to know afterwards. It gives up (closes) after 60 s of running.
class WatchedDemo : public Demo {
public:
    struct Seen {
        int positionAtClose = -1;
        bool finishedAtClose = false;
        int frames = 0;
        int helicopterVertices = 0, dinosaurVertices = 0;
        bool timedOut = false;
    };

    explicit WatchedDemo(Seen& seen_) : Demo(640, 480), seen(seen_) {}
    void init() override
    {
        Demo::init();
        started = std::chrono::steady_clock::now();
        if (!player.module()) {   // with no module the arrow keys must not reach for one
            keyDown(VK_RIGHT);
            keyDown(VK_LEFT);
        }
    }
    void draw() override
    {
        ++seen.frames;
        Demo::draw();
    }
    void idle() override
    {
        Demo::idle();
        if (std::chrono::steady_clock::now() - started > 60s) {
            seen.timedOut = true;
            postMessage(hwnd, Msg::Close);
        }
    }
    void shutdown() override
    {
        seen.positionAtClose = musicLink().livePosition();
        const Module* module = player.module();
        seen.finishedAtClose = module && module->isFinished();
        seen.helicopterVertices = helicopter.getVertexCount();
        seen.dinosaurVertices = dinosaur.getVertexCount();
        Demo::shutdown();
    }

private:
    Seen& seen;
    std::chrono::steady_clock::time_point started;
};

// status: what WinMain must return (1: the show could not play).
WatchedDemo::Seen runShow(int status = 0)
{
    WatchedDemo::Seen seen;
    applicationFactory = [&seen] { return std::make_unique<WatchedDemo>(seen); };
    EXPECT_EQ(WinMain(getModuleHandle(), nullptr, nullptr, 0), status);
    return seen;
}

}   // namespace

TEST_F(DemoTest, CaptionCarriesTheLivePositionAndRowAfterTheFrameRate)
{
    std::uint32_t ticks = 1000;
    const ScopedHook clock(setTickCountSource, [&ticks] { return ticks; });
    writeModule(testSong(4, 64, 6, 125, false));
    start();
    ASSERT_TRUE(musicErrors().empty());

    demo->frameCount = 30;
    ticks += 501;
    demo->idle();
    char caption[128];
    getWindowText(demo->hwnd, caption, sizeof caption);
    EXPECT_TRUE(std::regex_match(caption, std::regex(R"(quandrel : tavi rulk : \(640x480\) fps=59\.88 Pos:0 Row:\d+)")))
        << caption;
    EXPECT_FALSE(hasClose(drainQueue()));

    // Between two caption updates the caption is left alone.
    demo->frameCount = 3;
    setWindowText(demo->hwnd, "unchanged");
    demo->idle();
    getWindowText(demo->hwnd, caption, sizeof caption);
    EXPECT_STREQ(caption, "unchanged");
}

TEST_F(DemoTest, ArrowKeysMoveTheSongOnePositionAtATime)
{
    writeModule(testSong(4, 64, 6, 125, false));
    start();
    Module* module = demo->player.module();
    ASSERT_NE(module, nullptr);
    EXPECT_TRUE(demo->keyDown(VK_RIGHT));
    EXPECT_TRUE(eventually([&] { return module->currentPosition() == 1; }));
    EXPECT_TRUE(demo->keyDown(VK_RIGHT));
    EXPECT_TRUE(eventually([&] { return module->currentPosition() == 2; }));
    EXPECT_TRUE(demo->keyDown(VK_LEFT));
    EXPECT_TRUE(eventually([&] { return module->currentPosition() == 1; }));
}

namespace {

struct Rgba {
    double r, g, b, a;
};
Rgba operator*(Rgba c, Rgba factor) { return {c.r * factor.r, c.g * factor.g, c.b * factor.b, c.a * factor.a}; }
Rgba operator+(Rgba x, Rgba y)
{
    const auto clamp = [](double v) { return std::min(v, 1.0); };
    return {clamp(x.r + y.r), clamp(x.g + y.g), clamp(x.b + y.b), clamp(x.a + y.a)};
}
Rgba all(double f) { return {f, f, f, f}; }
Rgba oneMinus(Rgba c) { return {1 - c.r, 1 - c.g, 1 - c.b, 1 - c.a}; }

constexpr Rgba source{0.8, 0.4, 0.2, 0.6}, destination{0.2, 0.4, 0.6, 0.3};

// The blend each debug key stands for, written as arithmetic on the source
// s and the destination d (not as the GL factors the code names).
struct BlendCase {
    int key;
    const char* what;
    Rgba (*blend)(Rgba s, Rgba d);
};
const BlendCase blendCases[] = {
    {VK_F1, "s over d by s's alpha", [](Rgba s, Rgba d) { return s * all(s.a) + d * all(1 - s.a); }},
    {VK_F2, "s by its alpha plus d by its own", [](Rgba s, Rgba d) { return s * all(s.a) + d * all(d.a); }},
    {VK_F3, "s by its alpha saturated against d's, plus d",
     [](Rgba s, Rgba d) {
         const double f = std::min(s.a, 1 - d.a);
         return s * Rgba{f, f, f, 1} + d;
     }},
    {VK_F4, "s plus d by d's alpha", [](Rgba s, Rgba d) { return s + d * all(d.a); }},
    {VK_F5, "s by one minus its alpha, d by its alpha", [](Rgba s, Rgba d) { return s * all(1 - s.a) + d * all(d.a); }},
    {VK_F6, "s by one minus d's alpha, d by s's colour", [](Rgba s, Rgba d) { return s * all(1 - d.a) + d * s; }},
    {VK_F7, "s by one minus its alpha, d by s's colour", [](Rgba s, Rgba d) { return s * all(1 - s.a) + d * s; }},
    {VK_F8, "both by one minus d's alpha", [](Rgba s, Rgba d) { return s * all(1 - d.a) + d * all(1 - d.a); }},
    {VK_F9, "s by one minus d's alpha, plus d", [](Rgba s, Rgba d) { return s * all(1 - d.a) + d; }},
    {VK_F10, "s by its alpha, d by s's colour", [](Rgba s, Rgba d) { return s * all(s.a) + d * s; }},
    {VK_F11, "s plus d by s's colour", [](Rgba s, Rgba d) { return s + d * s; }},
    {VK_F12, "s by its alpha, d by one minus s's colour",
     [](Rgba s, Rgba d) { return s * all(s.a) + d * oneMinus(s); }},
};

// The destination cleared in, the source drawn over it unlit and untested,
// in the blend function in force; one pixel read back.
Rgba blendedPixel()
{
    glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT);
    glDisable(GL_LIGHTING);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_FOG);
    glEnable(GL_BLEND);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glClearColor(static_cast<float>(destination.r), static_cast<float>(destination.g),
                 static_cast<float>(destination.b), static_cast<float>(destination.a));
    glClear(GL_COLOR_BUFFER_BIT);
    glColor4d(source.r, source.g, source.b, source.a);
    glRectf(-1, -1, 1, 1);
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);   // the letterbox: its centre is drawn on
    GLubyte pixel[4] = {};
    glReadPixels(viewport[0] + viewport[2] / 2, viewport[1] + viewport[3] / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopAttrib();
    return {pixel[0] / 255.0, pixel[1] / 255.0, pixel[2] / 255.0, pixel[3] / 255.0};
}

}   // namespace

TEST_F(DemoTest, DebugKeysSwitchTheLiveGlState)
{
    start();   // no files at all: the music fails, the keys work regardless
    drainQueue();

    const struct {
        int key;
        GLenum capability;
    } toggles[] = {{'B', GL_BLEND},     {'C', GL_CULL_FACE},      {'F', GL_FOG},        {'L', GL_LIGHTING},
                   {'N', GL_NORMALIZE}, {'P', GL_POLYGON_SMOOTH}, {'S', GL_LINE_SMOOTH}};
    for (const auto& t : toggles) {
        const bool before = glIsEnabled(t.capability);
        EXPECT_TRUE(demo->keyDown(t.key));
        EXPECT_NE(glIsEnabled(t.capability), before) << char(t.key);
        demo->keyDown(t.key);
        EXPECT_EQ(glIsEnabled(t.capability), before) << char(t.key);
    }

    // Each preset by what it does: a source fragment blended over a known
    // destination, read back, against the blend the key stands for.
    for (const BlendCase& c : blendCases) {
        EXPECT_TRUE(demo->keyDown(c.key));
        const Rgba seen = blendedPixel();
        const Rgba expected = c.blend(source, destination);
        SCOPED_TRACE(std::string("F") + std::to_string(c.key - VK_F1 + 1) + ": " + c.what);
        EXPECT_NEAR(seen.r, expected.r, 2.5 / 255);
        EXPECT_NEAR(seen.g, expected.g, 2.5 / 255);
        EXPECT_NEAR(seen.b, expected.b, 2.5 / 255);
        EXPECT_NEAR(seen.a, expected.a, 2.5 / 255);
    }

    // M: line, point, then fill again.
    for (GLenum expected : {GL_LINE, GL_POINT, GL_FILL}) {
        EXPECT_TRUE(demo->keyDown('M'));
        GLint modes[2] = {};
        glGetIntegerv(GL_POLYGON_MODE, modes);
        EXPECT_EQ(modes[0], GLint(expected));
        EXPECT_EQ(modes[1], GLint(expected));
    }

    EXPECT_FALSE(demo->keyDown('Z'));   // not a key of ours nor of the window's
    // No key asked the window for anything; what the window system itself
    // may post meanwhile (a late expose or size on a loaded machine) is not
    // the keys' doing.
    for (const Message& m : drainQueue())
        EXPECT_TRUE(m.kind == Msg::Paint || m.kind == Msg::Size) << int(m.kind);
}

TEST_F(DemoTest, FTogglesFogWhileSpaceStillTogglesFullScreen)
{
    start();   // windowed: the display refused the mode at construction
    drainQueue();
    ASSERT_FALSE(demo->fullscreen);
    acceptMode = true;
    EXPECT_TRUE(demo->keyDown(VK_SPACE));
    EXPECT_TRUE(demo->fullscreen);
    const bool fog = glIsEnabled(GL_FOG);
    EXPECT_TRUE(demo->keyDown('F'));
    EXPECT_TRUE(demo->fullscreen);
    EXPECT_NE(glIsEnabled(GL_FOG), fog);
    EXPECT_TRUE(demo->keyDown(VK_SPACE));
    EXPECT_FALSE(demo->fullscreen);
}

// The show run by WinMain ends by itself: when the song moves past the last
// scene (position 48), or when its order list runs out first.
TEST_F(DemoTest, ShowClosesItselfAtPosition48)
{
    // Positions 0 to 47 last two rows (~20 ms) each, 48 lasts 200 rows (~2 s):
    // the mixer runs ahead in bursts, but it cannot leave 48 before idle looks.
    itwriter::Song song = testSong(48, 32, 1, 255, true);
    itwriter::Pattern last(200);
    last.cell(0, 0).note = 72;
    last.cell(0, 0).instrument = 1;
    song.patterns.push_back(last);
    song.orders.back() = 1;
    song.orders.push_back(itwriter::OrderEnd);
    writeModule(song);
    const WatchedDemo::Seen seen = runShow();
    EXPECT_FALSE(seen.timedOut);
    EXPECT_TRUE(musicErrors().empty());
    EXPECT_EQ(seen.positionAtClose, 48);
    EXPECT_FALSE(seen.finishedAtClose);
    // The show ran, drawing, until then. How many frames fit into the song's
    // 3 s depends on the machine (a loaded one with two cores drew 5): any
    // frame at all shows the loop ran rather than closing before its first.
    EXPECT_GT(seen.frames, 0);
}

TEST_F(DemoTest, ShowClosesItselfWhenTheSongFinishesEarly)
{
    writeModule(testSong(2, 32, 1, 255, false));   // about 0.6 s of music
    const WatchedDemo::Seen seen = runShow();
    EXPECT_FALSE(seen.timedOut);
    EXPECT_TRUE(musicErrors().empty());
    EXPECT_TRUE(seen.finishedAtClose);
    EXPECT_LE(seen.positionAtClose, 47);
}

TEST_F(DemoTest, MissingModuleIsReportedMeshesStillLoadAndTheWindowCloses)
{
    copyMeshes();
    const WatchedDemo::Seen seen = runShow(1);
    const auto errors = musicErrors();
    ASSERT_EQ(errors.size(), 1u);
    // The player's text, and below it the file and every folder searched.
    const std::string here = std::filesystem::current_path().string();
    EXPECT_EQ(errors[0].text.rfind("Can't open file\n\n\"mz-lu.it\" was not found in:\n    " + here + "\n    ", 0), 0u)
        << errors[0].text;
    EXPECT_NE(errors[0].text.find("\n    " + platform::executableFolder() + "\n"), std::string::npos) << errors[0].text;
    EXPECT_EQ(errors[0].buttons, DialogButtons::Ok);
    EXPECT_EQ(errors[0].icon, DialogIcon::Error);
    EXPECT_FALSE(seen.timedOut);
    EXPECT_GT(seen.helicopterVertices, 0);
    EXPECT_GT(seen.dinosaurVertices, 0);
}

TEST_F(DemoTest, BrokenModuleIsReportedWithThePlayersText)
{
    std::FILE* file = std::fopen(show::moduleFile, "wb");
    ASSERT_NE(file, nullptr);
    std::fputs("not a module", file);
    std::fclose(file);
    start();
    const auto errors = musicErrors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].text,
              "Unknown module type\n\n\"" + (std::filesystem::current_path() / show::moduleFile).string() + "\"");
    EXPECT_EQ(demo->exitCode, 1);
    EXPECT_TRUE(hasClose(drainQueue()));
    demo->idle();   // no module to ask: no caption query, no end test on it
    EXPECT_TRUE(demo->keyDown(VK_RIGHT));
}

// No sound device: the player's box as it always was, and on stderr SDL's
// reason, the driver tried and what to do; the show did not play (exit 1).
TEST_F(DemoTest, NoSoundDeviceSaysWhyAndWhatToDoAndEndsWithStatusOne)
{
    writeModule(testSong(4, 32, 6, 125, false));
    const char* const previous = std::getenv("SDL_AUDIODRIVER");
    const std::string kept = previous ? previous : "";
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);   // SDL starts no driver: as with no device at all
    testing::internal::CaptureStderr();
    const WatchedDemo::Seen seen = runShow(1);
    const std::string err = testing::internal::GetCapturedStderr();
    previous ? setenv("SDL_AUDIODRIVER", kept.c_str(), 1) : unsetenv("SDL_AUDIODRIVER");
    const auto errors = musicErrors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].text, "No directsound drivers present");
    EXPECT_FALSE(seen.timedOut);
    for (const char* says :
         {"no sound: SDL_AUDIODRIVER=no-such-driver: none could start (", "--no-sound", "start it as the desktop user"})
        EXPECT_NE(err.find(says), std::string::npos) << says << " in: " << err;
}

// While the titles play, the live show draws each later scene once a frame,
// unseen (demo/timeline.cpp): the titles' picture stays exactly as it is
// drawn without them, from the first frame (drawn before any of them) to the
// first after the last, and the GL state's stacks are back where they were.
TEST_F(DemoTest, TheLaterScenesMetWhileTheTitlesPlayLeaveThePictureAsItWas)
{
    copyMeshes();   // no module: position 0, row 0 throughout
    const ScopedHook clock(platform::setShowTimeSource, [] { return 4321u; });
    Demo& d = start();
    drainQueue();
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    const auto picture = [&] {
        std::vector<GLubyte> pixels(static_cast<std::size_t>(viewport[2]) * viewport[3] * 4);
        glReadBuffer(GL_BACK);
        glReadPixels(viewport[0], viewport[1], viewport[2], viewport[3], GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        return pixels;
    };
    d.draw();
    const std::vector<GLubyte> first = picture();
    ASSERT_GT(std::set<GLubyte>(first.begin(), first.end()).size(), 8u);   // a picture, not a blank
    constexpr int steps = 2 * (show::lastPosition + 1 - show::fogScene);
    for (int frame = 1; frame <= steps; ++frame) {   // the last is drawn after every step is done
        d.draw();
        ASSERT_EQ(picture(), first) << "frame " << frame;
        GLint attribDepth = -1, modelviewDepth = -1;
        glGetIntegerv(GL_ATTRIB_STACK_DEPTH, &attribDepth);
        glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &modelviewDepth);
        EXPECT_EQ(attribDepth, 0) << "frame " << frame;
        EXPECT_EQ(modelviewDepth, 1) << "frame " << frame;
        EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST)) << "frame " << frame;
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << "frame " << frame;
    }
}
