// SPDX-License-Identifier: MIT
// main.cpp -- the programs demo640 and demo1024: the same show, two window sizes
//
// With --capture the show is captured from beside it: a FrameCapture watches
// the Demo's frame loop as GLWindow's observer, made here from the options,
// the Demo's player and the window's size; the Demo knows nothing of it.
#include "capture/capture_outcome.h"
#include "capture/capture_setup.h"
#include "capture/frame_capture.h"
#include "capture/lockstep.h"
#include "capture/output_place.h"
#include "capture/parallel_capture.h"
#include "capture/player_music.h"
#include "demo/demo.h"
#include "demo/options.h"
#include "demo/position_timing.h"
#include "platform/display.h"
#include "platform/display_errors.h"
#include "platform/process.h"
#include "platform/signals.h"
#include "platform/standard_streams.h"
#include "platform/swap_pacing.h"
#include "platform/window.h"   // getClientRect: the capture's picture size

#include <SDL.h>   // SDL_InitSubSystem: SDL's signal handlers, before we wrap them

#include <algorithm>
#include <array>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#ifndef DEMO_WIDTH
#error "DEMO_WIDTH and DEMO_HEIGHT choose the deliverable"
#endif

namespace {

DemoOptions options;   // from the command line, before the Demo is made

// The capture's music measured (and for a video rendered) without a window.
struct WorkerMusic {
    Player player;
    MusicLink link;
    std::unique_ptr<PlayerMusic> music;
    std::vector<std::int16_t> start;   // what startCapture rendered
    CaptureSpan span;                  // where the capture lies in the show

