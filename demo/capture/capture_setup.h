// capture_setup.h -- what a capture needs before the window is made
//
// Run from main after the options are parsed and before the Demo is built.
// Does nothing without --capture. With it: checks that the output can be
// written (ffmpeg on PATH for a video, the folder otherwise), installs the
// capture's SIGINT and SIGTERM handlers (interrupt.h), sends every message
// box to standard error instead (a capture never waits for a click), picks
// SDL's offscreen video driver when there is no display, and installs the
// virtual clocks at 0 ms so that even the Demo's construction reads show time.
#pragma once

#include <string>

struct CaptureOptions;

bool prepareCapture(const CaptureOptions& options, std::string& error);
// The same, printing the reason on standard error.
bool prepareCapture(const CaptureOptions& options);
