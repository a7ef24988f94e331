// demo_test.cpp -- the Demo's lifecycle: caption, debug keys, the end of the show, music errors
#include "demo_fixture.h"

#include "platform/clocks.h"
#include "platform/keys.h"
#include "platform/window.h"

#include <GL/gl.h>

#include <chrono>
#include <regex>
#include <thread>

using namespace platform;
using namespace std::chrono_literals;

namespace {

// Waits up to `limit` for a condition that the mixer thread brings about.
template <typename Condition>
bool eventually(Condition condition, std::chrono::milliseconds limit = 3000ms)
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
// to know afterwards. It gives up (closes) after 20 s of running.
class WatchedDemo : public Demo {
public:
    struct Seen {
        int positionAtClose = -1;
        bool finishedAtClose = false;
        int frames = 0;
        int helicopterVertices = 0, dinosaurVertices = 0;
        bool timedOut = false;
    };

    explicit WatchedDemo(Seen& seen) : Demo(640, 480), seen(seen) {}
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
        if (std::chrono::steady_clock::now() - started > 20s) {
            seen.timedOut = true;
            postMessage(hwnd, Msg::Close);
        }
    }
    void shutdown() override
    {
        seen.positionAtClose = songPosition;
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

WatchedDemo::Seen runShow()
{
    WatchedDemo::Seen seen;
    applicationFactory = [&seen] { return std::make_unique<WatchedDemo>(seen); };
    EXPECT_EQ(WinMain(getModuleHandle(), nullptr, nullptr, 0), 0);
    return seen;
}

} // namespace

TEST_F(DemoTest, CaptionCarriesTheLivePositionAndRowAfterTheFrameRate)
{
    std::uint32_t ticks = 1000;
    setTickCountSource([&ticks] { return ticks; });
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
    setTickCountSource({});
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

TEST_F(DemoTest, DebugKeysSwitchTheLiveGlState)
{
    start();   // no files at all: the music fails, the keys work regardless
    drainQueue();

    const struct {
        int key;
        GLenum capability;
    } toggles[] = {{'B', GL_BLEND},     {'C', GL_CULL_FACE},       {'F', GL_FOG},         {'L', GL_LIGHTING},
                   {'N', GL_NORMALIZE}, {'P', GL_POLYGON_SMOOTH}, {'S', GL_LINE_SMOOTH}};
    for (const auto& t : toggles) {
        const bool before = glIsEnabled(t.capability);
        EXPECT_TRUE(demo->keyDown(t.key));
        EXPECT_NE(glIsEnabled(t.capability), before) << char(t.key);
        demo->keyDown(t.key);
        EXPECT_EQ(glIsEnabled(t.capability), before) << char(t.key);
    }

    const struct {
        int key;
        GLenum source, destination;
    } presets[] = {
        {VK_F1, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA},
        {VK_F2, GL_SRC_ALPHA, GL_DST_ALPHA},
        {VK_F3, GL_SRC_ALPHA_SATURATE, GL_ONE},
        {VK_F4, GL_ONE, GL_DST_ALPHA},
        {VK_F5, GL_ONE_MINUS_SRC_ALPHA, GL_DST_ALPHA},
        {VK_F6, GL_ONE_MINUS_DST_ALPHA, GL_SRC_COLOR},
        {VK_F7, GL_ONE_MINUS_SRC_ALPHA, GL_SRC_COLOR},
        {VK_F8, GL_ONE_MINUS_DST_ALPHA, GL_ONE_MINUS_DST_ALPHA},
        {VK_F9, GL_ONE_MINUS_DST_ALPHA, GL_ONE},
        {VK_F10, GL_SRC_ALPHA, GL_SRC_COLOR},
        {VK_F11, GL_ONE, GL_SRC_COLOR},
        {VK_F12, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_COLOR},
    };
    for (const auto& p : presets) {
        EXPECT_TRUE(demo->keyDown(p.key));
        GLint source = 0, destination = 0;
        glGetIntegerv(GL_BLEND_SRC, &source);
        glGetIntegerv(GL_BLEND_DST, &destination);
        EXPECT_EQ(source, GLint(p.source)) << "F" << p.key - VK_F1 + 1;
        EXPECT_EQ(destination, GLint(p.destination)) << "F" << p.key - VK_F1 + 1;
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
    EXPECT_TRUE(drainQueue().empty());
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
    EXPECT_GT(seen.frames, 10);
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
    const WatchedDemo::Seen seen = runShow();
    const auto errors = musicErrors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].text, "Can't open file");
    EXPECT_EQ(errors[0].buttons, DialogButtons::Ok);
    EXPECT_EQ(errors[0].icon, DialogIcon::Error);
    EXPECT_FALSE(seen.timedOut);
    EXPECT_GT(seen.helicopterVertices, 0);
    EXPECT_GT(seen.dinosaurVertices, 0);
}

TEST_F(DemoTest, BrokenModuleIsReportedWithThePlayersText)
{
    std::FILE* file = std::fopen("mz-lu.it", "wb");
    ASSERT_NE(file, nullptr);
    std::fputs("not a module", file);
    std::fclose(file);
    start();
    const auto errors = musicErrors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].text, "Unknown module type");
    EXPECT_TRUE(hasClose(drainQueue()));
    demo->idle();   // no module to ask: no caption query, no end test on it
    EXPECT_TRUE(demo->keyDown(VK_RIGHT));
}
