// SPDX-License-Identifier: MIT
// png_sink_bench.cpp -- a PNG folder capture against the same capture with the PNG encoding left out
//
// Usage: png_sink_bench [--size WxH] [--fps N] [--start P] [--duration S] [--rounds N]
//   defaults: 640x480, 60 fps, 30 s from position 0, 3 rounds.
// Each round runs the real program (demo640 --jobs 1 --capture FOLDER ...)
// headless twice, in turns: once as it is, once with png_skip_shim preloaded,
// which leaves out the compression (the frames are still read back, queued
// and their files written, a header only). Both are timed from
// start to exit. Prints each pair's times, their ratio and the CPU seconds of
// each, then the median ratio. The goal: <= 1.1, the encoding overlapped with
// the rendering, where the machine has cores to spare beside the drawing
// (e.g. taskset -c 9-11: three cores for one process).
#include "bench/capture_run.h"
#include "harness/read_file.h"
#include "harness/temp_folder.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct BenchOptions : CaptureSpan {
    BenchOptions() { duration = 30; }
    int rounds = 3;
};

bool parse(int argc, char** argv, BenchOptions& o)
{
    const bool read = parseOptions(argc, argv, o, [&](const std::string& arg, const char* value) {
        if (arg != "--rounds")
            return false;
        o.rounds = std::atoi(value);
        return true;
    });
    return read && o.duration > 0 && o.rounds > 0;
}

struct Run {
    bool ok = false;
    double seconds = 0;
    double cpuSeconds = 0;
};

Run timeCapture(const BenchOptions& o, bool encode, const fs::path& scratch)
{
    const fs::path folder = scratch / "frames";
    const fs::path errorLog = scratch / (encode ? "png.log" : "render-only.log");
    std::vector<std::string> args{DEMO_PROGRAM};
    for (const std::string& a : spanArguments(o))
        args.push_back(a);
    args.insert(args.end(), {"--jobs", "1", "--capture", folder.string()});
    const TimedRun timed = timeProgram(args, errorLog, encode ? "" : SKIP_SHIM);
    Run run;
    run.seconds = timed.seconds;
    run.cpuSeconds = timed.cpuSeconds;
    run.ok = timed.exitCode == 0 && readFile(errorLog).find(" frames written to ") != std::string::npos;
    // The shim's frames hold a header only: a whole PNG in their place shows the shim was not loaded.
    std::error_code ec;
    const fs::path first = folder / "frame_000000.png";
    constexpr std::uintmax_t headerOnly = 256;
    if (run.ok && encode && fs::file_size(first, ec) <= headerOnly)
        run.ok = false;
    if (run.ok && !encode && fs::file_size(first, ec) > headerOnly) {
        std::fprintf(stderr, "png_sink_bench: %s was not preloaded\n", SKIP_SHIM);
        run.ok = false;
    }
    if (run.ok)
        fs::remove_all(folder, ec);
    return run;
}

}   // namespace

int main(int argc, char** argv)
{
    BenchOptions o;
    if (!parse(argc, argv, o)) {
        std::fprintf(stderr, "usage: png_sink_bench [--size WxH] [--fps N] [--start P] [--duration S] [--rounds N]\n");
        return 2;
    }
    std::filesystem::current_path(DEMO_DATA_DIR);
    setenv("SDL_AUDIODRIVER", "dummy", 0);

    TempFolder scratchFolder("png_sink_bench.");
    const fs::path scratch = scratchFolder.path();
    std::printf("png_sink_bench: %dx%d at %d fps, %g s from position %d, --jobs 1; %d cores usable, load average %s\n",
                o.width, o.height, o.fps, o.duration, o.start, usableCores(), loadAverage().c_str());
    std::printf("round   PNG s   render-only s   ratio   PNG CPU s   render-only CPU s\n");
    std::vector<double> ratios;
    for (int round = 1; round <= o.rounds; ++round) {
        // The order alternates, so that a trend in the machine's load favours neither.
        const bool pngFirst = round % 2 == 1;
        Run png, bare;
        if (pngFirst) {
            png = timeCapture(o, true, scratch);
            bare = timeCapture(o, false, scratch);
        } else {
            bare = timeCapture(o, false, scratch);
            png = timeCapture(o, true, scratch);
        }
        if (!png.ok || !bare.ok) {
            std::printf("%5d   a capture failed: see the logs in %s\n", round, scratch.c_str());
            scratchFolder.keep();
            return 1;
        }
        const double ratio = png.seconds / bare.seconds;
        ratios.push_back(ratio);
        std::printf("%5d   %5.2f   %13.2f   %5.3f   %9.2f   %17.2f\n", round, png.seconds, bare.seconds, ratio,
                    png.cpuSeconds, bare.cpuSeconds);
        std::fflush(stdout);
    }
    std::sort(ratios.begin(), ratios.end());
    std::printf("median ratio %.3f (range %.3f-%.3f), goal <= 1.1; load average after: %s\n", ratios[ratios.size() / 2],
                ratios.front(), ratios.back(), loadAverage().c_str());
    return 0;
}
