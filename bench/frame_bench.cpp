// SPDX-License-Identifier: MIT
// frame_bench.cpp -- the show's frame rate per scene: over the real song, against a bare clear-and-swap loop and a display-list replay
//
// Usage: frame_bench [seconds per measurement, default 0.3]   (under load, figures drift: run it alone)
// Opens the Demo at 1024x768 in a window (with SDL's offscreen driver when
// there is no display), then for every scene position 0-47 measures four
// frame rates, each with glFinish and a swap per frame in the same window and
// context, one right after the other:
//   song    the show over the position as the live show plays it: the real
//           module played offline through the Demo's player, the show clock
//           following the music, one frame every 97 ms of show time: what
//           `demo1024 --benchmark` reaches there, from the same window;
//   bare    a loop that only clears and swaps: the floor of any frame;
//   show    Demo::draw with the music state moving: what the show reaches;
//   replay  one frame of the show (music state and show time frozen) compiled
//           once into a display list and called every frame: the renderer's
//           own cost for that content, with none of our per-frame work.
// It prints show / bare (goal: >= 0.8) and show / replay, how far our code's
// per-frame work is from what the renderer needs for the same picture. The
// frozen frame is also drawn by Demo::draw itself; the two back buffers are
// read and compared, and the count of differing pixels is printed ("same"
// when none differ). For show and replay the music is stopped and the music
// state held synthetic (16 sounding channels, levels and rows moving) so
// every position is measured the same way. The rows cover the whole 128-row
// pattern (rows 0-63 taken in order let a short measurement see only the
// first few rows, where words and helicopters are far away and small).
//
// Against the live show: run both in the same display and on the same cores
// (Xvfb included: `taskset -c A,B xvfb-run ... frame_bench` and the same for
// `demo1024 --benchmark --no-sound`). Every frame here and there ends in the
// same swap; a window with a display pays the copy of the picture to it, the
// offscreen driver does not, so figures taken without a display are faster
// than any live show and are not to be compared with it. Measured that way
// the song and show columns both follow the live show per position within
// the machine's noise (doc/testing.md has the figures).
// Before the table, the time from start to the first frame, split into
// window, fonts, meshes and module, each measured cold in a separate step.
#include "data/show_contract.h"   // the data files' names
#include "demo/demo.h"

#include "platform/clocks.h"   // setShowTimeSource: the frozen frame's show time
#include "platform/dialogs.h"
#include "platform/display.h"
#include "platform/window.h"

#include <GL/gl.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// A music state that keeps every effect busy: channelCount channels with levels and notes moving.
void feedMusicState(Demo& demo, int position, int frame)
{
    constexpr int channels = 16;
    MusicFrame state = demo.musicLink().musicFrame();   // the clocks as they stand
    state.position = position;
    // Rows across the whole 128-row pattern, visited in a scattered order so
    // that even a short measurement sees near and far rows alike: the scenes
    // move their words and meshes with the row (a word at row 127 is close
    // and fills the screen, at row 0 it is far and small).
    state.row = frame * 37 % 128;
    state.channelCount = channels;
    state.ringSegments = channels;
    for (int i = 0; i < channels; ++i) {
        ChannelState& e = state.channels[i];
        e.level = static_cast<std::uint8_t>(255 - (frame * 7 + i * 16) % 256);
        e.note = static_cast<std::uint8_t>((frame / 6 + i * 5) % 120);
        e.instrument = static_cast<std::uint8_t>(1 + i % 8);
        e.mask = CellNote | CellInstrument;
    }
    demo.musicLink().publish(state);
}

// Frames per second of `frame` run with glFinish and a swap, for at least `seconds`.
template <typename Frame>
double measure(platform::DeviceContext dc, double seconds, Frame&& frame)
{
    for (int i = 0; i < 3; ++i) {   // warm-up: display lists and caches
        frame(i);
        glFinish();
        platform::swapBuffers(dc);
    }
    int frames = 0;
    const Clock::time_point start = Clock::now();
    while (frames < 20 || msSince(start) < seconds * 1000.0) {
        frame(frames);
        glFinish();
        platform::swapBuffers(dc);
        ++frames;
    }
    return frames * 1000.0 / msSince(start);
}

