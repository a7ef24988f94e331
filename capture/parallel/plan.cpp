// SPDX-License-Identifier: MIT
// plan.cpp -- segment starts, memory per worker, the workers' files
#include "capture/parallel/plan.h"

#include "capture/capture_options.h"
#include "capture/lockstep.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

namespace fs = std::filesystem;

ParallelPlan planParallelCapture(const CaptureOptions& options, int width, int height, int jobs, int cores,
                                 std::uint64_t musicFrames)
{
    ParallelPlan plan;
    plan.output = options.capturePath;
    plan.video = options.capturesVideo();
    plan.fps = options.fps;
    plan.width = width;
    plan.height = height;
    plan.total = musicFrames;
    if (options.durationSeconds > 0)
        plan.total = std::min(plan.total, framesForDuration(options.durationSeconds, options.fps));
    plan.forwardCost = fastForwardCost(width, height, plan.video);
    plan.starts = segmentStarts(plan.total, jobs, plan.forwardCost);
    // Each worker's share of the cores for the GL's threads and the PNG encoders.
    plan.share = std::max(1, std::max(cores, 1) / static_cast<int>(plan.starts.size()));
    return plan;
}

WorkerFiles workerFiles(const ParallelPlan& plan, const std::string& work, const std::string& partial,
                        std::uint64_t first, int number)
{
    WorkerFiles files;
    const std::string n = std::to_string(number);
    // The first worker's music goes straight to music.wav: true to its
    // frames at any moment, even if the coordinator is killed.
    files.music = plan.video   ? work + "/segment" + n + ".mkv"
                  : first == 0 ? (fs::path(partial) / "music.wav").string()
                               : work + "/music" + n + ".wav";
    // Later workers write their frames into the private folder: the
    // partial folder only ever holds an unbroken run from the first frame
    // (even after a SIGKILL), and the coordinator moves them in when it joins.
    if (!plan.video)
        files.frames = first == 0 ? partial : work + "/frames" + n;
    return files;
}

std::uint64_t captureWorkerBytes(const CaptureOptions& options, int width, int height, int encoderThreads)
{
    const std::uint64_t frame = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) * 4;
    // The program and its GL (about 150 MB), the back and depth buffers, and
    // the frames waiting for the PNG encoders or the encoder's pipe.
    std::uint64_t bytes = (std::uint64_t(150) << 20) + 2 * frame + 12 * frame;
    if (options.capturesVideo()) {   // x264's lookahead, references and threads, by the pixels of 3840x2160
        const double at4k = encoderThreads > 0 ? 0.8 + 0.1 * encoderThreads : 3.5;
        bytes += static_cast<std::uint64_t>(at4k * double(1ull << 30) * double(width) * height / (3840.0 * 2160.0));
    }
    return bytes;
}

int fittingCaptureJobs(const CaptureOptions& options, int width, int height, int jobs, std::uint64_t musicBytes,
                       std::uint64_t available, int cores)
{
    if (available == 0)
        return std::max(jobs, 1);
    // The most workers that fit, each with its share of the cores (as the plan gives them).
    for (auto n = static_cast<unsigned>(std::max(jobs, 1)); n > 1; --n) {
        const int share = std::max(1, static_cast<int>(static_cast<unsigned>(std::max(cores, 1)) / n));
        if (n * (captureWorkerBytes(options, width, height, share) + musicBytes) <= available * 8 / 10)
            return static_cast<int>(n);
    }
    return 1;
}

double fastForwardCost(int width, int height, bool video)
{
    const double pixels = std::max(1.0, static_cast<double>(width) * height);
    return std::clamp((video ? 0.045 : 0.06) * std::sqrt(640.0 * 480.0 / pixels), 0.01, 0.5);
}

std::vector<std::uint64_t> segmentStarts(std::uint64_t frames, int jobs, double forwardCost)
{
    std::vector<std::uint64_t> starts{0};
    jobs = static_cast<int>(std::min<std::uint64_t>(static_cast<std::uint64_t>(std::max(jobs, 1)), frames));
    if (jobs <= 1)
        return starts;
    // Worker i takes c * s_i + len_i; all equal to L gives s_i = L (1 - (1-c)^i) / c.
    const double c = std::clamp(forwardCost, 1e-3, 1.0);
    const double L = static_cast<double>(frames) * c / (1 - std::pow(1 - c, jobs));
    for (int i = 1; i < jobs; ++i) {
        auto s = static_cast<std::uint64_t>(std::llround(L * (1 - std::pow(1 - c, i)) / c));
        s = std::clamp<std::uint64_t>(s, starts.back() + 1, frames - static_cast<std::uint64_t>(jobs - i));
        starts.push_back(s);
    }
    return starts;
}
