// SPDX-License-Identifier: MIT
// pace_bench.cpp -- the live show's pace: cores kept busy, frames per second and longest frames per song position
//
// Usage (needs a display: run it under xvfb-run without one):
//   pace_bench [--seconds S] [--cold-cache] [--dummy] [--benchmark] [WxH ...]
// Plays `demo640 --windowed --size WxH` (default 640x480 and 1920x1080) from
// the folder holding its data, with swap_probe preloaded: each presented
// frame notes its monotonic swap time, and each frame that begins at a new
// song row notes the row first. Sound goes nowhere: --no-sound, or with
// --dummy SDL's dummy audio driver. The run lasts S seconds (then SIGTERM),
// or the whole show when S is 0 (the default). --cold-cache gives the show a
// new, empty Mesa shader cache, as on a first run; --benchmark runs the
// show uncapped, as --benchmark does, for comparison.
// Printed per size: the cores the show kept busy (its CPU time over the wall
// time, from 3 s after the start, when the window is up, to the end), the
// show's length (first to last presented frame), the longest frame and how
// many took over 25 ms (a refresh missed at 60 Hz) and over 33 ms, and per
// song position the frames per second, the longest frame and the 99th
// percentile. Run it under taskset to choose the cores.
#include <fcntl.h>   // O_CLOEXEC
#include <signal.h>
#include <spawn.h>   // posix_spawn
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;

namespace {

constexpr double settleSeconds = 3;   // the CPU time is counted from here on

double nowSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// User and system time of a running process and all its threads, in seconds; negative when it cannot be read.
double cpuSeconds(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const std::size_t close = text.rfind(')');
    if (close == std::string::npos)
        return -1;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    double utime = 0, stime = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14)
            utime = std::atof(field.c_str());
        if (i == 15)
            stime = std::atof(field.c_str());
    }
    return (utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

struct Options {
    double seconds = 0;
    bool coldCache = false;
    bool dummy = false;
    bool benchmark = false;
    std::vector<std::string> sizes;
};

struct Run {
    std::string error;
    double coresBusy = 0;
    std::vector<std::pair<int, double>> frames;   // each presented frame's position and swap time (s)
};

Run play(const Options& options, const std::string& size, const fs::path& folder)
{
    Run run;
    const fs::path probeFile = folder / "frames.txt";
    std::vector<std::string> environment;
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "MESA_SHADER_CACHE_DIR=", 22) != 0)
            environment.emplace_back(*e);
    environment.push_back(std::string("LD_PRELOAD=") + SWAP_PROBE);
    environment.push_back("SWAP_PROBE_FILE=" + probeFile.string());
    if (options.coldCache) {
        const fs::path cache = folder / "shader-cache";
        fs::remove_all(cache);
        fs::create_directories(cache);
        environment.push_back("MESA_SHADER_CACHE_DIR=" + cache.string());
    }
    std::vector<std::string> arguments = {DEMO_PROGRAM, "--windowed", "--size", size};
    if (options.dummy)
        environment.push_back("SDL_AUDIODRIVER=dummy");
    else
        arguments.push_back("--no-sound");
    if (options.benchmark)
        arguments.push_back("--benchmark");
    std::vector<char*> envp, argv;
    for (std::string& e : environment)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    for (std::string& a : arguments)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addchdir_np(&actions, DEMO_DATA_DIR);
    pid_t child = -1;
    const double start = nowSeconds();
    const int rc = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        run.error = std::string("cannot start the demo: ") + std::strerror(rc);
        return run;
    }
    // Until the settling time, then until the run's end or the show's.
    double settledCpu = -1, settledAt = 0;
    int status = 0;
    rusage usage{};
    bool ended = false;
    while (!ended) {
        const double now = nowSeconds() - start;
        if (settledCpu < 0 && now >= settleSeconds) {
            settledCpu = cpuSeconds(child);
            settledAt = nowSeconds();
        }
        if (options.seconds > 0 && now >= settleSeconds + options.seconds)
            kill(child, SIGTERM);
        const pid_t done = wait4(child, &status, WNOHANG, &usage);
        ended = done == child;
        if (!ended)
            usleep(20000);
    }
    const double endedAt = nowSeconds();
    if (settledCpu < 0) {
        run.error = "the demo ended within " + std::to_string(settleSeconds) + " s";
        return run;
    }
    const double cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                       static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    run.coresBusy = (cpu - settledCpu) / (endedAt - settledAt);

    std::ifstream probe(probeFile);
    std::string kind;
    int position = 0;
    while (probe >> kind) {
        if (kind == "row") {
            int row = 0;
            probe >> position >> row;
        } else if (kind == "swap") {
            long long ns = 0;
            probe >> ns;
            run.frames.emplace_back(position, static_cast<double>(ns) / 1e9);
        } else {
            std::getline(probe, kind);
        }
    }
    if (run.frames.size() < 2)
        run.error = "the demo presented no frames (no display? run it under xvfb-run)";
    return run;
}

