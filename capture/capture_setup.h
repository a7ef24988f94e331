// SPDX-License-Identifier: MIT
// capture_setup.h -- what a capture needs before the window is made
//
// Run from main after the options are parsed and before the Demo is built.
// Does nothing without --capture. With it: checks what can be known about
// the output before any frame (ffmpeg on PATH and the video's folder for a
// video, the folder or the parent it will be made in otherwise; nothing is
// created yet), installs the capture's SIGINT, SIGTERM and SIGHUP handlers
// (interrupt.h), ignores SIGPIPE (a closed progress channel), sends every message
// box to standard error instead (a capture never waits for a click), picks
// SDL's offscreen video driver when there is no display, and installs the
// virtual clocks at 0 ms so that even the Demo's construction reads show time.
#pragma once

#include "capture/output_place.h"

#include <memory>
#include <string>

struct CaptureOptions;

bool prepareCapture(const CaptureOptions& options, std::string& error);
// The folder check alone: the folder, if there, is a folder we may replace,
// and its parent (or the nearest that exists) one we may write into.
bool checkFolderOutput(const std::string& folder, std::string& error);
// The same, printing the reason on standard error.
bool prepareCapture(const CaptureOptions& options);

// The capture's output locked for this process (and its workers) until the
// lock is dropped, and the leftovers of a dead capture there removed. Null
// without --capture, in a worker (its coordinator holds it) and when
// another capture holds it (the reason printed: the caller exits with 1).
std::unique_ptr<output_place::Lock> takeCaptureOutput(const CaptureOptions& options);
