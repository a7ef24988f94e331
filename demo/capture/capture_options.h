// capture_options.h -- what a capture is asked for: where it goes, its frame rate, where it starts, how long it runs
#pragma once

#include <string>

struct CaptureOptions {
    std::string capturePath;      // empty: no capture (real-time show)
    int fps = 60;                 // capture frame rate, frames per second of show time
    int startPosition = 0;        // song position the capture begins at
    double durationSeconds = 0;   // > 0: stop after this much show time

    bool capturing() const { return !capturePath.empty(); }
    // The capture writes a video through ffmpeg (path ends in .mp4 or .mkv), else into a folder.
    bool capturesVideo() const;
};
