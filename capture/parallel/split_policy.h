// SPDX-License-Identifier: MIT
// split_policy.h -- which running worker of a parallel capture is asked to give the end of its segment away
//
// When a worker is done early, the one with the most time left is asked to
// give the end of its segment to a new worker (segment_split.h): worth it
// when that saves more than a second and more than a new worker takes to
// start. Pure: the workers' progress and the time in, the choice out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

// What the coordinator knows of one worker's progress.
struct WorkerProgress {
    bool running = false;
    bool asked = false;              // a split asked for, not yet answered
    bool declined = false;           // it kept its end when asked: not asked again
    std::uint64_t end = 0;           // its segment's end (the capture's when it runs to the end)
    std::uint64_t at = 0;            // the frame it runs next, as last reported
    double drawingAt = 0;            // when it reported its first drawn frame, in seconds (0: not yet)
    std::uint64_t drawingFrom = 0;   // and which frame that was
};

struct SplitChoice {
    std::size_t worker;   // the index of the worker to ask
    double startCost;     // a new worker's start, in that worker's drawn frames
};

struct SplitRules {
    std::size_t jobs = 1;             // the most workers running at once
    double forwardCost = 0;           // a frame run undrawn, against one drawn
    double leastSaving = -1;          // >= 0: the start time and the least saving, in seconds (tuning, tests)
    std::vector<double> startTimes;   // how long the workers took from their start to their first report, in seconds
};

// The worker to ask now, at time `now` (in the same seconds as drawingAt);
// nothing when one was asked already and has not answered, when `jobs` run,
// when many splits were made, or when no split saves enough.
std::optional<SplitChoice> chooseSplit(const std::vector<WorkerProgress>& workers, const SplitRules& rules, double now);
