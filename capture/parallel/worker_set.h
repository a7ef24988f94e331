// SPDX-License-Identifier: MIT
// worker_set.h -- a parallel capture's workers: started, watched, split, told of signals and failures
//
// Each worker is this program again on one segment (WorkerAssignment), its
// standard input the coordinator's requests and descriptor 3 its reports
// (segment_split.h), its standard error (and the first one's standard
// output) a pipe the coordinator reads. A worker that ends other than as
// told fails its segment: those after it are stopped (their frames could not
// be kept), those before it finish.
#pragma once

#include "capture/parallel/plan.h"
#include "platform/spawned_process.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

struct Worker {
    std::uint64_t first = 0, end = 0;   // its segment; end 0: the capture's end
    WorkerFiles files;
    platform::SpawnedProcess process;
    long pid = -1;       // its process, kept after it ended (for the messages); -1: never started
    int status = 0;      // exit code, or 128 + the signal
    bool told = false;   // stopped: a worker before it failed

    // What it said (its standard output and error), not yet read to a line's end.
    std::string unread, unprinted;
    std::string lastProgress;   // its last progress line ("frame ...")
    std::string failureLine;    // its last "capture failed: ..." line, without the prefix

    // Its channel (segment_split.h): what it reported.
    std::string heard;               // reports not yet read to a line's end
    double startedAt = 0;            // when it was started
    bool spoke = false;              // it has reported at least once
    std::uint64_t at = 0;            // the frame it runs next, as last reported
    double drawingAt = 0;            // when it reported its first drawn frame (0: not yet)
    std::uint64_t drawingFrom = 0;   // and which frame that was
    bool asked = false;              // a split asked for, not yet answered
    bool declined = false;           // it kept its end when asked: not asked again

    bool running() const { return process.running(); }
    // "a capture worker failed (exit code N)", or what it said of its failure.
    std::string failure() const;
};

// Seconds on a steady clock: the workers' start and report times.
double workerClock();

class WorkerSet {
public:
    // arguments: the program's command line (argv[1..]), given again to every worker.
    WorkerSet(const ParallelPlan& plan, std::string work, std::string partial, std::vector<std::string> arguments);

    // One worker for each of the plan's segments; stops at the first that cannot start.
    void startPlanned();
    // One round: those that ended are reaped, what each one said goes to
    // `hear`, what each one reported is read (a split it agreed to starts the
    // worker for the rest, right after it). False when none runs any more.
    bool watch(const std::function<void(Worker&)>& hear);
    // Passes `signal` on to every running worker (continued if stopped).
    void forward(int signal);
    // Ends the workers after the first failed segment.
    void stopAfterFailure();
    // Asks the worker chooseSplit picks for a split.
    void askForSplit();

    bool failing() const { return failedFrom.has_value(); }
    const std::string& startFailure() const { return failure; }   // why a worker could not start
    std::vector<Worker>& workers() { return all; }

private:
    Worker planned(std::uint64_t first, std::uint64_t end);
    bool start(Worker& w);
    void reap(Worker& w);
    void listen(std::size_t i);
    void split(std::size_t i, std::uint64_t cut);
    void failFrom(std::uint64_t first);

    const ParallelPlan& plan;
    std::string work, partial;
    std::vector<std::string> arguments;
    std::string program;
    std::vector<std::string> environment;
    std::vector<Worker> all;
    int named = 0;                             // workers named so far: each one's files have a number of their own
    std::optional<std::uint64_t> failedFrom;   // the first frame of the first segment that failed
    std::string failure;
    std::vector<double> startTimes;   // from start to a worker's first report, in seconds
    // DEMO_CAPTURE_SPLIT_SECONDS, for tuning and tests: the time in seconds a
    // new worker is reckoned to take to start, and the least a split must
    // save (0: any worker left alone splits); each split is then said. -1: not set.
    double leastSaving = -1;
};
