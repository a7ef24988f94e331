// SPDX-License-Identifier: MIT
// plan.h -- a parallel capture's plan: its segments, what a frame costs, and how many workers fit
//
// Pure functions of the capture's size, frames and the machine's figures
// (cores, memory) handed in: nothing here starts or measures anything.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct CaptureOptions;

// What a parallel capture does, worked out before any worker starts.
struct ParallelPlan {
    std::string output;   // the capture's path: a folder, or a video's file
    bool video = false;
    int fps = 0;
    int width = 0, height = 0;
    std::uint64_t total = 0;             // frames of the whole capture
    std::vector<std::uint64_t> starts;   // the first segments' first frames, the first 0
    double forwardCost = 0;              // a frame run undrawn, against one drawn (fastForwardCost)
    int share = 1;                       // each worker's share of the cores
};

// The plan for `jobs` workers on `cores` cores: the frames before the music
// ends (musicFrames) or --duration's.
ParallelPlan planParallelCapture(const CaptureOptions& options, int width, int height, int jobs, int cores,
                                 std::uint64_t musicFrames);

// Where a worker's output goes: its music (a video's segment, or a WAV from
// the capture's start) and, for a folder, its frames.
struct WorkerFiles {
    std::string music;
    std::string frames;   // empty for a video
};
// The files of the worker named `number` whose segment starts at `first`:
// the first worker writes into the partial folder itself, the others into
// the private work folder.
WorkerFiles workerFiles(const ParallelPlan& plan, const std::string& work, const std::string& partial,
                        std::uint64_t first, int number);

// The most of `jobs` workers (at least one) on `cores` cores that fit in
// 80 % of `available` bytes, each taking captureWorkerBytes and musicBytes
// (what loading this module took: measured by the coordinator, made again
// by every worker). available 0 (not known): jobs.
int fittingCaptureJobs(const CaptureOptions& options, int width, int height, int jobs, std::uint64_t musicBytes,
                       std::uint64_t available, int cores);
// What one worker may take at most: GL buffers, frames in flight, and for a
// video the encoder's lookahead and threads. x264 at 3840x2160 measured
// 0.9 GB on 3 threads and 2.3 GB on its own choice for 15 cores; reckoned
// as 0.8 GB + 0.1 GB a thread, and 3.5 GB when it picks (encoderThreads 0).
std::uint64_t captureWorkerBytes(const CaptureOptions& options, int width, int height, int encoderThreads = 0);

// What a frame run undrawn costs against one drawn and written, at a size,
// into PNGs or a video: measured on the show in a worker's CPU time, 0.06 at
// 640x480 for PNGs (about 0.5 ms against 10), 0.045 for a video (the
// undrawn frame's cost is the vertices and the music, the drawn one's
// grows with the pixels).
double fastForwardCost(int width, int height, bool video);
// Segment starts for `jobs` workers over `frames` frames (the first 0),
// sized so that each worker, running the frames before its segment at
// forwardCost of a drawn one, takes about as long. Never more segments than
// frames; every segment at least one frame.
std::vector<std::uint64_t> segmentStarts(std::uint64_t frames, int jobs, double forwardCost);
