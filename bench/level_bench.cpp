// SPDX-License-Identifier: MIT
// level_bench.cpp -- output level of the player against the reference IT renderer openmpt123
//
// Usage: level_bench [module.it ...]   (default: every .it under the folder
// scripts/level-modules fills, ~/.cache/tavi-rulk-demo/modules, one subfolder
// per Debian package). Each module is rendered through Player (the show's
// settings, 44100 Hz 16-bit stereo) and by
// `openmpt123 --render --samplerate 44100 --no-float --subsong 0`; both are
// compared over their first 30 s: RMS in dBFS (both channels together), the
// difference (goal: within +-0.5 dB) and the samples at full scale (goal:
// none the reference does not have). Beside them: the package, the tracker
// that saved the file, the mixing rules, channels and mix volume the level
// model read from it. The modules are split in two halves by sorted name
// (alternately): the model was chosen on the first and checked on the second.
#include "harness/read_file.h"
#include "harness/temp_folder.h"
#include "platform/child_process.h"
#include "player/mix_level.h"
#include "player/player.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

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
    const auto bytes = readFile<std::vector<unsigned char>>(path);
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
std::optional<std::vector<std::int16_t>> renderWithReference(const std::string& path, const fs::path& scratch,
                                                             bool linear = false)
{
    const fs::path copy = scratch / fs::path(path).filename();
    std::error_code ec;
    fs::copy_file(path, copy, fs::copy_options::overwrite_existing, ec);
    if (ec)
        return std::nullopt;
    const std::string file = copy.string();
    std::vector<std::string> arguments = {"openmpt123", "--quiet",    "--render",  "--force", "--samplerate",
                                          "44100",      "--no-float", "--subsong", "0"};
    if (linear)
        arguments.insert(arguments.end(), {"--filter", "2"});
    arguments.insert(arguments.end(), {"--", file});
    platform::ChildProcess openmpt;
    std::string error;
    if (!openmpt.start(arguments, platform::ChildSetup{.discardOutput = true, .ownGroup = false}, error) ||
        openmpt.wait() != 0)
        return std::nullopt;
    std::vector<std::int16_t> samples = readWav(file + ".wav");
    fs::remove(file + ".wav", ec);
    fs::remove(copy, ec);
    return samples;
}

fs::path moduleCache()
{
    if (const char* dir = std::getenv("TAVI_MODULE_CACHE"))
        return dir;
    if (const char* xdg = std::getenv("XDG_CACHE_HOME"))
        return fs::path(xdg) / "tavi-rulk-demo/modules";
    const char* home = std::getenv("HOME");
    return fs::path(home ? home : "/tmp") / ".cache/tavi-rulk-demo/modules";
}

std::vector<std::string> defaultModules()
{
    std::vector<std::string> found;
    std::error_code ec;
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(moduleCache(), ec))
        if (e.is_regular_file() && e.path().extension() == ".it")
            found.push_back(e.path().string());
    // By file name, so that the halves do not depend on the packages' folders.
    std::sort(found.begin(), found.end(), [](const std::string& a, const std::string& b) {
        return std::pair(fs::path(a).filename(), a) < std::pair(fs::path(b).filename(), b);
    });
    return found;
}

const char* rulesName(MixRules rules)
{
    switch (rules) {
    case MixRules::Compatible:
        return "compat";
    case MixRules::Legacy:
        return "legacy";
    case MixRules::NoHeadroom:
        return "nohead";
    }
    return "?";
}

std::optional<LevelTerms> termsOf(const std::string& path)
{
    const auto bytes = readFile<std::vector<std::uint8_t>>(path);
    try {
        return levelTerms(readItStructure(bytes), bytes);
    } catch (const MikModException&) {
        return std::nullopt;
    }
}

struct Half {
    int count = 0, outside = 0;
    double worst = 0;
};

}   // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> modules(argv + 1, argv + argc);
    if (modules.empty())
        modules = defaultModules();
    if (modules.empty()) {
        std::fprintf(stderr, "level_bench: no modules (run scripts/level-modules, or name files)\n");
        return 2;
    }
    const TempFolder scratchFolder("level_bench.");
    const fs::path scratch = scratchFolder.path();

    std::printf("%-26s %-16s %-36s %-6s %3s %3s %8s %8s %6s %6s %6s %6s  %s\n", "module", "package", "tracker", "rules",
                "chn", "mv", "ours dB", "ref dB", "diff", "clip", "ref", "vs lin", "half");
    Half halves[2];
    int failed = 0;
    for (std::size_t i = 0; i < modules.size(); ++i) {
        const std::string& path = modules[i];
        const fs::path p(path);
        const std::string name = p.filename().string();
        const std::string package = p.parent_path().filename().string();
        Half& half = halves[i % 2];
        const std::optional<LevelTerms> terms = termsOf(path);
        Level ours;
        try {
            ours = measure(renderWithPlayer(path));
        } catch (const MikModException& e) {
            std::printf("%-26s %-16s player failed: %s\n", name.c_str(), package.c_str(), e.message);
            ++failed;
            continue;
        }
        const std::optional<std::vector<std::int16_t>> reference = renderWithReference(path, scratch);
        if (!reference) {
            std::printf("%-26s %-16s %8.2f   (openmpt123 failed or is not installed)\n", name.c_str(), package.c_str(),
                        ours.rmsDb);
            ++failed;
            continue;
        }
        const Level ref = measure(*reference);
        const double diff = ours.rmsDb - ref.rmsDb;
        // The same against the reference resampling linearly as libxmp does: what is left is not resampling.
        const std::optional<std::vector<std::int16_t>> linear = renderWithReference(path, scratch, true);
        const double linearDiff = linear ? ours.rmsDb - measure(*linear).rmsDb : NAN;
        const bool bad = std::fabs(diff) > 0.5 || ours.clipped > ref.clipped;
        ++half.count;
        half.outside += bad;
        half.worst = std::max(half.worst, std::fabs(diff));
        std::printf("%-26s %-16s %-36s %-6s %3d %3d %8.2f %8.2f %+6.2f %6ld %6ld %+6.2f  %s%s\n", name.c_str(),
                    package.c_str(), terms ? terms->tracker.c_str() : "?", terms ? rulesName(terms->rules) : "?",
                    terms ? terms->channels : 0, terms ? terms->mixVolume : 0, ours.rmsDb, ref.rmsDb, diff,
                    ours.clipped, ref.clipped, linearDiff, i % 2 ? "check" : "model", bad ? "  <-" : "");
    }
    std::printf("\n%zu modules, %d not measured\n", modules.size(), failed);
    const char* names[2] = {"model half", "check half"};
    for (int h = 0; h < 2; ++h)
        std::printf("%s: %d modules, largest difference %.2f dB, %d outside +-0.5 dB or clipping more\n", names[h],
                    halves[h].count, halves[h].worst, halves[h].outside);
    return 0;
}
