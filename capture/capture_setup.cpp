// SPDX-License-Identifier: MIT
// capture_setup.cpp -- output checks, headless video driver, virtual clocks
#include "capture/capture_setup.h"

#include "capture/capture_options.h"
#include "capture/ffmpeg_command.h"
#include "capture/output_place.h"
#include "capture/video_sink.h"
#include "capture/virtual_clock.h"
#include "platform/capabilities.h"   // drawWithoutScreenIfNoDisplay
#include "platform/child_process.h"
#include "platform/dialogs.h"
#include "platform/files.h"   // keepFromChildren, kindOf
#include "platform/signals.h"
#include "platform/spawned_process.h"   // spawningAvailable

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>

namespace {

// A capture runs unattended: what would be a message box goes to standard
// error, answered with its first button, and the capture's own failure
// handling ends the run with exit code 1.
platform::DialogAnswer printInsteadOfBox(const platform::DialogRequest& request)
{
    const bool colon = !request.caption.empty() && request.caption.back() == ':';
    std::fprintf(stderr, "%s%s %s\n", request.caption.c_str(), colon ? "" : ":", request.text.c_str());
    return request.buttons == platform::DialogButtons::YesNo ? platform::DialogAnswer::Yes : platform::DialogAnswer::Ok;
}

// The nearest of a path's folders that exists (the rest is made at the first frame), checked to be one we may write into.
bool checkWritableParent(const std::string& folder, std::string& error)
{
    std::filesystem::path existing(folder);
    std::optional<platform::PathKind> kind;
    for (;;) {
        if ((kind = platform::kindOf(existing.string())))
            break;
        if (errno != ENOENT && errno != ENOTDIR) {   // ENOTDIR: a file on the way, found below
            error = "cannot use " + existing.string() + ": " + std::strerror(errno);
            return false;
        }
        const std::filesystem::path parent = existing.parent_path();
        existing = parent.empty() || parent == existing ? std::filesystem::path(".") : parent;
    }
    if (*kind != platform::PathKind::Folder) {
        error = existing.string() == folder ? folder + " is not a folder"
                                            : existing.string() + " (in " + folder + ") is not a folder";
        return false;
    }
    if (!platform::mayWriteInto(existing.string())) {
        error = (existing.string() == folder ? "cannot write into the folder " : "cannot create a folder in ") +
                existing.string() + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

}   // namespace

bool checkFolderOutput(const std::string& folder, std::string& error)
{
    // The frames go into NAME.partial beside the folder, which takes the folder's place when complete:
    // the folder's parent must let us make and rename folders, the folder (if there) must be one.
    if (!output_place::namesFit(folder, false, error))
        return false;
    const output_place::Place place = output_place::placeOf(folder);
    const std::string target = (std::filesystem::path(place.parent) / place.name).string();
    if (platform::kindOf(target) == platform::PathKind::Other) {
        error = folder + " is not a folder";
        return false;
    }
    // Immutable or append-only, it could not be replaced at the end, after the whole render.
    if (platform::isUnreplaceable(target)) {
        error = "cannot replace the folder " + folder + ": it is immutable or append-only (lsattr)";
        return false;
    }
    const std::string partial = output_place::partialFolder(folder);
    std::error_code ec;
    const std::filesystem::file_status partialStatus = std::filesystem::symlink_status(partial, ec);   // not followed
    if (std::filesystem::exists(partialStatus) && !std::filesystem::is_directory(partialStatus)) {
        error = partial + " (where the frames are written until the capture is complete) is not a folder";
        return false;
    }
    if (!checkWritableParent(place.parent, error)) {
        if (error.find(" is not a folder") != std::string::npos && error.find(" (in ") == std::string::npos)
            error.insert(error.find(" is not a folder"), " (in " + folder + ")");
        return false;
    }
    return true;
}

std::unique_ptr<output_place::Lock> takeCaptureOutput(const CaptureOptions& options)
{
    if (!options.capturing())
        return nullptr;
    // A worker holds its coordinator's lock, handed down; never passed on to the encoders it starts.
    if (options.worker && platform::spawningAvailable()) {
        platform::keepFromChildren(output_place::workerLockDescriptor);
        return nullptr;
    }
    std::string error;
    // A folder's missing parents are made for the lock file (and go again if the capture writes nothing).
    std::unique_ptr<output_place::Lock> lock =
        output_place::Lock::take(options.capturePath, error, !options.capturesVideo());
    if (!lock) {
        std::fprintf(stderr, "capture: %s\n", error.c_str());
        return nullptr;
    }
    output_place::removeLeftovers(options.capturePath);   // a capture killed here left them: it is gone
    return lock;
}

bool prepareCapture(const CaptureOptions& options, std::string& error)
{
    if (!options.capturing())
        return true;
    if (options.capturesVideo()) {
        if (!platform::findOnPath("ffmpeg", platform::programSearchPath())) {
            error = ffmpegMissingMessage();
            return false;
        }
        if (!checkVideoOutput(options.capturePath, error) || !output_place::namesFit(options.capturePath, true, error))
            return false;
        if (platform::isUnreplaceable(options.capturePath)) {
            error = "cannot replace " + options.capturePath + ": it is immutable or append-only (lsattr)";
            return false;
        }
    } else if (!options.worker && !checkFolderOutput(options.capturePath, error)) {
        return false;
    }
    platform::installInterruptHandlers();   // before SDL starts, which then leaves SIGINT, SIGTERM and SIGHUP to us
    // A progress line into a pipe that has closed (| head) must not end the capture: the write fails, unseen.
    platform::ignoreBrokenPipes();
    platform::setDialogHandler(printInsteadOfBox);
    platform::drawWithoutScreenIfNoDisplay();   // a capture wants no screen at all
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
