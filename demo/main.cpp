// main.cpp -- the programs demo640 and demo1024: the same show, two window sizes
#include "demo/capture/capture_setup.h"
#include "demo/capture/frame_capture.h"
#include "demo/demo.h"
#include "demo/options.h"
#include "platform/display.h"
#include "platform/process.h"

#include "demo/capture/interrupt.h"

#include <SDL.h>   // SDL_InitSubSystem: SDL's signal handlers, before we wrap them

#ifndef _WIN32
#include <csignal>
#include <fcntl.h>    // open, fcntl
#include <unistd.h>   // STDIN_FILENO .. STDERR_FILENO
#endif

#ifndef DEMO_WIDTH
#error "DEMO_WIDTH and DEMO_HEIGHT choose the deliverable"
#endif

namespace {

DemoOptions options;   // from the command line, before the Demo is made

#ifndef _WIN32
// A program started with a standard stream closed (2>&-) would hand that
// number to the first file it opens (music.wav), and the progress text would
// land in the music. Each closed one reads or writes /dev/null instead.
void keepStandardStreamsOpen()
{
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd)
        if (fcntl(fd, F_GETFD) == -1 && open("/dev/null", O_RDWR) == -1)
            _exit(127);   // not even /dev/null: nothing sensible can be done
}
#endif

}   // namespace

std::unique_ptr<GLWindow> createApplication()
{
    return std::make_unique<Demo>(options.windowWidth(DEMO_WIDTH), options.windowHeight(DEMO_HEIGHT), options);
}

int main(int argc, char** argv)
{
#ifndef _WIN32
    keepStandardStreamsOpen();   // before anything else is opened
    // A standard stream into a pipe that closes (| head) must not end the
    // program: the write fails and is ignored. Children get SIGPIPE back.
    std::signal(SIGPIPE, SIG_IGN);
#endif
    const OptionsResult parsed = parseOptions(argc, argv);
    if (const std::optional<int> exitCode = reportOptions(parsed))
        return *exitCode;   // --help, or a usage message and 2
    options = parsed.options;
    platform::setDesktopFullscreen(options.desktop);
    if (!prepareCapture(options))   // virtual clocks, headless driver, output checks; prints why it fails
        return 1;
    if (!options.capturing())
        platform::limitRendererThreads(platform::liveShowRendererThreads);
    if (!options.capturing()) {
        // The real-time show: SDL's handlers ask it to close on the first
        // SIGINT or SIGTERM (on Windows: Ctrl-C); a second one ends it at
        // once, whatever blocks.
        SDL_InitSubSystem(SDL_INIT_EVENTS);
        installSecondSignalExit();
    }
    const int result = WinMain(platform::getModuleHandle(), nullptr, nullptr, 0);
    return result != 0 ? result : captureExitCode();
}