// The show time held at one value while this lives; the real clock again afterwards.
class FrozenShowTime {
public:
    explicit FrozenShowTime(std::uint32_t ms)
    {
        platform::setShowTimeSource([ms] { return ms; });
    }
    ~FrozenShowTime() { platform::setShowTimeSource({}); }
    FrozenShowTime(const FrozenShowTime&) = delete;
    FrozenShowTime& operator=(const FrozenShowTime&) = delete;
};

// The show's own music, played offline through the Demo's player on this
// thread (its tick hook feeds the Demo's music state as in the live show),
// with the show clock following the music: frame after frame, showMs moves
// on by a fixed step and the ticks up to it are rendered first. So the
// frames see each position's real channels, levels, rows and clock, the
// content the live show draws there, sampled evenly over the position.
class SongWalk {
public:
    // Show time between two sampled frames: 97 ms, no divisor of the
    // 1-second and 3.6-second cycles of the camera and the channel circle.
    static constexpr std::uint32_t stepMs = 97;

    explicit SongWalk(Demo& d) : show(d)
    {
        PlayerSettings settings;
        show.player.getSettings(settings);
        rate = settings.mixingRate > 0 ? settings.mixingRate : 44100;
        show.player.startOffline();
    }

    Demo& demo() { return show; }
    std::uint32_t clock() const { return clockBase + showMs; }   // the show time of the next frame
    int position() const { return show.musicLink().livePosition(); }
    bool over() const { return ended; }
    // Renders ticks until the music has reached the show time.
    void catchUp()
    {
        while (!ended && played * 1000 / static_cast<std::uint64_t>(rate) < showMs)
            tick();
    }
    // Before `target`, the song is played on without drawing.
    void skipTo(int target)
    {
        while (!ended && position() < target) {
            showMs = static_cast<std::uint32_t>(played * 1000 / static_cast<std::uint64_t>(rate));
            tick();
        }
    }
    void step() { showMs += stepMs; }

private:
    void tick()
    {
        scratch.clear();
        std::size_t frames = 0;
        try {
            frames = show.player.renderTick(scratch);
        } catch (const MikModException&) {
            frames = 0;   // the walk ends; the positions not reached show 0
        }
        const Module* module = show.player.module();
        if (frames == 0 || !module || module->isFinished())
            ended = true;
        played += frames;
    }

    Demo& show;
    int rate = 44100;
    std::uint64_t played = 0;   // sample frames rendered since the song's start
    std::uint32_t clockBase = 1000000, showMs = 0;
    bool ended = false;
    std::vector<std::int16_t> scratch;
};

// Frames per second of the show over `position` of the song walked, each
// frame timed alone (draw, glFinish, swap) as the live show's frames follow
// each other; 0 when the song never plays the position.
double measureSong(SongWalk& song, platform::DeviceContext dc, int position)
{
    song.skipTo(position);
    platform::setShowTimeSource([&song] { return song.clock(); });
    double ms = 0;
    int frames = 0;
    while (!song.over() && song.position() == position) {
        const Clock::time_point start = Clock::now();
        song.demo().draw();
        glFinish();
        platform::swapBuffers(dc);
        ms += msSince(start);
        ++frames;
        song.step();
        song.catchUp();
    }
    platform::setShowTimeSource({});
    return frames > 0 && ms > 0 ? frames * 1000.0 / ms : 0;
}

// One display list name, deleted with its owner. name is 0 when none was free.
class DisplayList {
public:
    DisplayList() : name(glGenLists(1)) {}
    ~DisplayList()
    {
        if (name != 0)
            glDeleteLists(name, 1);
    }
    DisplayList(const DisplayList&) = delete;
    DisplayList& operator=(const DisplayList&) = delete;

    const GLuint name;
};

// The music state of the frozen frame: row 64 (the middle of a pattern), levels and notes part-way through their cycles.
constexpr int frozenFrame = 64;

// Frame frozenFrame of `position` at show time `clock`: drawn, or recorded
// when a list is open. The music state is fed afresh each time because draw
// lowers the levels at its end.
void drawFrozenFrame(Demo& demo, int position, std::uint32_t clock)
{
    const FrozenShowTime frozen(clock);
    feedMusicState(demo, position, frozenFrame);
    demo.draw();
}

