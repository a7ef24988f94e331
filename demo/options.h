// SPDX-License-Identifier: MIT
// options.h -- the demo programs' command line
//
// Without arguments the programs play the show in real time, full screen, as
// they always did. The options add an offline capture of the whole show
// into a video file or a folder of PNG frames and a WAV file.
#pragma once

#include "capture/capture_options.h"

#include <cstdio>
#include <optional>
#include <string>

// The capture's options and the real-time show's own.
struct DemoOptions : CaptureOptions {
    bool windowed = false;       // never change the display mode
    bool noSound = false;        // no sound device: the player's ticks are paced by the clock
    int width = 0, height = 0;   // --size: the window (and capture) size; 0: the program's own
    bool desktop = false;        // full screen at the display's own resolution, no mode change
    bool benchmark = false;      // the real-time show, with frames per second per song position printed at its end

    // A capture never asks for a display mode: the frames come from the back buffer.
    bool wantsFullscreen() const { return !windowed && !capturing(); }
    // The window size: --size, else the program's own.
    int windowWidth(int programWidth) const { return width > 0 ? width : programWidth; }
    int windowHeight(int programHeight) const { return height > 0 ? height : programHeight; }
};

// The sizes --size accepts (the parser checks them, --help and its messages name them).
constexpr int minimumWidth = 320, minimumHeight = 180, maximumWidth = 3840, maximumHeight = 2160;

struct OptionsResult {
    DemoOptions options;
    std::optional<int> exitCode;   // set: end the program at once with this code (0 after --help, 2 on misuse)
    std::string text;              // the help text (stdout) or the usage message (stderr) to print first
};

// Parses argv[1..argc-1]; argv[0] names the program in the messages. Accepts
// "--name value" and "--name=value"; "--" ends the options. Prints nothing.
OptionsResult parseOptions(int argc, const char* const* argv);

// Prints the result's text to the right stream (the help text to `out`, a
// usage message to `err`); returns its exit code, if any: 1 when the help
// text could not be written (a full disk, a closed pipe), with the reason on `err`.
std::optional<int> reportOptions(const OptionsResult& result, std::FILE* out = stdout, std::FILE* err = stderr);

// The capture's PATH as a whole path: a relative one is taken from the
// working directory (the caller's folder), so every message names the place.
// The path unchanged when the working directory cannot be read.
std::string wholeCapturePath(const std::string& path);
