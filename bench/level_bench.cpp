// level_bench.cpp -- output level of the player against the reference IT renderer openmpt123
//
// Usage: level_bench [module.it ...]   (default: every .it of Debian's
// pingus-data and gltron packages). Each module is rendered through Player
// (the show's settings, 44100 Hz 16-bit stereo) and by
// `openmpt123 --render --samplerate 44100 --no-float --subsong 0`; both are
// compared over their first 30 s: RMS in dBFS (both channels together), the
// difference (goal: within +-1 dB) and the samples at full scale.
#include "bench/scratch_folder.h"
#include "player/player.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>   // O_WRONLY
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <spawn.h>   // posix_spawnp
#include <string>
#include <sys/wait.h>   // waitpid, WIFEXITED, WEXITSTATUS
#include <unistd.h>     // getpid
#include <vector>

extern char** environ;

namespace fs = std::filesystem;

namespace {

constexpr int rate = 44100;
constexpr std::size_t spanFrames = 30 * rate;

struct Level {
    double rmsDb = -INFINITY;
    long clipped = 0;   // samples at -32768 or 32767
};

Level measure(const std::vector<std::int16_t>& samples)
{
    const std::size_t n = std::min(samples.size(), spanFrames * 2);
    double sum = 0;
    Level level;
    for (std::size_t i = 0; i < n; ++i) {
        const int v = samples[i];
        sum += double(v) * v;
        level.clipped += v == 32767 || v == -32768;
    }
    if (n > 0 && sum > 0)
        level.rmsDb = 10 * std::log10(sum / n / (32768.0 * 32768.0));
    return level;
}

std::vector<std::int16_t> renderWithPlayer(const std::string& path)
{
    Player player;
    loadToPlayOnce(player, path.c_str());
    player.startOffline();
    std::vector<std::int16_t> out;
    while (out.size() < spanFrames * 2 && !player.module()->isFinished())
        if (player.renderTick(out) == 0)
            break;
    return out;
}

// The 16-bit samples of a canonical PCM WAV (the data chunk found by walking the chunks).
std::vector<std::int16_t> readWav(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    const std::vector<unsigned char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::vector<std::int16_t> samples;
    std::size_t at = 12;
    while (at + 8 <= bytes.size()) {
        const std::uint32_t size =
            bytes[at + 4] | bytes[at + 5] << 8 | bytes[at + 6] << 16 | std::uint32_t(bytes[at + 7]) << 24;
        if (std::memcmp(&bytes[at], "data", 4) == 0) {
            const std::size_t end = std::min<std::size_t>(bytes.size(), at + 8 + size);
            for (std::size_t i = at + 8; i + 1 < end; i += 2)
                samples.push_back(static_cast<std::int16_t>(bytes[i] | bytes[i + 1] << 8));
            break;
        }
        at += 8 + size + (size & 1);
    }
    return samples;
}

// Runs openmpt123 on a copy of the module in a scratch folder (it writes next to its input).
std::optional<std::vector<std::int16_t>> renderWithReference(const std::string& path, const fs::path& scratch)
{
    const fs::path copy = scratch / fs::path(path).filename();
    std::error_code ec;
    fs::copy_file(path, copy, fs::copy_options::overwrite_existing, ec);
    if (ec)
        return std::nullopt;
    const std::string file = copy.string();
    const char* argv[] = {"openmpt123", "--quiet",   "--render", "--force", "--samplerate", "44100",
                          "--no-float", "--subsong", "0",        "--",      file.c_str(),   nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, const_cast<char* const*>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        return std::nullopt;
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    std::vector<std::int16_t> samples = readWav(file + ".wav");
    fs::remove(file + ".wav", ec);
    fs::remove(copy, ec);
    return samples;
}

std::vector<std::string> defaultModules()
{
    std::vector<std::string> found;
    for (const char* dir : {"/usr/share/games/pingus/data/music", "/usr/share/games/gltron/music"}) {
        std::error_code ec;
        for (const fs::directory_entry& e : fs::directory_iterator(dir, ec))
            if (e.path().extension() == ".it")
                found.push_back(e.path().string());
    }
    std::sort(found.begin(), found.end());
    return found;
}

}   // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> modules(argv + 1, argv + argc);
    if (modules.empty())
        modules = defaultModules();
    if (modules.empty()) {
        std::fprintf(stderr, "level_bench: no modules (install pingus-data and gltron, or name files)\n");
        return 2;
    }
    const ScratchFolder scratchFolder("level_bench");
    const fs::path scratch = scratchFolder.path();

    std::printf("%-28s %9s %9s %7s %8s %8s\n", "module", "ours dB", "ref dB", "diff", "clip", "ref clip");
    int outside = 0, failed = 0;
    double worst = 0;
    for (const std::string& path : modules) {
        const std::string name = fs::path(path).filename().string();
        Level ours;
        try {
            ours = measure(renderWithPlayer(path));
        } catch (const MikModException& e) {
            std::printf("%-28s player failed: %s\n", name.c_str(), e.message);
            ++failed;
            continue;
        }
        const std::optional<std::vector<std::int16_t>> reference = renderWithReference(path, scratch);
        if (!reference) {
            std::printf("%-28s %9.2f   (openmpt123 failed or is not installed)\n", name.c_str(), ours.rmsDb);
            ++failed;
            continue;
        }
        const Level ref = measure(*reference);
        const double diff = ours.rmsDb - ref.rmsDb;
        worst = std::max(worst, std::fabs(diff));
        const bool bad = std::fabs(diff) > 1.0 || ours.clipped > ref.clipped;
        outside += bad;
        std::printf("%-28s %9.2f %9.2f %+7.2f %8ld %8ld%s\n", name.c_str(), ours.rmsDb, ref.rmsDb, diff, ours.clipped,
                    ref.clipped, bad ? "  <-" : "");
    }
    std::printf("\n%zu modules, largest difference %.2f dB, %d outside +-1 dB or clipping more, %d not measured\n",
                modules.size(), worst, outside, failed);
    return 0;
}