    // Frames before the music ends; nothing when it cannot be measured (the
    // capture in one process then says why). Throws MusicInterrupted when a signal comes first.
    std::optional<std::uint64_t> measure()
    {
        std::fprintf(stderr, "capture: preparing the music...\n");
        FrameCapture::musicAnnounced();   // the capture in one process, if it comes to that, does not say it again
        try {
            {
                // What loading says (a missing module, its reason) is said
                // again by the process that draws: the first worker or this one.
                const platform::QuietStandardError quiet;
                link.musicSetup(player, nullptr, nullptr, DeviceNone);
            }
            music = std::make_unique<PlayerMusic>(player, options.startPosition, FrameCapture::showEndPosition);
            music->startCapture(start);
            if (const std::optional<std::uint64_t> length = music->lengthFrames()) {
                span = captureSpan(music->startSample(), *length, options.fps, OfflineMusic::mixingRate);
                return span.frames;
            }
        } catch (const MusicInterrupted&) {
            throw;
        } catch (const std::exception&) {
        } catch (const MikModException&) {
        }
        return std::nullopt;
    }
    // The whole capture's music, from its first frame's time on; why it stopped short, empty when it did not.
    std::string render(std::vector<std::int16_t>& out)
    {
        out = start;
        try {
            while (music->renderTick(out) > 0) {}
        } catch (const std::exception& e) {
            return e.what();
        }
        const auto lead = static_cast<std::size_t>(span.leadSamples) * OfflineMusic::channels;
        out.erase(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(std::min(lead, out.size())));
        return {};
    }
};

// A capture in several processes at once (parallel_capture.h), when the
// machine and --jobs give more than one; nothing when it runs here.
std::optional<int> runInWorkers(int argc, char** argv)
{
    if (!options.capturing() || options.worker || !parallelCaptureSupported())
        return std::nullopt;
    const int width = options.windowWidth(DEMO_WIDTH), height = options.windowHeight(DEMO_HEIGHT);
    int jobs = options.jobs > 0 ? options.jobs : defaultCaptureJobs(options, width, height);
    if (jobs <= 1)
        return std::nullopt;
    WorkerMusic music;
    std::optional<std::uint64_t> frames;
    try {
        const std::uint64_t before = platform::residentBytes();
        frames = music.measure();
        // What this module made the player take, each worker takes again: the processes must fit together.
        const std::uint64_t after = platform::residentBytes();
        const std::uint64_t musicBytes = after > before ? after - before : 0;
        const std::uint64_t available = platform::availableMemory();
        if (const int fit =
                fittingCaptureJobs(options, width, height, jobs, musicBytes, available, platform::usableCores());
            fit < jobs) {
            std::fprintf(stderr,
                         "capture: %d processes would need more than the memory available (%llu MB; this module "
                         "takes %llu MB a process): %d processes instead\n",
                         jobs, static_cast<unsigned long long>(available >> 20),
                         static_cast<unsigned long long>(musicBytes >> 20), fit);
            jobs = fit;
        }
    } catch (const MusicInterrupted&) {
        CaptureOutcome interrupted;
        interrupted.signal = platform::interruptSignal() ? platform::interruptSignal() : SIGINT;
        interrupted.madeOutput = false;
        interrupted.report();
        return interrupted.exitCode();
    }
    if (!frames || *frames < 2 || jobs <= 1)
        return std::nullopt;
    // The workers take the song as measured here instead of each measuring it again.
    std::vector<std::string> arguments(argv + 1, argv + argc);
    if (const std::optional<SongMeasure> song = music.music->measure())
        arguments.push_back(songArgument(*song));
    return runParallelCapture(options, width, height, jobs, arguments, *frames,
                              [&](std::vector<std::int16_t>& out) { return music.render(out); });
}

// The offline capture beside the show. It is made when the loop starts (the
// Demo's init has loaded the music and the window has its size), sees every
// frame, stops when the show has ended, asks to close when it is done, and
// finishes when the loop ends, while the player it renders still exists.
class CaptureObserver final : public FrameObserver {
public:
    CaptureObserver(Player& player_, platform::WindowHandle window_, std::function<bool()> showEnded_)
        : player(player_), window(window_), showEnded(std::move(showEnded_))
    {
    }
    void loopStarting() override
    {
        const platform::Rect client = platform::getClientRect(window);
        capture = std::make_unique<FrameCapture>(options, player, client.right, client.bottom);
    }
    void beforeFrame() override
    {
        if (capture)
            capture->beforeFrame();   // virtual clocks to this frame's time, due music ticks run
    }
    void afterDraw() override
    {
        if (capture)
            capture->afterDraw();   // read back before the swap
    }
    bool wantsClose() override
    {
        if (!capture)
            return false;
        noteDisplayLoss();
        if (showEnded())
            capture->stop();   // the frames drawn until the window closes are not the show's
        return capture->done();
    }
    void loopEnded() override
    {
        if (capture) {
            noteDisplayLoss();
            capture->finish();   // the output and the closing message; main returns its exit code
        }
        capture.reset();
    }

    // Ends the capture as failed; it finishes with the frames it has.
    void fail(const std::string& why)
    {
        if (capture)
            capture->fail(why);
    }

private:
    // Frames drawn after the X display went away are not the show's: the
    // capture ends as failed, keeping what it wrote before.
    void noteDisplayLoss()
    {
        if (platform::displayLost())
            capture->fail("the X display went away");
    }

    Player& player;
    platform::WindowHandle window;
    std::function<bool()> showEnded;
    std::unique_ptr<FrameCapture> capture;
};

// --benchmark: the show as it plays, timed per song position from the real
// window's frames (each draw and its swap), printed when it ends
// (demo/position_timing.h).
class BenchmarkDemo final : public Demo {
public:
    using Demo::Demo;
    ~BenchmarkDemo() override { timing.print(stdout); }
    void draw() override
    {
        Demo::draw();
        const Module* module = player.module();
        timing.frame(frameMusic().position, PositionTiming::Clock::now(),
                     showEnded() || (module && module->isFinished()));
    }

private:
    PositionTiming timing;
};

}   // namespace

namespace {
// --capture: outlives the loop it watches; main deletes it after the loop.
// Not a static object: a library that calls exit() mid-capture must not
// finish the capture from a static destructor, after the thread-local
// buffers of the frame writers are gone and while their threads still run.
CaptureObserver* captureObserver = nullptr;
}   // namespace

