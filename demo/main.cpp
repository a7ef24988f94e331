// main.cpp -- the programs demo640 and demo1024: the same show, two window sizes
#include "demo/capture/capture_setup.h"
#include "demo/capture/frame_capture.h"
#include "demo/demo.h"
#include "demo/options.h"
#include "platform/display.h"
#include "platform/process.h"

#ifndef DEMO_WIDTH
#error "DEMO_WIDTH and DEMO_HEIGHT choose the deliverable"
#endif

namespace {
DemoOptions options;   // from the command line, before the Demo is made
}   // namespace

std::unique_ptr<GLWindow> createApplication()
{
    return std::make_unique<Demo>(options.windowWidth(DEMO_WIDTH), options.windowHeight(DEMO_HEIGHT), options);
}

int main(int argc, char** argv)
{
    const OptionsResult parsed = parseOptions(argc, argv);
    if (const std::optional<int> exitCode = reportOptions(parsed))
        return *exitCode;   // --help, or a usage message and 2
    options = parsed.options;
    platform::setDesktopFullscreen(options.desktop);
    if (!prepareCapture(options))   // virtual clocks, headless driver, output checks; prints why it fails
        return 1;
    if (!options.capturing())
        platform::limitRendererThreads(platform::liveShowRendererThreads);
    const int result = WinMain(platform::getModuleHandle(), nullptr, nullptr, 0);
    return result != 0 ? result : captureExitCode();
}
