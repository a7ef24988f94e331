// SPDX-License-Identifier: MIT
// worker_set.cpp -- the workers' processes, their channels and their splits
#include "capture/parallel/worker_set.h"

#include "capture/output_place.h"
#include "capture/parallel/split_policy.h"
#include "capture/segment_split.h"
#include "capture/worker_assignment.h"
#include "platform/process.h"
#include "platform/signals.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <utility>

namespace {

// The worker's descriptors: the coordinator's requests in, its reports on 3.
constexpr int requestsIn = 0, printedOut = 1, saidOut = 2, reportsOut = 3;

double splitSavingSetting()
{
    const char* text = std::getenv("DEMO_CAPTURE_SPLIT_SECONDS");
    if (!text || !*text)
        return -1;
    char* end = nullptr;
    const double value = std::strtod(text, &end);
    return *end == '\0' && std::isfinite(value) && value >= 0 ? value : -1;
}

}   // namespace

double workerClock()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::string Worker::failure() const
{
    return failureLine.empty() ? "a capture worker failed (exit code " + std::to_string(status) + ")" : failureLine;
}

WorkerSet::WorkerSet(const ParallelPlan& plan_, std::string work_, std::string partial_,
                     std::vector<std::string> arguments_)
    : plan(plan_), work(std::move(work_)), partial(std::move(partial_)), arguments(std::move(arguments_)),
      program(platform::programPath()), environment(platform::environmentEntries()), leastSaving(splitSavingSetting())
{
    if (!std::getenv("LP_NUM_THREADS"))
        environment.push_back("LP_NUM_THREADS=" + std::to_string(plan.share));
}

Worker WorkerSet::planned(std::uint64_t first, std::uint64_t end)
{
    Worker w;
    w.first = first;
    w.end = end;
    w.files = workerFiles(plan, work, partial, first, named++);
    return w;
}

void WorkerSet::startPlanned()
{
    for (std::size_t i = 0; i < plan.starts.size(); ++i) {
        all.push_back(planned(plan.starts[i], i + 1 < plan.starts.size() ? plan.starts[i + 1] : 0));
        if (!start(all.back())) {
            failFrom(all.back().first);
            break;
        }
    }
}

// Starts the worker on its segment: `arguments` and --capture-worker, the
// coordinator's requests on its standard input and its reports on descriptor 3.
bool WorkerSet::start(Worker& w)
{
    const WorkerAssignment assignment{w.first,    w.end,         plan.share,    requestsIn,
                                      reportsOut, w.files.music, w.files.frames};
    platform::SpawnedProcess::Request request{program, arguments, environment, {}};
    for (const std::string& option : assignment.toArguments())
        request.arguments.push_back(option);
    using Descriptor = platform::SpawnedProcess::Descriptor;
    // What it says goes to the coordinator, which speaks for all: a worker
    // never writes to the terminal (with `stty tostop` that would stop it).
    request.descriptors = {{Descriptor::pipeIn, requestsIn},
                           {Descriptor::pipeOut, reportsOut},
                           {w.first == 0 ? Descriptor::pipeOut : Descriptor::nothing, printedOut},
                           {Descriptor::pipeOut, saidOut}};
    // The output's lock, held by the worker too: an orphan still finishing keeps the next capture out.
    if (const int lock = output_place::heldLockDescriptor(); lock >= 0)
        request.descriptors.push_back({Descriptor::handed, output_place::workerLockDescriptor, lock});
    std::string reason;
    const platform::SpawnedProcess::Started started = w.process.start(request, reason);
    if (started == platform::SpawnedProcess::Started::noPipe)
        failure = "cannot make a pipe to a capture worker: " + reason;
    else if (started == platform::SpawnedProcess::Started::noProcess)
        failure = "cannot start a capture worker (" + program + "): " + reason;
    if (started != platform::SpawnedProcess::Started::yes)
        return false;
    // Not watched for an immediate exit (interrupt.h): a worker ends with
    // its coordinator by the signal it asked for at its start, and a worker
    // told twice ends its own encoder before it goes.
    w.pid = w.process.id();
    w.startedAt = workerClock();
    return true;
}