std::unique_ptr<GLWindow> createApplication()
{
    const int width = options.windowWidth(DEMO_WIDTH), height = options.windowHeight(DEMO_HEIGHT);
    const ShowSettings settings{
        .fullscreen = options.wantsFullscreen(), .noSound = options.noSound, .capturing = options.capturing()};
    // The fonts' faces, the module and the meshes are read while the Demo makes the window.
    auto preload = std::make_unique<ShowPreload>(true);
    std::unique_ptr<Demo> demo = options.benchmark
                                     ? std::make_unique<BenchmarkDemo>(width, height, settings, std::move(preload))
                                     : std::make_unique<Demo>(width, height, settings, std::move(preload));
    if (options.capturing()) {
        const Demo* show = demo.get();
        captureObserver = new CaptureObserver(demo->player, demo->hwnd, [show] { return show->showEnded(); });
        demo->setObserver(captureObserver);
    }
    return demo;
}

int main(int argc, char** argv)
{
    platform::keepStandardStreamsOpen();   // before anything else is opened
    // A standard stream into a pipe that closes (| head) must not end the
    // program: the write fails and is ignored. Children get SIGPIPE back.
    platform::ignoreBrokenPipes();
    // Past the file size limit (ulimit -f) a write fails with EFBIG, reported
    // like a full disk, instead of the signal ending the program unheard.
    // Ignored, it stays ignored in the encoder too.
    platform::ignoreFileSizeLimitSignal();
    const OptionsResult parsed = parseOptions(argc, argv);
    if (const std::optional<int> exitCode = reportOptions(parsed))
        return *exitCode;   // --help, or a usage message and 2
    options = parsed.options;
    options.capturePath = wholeCapturePath(options.capturePath);
    // A parallel capture's worker ends with its coordinator, however that ends (even SIGKILL).
    if (options.worker && !platform::endWithParent())
        return 1;
    platform::setDesktopFullscreen(options.desktop);
    platform::setExactClientSize(options.capturing());   // a capture's frames are the size asked for
    if (!prepareCapture(options))   // virtual clocks, headless driver, output checks; prints why it fails
        return 1;
    // The output is this capture's until main returns (a second capture into it is refused at once).
    const std::unique_ptr<output_place::Lock> outputLock = takeCaptureOutput(options);
    if (options.capturing() && !options.worker && !outputLock)
        return 1;
    if (const std::optional<int> parallel = runInWorkers(argc, argv))
        return *parallel;
    if (!options.capturing()) {
        platform::limitRendererThreads(platform::liveShowRendererThreads);
        // One frame per display refresh; --benchmark measures how fast the frames can go.
        platform::setSwapPacing(options.benchmark ? platform::SwapPacing::Uncapped : platform::SwapPacing::Display);
        // The real-time show: SDL's handlers ask it to close on the first
        // SIGINT or SIGTERM (on Windows: Ctrl-C); a second one ends it at
        // once, whatever blocks.
        SDL_InitSubSystem(SDL_INIT_EVENTS);
        platform::installSecondSignalExit();
    }
    int result = 1;
    try {
        result = WinMain(platform::getModuleHandle(), nullptr, nullptr, 0);
    } catch (const std::bad_alloc&) {
        // A memory limit (ulimit -v) met on the main thread: the capture still
        // finishes below with what it has.
        std::fprintf(stderr, "%s: out of memory\n", argc > 0 && argv[0] ? argv[0] : "demo");
        if (captureObserver)
            captureObserver->fail("out of memory");
    }
    delete std::exchange(captureObserver, nullptr);
    if (result != 0)
        return result;
    if (options.capturing())
        return captureExitCode();
    if (platform::interruptSignal())
        return 128 + platform::interruptSignal();   // the show closed on SIGINT or SIGTERM: said as SIGHUP is (129)
    return platform::displayLost() ? 1 : 0;         // the live show's display went away
}
