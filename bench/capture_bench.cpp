// SPDX-License-Identifier: MIT
// capture_bench.cpp -- capture time against show length, for the folder and the video sinks, parallel and in one process
//
// Usage: capture_bench [--size WxH] [--fps N] [--start P] [--duration S] [--sinks folder,mp4,mkv]
//                      [--jobs LIST] [--against PROGRAM]
//   defaults: 640x480, 60 fps, the whole show from position 0, the folder and
//   .mp4 sinks, --jobs "default,1" (the program's own choice, then one process).
// --against times another build's program too (a tree before a change), each
// of its runs right after the same run of this build's, on a row of its own
// marked "against": the two side by side under the same load.
// Each run is the real program (demo640 --size WxH --capture ...) headless,
// timed from start to exit: window, fonts, measuring the song, every frame
// and the finished output. Prints, per sink and --jobs, the frames, the wall
// time, its ratio to the length of show captured and the cores kept busy
// (user + system time of the program and all its workers and encoders,
// divided by the wall time) and that CPU time per second of show, which a
// busy machine changes least. The goals, on this 15-core machine: 640x480 at
// 60 fps .mp4 <= 0.12 and PNG <= 0.15; 1920x1080 .mp4 <= 0.35; 3840x2160
// .mp4 <= 1.2 (30 s from position 7). Run under `taskset -c 0,1` for two
// cores: the program then sees two. Other work on the machine slows the
// figures: the load average is printed before and after.
#include "bench/capture_run.h"
#include "harness/read_file.h"
#include "harness/temp_folder.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct BenchOptions : CaptureSpan {
    std::vector<std::string> sinks{"folder", "mp4"};
    std::vector<std::string> jobs{"default", "1"};
    std::string against;   // another build's program, timed beside this one's
};

std::vector<std::string> list(const char* value)
{
    std::vector<std::string> items;
    std::stringstream in(value);
    for (std::string item; std::getline(in, item, ',');)
        items.push_back(item);
    return items;
}

bool parse(int argc, char** argv, BenchOptions& o)
{
    return parseOptions(argc, argv, o, [&](const std::string& arg, const char* value) {
        if (arg == "--sinks")
            o.sinks = list(value);
        else if (arg == "--jobs")
            o.jobs = list(value);
        else if (arg == "--against")
            o.against = value;
        else
            return false;
        return true;
    });
}

struct Run {
    int exitCode = -1;
    double seconds = 0;
    double cpuSeconds = 0;   // user + system of the whole process tree
    long long frames = 0;
    int processes = 1;
};

// Frames in the closing line "capture: N frames written to ...".
long long framesWritten(const std::string& text)
{
    const std::size_t at = text.rfind("capture: ");
    long long frames = -1;
    if (at != std::string::npos)
        std::sscanf(text.c_str() + at, "capture: %lld frames written", &frames);
    return frames;
}

// Processes in "... frames in N processes"; 1 without that line.
int processesUsed(const std::string& text)
{
    const std::size_t at = text.find(" processes\n");
    if (at == std::string::npos)
        return 1;
    const std::size_t in = text.rfind(" in ", at);
    return in == std::string::npos ? 1 : std::atoi(text.c_str() + in + 4);
}

Run timeCapture(const BenchOptions& o, const std::string& program, const std::string& sink, const std::string& jobs,
                const fs::path& scratch, const std::string& logName)
{
    const std::string output = (scratch / (sink == "folder" ? "frames" : "show." + sink)).string();
    const fs::path errorLog = scratch / logName;
    std::vector<std::string> args{program};
    for (const std::string& a : spanArguments(o))
        args.push_back(a);
    args.insert(args.end(), {"--capture", output});
    if (jobs != "default")
        args.insert(args.end(), {"--jobs", jobs});
    const TimedRun timed = timeProgram(args, errorLog, nullptr);
    Run run;
    run.exitCode = timed.exitCode;
    run.seconds = timed.seconds;
    run.cpuSeconds = timed.cpuSeconds;
    const std::string text = readFile(errorLog);
    run.frames = framesWritten(text);
    run.processes = processesUsed(text);
    return run;
}

const char* goalFor(const BenchOptions& o, const std::string& sink)
{
    if (o.fps != 60)
        return "";
    if (o.width == 640 && o.height == 480 && o.duration == 0)
        return sink == "folder" ? "<= 0.15" : sink == "mp4" ? "<= 0.12" : "";
    if (o.width == 1920 && o.height == 1080 && o.duration == 0)
        return sink == "mp4" ? "<= 0.35" : "";
    if (o.width == 3840 && o.height == 2160)
        return sink == "mp4" ? "<= 1.2" : "";
    return "";
}

}   // namespace

int main(int argc, char** argv)
{
    BenchOptions o;
    if (!parse(argc, argv, o)) {
        std::fprintf(stderr, "usage: capture_bench [--size WxH] [--fps N] [--start P] [--duration S] "
                             "[--sinks folder,mp4,mkv] [--jobs default,1,...] [--against PROGRAM]\n");
        return 2;
    }
    std::filesystem::current_path(DEMO_DATA_DIR);
    setenv("SDL_AUDIODRIVER", "dummy", 0);

    TempFolder scratchFolder("capture_bench.");
    const fs::path scratch = scratchFolder.path();
    char length[32] = "the whole show";
    if (o.duration > 0)
        std::snprintf(length, sizeof length, "%g s of show", o.duration);
    std::printf("capture_bench: %dx%d at %d fps, %s from position %d; %d cores usable, load average %s\n", o.width,
                o.height, o.fps, length, o.start, usableCores(), loadAverage().c_str());
    std::printf(
        "sink     jobs        frames   show s   capture s   capture / show   cores busy   CPU s / show   goal\n");
    int failures = 0;
    std::vector<std::pair<std::string, std::string>> programs{{DEMO_PROGRAM, ""}};
    if (!o.against.empty())
        programs.emplace_back(o.against, " against");
    for (const std::string& sink : o.sinks)
        for (const std::string& jobs : o.jobs)
            for (const auto& [program, mark] : programs) {
                const std::string log = sink + "-" + jobs + (mark.empty() ? "" : "-against") + ".log";
                const Run run = timeCapture(o, program, sink, jobs, scratch, log);
                if (run.exitCode != 0 || run.frames <= 0) {
                    std::printf("%-7s  %-10s  the capture failed (exit code %d): see %s%s\n", sink.c_str(),
                                jobs.c_str(), run.exitCode, (scratch / log).c_str(), mark.c_str());
                    ++failures;
                    continue;
                }
                const double show = static_cast<double>(run.frames) / o.fps;
                const std::string used = jobs == "default" ? "auto (" + std::to_string(run.processes) + ")" : jobs;
                std::printf("%-7s  %-10s  %6lld   %6.1f   %9.1f   %14.3f   %10.1f   %12.3f   %s%s\n", sink.c_str(),
                            used.c_str(), run.frames, show, run.seconds, run.seconds / show,
                            run.cpuSeconds / run.seconds, run.cpuSeconds / show, goalFor(o, sink), mark.c_str());
                std::fflush(stdout);
                fs::remove_all(scratch / "frames");
                fs::remove(scratch / ("show." + sink));
            }
    std::printf("load average after: %s\n", loadAverage().c_str());
    if (failures > 0)
        scratchFolder.keep();   // with the failed runs' logs
    return failures == 0 ? 0 : 1;
}
