// SPDX-License-Identifier: MIT
// wine_live_bench.cpp -- the Windows program playing live under Wine: its gaps beside a plain player's
//
// Usage (needs a display and wine): wine_live_bench APP_FOLDER [seconds]   (default 20)
// Plays APP_FOLDER\demo640.exe --windowed under Wine (in a virtual desktop)
// into a private PulseAudio server with a null sink, through Wine's
// PulseAudio driver (winepulse) behind SDL's WASAPI output, records the
// sink's monitor beside a plain player (live_control_player, on Linux) and
// prints the gaps (runs of at least 2 ms of digital silence) of each. Exit
// code 1 when the show has a gap the plain player does not share. The
// WINEPREFIX of the environment is used. scripts/test-windows --live runs it.
#include "harness/live_sound.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: wine_live_bench APP_FOLDER [seconds]\n");
        return 2;
    }
    const live::SoundServer server;
    if (!server.ok()) {
        std::fprintf(stderr, "wine_live_bench: %s\n", server.error().c_str());
        return 2;
    }
    live::ShowRun run;
    // SDL_AUDIODRIVER names a Linux driver for the Linux demo: the Windows
    // SDL would find no such driver, so env takes it out of Wine's environment.
    run.arguments = {"env",       "-u",       "SDL_AUDIODRIVER",       "WINEDEBUG=-all",
                     "wine",      "explorer", "/desktop=tavi,800x600", "demo640.exe",
                     "--windowed"};
    run.dataFolder = argv[1];
    run.controlPlayer = CONTROL_PLAYER;
    run.seconds = argc == 3 ? std::atof(argv[2]) : 20.0;
    const live::ShowResult result = live::playShow(server, run);
    // The run ends `wine`, which leaves the virtual desktop and the program
    // in it running: the next run's desktop of the same name would then take
    // its program to the old one, which plays into a server that is gone.
    [[maybe_unused]] const int ended = std::system("wineserver -k 2>/dev/null");   // nonzero: nothing was left
    if (!result.error.empty()) {
        std::fprintf(stderr, "wine_live_bench: %s\n%s", result.error.c_str(), result.demoErrors.c_str());
        return 2;
    }
    std::printf("under Wine: %.1f s judged: show %zu gaps, plain player %zu, the show's own %zu\n",
                result.judgedSeconds, result.showGaps.size(), result.controlGaps.size(), result.showOnly.size());
    if (!result.showOnly.empty())
        std::printf("  the show's own: %s\n", live::describe(result.showOnly).c_str());
    double sum = 0;
    for (double l : result.latencyMs)
        sum += l;
    if (!result.latencyMs.empty())
        std::printf("server latency: %.1f ms on average\n", sum / static_cast<double>(result.latencyMs.size()));
    std::printf("machine: longest stall %.1f ms, stolen %.1f ms\n", result.machine.longestMs, result.machine.stolenMs);
    return result.showOnly.empty() ? 0 : 1;
}
