// capture_bench.cpp -- capture time against show length, for the folder and the video sinks
//
// Usage: capture_bench [--size WxH] [--fps N] [--start P] [--duration S] [--sinks folder,mp4,mkv]
//   defaults: 640x480, 60 fps, the whole show from position 0, the folder and .mp4 sinks.
// Each sink is one run of the real capture (the Demo at the given size, its
// music in lockstep, headless through SDL's offscreen driver) in a child
// process, timed from start to exit: window, fonts, measuring the song,
// every frame and the finished output. Prints, per sink, the frames, the
// wall time and its ratio to the length of show captured; the goals for
// 640x480 at 60 fps on a 15-core machine are 0.5 (PNG) and 0.35 (.mp4).
// Other work on the machine slows the figures: the load average is printed
// before and after.
#include "bench/scratch_folder.h"
#include "demo/capture/capture_setup.h"
#include "demo/capture/frame_capture.h"
#include "demo/demo.h"
#include "demo/options.h"
#include "platform/process.h"

#include <sys/wait.h>   // waitpid, WIFEXITED, WEXITSTATUS
#include <unistd.h>     // getpid, _exit, execv, fork

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct BenchOptions {
    int width = 640, height = 480;
    int fps = 60;
    int start = 0;
    double duration = 0;   // 0: the whole show
    std::vector<std::string> sinks{"folder", "mp4"};
    std::string childSink;   // set in the child: the one capture to run
    std::string childOutput;
};

BenchOptions benchOptions;

bool parse(int argc, char** argv, BenchOptions& o)
{
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        if (!value)
            return false;
        ++i;
        if (arg == "--size") {
            if (std::sscanf(value, "%dx%d", &o.width, &o.height) != 2 || o.width <= 0 || o.height <= 0)
                return false;
        } else if (arg == "--fps") {
            o.fps = std::atoi(value);
        } else if (arg == "--start") {
            o.start = std::atoi(value);
        } else if (arg == "--duration") {
            o.duration = std::atof(value);
        } else if (arg == "--sinks") {
            o.sinks.clear();
            std::stringstream list(value);
            for (std::string sink; std::getline(list, sink, ',');)
                o.sinks.push_back(sink);
        } else if (arg == "--child-sink") {
            o.childSink = value;
        } else if (arg == "--child-output") {
            o.childOutput = value;
        } else {
            return false;
        }
    }
    return o.fps > 0;
}

std::string loadAverage()
{
    std::ifstream in("/proc/loadavg");
    std::string one, five, fifteen;
    in >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

// The child: one capture, as the programs run it, at the bench's size.
int runCapture(const BenchOptions& o)
{
    DemoOptions options;
    options.capturePath = o.childOutput;
    options.fps = o.fps;
    options.startPosition = o.start;
    options.durationSeconds = o.duration;
    benchOptions = o;
    if (!prepareCapture(options))
        return 1;
    const int result = WinMain(platform::getModuleHandle(), nullptr, nullptr, 0);
    return result != 0 ? result : captureExitCode();
}

struct Run {
    int exitCode = -1;
    double seconds = 0;
    long long frames = 0;
};

// Frames in the child's closing line "capture: N frames written to ...".
long long framesWritten(const fs::path& errorLog)
{
    std::ifstream in(errorLog);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::size_t at = text.rfind("capture: ");
    long long frames = -1;
    if (at != std::string::npos)
        std::sscanf(text.c_str() + at, "capture: %lld frames written", &frames);
    return frames;
}

Run timeChild(const char* self, const BenchOptions& o, const std::string& sink, const fs::path& scratch)
{
    const std::string output = (scratch / (sink == "folder" ? "frames" : "show." + sink)).string();
    const fs::path errorLog = scratch / (sink + ".log");
    std::vector<std::string> args{self,
                                  "--size",
                                  std::to_string(o.width) + "x" + std::to_string(o.height),
                                  "--fps",
                                  std::to_string(o.fps),
                                  "--start",
                                  std::to_string(o.start),
                                  "--duration",
                                  std::to_string(o.duration),
                                  "--child-sink",
                                  sink,
                                  "--child-output",
                                  output};
    std::fflush(stdout);   // the child must not print our buffered lines again
    const auto started = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0) {
        if (!freopen(errorLog.c_str(), "w", stderr) || !freopen("/dev/null", "w", stdout))
            _exit(126);
        unsetenv("DISPLAY");   // headless, as on a build machine
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(self, argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    Run run;
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    run.frames = framesWritten(errorLog);
    return run;
}

}   // namespace

std::unique_ptr<GLWindow> createApplication()
{
    DemoOptions options;
    options.capturePath = benchOptions.childOutput;
    options.fps = benchOptions.fps;
    options.startPosition = benchOptions.start;
    options.durationSeconds = benchOptions.duration;
    return std::make_unique<Demo>(benchOptions.width, benchOptions.height, options);
}

int main(int argc, char** argv)
{
    BenchOptions o;
    if (!parse(argc, argv, o)) {
        std::fprintf(stderr, "usage: capture_bench [--size WxH] [--fps N] [--start P] [--duration S] "
                             "[--sinks folder,mp4,mkv]\n");
        return 2;
    }
    std::filesystem::current_path(DEMO_DATA_DIR);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    if (!o.childSink.empty())
        return runCapture(o);

    const std::string self = fs::read_symlink("/proc/self/exe").string();   // argv[0] may be relative to where we were
    ScratchFolder scratchFolder("capture_bench");
    const fs::path scratch = scratchFolder.path();
    char length[32] = "the whole show";
    if (o.duration > 0)
        std::snprintf(length, sizeof length, "%g s of show", o.duration);
    std::printf("capture_bench: %dx%d at %d fps, %s from position %d; %u cores, load average %s\n", o.width, o.height,
                o.fps, length, o.start, std::thread::hardware_concurrency(), loadAverage().c_str());
    // The goals are set for 640x480 at 60 fps (on 15 cores); other sizes are measured only.
    const bool goalsApply = o.width == 640 && o.height == 480 && o.fps == 60;
    std::printf("sink     frames   show s   capture s   capture / show%s\n",
                goalsApply ? "   goal (640x480, 60 fps, 15 cores)" : "");
    int failures = 0;
    for (const std::string& sink : o.sinks) {
        const Run run = timeChild(self.c_str(), o, sink, scratch);
        if (run.exitCode != 0 || run.frames <= 0) {
            std::printf("%-7s  the capture failed (exit code %d): see %s\n", sink.c_str(), run.exitCode,
                        (scratch / (sink + ".log")).c_str());
            ++failures;
            continue;
        }
        const double show = static_cast<double>(run.frames) / o.fps;
        const char* goal = !goalsApply ? "" : sink == "folder" ? "<= 0.50" : sink == "mp4" ? "<= 0.35" : "";
        std::printf("%-7s  %6lld   %6.1f   %9.1f   %14.2f   %s\n", sink.c_str(), run.frames, show, run.seconds,
                    run.seconds / show, goal);
        std::fflush(stdout);
        fs::remove_all(scratch / "frames");
        fs::remove(scratch / ("show." + sink));
    }
    std::printf("load average after: %s\n", loadAverage().c_str());
    if (failures != 0)
        scratchFolder.keep();   // with the logs named above
    return failures == 0 ? 0 : 1;
}