double percentile(std::vector<double> values, double fraction)
{
    if (values.empty())
        return 0;
    const auto rank = static_cast<std::size_t>(std::ceil(fraction * static_cast<double>(values.size()))) - 1;
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(rank), values.end());
    return values[rank];
}

void report(const Run& run)
{
    struct Position {
        std::vector<double> frameMs;
        double first = 0, last = 0;
    };
    std::map<int, Position> positions;
    std::vector<double> all;
    int over25 = 0, over33 = 0;
    for (std::size_t i = 1; i < run.frames.size(); ++i) {
        const auto& [position, at] = run.frames[i];
        const double ms = (at - run.frames[i - 1].second) * 1000;
        Position& p = positions[position];
        if (p.frameMs.empty())
            p.first = at;
        p.last = at;
        p.frameMs.push_back(ms);
        all.push_back(ms);
        over25 += ms > 25;
        over33 += ms > 33;
    }
    const double length = run.frames.back().second - run.frames.front().second;
    std::printf(
        "  cores busy %.3f; %zu frames in %.2f s (%.1f/s); longest frame %.1f ms, %d over 25 ms, %d over 33 ms\n",
        run.coresBusy, run.frames.size(), length, static_cast<double>(run.frames.size() - 1) / length,
        all.empty() ? 0 : *std::max_element(all.begin(), all.end()), over25, over33);
    std::printf("  position   frames/s   longest ms   p99 ms\n");
    for (const auto& [position, p] : positions) {
        const double span = p.last - p.first;
        std::printf("  %8d   %8.1f   %10.1f   %6.1f\n", position,
                    span > 0 ? static_cast<double>(p.frameMs.size() - 1) / span : 0.0,
                    *std::max_element(p.frameMs.begin(), p.frameMs.end()), percentile(p.frameMs, 0.99));
    }
}

}   // namespace

int main(int argc, char** argv)
{
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--seconds" && i + 1 < argc)
            options.seconds = std::atof(argv[++i]);
        else if (a == "--cold-cache")
            options.coldCache = true;
        else if (a == "--dummy")
            options.dummy = true;
        else if (a == "--benchmark")
            options.benchmark = true;
        else if (a.find('x') != std::string::npos && a[0] != '-')
            options.sizes.push_back(a);
        else {
            std::fprintf(stderr, "usage: pace_bench [--seconds S] [--cold-cache] [--dummy] [--benchmark] [WxH ...]\n");
            return 2;
        }
    }
    if (options.sizes.empty())
        options.sizes = {"640x480", "1920x1080"};
    const fs::path folder = fs::temp_directory_path() / ("pace_bench_" + std::to_string(getpid()));
    fs::create_directories(folder);
    int failures = 0;
    for (const std::string& size : options.sizes) {
        std::printf("%s, %s%s%s, %s:\n", size.c_str(), options.benchmark ? "uncapped" : "paced",
                    options.coldCache ? ", empty shader cache" : "",
                    options.dummy ? ", SDL's dummy audio driver" : ", --no-sound",
                    options.seconds > 0 ? (std::to_string(static_cast<int>(options.seconds)) + " s").c_str()
                                        : "the whole show");
        std::fflush(stdout);
        const Run run = play(options, size, folder);
        if (!run.error.empty()) {
            std::fprintf(stderr, "pace_bench: %s\n", run.error.c_str());
            ++failures;
            continue;
        }
        report(run);
        std::fflush(stdout);
    }
    fs::remove_all(folder);
    return failures == 0 ? 0 : 1;
}
