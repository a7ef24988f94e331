// SPDX-License-Identifier: MIT
// capture_options.h -- what a capture is asked for: where it goes, its frame rate, where it starts, how long it runs
#pragma once

#include <cstdint>
#include <optional>
#include <string>

// The ranges a capture's options take: the command line checks them, and its
// --help and messages name them from here.
namespace captureLimits {
constexpr int defaultFps = 60;
constexpr int minFps = 1, maxFps = 1000;
constexpr int maxStartPosition = 255;          // order-list positions are bytes
constexpr double maxDurationSeconds = 86400;   // one day of show is plenty (--help says "one day")
constexpr int minJobs = 1, maxJobs = 256;
constexpr int maxOutputThreads = 4096;   // a worker's PNG encoding threads
}   // namespace captureLimits

// Where the song's start position begins and how long the capture's music
// runs: what the music's first, silent pass over the song finds.
struct SongMeasure {
    std::uint64_t samplesBeforeStart = 0;   // sample frames of the song before the start position's first tick
    std::uint64_t length = 0;               // sample frames from there to the music's end
};

struct CaptureOptions {
    std::string capturePath;               // empty: no capture (real-time show)
    int fps = captureLimits::defaultFps;   // capture frame rate, frames per second of show time
    int startPosition = 0;                 // song position the capture begins at
    double durationSeconds = 0;            // > 0: stop after this much show time
    int jobs = 0;                          // --jobs: processes rendering segments at once; 0: as the machine allows

    // One worker of a parallel capture (the hidden --capture-worker): frames
    // before segmentFirst are run without being drawn or written (the music,
    // the clocks and the GL state move on as in a whole capture), the frames
    // from there keep their numbers in the shared folder, and the music from
    // the capture's start goes to workerPath.
    bool worker = false;
    std::uint64_t segmentFirst = 0;    // the first frame written
    std::uint64_t segmentEnd = 0;      // the frame it stops before; 0: where the whole capture would end
    int outputThreads = 0;             // PNG encoding threads; 0: FramePipeline::defaultWorkers()
    std::optional<SongMeasure> song;   // the coordinator's measure: the worker need not measure again
    // The coordinator's requests and this worker's reports (segment_split.h); -1: none.
    int channelIn = -1, channelOut = -1;
    std::string workerPath;

    bool capturing() const { return !capturePath.empty(); }
    // The capture writes a video through ffmpeg (path ends in .mp4 or .mkv), else into a folder.
    bool capturesVideo() const;
};