// Records the frozen frame into `list` without drawing it; the first GL error
// raised meanwhile, or GL_NO_ERROR. Every sphere the frame needs must already
// be cached: a first sphere would open a list of its own inside this one.
GLenum compileFrozenFrame(Demo& demo, int position, std::uint32_t clock, const DisplayList& list)
{
    while (glGetError() != GL_NO_ERROR) {}
    glNewList(list.name, GL_COMPILE);
    drawFrozenFrame(demo, position, clock);
    glEndList();
    return glGetError();
}

// The back buffer as RGBA bytes, bottom row first; after glFinish, before the swap.
std::vector<unsigned char> readBackBuffer(int width, int height)
{
    std::vector<unsigned char> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

// How many RGBA pixels of two equally sized buffers differ in any byte.
long differingPixels(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b)
{
    long count = 0;
    for (std::size_t i = 0; i + 4 <= std::min(a.size(), b.size()); i += 4)
        if (std::memcmp(a.data() + i, b.data() + i, 4) != 0)
            ++count;
    return count;
}

// `draw`, then glFinish, the back buffer read, and the swap.
template <typename Draw>
std::vector<unsigned char> drawAndRead(platform::DeviceContext dc, const platform::Rect& client, Draw&& draw)
{
    draw();
    glFinish();
    std::vector<unsigned char> pixels = readBackBuffer(client.right, client.bottom);
    platform::swapBuffers(dc);
    return pixels;
}

// One row of the table.
struct PositionFigures {
    double song = 0, bare = 0, show = 0, replay = 0;   // frames per second
    GLenum compileError = GL_NO_ERROR;                 // raised while recording the frozen frame
    long differing = 0;                                // pixels of the replayed list unlike the show's frozen frame
};

// The three frame rates of one position, and the frozen frame drawn both ways and compared.
// The bare loop is measured right before the others, so a change in the
// machine's load during the run shifts the figures of a row alike.
PositionFigures measurePosition(Demo& demo, SongWalk& song, platform::DeviceContext dc, const platform::Rect& client,
                                double seconds, int position)
{
    PositionFigures row;
    row.song = measureSong(song, dc, position);
    row.bare = measure(dc, seconds, [](int) { glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT); });
    row.show = measure(dc, seconds, [&](int frame) {
        feedMusicState(demo, position, frame);
        demo.draw();
    });
    // Drawn first, so the spheres it needs are cached before the list is recorded.
    const std::uint32_t clock = platform::showTime();
    const std::vector<unsigned char> shown = drawAndRead(dc, client, [&] { drawFrozenFrame(demo, position, clock); });
    const DisplayList list;
    row.compileError = list.name == 0 ? GL_OUT_OF_MEMORY : compileFrozenFrame(demo, position, clock, list);
    row.replay = measure(dc, seconds, [&](int) { glCallList(list.name); });
    row.differing = differingPixels(shown, drawAndRead(dc, client, [&] { glCallList(list.name); }));
    return row;
}

void printRow(int position, const PositionFigures& row)
{
    const double ratioBare = row.show / row.bare, ratioReplay = row.show / row.replay;
    std::printf("%8d %9.1f %9.1f %9.1f %9.1f %10.3f %12.3f  ", position, row.song, row.bare, row.show, row.replay,
                ratioBare, ratioReplay);
    if (row.compileError != GL_NO_ERROR)
        std::printf("GL error 0x%04x while recording", row.compileError);
    else if (row.differing == 0)
        std::printf("same");
    else
        std::printf("%ld px differ", row.differing);
    std::printf("%s\n", ratioBare < 0.8 ? "  below 0.8" : "");
}

// Whether the window is SDL's offscreen one: no display named, or that driver asked for.
bool offscreen()
{
    const auto set = [](const char* name) {
        const char* value = std::getenv(name);
        return value != nullptr && *value != '\0';
    };
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    return (driver != nullptr && std::strcmp(driver, "offscreen") == 0) || (!set("DISPLAY") && !set("WAYLAND_DISPLAY"));
}

// Worst (with its position) and mean of one ratio over the positions.
struct RatioSummary {
    double worst = 1e9, sum = 0;
    int worstPosition = 0, count = 0;

    void add(int position, double ratio)
    {
        sum += ratio;
        ++count;
        if (ratio < worst) {
            worst = ratio;
            worstPosition = position;
        }
    }
    double mean() const { return count > 0 ? sum / count : 0; }
};

