// SPDX-License-Identifier: MIT
// voices.h -- what a parallel capture's workers say, said once for all of them
//
// A worker never touches the terminal: the coordinator reads its standard
// error (and the first one's standard output), prints one progress line for
// the whole capture, keeps each worker's last progress and failure lines,
// and says every other line (the show's own messages, an encoder's) once.
#pragma once

#include "capture/progress.h"

#include <cstdint>
#include <set>
#include <string>
#include <vector>

struct Worker;

class WorkerVoices {
public:
    WorkerVoices();
    // Reads what the worker said: its standard output goes to ours whole lines at a time.
    void hear(Worker& w);
    // The whole capture's progress from what the workers last reported.
    void update(const std::vector<Worker>& workers, std::uint64_t total, double forwardCost);
    // The closing progress line: the whole capture's frames kept, at the last one's position (none when 0).
    void finish(const std::vector<Worker>& workers, std::uint64_t kept, std::uint64_t total);
    void breakLine() { meter.breakLine(); }

private:
    void relay(const std::string& line);

    ProgressMeter meter;
    std::set<std::string> relayed;
    double started;
};

// The whole capture's progress from what the workers last reported: the
// frames drawn, and the time left from the share of all the work done (a
// frame run undrawn costs forwardCost of one drawn) in `elapsed` seconds.
ProgressInfo wholeProgress(const std::vector<Worker>& workers, std::uint64_t total, double forwardCost, double elapsed);
