// SPDX-License-Identifier: MIT
// voices.cpp -- the workers' lines read, sorted and said once; the whole capture's progress
#include "capture/parallel/voices.h"

#include "capture/parallel/worker_set.h"

#include <algorithm>
#include <cstdio>

namespace {

constexpr int printedOut = 1, saidOut = 2;   // the worker's descriptors the coordinator reads

// The lines a worker says about the capture itself: the coordinator says its own.
bool capturesOwnLine(const std::string& line)
{
    for (const char* prefix :
         {"capture: preparing the music", "capture failed: ", "capture: kept ", "capture interrupted by ",
          "capture: no video was written", "capture: nothing was written", "capture: stopping"})
        if (line.rfind(prefix, 0) == 0)
            return true;
    return false;
}

}   // namespace

// Elapsed time counts from here; runParallelCapture makes this object after startPlanned.
WorkerVoices::WorkerVoices() : started(workerClock()) {}

void WorkerVoices::relay(const std::string& line)
{
    // Keyed on the whole text, so the same line from several workers, or again from one, is said
    // once.
    if (!relayed.insert(line).second)
        return;
    meter.breakLine();
    std::fprintf(stderr, "%s\n", line.c_str());
}

void WorkerVoices::hear(Worker& w)
{
    w.process.pipe(printedOut).readAvailable(w.unprinted);
    // Writes up to the last newline and keeps the tail for a later call: "ab\ncd" prints "ab" and
    // holds "cd".
    if (const std::size_t end = w.unprinted.rfind('\n'); end != std::string::npos) {
        std::fwrite(w.unprinted.data(), 1, end + 1, stdout);
        std::fflush(stdout);
        w.unprinted.erase(0, end + 1);
    }
    w.process.pipe(saidOut).readAvailable(w.unread);
    // A '\r' ends a line too, as progress lines may be rewritten in place; the empty piece a
    // "\r\n" leaves is skipped below.
    for (std::size_t end; (end = w.unread.find_first_of("\r\n")) != std::string::npos;) {
        std::string line = w.unread.substr(0, end);
        w.unread.erase(0, end + 1);
        while (!line.empty() && line.back() == ' ')
            line.pop_back();   // the progress line's padding
        if (line.empty())
            continue;
        if (line.rfind("frame ", 0) == 0)
            w.lastProgress = line;
        else if (line.rfind("capture failed: ", 0) == 0)
            w.failureLine = line.substr(16);
        else if (!capturesOwnLine(line))
            relay(line);
    }
}

ProgressInfo wholeProgress(const std::vector<Worker>& workers, std::uint64_t total, double forwardCost, double elapsed)
{
    ProgressInfo info;
    info.totalFrames = total;
    info.position = -1;
    double done = 0, all = 0;
    for (const Worker& w : workers) {
        const std::uint64_t end = w.end != 0 ? w.end : total;
        // A worker that ended with 0 counts as complete even if its last report lags; `at` is
        // capped because a split may have shortened the segment.
        const std::uint64_t at = !w.running() && w.status == 0 ? end : std::min(w.at, end);
        info.frame += at > w.first ? at - w.first : 0;
        // With first 100, end 200, at 150 and forwardCost 0.06, done is 6 + 50 = 56 and all is 6 +
        // 100 = 106; alone, after 28 s, that leaves 28 * 50 / 56 = 25 s.
        done += forwardCost * static_cast<double>(std::min(at, w.first)) +
                static_cast<double>(at > w.first ? at - w.first : 0);
        all += forwardCost * static_cast<double>(w.first) + static_cast<double>(end - std::min(end, w.first));
    }
    if (done > 0 && all > 0 && elapsed > 1)
        info.secondsLeft = elapsed * std::max(0.0, all - done) / done;
    return info;
}

void WorkerVoices::update(const std::vector<Worker>& workers, std::uint64_t total, double forwardCost)
{
    meter.update(wholeProgress(workers, total, forwardCost, workerClock() - started));
}

void WorkerVoices::finish(const std::vector<Worker>& workers, std::uint64_t kept, std::uint64_t total)
{
    if (kept == 0)
        return;
    // Finds the worker that drew frame kept - 1. Needs a non-empty list ordered by first, which
    // split() keeps by inserting after the worker it cut. Starts 0, 100, 200: kept 150 gives index
    // 1, kept 100 index 0.
    std::size_t last = 0;
    while (last + 1 < workers.size() && workers[last + 1].first < kept)
        ++last;
    ProgressInfo info{kept, total, 0, 0};
    // Without a matching progress line, position and row stay 0.
    std::sscanf(workers[last].lastProgress.c_str(), "frame %*s pos %d row %d", &info.position, &info.row);
    meter.finish(info);
}
