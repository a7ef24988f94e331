// frame_bench.cpp -- the show's frame rate per scene against a bare clear-and-swap loop
//
// Usage: frame_bench [seconds per measurement, default 0.3]   (under load, figures drift: run it alone)
// Opens the Demo at 1024x768 in a window (with SDL's offscreen driver when
// there is no display), then for every scene position 0-47 draws the show
// with glFinish and a swap per frame and prints its frames per second, the
// frames per second of a loop that only clears and swaps in the same window
// and context (measured just before), and their ratio (goal: >= 0.8). The music is stopped and the
// music state held synthetic (16 sounding channels, levels and rows moving)
// so every position is measured the same way. Before that, the time from
// start to the first frame, split into window, fonts, meshes and module,
// each measured cold in a separate step.
#include "demo/demo.h"

#include "platform/dialogs.h"
#include "platform/display.h"
#include "platform/window.h"

#include <GL/gl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start) { return std::chrono::duration<double, std::milli>(Clock::now() - start).count(); }

// A music state that keeps every effect busy: channelCount channels with levels and notes moving.
void feedMusicState(Demo& demo, int position, int frame)
{
    constexpr int channels = 16;
    demo.songPosition = position;
    demo.songRow = frame / 3 % 64;
    demo.channelCount = channels;
    demo.ringSegments = channels;
    for (int i = 0; i < channels; ++i) {
        ChannelEntry& e = demo.ChannelSnapshot[i];
        e.level = static_cast<std::uint8_t>(255 - (frame * 7 + i * 16) % 256);
        e.note = static_cast<std::uint8_t>((frame / 6 + i * 5) % 120);
        e.instrument = static_cast<std::uint8_t>(1 + i % 8);
        e.mask = 3;
    }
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

} // namespace

int main(int argc, char** argv)
{
    const double seconds = argc > 1 ? std::max(0.05, std::atof(argv[1])) : 0.3;
    setenv("SDL_AUDIODRIVER", "dummy", 0);   // the music is started by init; nobody needs to hear it
    std::filesystem::current_path(DEMO_DATA_DIR);
    platform::setDisplayModeHandler([](const platform::DisplayMode&) { return false; });   // stay windowed
    platform::setDialogHandler([](const platform::DialogRequest&) { return platform::DialogAnswer::Yes; });

    // --- start to first frame, split --------------------------------------
    const Clock::time_point start = Clock::now();
    auto demo = std::make_unique<Demo>(1024, 768);
    const double windowMs = msSince(start);

    Clock::time_point t = Clock::now();
    {
        OutlineFont impact(demo->hwnd, "Impact", true, true, true, 0.0f, 0.1f, 255, 0);
        OutlineFont wingdings(demo->hwnd, "Wingdings", false, false, true, 0.0f, 0.1f, 255, 0);
    }
    const double fontsMs = msSince(t);

    t = Clock::now();
    {
        MeshModel helicopter, dinosaur;
        helicopter.load("heli.obj", false);
        dinosaur.load("dino.obj", true);
    }
    const double meshesMs = msSince(t);

    t = Clock::now();
    {
        Player player;
        try {
            player.loadModule("mz-lu.it");
        } catch (const MikModException& e) {
            std::fprintf(stderr, "frame_bench: %s\n", e.message);
            return 1;
        }
    }
    const double moduleMs = msSince(t);

    t = Clock::now();
    demo->init();
    const double initMs = msSince(t);
    demo->musicStop(demo->player);
    const platform::DeviceContext dc = platform::getDC(demo->hwnd);
    t = Clock::now();
    demo->draw();
    glFinish();
    platform::swapBuffers(dc);
    const double firstFrameMs = msSince(t);

    std::printf("start to first frame (cold, step by step): window %.1f ms, fonts %.1f ms, meshes %.1f ms, "
                "module %.1f ms, first draw %.1f ms: %.1f ms\n",
                windowMs, fontsMs, meshesMs, moduleMs, firstFrameMs,
                windowMs + fontsMs + meshesMs + moduleMs + firstFrameMs);
    std::printf("Demo::init (warm, all of fonts, module, meshes and music start): %.1f ms\n\n", initMs);

    // --- frames per second per scene ----------------------------------------
    const platform::Rect client = platform::getClientRect(demo->hwnd);
    std::printf("%dx%d, %s\n", client.right, client.bottom, reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
    // The bare loop is measured right before each scene, so a change in the
    // machine's load during the run shifts both figures of a row alike.
    auto bareFrame = [](int) { glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT); };
    std::printf("position   bare fps   show fps   ratio\n");
    double worst = 1e9, sum = 0;
    int worstPosition = 0;
    for (int position = 0; position <= 47; ++position) {
        const double bare = measure(dc, seconds, bareFrame);
        const double fps = measure(dc, seconds, [&](int frame) {
            feedMusicState(*demo, position, frame);
            demo->draw();
        });
        const double ratio = fps / bare;
        sum += ratio;
        if (ratio < worst) {
            worst = ratio;
            worstPosition = position;
        }
        std::printf("%8d %10.1f %10.1f %7.3f%s\n", position, bare, fps, ratio, ratio < 0.8 ? "  below 0.8" : "");
    }
    std::printf("\nratio show / bare: worst %.3f (position %d), mean %.3f (goal >= 0.8)\n", worst, worstPosition,
                sum / 48);
    platform::postMessage(demo->hwnd, platform::Msg::Close);
    demo.reset();
    return 0;
}
