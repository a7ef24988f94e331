// SPDX-License-Identifier: MIT
// startup_bench.cpp -- the real-time demo's time from exec to its first presented frame against a bare SDL2 window's
//
// Usage: startup_bench [runs, default 15]   (needs a display: run it under xvfb-run without one)
// Starts `demo640 --windowed` (from the folder holding its data) and
// bare_window in turns, each with first_frame_probe preloaded: the probe notes
// the moment the first swap returns and ends the process there. The time from
// just before the spawn to that moment is the start-up time. Prints minimum,
// median and maximum of each and the ratio of the medians (goal: <= 1.25).
// Sound goes to SDL's dummy driver unless SDL_AUDIODRIVER is set, so that the
// figure does not depend on a sound server being there.
#include "platform/child_process.h"

#include <fcntl.h>   // O_CLOEXEC
#include <time.h>
#include <unistd.h>   // pipe2, read, close

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

long long nowNs()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

// One start: milliseconds from before the spawn to the first presented frame; negative when it failed.
double startOnce(const std::vector<std::string>& arguments, const char* workDir)
{
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        return -1;
    std::vector<std::string> environment = {std::string("LD_PRELOAD=") + PROBE_LIBRARY, "FIRST_FRAME_FD=3"};
    if (!std::getenv("SDL_AUDIODRIVER"))
        environment.push_back("SDL_AUDIODRIVER=dummy");
    const platform::ChildSetup setup{.workingFolder = workDir,
                                     .discardOutput = true,
                                     .environment = environment,
                                     .passedDescriptor = fds[1],   // where the probe writes the first frame's time
                                     .ownGroup = false};
    platform::ChildProcess demo;
    std::string error;
    const long long start = nowNs();
    const bool started = demo.start(arguments, setup, error);
    close(fds[1]);
    std::string text;
    char buffer[64];
    ssize_t n;
    while (started && (n = read(fds[0], buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<std::size_t>(n));
    close(fds[0]);
    if (started)
        demo.wait();
    if (!started || text.empty())
        return -1;
    return static_cast<double>(std::atoll(text.c_str()) - start) / 1e6;
}

struct Figures {
    double least, median, most;
};

Figures summarise(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return {values.front(), values[values.size() / 2], values.back()};
}

}   // namespace

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
    const std::vector<std::string> demo = {DEMO_PROGRAM, "--windowed"};
    const std::vector<std::string> bare = {BARE_PROGRAM};
    std::vector<double> demoTimes, bareTimes;
    startOnce(bare, DEMO_DATA_DIR);   // warm the file cache and the X server once, unmeasured
    startOnce(demo, DEMO_DATA_DIR);
    for (int i = 0; i < runs; ++i) {
        const double d = startOnce(demo, DEMO_DATA_DIR);
        const double b = startOnce(bare, DEMO_DATA_DIR);
        if (d < 0 || b < 0) {
            std::fprintf(stderr, "startup_bench: a run showed no frame (no display? run it under xvfb-run)\n");
            return 1;
        }
        demoTimes.push_back(d);
        bareTimes.push_back(b);
    }
    const Figures d = summarise(demoTimes), b = summarise(bareTimes);
    std::printf("exec to first presented frame, %d runs each, in turns (min / median / max):\n", runs);
    std::printf("  demo640 --windowed  %6.1f / %6.1f / %6.1f ms\n", d.least, d.median, d.most);
    std::printf("  bare SDL2 window    %6.1f / %6.1f / %6.1f ms\n", b.least, b.median, b.most);
    std::printf("  demo / bare (medians) %.2f   (goal: <= 1.25)\n", d.median / b.median);
    return 0;
}
