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

#include <string>

struct CaptureOptions;

bool prepareCapture(const CaptureOptions& options, std::string& error);
// The folder check alone: the folder, or its nearest existing parent, is a folder we may write into.
bool checkFolderOutput(const std::string& folder, std::string& error);
// The same, printing the reason on standard error.
bool prepareCapture(const CaptureOptions& options);