void WorkerSet::failFrom(std::uint64_t first) { failedFrom = std::min(failedFrom.value_or(first), first); }

void WorkerSet::reap(Worker& w)
{
    if (!w.running())
        return;
    if (const std::optional<int> status = w.process.reap()) {
        w.status = *status;
        if (w.status != 0 && !(w.told && w.status == 128 + SIGTERM))
            failFrom(w.first);
    }
}

bool WorkerSet::watch(const std::function<void(Worker&)>& hear)
{
    for (Worker& w : all)
        reap(w);
    // What they said, those that have just ended too (a split answered before the end).
    bool any = false;
    for (std::size_t i = 0; i < all.size(); ++i) {
        hear(all[i]);
        listen(i);
        if (!all[i].running()) {
            all[i].asked = false;
            all[i].process.closePipes();
        }
        any = any || all[i].running();
    }
    return any;
}

// Reads what a worker has reported; a split it agreed to starts the
// worker that takes the rest of its segment, right after it.
void WorkerSet::listen(std::size_t i)
{
    all[i].process.pipe(reportsOut).readAvailable(all[i].heard);
    while (const std::optional<segmentSplit::Message> message = segmentSplit::take(all[i].heard)) {
        Worker& w = all[i];
        const double t = workerClock();
        if (!w.spoke) {
            w.spoke = true;
            startTimes.push_back(t - w.startedAt);
        }
        if (message->kind == segmentSplit::Message::at) {
            w.at = std::max(w.at, message->frame);
            if (w.drawingAt == 0 && w.at >= w.first) {
                w.drawingAt = t;
                w.drawingFrom = w.at;
            }
        } else if (message->kind == segmentSplit::Message::cut) {
            w.asked = false;
            w.declined = message->frame == 0;
            if (message->frame != 0 && message->frame > w.first && (w.end == 0 || message->frame < w.end))
                split(i, message->frame);
        }
    }
}

// Worker i's frames from `cut` on are no longer its own: they must be drawn,
// unless the capture is being given up (a signal; a failure before them stops them anyway).
void WorkerSet::split(std::size_t i, std::uint64_t cut)
{
    Worker& w = all[i];
    if (leastSaving >= 0)
        std::fprintf(stderr, "capture: frames %llu-%llu split at %llu\n", static_cast<unsigned long long>(w.first),
                     static_cast<unsigned long long>(w.end != 0 ? w.end : plan.total),
                     static_cast<unsigned long long>(cut));
    Worker rest = planned(cut, w.end);
    w.end = cut;
    if (platform::interruptSignal() || (failedFrom && *failedFrom < rest.first))
        return;
    all.insert(all.begin() + static_cast<std::ptrdiff_t>(i) + 1, std::move(rest));
    if (!start(all[i + 1]))
        failFrom(all[i + 1].first);
}

void WorkerSet::forward(int signal)
{
    for (const Worker& w : all) {
        w.process.signal(signal);
        w.process.resume();   // a stopped one too
    }
}

void WorkerSet::stopAfterFailure()
{
    for (Worker& w : all)
        if (failedFrom && w.first > *failedFrom && w.running() && !w.told) {
            w.told = true;
            w.process.signal(SIGTERM);
        }
}

void WorkerSet::askForSplit()
{
    std::vector<WorkerProgress> progress;
    for (const Worker& w : all)
        progress.push_back(
            {w.running(), w.asked, w.declined, w.end != 0 ? w.end : plan.total, w.at, w.drawingAt, w.drawingFrom});
    const SplitRules rules{plan.starts.size(), plan.forwardCost, leastSaving, startTimes};
    const std::optional<SplitChoice> choice = chooseSplit(progress, rules, workerClock());
    if (!choice)
        return;
    Worker& w = all[choice->worker];
    const std::string line = segmentSplit::splitLine(choice->startCost, plan.forwardCost);
    if (w.process.pipe(requestsIn).write(line) == platform::PipeEnd::Written::whole)
        w.asked = true;
    else
        w.declined = true;
}
