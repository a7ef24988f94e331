// SPDX-License-Identifier: MIT
// measure_song.cpp -- prints the measures of a song's WAV and draws its pictures
//
//   measure_song [--check] [--pictures PREFIX | --no-pictures] [--marks S,S,...] [--module FILE] song.wav
//
// Prints every figure with its target; --module also reads the module the
// WAV was rendered from and prints the share of its tracks heard before. The pictures go to
// PREFIX-spectrogram.png and PREFIX-loudness.png (PREFIX: the WAV's path
// without ".wav", unless given). --check exits 1 when a figure misses its
// target; --marks draws vertical lines at those seconds and prints the lift
// at each (the 7 s after it against the 20 s before, see liftDb).
#include "tools/songmeasure/measures.h"
#include "tools/songmeasure/plots.h"
#include "tools/songmeasure/score_repeats.h"
#include "tools/songmeasure/wav_file.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <sstream>
#include <string>
#include <vector>

namespace {

int usage()
{
    std::fprintf(stderr,
                 "usage: measure_song [--check] [--pictures PREFIX | --no-pictures] [--marks S,S,...] [--module FILE] "
                 "song.wav\n");
    return 2;
}

std::vector<double> parseMarks(const std::string& list)
{
    std::vector<double> marks;
    std::istringstream in(list);
    for (std::string item; std::getline(in, item, ',');) {
        char* end = nullptr;
        const double v = std::strtod(item.c_str(), &end);
        if (end == item.c_str() || *end != '\0')
            throw std::invalid_argument("not a number of seconds: \"" + item + "\"");
        marks.push_back(v);
    }
    return marks;
}

}   // namespace

int main(int argc, char** argv)
{
    bool check = false, pictures = true;
    std::string wav, prefix, module;
    std::vector<double> marks;
    try {
        for (int i = 1; i < argc; ++i) {
            const std::string arg = argv[i];
            if (arg == "--check")
                check = true;
            else if (arg == "--no-pictures")
                pictures = false;
            else if (arg == "--pictures" && i + 1 < argc)
                prefix = argv[++i];
            else if (arg == "--module" && i + 1 < argc)
                module = argv[++i];
            else if (arg == "--marks" && i + 1 < argc)
                marks = parseMarks(argv[++i]);
            else if (!arg.empty() && arg[0] != '-' && wav.empty())
                wav = arg;
            else
                return usage();
        }
        if (wav.empty())
            return usage();
        if (prefix.empty())
            prefix = wav.size() > 4 && wav.substr(wav.size() - 4) == ".wav" ? wav.substr(0, wav.size() - 4) : wav;

        const songmeasure::Audio audio = songmeasure::readWav(wav);
        const songmeasure::Analysis analysis = songmeasure::analyseSong(audio);
        std::printf("%s: %d Hz\n%s", wav.c_str(), audio.rate, songmeasure::report(analysis.measures).c_str());
        for (const double mark : marks)
            std::printf("  lift at %.1f s: %.1f dB\n", mark, songmeasure::liftDb(audio, mark));
        bool scoreOk = true;
        if (!module.empty()) {
            const songmeasure::ScoreRepeats r = songmeasure::scoreRepeats(module);
            const songmeasure::ScoreTargets t;
            scoreOk = songmeasure::scoreHolds(r);
            char value[64];
            std::snprintf(value, sizeof value, "%d of %d (%.0f %%)", r.heardBefore, r.tracks, 100 * r.share());
            std::printf("  %-28s %-48s %s  target %.0f..%.0f %%\n", "tracks heard before", value,
                        scoreOk ? "ok  " : "MISS", 100 * t.minHeardBefore, 100 * t.maxHeardBefore);
        }
        if (pictures) {
            const std::string name = wav.substr(wav.find_last_of('/') + 1);
            songmeasure::drawSpectrogram(analysis, "spectrogram: " + name, marks, prefix + "-spectrogram.png");
            songmeasure::drawLoudness(audio, analysis, "loudness: " + name, marks, prefix + "-loudness.png");
            std::printf("pictures: %s-spectrogram.png, %s-loudness.png\n", prefix.c_str(), prefix.c_str());
        }
        return check && !(songmeasure::allHold(analysis.measures) && scoreOk) ? 1 : 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "measure_song: %s\n", e.what());
        return 1;
    }
}
