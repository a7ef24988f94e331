// SPDX-License-Identifier: MIT
// capture_run.h -- what the capture benchmarks share: the span they capture, its options, the machine's state
#pragma once

#include "platform/child_process.h"

#include <sys/resource.h>   // getrusage

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#ifdef __linux__
#include <sched.h>
#endif

// The picture and the stretch of show a benchmark captures.
struct CaptureSpan {
    int width = 640, height = 480;
    int fps = 60;
    int start = 0;
    double duration = 0;   // seconds; 0: to the show's end
};

// Reads argv as pairs of an option and its value: --size WxH, --fps N,
// --start P and --duration S into span, any other through other(option,
// value), which says whether it took it. False at the first option not
// taken, a value that does not read, or an option without its value.
template <class Other>
bool parseOptions(int argc, char** argv, CaptureSpan& span, Other other)
{
    for (int i = 1; i < argc; i += 2) {
        const std::string arg = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        if (!value)
            return false;
        if (arg == "--size") {
            if (std::sscanf(value, "%dx%d", &span.width, &span.height) != 2 || span.width <= 0 || span.height <= 0)
                return false;
        } else if (arg == "--fps") {
            span.fps = std::atoi(value);
        } else if (arg == "--start") {
            span.start = std::atoi(value);
        } else if (arg == "--duration") {
            span.duration = std::atof(value);
        } else if (!other(arg, value)) {
            return false;
        }
    }
    return span.fps > 0;
}

// The program's options for the span: --size, --fps, --start and, when set, --duration.
inline std::vector<std::string> spanArguments(const CaptureSpan& span)
{
    std::vector<std::string> args{"--size",  std::to_string(span.width) + "x" + std::to_string(span.height),
                                  "--fps",   std::to_string(span.fps),
                                  "--start", std::to_string(span.start)};
    if (span.duration > 0)
        args.insert(args.end(), {"--duration", std::to_string(span.duration)});
    return args;
}

// User + system time of the children waited for so far.
inline double childCpu()
{
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

struct TimedRun {
    int exitCode = -1;       // 128 + the signal that ended it
    double seconds = 0;      // wall time from start to exit
    double cpuSeconds = 0;   // user + system of the whole process tree
};

// Runs args (the program first) headless, its standard error into errorLog,
// its output discarded, and times it. preload: LD_PRELOAD for it; "" leaves
// none; null keeps ours.
inline TimedRun timeProgram(const std::vector<std::string>& args, const std::filesystem::path& errorLog,
                            const char* preload)
{
    std::fflush(stdout);   // the child must not print our buffered lines again
    const double cpuBefore = childCpu();
    const auto started = std::chrono::steady_clock::now();
    std::vector<std::string> environment = {"DISPLAY"};   // headless, as on a build machine
    if (preload)
        environment.push_back(*preload ? std::string("LD_PRELOAD=") + preload : std::string("LD_PRELOAD"));
    platform::ChildProcess program;
    std::string error;
    const bool launched = program.start(args,
                                        platform::ChildSetup{.discardOutput = true,
                                                             .errorFile = errorLog.string(),
                                                             .environment = environment,
                                                             .ownGroup = false},   // the terminal's Ctrl-C ends it too
                                        error);
    if (!launched)
        std::ofstream(errorLog) << error << "\n";
    const int exitCode = launched ? program.wait() : 127;
    TimedRun run;
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    run.cpuSeconds = childCpu() - cpuBefore;
    run.exitCode = exitCode;
    return run;
}

// /proc/loadavg's three averages: other work on the machine moves every figure.
inline std::string loadAverage()
{
    std::ifstream in("/proc/loadavg");
    std::string one, five, fifteen;
    in >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

// The cores this process may run on (taskset narrows them), as the program counts them.
inline int usableCores()
{
#ifdef __linux__
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        return CPU_COUNT(&set);
#endif
    return static_cast<int>(std::thread::hardware_concurrency());
}
