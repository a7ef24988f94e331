// SPDX-License-Identifier: MIT
// parallel_capture.cpp -- the plan, the workers, the join: a capture in several processes
#include "capture/parallel_capture.h"

#include "capture/capture_options.h"
#include "capture/capture_outcome.h"
#include "capture/output_place.h"
#include "capture/parallel/join.h"
#include "capture/parallel/voices.h"
#include "capture/parallel/worker_set.h"
#include "capture/video_sink.h"
#include "platform/files.h"   // makePrivateFolder
#include "platform/printable.h"
#include "platform/process.h"   // usableCores, availableMemory
#include "platform/signals.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <thread>

namespace {

// The partial folder made as a capture in one process makes it (earlier
// frames gone), and the private work folder beside the output; why either
// cannot be, in `failed`.
bool makeFolders(const ParallelPlan& plan, const std::string& partial, std::string& work, CaptureOutcome& failed)
{
    if (!plan.video) {
        DirectorySink clear(partial, plan.width, plan.height, 1);
        if (clear.failed()) {
            failed.failure = clear.error();
            failed.left = CaptureOutcome::Left::nothing;
            return false;
        }
    }
    // The workers' music and later frames live in a private folder beside the output (mode 0700, removed at the end).
    work = output_place::temporaryPattern(plan.output);
    if (!platform::makePrivateFolder(work)) {
        failed.failure = "cannot make a temporary folder beside " + plan.output + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

// Said once, when a signal is passed on to the workers.
void sayStopping(const ParallelPlan& plan, const std::string& partial, int signal)
{
    if (plan.video)
        std::fprintf(stderr, "capture: stopping (%s): the frames drawn so far go to %s\n", platform::signalName(signal),
                     platform::printable(output_place::partialVideo(plan.output)).c_str());
    else
        std::fprintf(stderr,
                     "capture: stopping (%s): the frames from the first up to the first one missing "
                     "and their music stay in %s\n",
                     platform::signalName(signal), platform::printable(partial).c_str());
}

// Waits for all. A signal is passed on to every worker, once. A failing
// worker stops those after it (their frames could not be kept), while
// those before it finish: the frames kept are those one process would keep.
void watchWorkers(WorkerSet& set, WorkerVoices& voices, const ParallelPlan& plan, const std::string& partial)
{
    int forwarded = 0;
    while (set.watch([&](Worker& w) { voices.hear(w); })) {
        if (const int signal = platform::interruptSignal(); signal && !forwarded) {
            forwarded = signal;
            set.forward(signal);
            voices.breakLine();
            sayStopping(plan, partial, signal);
        }
        if (!forwarded)
            set.stopAfterFailure();
        if (!forwarded && !set.failing())
            set.askForSplit();
        if (!forwarded)
            voices.update(set.workers(), plan.total, plan.forwardCost);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    for (Worker& w : set.workers())   // what they said last, their encoders' words included
        voices.hear(w);
    voices.breakLine();
}

}   // namespace

bool parallelCaptureSupported() { return platform::spawningAvailable(); }

int defaultCaptureJobs(const CaptureOptions& options, int width, int height)
{
    const int cores = platform::usableCores();
    return fittingCaptureJobs(options, width, height, cores, 0, platform::availableMemory(), cores);
}

int runParallelCapture(const CaptureOptions& options, int width, int height, int jobs,
                       const std::vector<std::string>& arguments, std::uint64_t musicFrames,
                       const MusicRender& renderMusic)
{
    const ParallelPlan plan = planParallelCapture(options, width, height, jobs, platform::usableCores(), musicFrames);
    // The frames go into NAME.partial as a capture in one process writes
    // them: made, earlier frames gone; it takes the folder's place when complete.
    const std::string partial = plan.video ? std::string() : output_place::partialFolder(plan.output);
    std::string work;
    if (CaptureOutcome failed; !makeFolders(plan, partial, work, failed)) {
        failed.report();
        return failed.exitCode();
    }
    std::fprintf(stderr, "capture: %dx%d at %d fps into %s: %llu frames in %zu processes\n", width, height, plan.fps,
                 platform::printable(plan.output).c_str(), static_cast<unsigned long long>(plan.total),
                 plan.starts.size());
    WorkerSet set(plan, work, partial, arguments);
    int code = 1;
    {
        const platform::FollowJobControl jobControl;   // Ctrl-Z and fg stop and continue the workers too
        set.startPlanned();
        // A video's music, rendered and encoded here meanwhile.
        VideoMusic music;
        std::thread audio;
        if (plan.video)
            audio = std::thread([&] { music = renderVideoMusic(plan, renderMusic, work); });
        WorkerVoices voices;
        watchWorkers(set, voices, plan, partial);
        const JoinInput input{plan, set.workers(), work, set.startFailure(), voices};
        if (plan.video) {
            audio.join();
            code = joinVideo(input, music);
        } else {
            code = joinFolder(input, partial);
        }
    }
    std::error_code ec;
    std::filesystem::remove_all(work, ec);
    return code;
}