// The Demo opened, initialised and its first frame drawn, each step timed
// and printed, the font, mesh and module loads timed cold on their own
// before init; null when the module does not load.
std::unique_ptr<Demo> openTimed()
{
    const Clock::time_point start = Clock::now();
    auto demo = std::make_unique<Demo>(1024, 768);
    const double windowMs = msSince(start);

    Clock::time_point t = Clock::now();
    {
        OutlineFont impact(demo->hwnd, "Impact", {.bold = true, .italic = true});
        OutlineFont wingdings(demo->hwnd, "Wingdings", OutlineFontOptions{});
    }
    const double fontsMs = msSince(t);

    t = Clock::now();
    {
        MeshModel helicopter, dinosaur;
        helicopter.load(show::helicopterFile, false);
        dinosaur.load(show::dinosaurFile, true);
    }
    const double meshesMs = msSince(t);

    t = Clock::now();
    {
        Player player;
        try {
            player.loadModule(show::moduleFile);
        } catch (const MikModException& e) {
            std::fprintf(stderr, "frame_bench: %s\n", e.message);
            return nullptr;
        }
    }
    const double moduleMs = msSince(t);

    t = Clock::now();
    demo->init();
    const double initMs = msSince(t);
    demo->musicLink().musicStop(demo->player);
    t = Clock::now();
    demo->draw();
    glFinish();
    platform::swapBuffers(platform::getDC(demo->hwnd));
    const double firstFrameMs = msSince(t);

    std::printf("start to first frame (cold, step by step): window %.1f ms, fonts %.1f ms, meshes %.1f ms, "
                "module %.1f ms, first draw %.1f ms: %.1f ms\n",
                windowMs, fontsMs, meshesMs, moduleMs, firstFrameMs,
                windowMs + fontsMs + meshesMs + moduleMs + firstFrameMs);
    std::printf("Demo::init (warm, all of fonts, module, meshes and music start): %.1f ms\n\n", initMs);
    return demo;
}

// The table of frame rates per scene position and its summary; false when the music cannot be played offline.
bool measureScenes(Demo& demo, double seconds)
{
    const platform::DeviceContext dc = platform::getDC(demo.hwnd);
    const platform::Rect client = platform::getClientRect(demo.hwnd);
    std::printf("%dx%d, %s\n", client.right, client.bottom, reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
    if (offscreen())
        std::printf("no display: an offscreen window, whose swap copies nothing; the live show, which pays that copy, "
                    "is slower than these figures\n");
    std::printf(
        "position  song fps  bare fps  show fps  replay fps  show/bare  show/replay  picture (replay against show)\n");
    RatioSummary againstBare, againstReplay;
    int samePictures = 0;
    std::optional<SongWalk> song;
    try {
        song.emplace(demo);
    } catch (const MikModException& e) {
        std::fprintf(stderr, "frame_bench: cannot play the music offline: %s\n", e.message);
        return false;
    }
    for (int position = 0; position <= 47; ++position) {
        const PositionFigures row = measurePosition(demo, *song, dc, client, seconds, position);
        againstBare.add(position, row.show / row.bare);
        againstReplay.add(position, row.show / row.replay);
        samePictures += row.compileError == GL_NO_ERROR && row.differing == 0;
        printRow(position, row);
    }
    std::printf("\nratio show / bare: worst %.3f (position %d), mean %.3f (goal >= 0.8)\n", againstBare.worst,
                againstBare.worstPosition, againstBare.mean());
    std::printf("ratio show / replay: worst %.3f (position %d), mean %.3f\n", againstReplay.worst,
                againstReplay.worstPosition, againstReplay.mean());
    std::printf("replayed list draws the show's picture at %d of 48 positions\n", samePictures);
    return true;
}

}   // namespace

int main(int argc, char** argv)
{
    const double seconds = argc > 1 ? std::max(0.05, std::atof(argv[1])) : 0.3;
    setenv("SDL_AUDIODRIVER", "dummy", 0);   // the music is started by init; nobody needs to hear it
    std::filesystem::current_path(DEMO_DATA_DIR);
    platform::setDisplayModeHandler([](const platform::DisplayMode&) { return false; });   // stay windowed
    platform::setDialogHandler([](const platform::DialogRequest&) { return platform::DialogAnswer::Yes; });

    std::unique_ptr<Demo> demo = openTimed();   // start to first frame, split
    if (!demo || !measureScenes(*demo, seconds))
        return 1;
    platform::postMessage(demo->hwnd, platform::Msg::Close);
    demo.reset();
    return 0;
}
