// capture_setup.cpp -- output checks, headless video driver, virtual clocks
#include "demo/capture/capture_setup.h"

#include "demo/capture/capture_options.h"
#include "demo/capture/child_process.h"
#include "demo/capture/ffmpeg_command.h"
#include "demo/capture/interrupt.h"
#include "demo/capture/virtual_clock.h"
#include "platform/dialogs.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace {

[[maybe_unused]] bool unset(const char* name)
{
    const char* value = std::getenv(name);
    return !value || !*value;
}

// A capture runs unattended: what would be a message box goes to standard
// error, answered with its first button, and the capture's own failure
// handling ends the run with exit code 1.
platform::DialogAnswer printInsteadOfBox(const platform::DialogRequest& request)
{
    const bool colon = !request.caption.empty() && request.caption.back() == ':';
    std::fprintf(stderr, "%s%s %s\n", request.caption.c_str(), colon ? "" : ":", request.text.c_str());
    return request.buttons == platform::DialogButtons::YesNo ? platform::DialogAnswer::Yes : platform::DialogAnswer::Ok;
}

}   // namespace

bool prepareCapture(const CaptureOptions& options, std::string& error)
{
    if (!options.capturing())
        return true;
    if (options.capturesVideo()) {
        const char* path = std::getenv("PATH");
        if (!findOnPath("ffmpeg", path ? path : "")) {
            error = ffmpegMissingMessage();
            return false;
        }
    } else {
        std::error_code ec;
        std::filesystem::create_directories(options.capturePath, ec);
        if (!std::filesystem::is_directory(options.capturePath)) {
            error = "cannot create the folder " + options.capturePath + (ec ? ": " + ec.message() : "");
            return false;
        }
    }
    installInterruptHandlers();   // before SDL starts, which then leaves SIGINT and SIGTERM to us
    platform::setDialogHandler(printInsteadOfBox);
#ifndef _WIN32   // Windows always has a desktop to make the hidden window on
    // Without a display SDL could pick a console driver; the capture wants no screen at all.
    if (unset("DISPLAY") && unset("WAYLAND_DISPLAY") && unset("SDL_VIDEODRIVER"))
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
#endif
    installVirtualClocks();
    setVirtualTime(0);
    return true;
}

bool prepareCapture(const CaptureOptions& options)
{
    std::string error;
    if (prepareCapture(options, error))
        return true;
    std::fprintf(stderr, "capture: %s\n", error.c_str());
    return false;
}
