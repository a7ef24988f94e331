// SPDX-License-Identifier: MIT
// capture_setup.cpp -- output checks, headless video driver, virtual clocks
#include "capture/capture_setup.h"

#include "capture/capture_options.h"
#include "capture/child_process.h"
#include "capture/ffmpeg_command.h"
#include "capture/interrupt.h"
#include "capture/video_sink.h"
#include "capture/virtual_clock.h"
#include "platform/dialogs.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>   // stat, S_ISDIR
#include <unistd.h>     // access
#ifdef _WIN32
#include "capture/posix_io_win.h"   // X_OK
#endif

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

bool checkFolderOutput(const std::string& folder, std::string& error)
{
    // The folder itself, or the nearest of its parents that exists (the rest is made at the first frame).
    std::filesystem::path existing(folder);
    struct stat info {};
    for (;;) {
        if (stat(existing.string().c_str(), &info) == 0)
            break;
        if (errno != ENOENT && errno != ENOTDIR) {   // ENOTDIR: a file on the way, found below
            error = "cannot use " + existing.string() + ": " + std::strerror(errno);
            return false;
        }
        const std::filesystem::path parent = existing.parent_path();
        existing = parent.empty() || parent == existing ? std::filesystem::path(".") : parent;
    }
    if (!S_ISDIR(info.st_mode)) {
        error = existing.string() == folder ? folder + " is not a folder"
                                            : existing.string() + " (in " + folder + ") is not a folder";
        return false;
    }
    if (access(existing.string().c_str(), W_OK | X_OK) != 0) {
        error = (existing.string() == folder ? "cannot write into the folder " : "cannot create a folder in ") +
                existing.string() + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

bool prepareCapture(const CaptureOptions& options, std::string& error)
{
    if (!options.capturing())
        return true;
    if (options.capturesVideo()) {
        if (!findOnPath("ffmpeg", programSearchPath())) {
            error = ffmpegMissingMessage();
            return false;
        }
        if (!checkVideoOutput(options.capturePath, error))
            return false;
    } else if (!checkFolderOutput(options.capturePath, error)) {
        return false;
    }
    installInterruptHandlers();   // before SDL starts, which then leaves SIGINT, SIGTERM and SIGHUP to us
#ifdef SIGPIPE                    // Windows has none: a write to a closed pipe fails there without a signal
    // A progress line into a pipe that has closed (| head) must not end the capture: the write fails, unseen.
    std::signal(SIGPIPE, SIG_IGN);
#endif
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
