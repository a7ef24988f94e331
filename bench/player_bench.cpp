// SPDX-License-Identifier: MIT
// player_bench.cpp -- a whole module rendered offline through Player against plain libxmp
//
// Usage: player_bench [module.it]   (default: a long module of Debian's
// pingus-data, else a song made with the IT writer). Renders the same number
// of frames both ways, nine times each, alternating, and prints the best thread CPU times, their
// ratio (goal: Player / libxmp <= 1.05) and Player's real-time factor.
#include "harness/read_file.h"
#include "harness/temp_folder.h"
#include "player/player.h"
#include "tools/itwriter/it_writer.h"

#include <xmp.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// CPU time of this thread: steadier than wall time on a shared machine.
double threadSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + t.tv_nsec * 1e-9;
}

std::string benchModule(int argc, char** argv)
{
    if (argc > 1)
        return argv[1];
    const char* real = "/usr/share/games/pingus/data/music/rough_journey.it";
    if (std::filesystem::exists(real))
        return real;
    // A stand-in: 16 patterns, 8 channels of looped tones.
    itwriter::Song song;
    song.name = "bench";
    itwriter::Sample s;
    for (int i = 0; i < 4000; ++i)
        s.data16.push_back(static_cast<std::int16_t>(9000 * std::sin(i * 0.11)));
    s.loop = true;
    s.loopEnd = 4000;
    s.c5Speed = 22050;
    song.samples.push_back(s);
    for (int p = 0; p < 16; ++p) {
        itwriter::Pattern pat(64);
        for (int r = 0; r < 64; r += 2)
            for (int ch = 0; ch < 8; ++ch) {
                pat.cell(r, ch).note = static_cast<std::uint8_t>(40 + (r + ch * 5 + p) % 40);
                pat.cell(r, ch).instrument = 1;
            }
        song.patterns.push_back(pat);
        song.orders.push_back(static_cast<std::uint8_t>(p));
    }
    song.orders.push_back(255);
    static const TempFolder scratch("player_bench.");   // removed at exit
    const std::string path = (scratch / "stand_in.it").string();
    song.writeFile(path);
    return path;
}

// Player, loop off, until the song finishes: returns frames rendered.
std::size_t renderWithPlayer(const std::string& path, double& seconds)
{
    Player player;
    loadToPlayOnce(player, path.c_str());
    std::vector<std::int16_t> out;
    out.reserve(8192);
    std::size_t frames = 0;
    const double t0 = threadSeconds();
    player.startOffline();
    while (!player.module()->isFinished() && frames < 44100u * 60 * 20) {
        out.clear();
        frames += player.renderTick(out);
    }
    seconds = threadSeconds() - t0;
    return frames;
}

// Plain libxmp, same settings as Player uses, for `frames` frames.
void renderWithXmp(const std::string& path, std::size_t frames, double& seconds)
{
    const auto bytes = readFile<std::vector<char>>(path);
    xmp_context ctx = xmp_create_context();
    xmp_load_module_from_memory(ctx, bytes.data(), static_cast<long>(bytes.size()));
    std::vector<std::int16_t> buffer(4096 * 2);
    const double t0 = threadSeconds();
    xmp_set_player(ctx, XMP_PLAYER_VOICES, 32);
    xmp_start_player(ctx, 44100, 0);
    xmp_set_player(ctx, XMP_PLAYER_INTERP, XMP_INTERP_LINEAR);
    xmp_set_player(ctx, XMP_PLAYER_MIX, 100);
    std::size_t done = 0;
    while (done < frames) {
        const std::size_t n = std::min<std::size_t>(4096, frames - done);
        if (xmp_play_buffer(ctx, buffer.data(), static_cast<int>(n * 4), 0) != 0)
            break;
        done += n;
    }
    seconds = threadSeconds() - t0;
    xmp_end_player(ctx);
    xmp_release_module(ctx);
    xmp_free_context(ctx);
}

}   // namespace

int main(int argc, char** argv)
{
    const std::string path = benchModule(argc, argv);
    double bestPlayer = 1e9, bestXmp = 1e9;
    std::size_t frames = 0;
    try {
        for (int round = 0; round < 9; ++round) {
            double tp = 0, tx = 0;
            frames = renderWithPlayer(path, tp);
            renderWithXmp(path, frames, tx);
            bestPlayer = std::min(bestPlayer, tp);
            bestXmp = std::min(bestXmp, tx);
        }
    } catch (const MikModException& e) {
        std::printf("player_bench: %s: %s\n", path.c_str(), e.message);
        return 1;
    }
    const double music = static_cast<double>(frames) / 44100.0;
    std::printf("module            %s\n", path.c_str());
    std::printf("music rendered    %.1f s (%zu frames, 44100 Hz stereo 16-bit)\n", music, frames);
    std::printf("Player offline    %.3f s (thread CPU time, best of 9)\n", bestPlayer);
    std::printf("plain libxmp      %.3f s (thread CPU time, best of 9, xmp_play_buffer)\n", bestXmp);
    std::printf("ratio             %.3f (goal <= 1.05)\n", bestPlayer / bestXmp);
    std::printf("real-time factor  %.0fx\n", music / bestPlayer);
    return 0;
}
