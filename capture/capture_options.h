// SPDX-License-Identifier: MIT
// capture_options.h -- what a capture is asked for: where it goes, its frame rate, where it starts, how long it runs
#pragma once

#include "capture/worker_assignment.h"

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

struct CaptureOptions {
    std::string capturePath;               // empty: no capture (real-time show)
    int fps = captureLimits::defaultFps;   // capture frame rate, frames per second of show time
    int startPosition = 0;                 // song position the capture begins at
    double durationSeconds = 0;            // > 0: stop after this much show time
    int jobs = 0;                          // --jobs: processes rendering segments at once; 0: as the machine allows

    // One worker of a parallel capture (the hidden --capture-worker: worker_assignment.h).
    std::optional<WorkerAssignment> worker;
    std::optional<SongMeasure> song;   // the coordinator's measure: the worker need not measure again

    bool capturing() const { return !capturePath.empty(); }
    // The first frame written: a worker's segment's, else 0.
    std::uint64_t segmentFirst() const { return worker ? worker->first : 0; }
    // PNG encoding threads; 0: FramePipeline::defaultWorkers().
    int outputThreads() const { return worker ? worker->outputThreads : 0; }
    // The capture writes a video through ffmpeg (path ends in .mp4 or .mkv), else into a folder.
    bool capturesVideo() const;
};
