// SPDX-License-Identifier: MIT
// measures.cpp -- repetition, low end, width, dynamics, ending and peak of a song
#include "tools/songmeasure/measures.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numeric>
#include <tuple>
#include <utility>

namespace songmeasure {
namespace {

// Reduces a stereo recording to a set of figures and judges each against a target. analyseSong
// drives the work: it finds where the sound ends, takes band spectra for the repetition and
// low-end shares, scans the samples for correlation and peaks, and derives breaks, flat stretches,
// arrival and dynamics from block levels. rmsCurve hands those levels over in dB, so code that
// averages them first turns them back into mean squares. figures then pairs the measures with
// targets as text and a verdict, and both allHold and report read that one list. The helpers share
// no state beyond these constants.
constexpr double WindowSeconds = 4.0, WindowHopSeconds = 1.0, TwinDistanceSeconds = 8.0;
constexpr double SlotSeconds = 0.25, CandidateHopSeconds = 0.125, FeatureRangeDb = 60.0;
constexpr double TwinSimilarity = 0.9;
constexpr double LowEdgeHz = 60.0;
constexpr double StretchSeconds = 20.0, StretchHopSeconds = 1.0, SkipStartSeconds = 30.0, SkipEndSeconds = 20.0;
constexpr double TailSeconds = 0.1;
constexpr double DynamicsMinSeconds = 120.0;
constexpr double BreakBlockSeconds = 0.5, BreakContextSeconds = 16.0, BreakDepthDb = 3.0;
constexpr double FlatWindowSeconds = 3.0, FlatBandDb = 2.0;
constexpr int RepetitionBands = 40;
constexpr double LiftBeforeSeconds = 20.0, LiftAfterSeconds = 7.0, LiftHopSeconds = 0.5;

// Takes a mean square, so the factor is 10, where peakToDb takes an amplitude and uses 20: a
// steady level of 0.5 is a mean square of 0.25, and both give -6.0 dB. The thresholds 1e-12 and
// 1e-6 are exactly -120 dB, so the scale meets its floor without a jump and log10 never sees zero.
double toDb(double meanSquare) { return meanSquare > 1e-12 ? 10.0 * std::log10(meanSquare) : -120.0; }
double peakToDb(double peak) { return peak > 1e-6 ? 20.0 * std::log10(peak) : -120.0; }

// Windows that have a twin. A window is 16 slots of 0.25 s, each the 40-band
// log spectrum of its frames less the song's mean spectrum: 640 numbers
// scaled to unit length, so the dot product of two windows is the cosine
// similarity of what they play when. Windows are counted every second;
// their twins are sought among windows starting every 0.125 s, so a repeat
// off the one-second grid is found too.
std::vector<double> twins(const BandFrames& spectra)
{
    // Slots and windows are whole numbers of frames. With a hop of 0.05 s a slot is 5 frames and a
    // window 80; a hop longer than a slot still gets one frame, which keeps the divisions by
    // framesPerSlot valid.
    const int framesPerSlot = std::max(1, static_cast<int>(std::lround(SlotSeconds / spectra.hopSeconds())));
    const int slots = static_cast<int>(std::lround(WindowSeconds / SlotSeconds));
    const int framesPerWindow = framesPerSlot * slots, dims = RepetitionBands * slots;
    // A song shorter than one window gives an empty result, and analyseSong then leaves the
    // repetition share at 0.
    if (spectra.frameCount < framesPerWindow)
        return {};
    // Counts just the starts whose whole window fits, which keeps the frame reads below in bounds.
    // With 1000 frames, a hop of 0.05 s and 80 frames per window this is 920 * 0.05 / 0.125 + 1 =
    // 369; the last candidate starts at frame 920 and ends at 1000.
    const int candidates =
        static_cast<int>((spectra.frameCount - framesPerWindow) * spectra.hopSeconds() / CandidateHopSeconds) + 1;
    const std::vector<float>& power = spectra.power[0];

    // Slot spectra in dB, one row per frame position a slot can start at.
    std::vector<float> feature(static_cast<std::size_t>(candidates) * dims);
    std::vector<double> mean(RepetitionBands, 0.0);
    for (int w = 0; w < candidates; ++w) {
        // Rounded from the candidate's time afresh, so the rounding error stays within half a
        // frame instead of adding up over the song.
        const int first = static_cast<int>(std::lround(w * CandidateHopSeconds / spectra.hopSeconds()));
        float* f = &feature[static_cast<std::size_t>(w) * dims];
        for (int slot = 0; slot < slots; ++slot)
            for (int b = 0; b < RepetitionBands; ++b) {
                // Power is averaged before the step to dB; averaging dB values would let quiet
                // frames pull the slot down.
                double sum = 0;
                for (int k = first + slot * framesPerSlot; k < first + (slot + 1) * framesPerSlot; ++k)
                    sum += power[static_cast<std::size_t>(k) * RepetitionBands + b];
                f[slot * RepetitionBands + b] = static_cast<float>(toDb(sum / framesPerSlot));
            }
    }
    // Levels far below the loudest are noise, not music: they are raised to
    // a floor 60 dB down, so that empty bands compare as alike.
    const float floor = *std::max_element(feature.begin(), feature.end()) - static_cast<float>(FeatureRangeDb);
    std::fill(mean.begin(), mean.end(), 0.0);
    // The floor has to be applied before the mean is taken, since the mean is subtracted from the
    // raised values. dims is a multiple of RepetitionBands, so i % RepetitionBands is the band in
    // any window and slot.
    for (std::size_t i = 0; i < feature.size(); ++i) {
        feature[i] = std::max(feature[i], floor);
        mean[i % RepetitionBands] += feature[i] / (static_cast<double>(candidates) * slots);
    }
    // Taking the mean spectrum away leaves what changes in the song; without it, windows would
    // look alike merely for sharing the song's overall tone.
    for (int w = 0; w < candidates; ++w) {
        float* f = &feature[static_cast<std::size_t>(w) * dims];
        double norm = 0;
        for (int d = 0; d < dims; ++d) {
            f[d] -= static_cast<float>(mean[d % RepetitionBands]);
            norm += double(f[d]) * f[d];
        }
        // A window equal to the mean everywhere, as in a wholly silent song, has norm 0. It stays
        // all zeros, its similarity to any window is 0 and it gets no twin.
        const double scale = norm > 0 ? 1.0 / std::sqrt(norm) : 0.0;
        for (int d = 0; d < dims; ++d)
            f[d] = static_cast<float>(f[d] * scale);
    }

    // Both steps count candidates: 1.0 / 0.125 = 8 between counted windows and 8.0 / 0.125 = 64 to
    // the nearest permitted twin. WindowHopSeconds must stay a whole multiple of
    // CandidateHopSeconds, or entry n of the result would no longer start at n * WindowHopSeconds.
    // The 1e-9 keeps a ratio that lands a hair above a whole number from being rounded up.
    const int step = static_cast<int>(std::lround(WindowHopSeconds / CandidateHopSeconds));
    const int minGap = static_cast<int>(std::ceil(TwinDistanceSeconds / CandidateHopSeconds - 1e-9));
    std::vector<double> hasTwin;
    for (int i = 0; i < candidates; i += step) {
        const float* a = &feature[static_cast<std::size_t>(i) * dims];
        bool twin = false;
        // Twins are sought both earlier and later, so the first statement of a phrase counts as
        // repeated too. The search stops at the first twin, as one is enough.
        for (int j = 0; j < candidates && !twin; ++j) {
            if (std::abs(j - i) < minGap)
                continue;
            const float* b = &feature[static_cast<std::size_t>(j) * dims];
            float similarity = 0;
            for (int d = 0; d < dims; ++d)
                similarity += a[d] * b[d];
            twin = similarity > TwinSimilarity;
        }
        hasTwin.push_back(twin ? 1.0 : 0.0);
    }
    return hasTwin;
}

// Frames before the trailing digital silence (a capture pads its last frame
// of picture with it); at least one.
std::size_t soundingFrames(const Audio& audio)
{
    std::size_t n = audio.frames();
    // Both channels must be exactly zero; a single faint sample in either one ends the silence.
    while (n > 1 && audio.left[n - 1] == 0.0f && audio.right[n - 1] == 0.0f)
        --n;
    return n;
}

// Runs of blocks lying more than BreakDepthDb under the median of the blocks
// around them, for blocks between `from` and `to` (block indices).
int countBreaks(const std::vector<double>& blocks, int from, int to)
{
    // Half the context is 16 / 0.5 / 2 = 16 blocks, so block i is compared with blocks i - 16 to i
    // + 15, fewer near the ends of the song.
    const int half = static_cast<int>(std::lround(BreakContextSeconds / BreakBlockSeconds / 2));
    int breaks = 0;
    bool inBreak = false;
    std::vector<double> around;
    for (int i = std::max(0, from); i < std::min(to, static_cast<int>(blocks.size())); ++i) {
        around.assign(blocks.begin() + std::max(0, i - half),
                      blocks.begin() + std::min(static_cast<int>(blocks.size()), i + half));
        // nth_element reorders its range, which is why it works on a copy. Of an even count it
        // picks the upper of the two middle values.
        std::nth_element(around.begin(), around.begin() + around.size() / 2, around.end());
        const bool below = blocks[i] < around[around.size() / 2] - BreakDepthDb;
        // Counts the first block of a run and not the rest: four low blocks in a row are one
        // break, and a single block back above the limit lets the next low one start another.
        breaks += below && !inBreak ? 1 : 0;
        inBreak = below;
    }
    return breaks;
}

// The longest run of the 3-s loudness (from 0.5-s blocks of mean square)
// inside a FlatBandDb band: its length and start in seconds.
std::pair<double, double> longestFlat(const std::vector<double>& blocks)
{
    const int window = static_cast<int>(std::lround(FlatWindowSeconds / BreakBlockSeconds));
    std::vector<double> loudness;
    // Neighbouring windows overlap: each takes 3.0 / 0.5 = 6 blocks and starts one block after the
    // last. Fewer than 6 blocks leave the list empty, and the result is then 0 s at 0 s.
    for (std::size_t i = 0; i + window <= blocks.size(); ++i) {
        double sum = 0;
        for (int k = 0; k < window; ++k)
            sum += std::pow(10.0, blocks[i + k] / 10.0);
        loudness.push_back(toDb(sum / window));
    }
    int best = 0, bestAt = 0;
    // Tries every start and extends it until the spread of all values so far, not the step between
    // neighbours, passes the band. A slow fade therefore ends a run as surely as a sudden jump.
    for (std::size_t i = 0; i < loudness.size(); ++i) {
        double low = loudness[i], high = loudness[i];
        std::size_t j = i + 1;
        for (; j < loudness.size(); ++j) {
            low = std::min(low, loudness[j]);
            high = std::max(high, loudness[j]);
            if (high - low > FlatBandDb)
                break;
        }
        // The strict comparison keeps the earliest of equally long runs.
        if (static_cast<int>(j - i) > best) {
            best = static_cast<int>(j - i);
            bestAt = static_cast<int>(i);
        }
    }
    // A run of n window starts spans n - 1 hops plus one window.
    const double seconds = best > 0 ? (best - 1) * BreakBlockSeconds + FlatWindowSeconds : 0.0;
    return {seconds, bestAt * BreakBlockSeconds};
}

// Mean square of frames [from, to) of both channels.
double meanSquare(const Audio& audio, std::size_t from, std::size_t to)
{
    double sum = 0;
    for (std::size_t i = from; i < to; ++i)
        sum += (double(audio.left[i]) * audio.left[i] + double(audio.right[i]) * audio.right[i]) / 2.0;
    return to > from ? sum / static_cast<double>(to - from) : 0.0;
}

// The strongest lift over moments every LiftHopSeconds with a whole span
// before and after them, from the half-second blocks (mean square in dB).
std::pair<double, double> strongestArrival(const std::vector<double>& blocks)
{
    const int before = static_cast<int>(std::lround(LiftBeforeSeconds / BreakBlockSeconds));
    const int after = static_cast<int>(std::lround(LiftAfterSeconds / BreakBlockSeconds));
    const int step = static_cast<int>(std::lround(LiftHopSeconds / BreakBlockSeconds));
    // sums[i] holds the total of the blocks before i, so the total of any span is one subtraction
    // and each moment costs the same however long the spans are.
    std::vector<double> sums(blocks.size() + 1, 0.0);   // running sums of mean square
    for (std::size_t i = 0; i < blocks.size(); ++i)
        sums[i + 1] = sums[i] + std::pow(10.0, blocks[i] / 10.0);
    double best = 0, bestAt = 0;
    bool found = false;
    // Needs 40 blocks before and 14 after, so a song under 27 s has no such moment and yields a
    // lift of 0 at 0.
    for (int at = before; at + after <= static_cast<int>(blocks.size()); at += step) {
        const double lift = toDb((sums[at + after] - sums[at]) / after) - toDb((sums[at] - sums[at - before]) / before);
        if (!found || lift > best) {
            best = lift;
            bestAt = at * BreakBlockSeconds;
            found = true;
        }
    }
    return {best, bestAt};
}

}   // namespace

double liftDb(const Audio& audio, double seconds)
{
    // Clamping comes before the conversion because turning a negative double into an unsigned type
    // is undefined. A mark at 5 s compares with the 5 s before it; at 0 s the span before is empty
    // and counts as -120 dB.
    const auto frame = [&](double s) {
        return static_cast<std::size_t>(std::clamp(s * audio.rate, 0.0, static_cast<double>(audio.frames())));
    };
    const std::size_t at = frame(seconds);
    return toDb(meanSquare(audio, at, frame(seconds + LiftAfterSeconds))) -
           toDb(meanSquare(audio, frame(seconds - LiftBeforeSeconds), at));
}

BandLayout pictureBands() { return logBands(20.0, 20000.0, 300); }

std::vector<double> rmsCurve(const Audio& audio, double blockSeconds)
{
    // A block holds at least one frame, so the loop below always moves on. A last partial block is
    // dropped: at 44100 Hz and 0.5 s, a block is 22050 frames and 50000 frames give two values.
    const auto block = static_cast<std::size_t>(std::max(1.0, blockSeconds * audio.rate));
    std::vector<double> curve;
    for (std::size_t at = 0; at + block <= audio.frames(); at += block) {
        double sum = 0;
        for (std::size_t i = at; i < at + block; ++i)
            sum += (double(audio.left[i]) * audio.left[i] + double(audio.right[i]) * audio.right[i]) / 2.0;
        curve.push_back(toDb(sum / block));
    }
    return curve;
}

Analysis analyseSong(const Audio& audio)
{
    Analysis a;
    Measures& m = a.measures;
    const std::size_t sounding = soundingFrames(audio);
    m.seconds = static_cast<double>(sounding) / audio.rate;
    m.trailingSilenceSeconds = audio.seconds() - m.seconds;
    a.windowHopSeconds = WindowHopSeconds;

    const double nyquist = audio.rate / 2.0;
    BandLayout split;
    split.edges = {0.0, LowEdgeHz, nyquist};
    // The order of the layouts fixes the indices into power: 0 feeds twins, 1 the pictures, 2 the
    // split at LowEdgeHz. The split must stay last, as pop_back removes it below.
    a.spectra = analyse(audio, {logBands(40.0, std::min(16000.0, nyquist), RepetitionBands), pictureBands(), split});
    a.twinShare = twins(a.spectra);
    if (!a.twinShare.empty())
        m.repetitionShare = std::accumulate(a.twinShare.begin(), a.twinShare.end(), 0.0) / a.twinShare.size();
    double low = 0, all = 0;
    for (int f = 0; f < a.spectra.frameCount; ++f) {
        // The split has two bands per frame, so frame f has its low energy at 2 * f and the rest
        // at 2 * f + 1.
        low += a.spectra.power[2][2 * f];
        all += a.spectra.power[2][2 * f] + a.spectra.power[2][2 * f + 1];
    }
    m.lowShare = all > 0 ? low / all : 0.0;
    a.spectra.power.pop_back();   // the split served the low share only

    double lr = 0, ll = 0, rr = 0, peak = 0;
    for (std::size_t i = 0; i < audio.frames(); ++i) {
        const double l = audio.left[i], r = audio.right[i];
        lr += l * r;
        ll += l * l;
        rr += r * r;
        peak = std::max({peak, std::fabs(l), std::fabs(r)});
    }
    // With a silent channel the quotient would divide by zero; such a recording reports 1.
    m.stereoCorrelation = ll > 0 && rr > 0 ? lr / std::sqrt(ll * rr) : 1.0;
    m.peakDb = peakToDb(peak);

    double tail = 0;
    // Measured back from the end of the sound, since the padding after it would always read as
    // silence. A song shorter than the tail is taken whole.
    const std::size_t tailFrames = std::min(sounding, static_cast<std::size_t>(TailSeconds * audio.rate));
    for (std::size_t i = sounding - tailFrames; i < sounding; ++i)
        tail = std::max({tail, std::fabs(double(audio.left[i])), std::fabs(double(audio.right[i]))});
    m.tailPeakDb = peakToDb(tail);

    // Breaks and the longest flat stretch, from half-second blocks of the sounding part.
    Audio sound;
    // Cut to the sounding part so that the zeros at the end form no blocks of -120 dB, which would
    // distort the medians and the flat stretches near the end.
    sound.rate = audio.rate;
    sound.left.assign(audio.left.begin(), audio.left.begin() + static_cast<std::ptrdiff_t>(sounding));
    sound.right.assign(audio.right.begin(), audio.right.begin() + static_cast<std::ptrdiff_t>(sounding));
    const std::vector<double> blocks = rmsCurve(sound, BreakBlockSeconds);
    const int breakFrom = static_cast<int>(SkipStartSeconds / BreakBlockSeconds);
    // A 180 s song is searched from block 60 to block 320, which is 130 s or 2.17 minutes, so 4
    // breaks make 1.85 per minute. In a song under 50 s the end comes before the start:
    // countBreaks finds nothing and the rate stays 0.
    const int breakTo = static_cast<int>(std::floor((m.seconds - SkipEndSeconds) / BreakBlockSeconds));
    m.breaks = countBreaks(blocks, breakFrom, breakTo);
    const double spanMinutes = (breakTo - breakFrom) * BreakBlockSeconds / 60.0;
    m.breaksPerMinute = spanMinutes > 0 ? m.breaks / spanMinutes : 0.0;
    std::tie(m.longestFlatSeconds, m.longestFlatAt) = longestFlat(blocks);
    std::tie(m.arrivalLiftDb, m.arrivalAt) = strongestArrival(blocks);

    // Stretches from one-second blocks of mean square.
    const std::vector<double> curve = rmsCurve(audio, 1.0);
    const int length = static_cast<int>(StretchSeconds), first = static_cast<int>(SkipStartSeconds);
    // Blocks are one second long, so s is both an index and a time. A song of 120 s has its latest
    // start at 120 - 20 - 20 = 80, giving starts from 30 to 80.
    const int last = static_cast<int>(std::floor(m.seconds - SkipEndSeconds)) - length;   // latest start
    for (int s = first; m.seconds >= DynamicsMinSeconds && s <= last && s + length <= static_cast<int>(curve.size());
         s += static_cast<int>(StretchHopSeconds)) {
        double sum = 0;
        for (int k = s; k < s + length; ++k)
            sum += std::pow(10.0, curve[k] / 10.0);
        const double db = toDb(sum / length);
        // While dynamicsMeasured is false the first stretch sets both extremes, whatever its
        // level. The flag may be set only after both tests, or quietestDb would be compared with
        // its initial 0.
        if (!m.dynamicsMeasured || db > m.loudestDb) {
            m.loudestDb = db;
            m.loudestAt = s;
        }
        if (!m.dynamicsMeasured || db < m.quietestDb) {
            m.quietestDb = db;
            m.quietestAt = s;
        }
        m.dynamicsMeasured = true;
    }
    return a;
}

namespace {

// Callers pass as many values as their format uses; printf functions ignore surplus arguments.
// Each conversion must be one for double, which is why the count of breaks prints with %.0f.
std::string format(const char* f, double a, double b = 0, double c = 0, double d = 0, double e = 0)
{
    char text[160];
    std::snprintf(text, sizeof text, f, a, b, c, d, e);
    return text;
}

}   // namespace

// The verdicts compare the unrounded measures, so a value can print the same as its limit and
// still miss. Limits themselves are within the target.
std::vector<Figure> figures(const Measures& m, const Targets& t)
{
    std::vector<Figure> out;
    out.push_back({"repetition share", format("%.1f %%", 100 * m.repetitionShare),
                   format("%.0f..%.0f %%", 100 * t.minRepetitionShare, 100 * t.maxRepetitionShare),
                   m.repetitionShare >= t.minRepetitionShare && m.repetitionShare <= t.maxRepetitionShare});
    out.push_back({"energy below 60 Hz", format("%.1f %%", 100 * m.lowShare),
                   format("%.0f..%.0f %%", 100 * t.minLowShare, 100 * t.maxLowShare),
                   m.lowShare >= t.minLowShare && m.lowShare <= t.maxLowShare});
    out.push_back({"left/right correlation", format("%.3f", m.stereoCorrelation),
                   format("%.2f..%.2f", t.minStereoCorrelation, t.maxStereoCorrelation),
                   m.stereoCorrelation >= t.minStereoCorrelation && m.stereoCorrelation <= t.maxStereoCorrelation});
    out.push_back({"breaks per minute", format("%.2f (%.0f breaks)", m.breaksPerMinute, m.breaks),
                   format(">= %.1f", t.minBreaksPerMinute), m.breaksPerMinute >= t.minBreaksPerMinute});
    out.push_back({"longest flat stretch (2 dB)", format("%.1f s (from %.1f s)", m.longestFlatSeconds, m.longestFlatAt),
                   format("<= %.0f s", t.maxFlatSeconds), m.longestFlatSeconds <= t.maxFlatSeconds});
    if (m.dynamicsMeasured)
        out.push_back({"quietest 20 s below loudest",
                       format("%.1f dB (%.1f dBFS from %.0f s, %.1f dBFS from %.0f s)", m.dynamicsDb(), m.quietestDb,
                              m.quietestAt, m.loudestDb, m.loudestAt),
                       format(">= %.0f dB", t.minDynamicsDb), m.dynamicsDb() >= t.minDynamicsDb});
    else
        out.push_back(
            {"quietest 20 s below loudest", "too short (needs 2 min)", format(">= %.0f dB", t.minDynamicsDb), false});
    out.push_back({"strongest arrival", format("%.1f dB (at %.1f s, 7 s over 20 s)", m.arrivalLiftDb, m.arrivalAt),
                   format(">= %.0f dB", t.minArrivalLiftDb), m.arrivalLiftDb >= t.minArrivalLiftDb});
    out.push_back({"last 100 ms peak", format("%.1f dBFS", m.tailPeakDb), format("<= %.0f dBFS", t.maxTailPeakDb),
                   m.tailPeakDb <= t.maxTailPeakDb});
    out.push_back(
        {"peak", format("%.2f dBFS", m.peakDb), format("<= %.0f dBFS", t.maxPeakDb), m.peakDb <= t.maxPeakDb});
    return out;
}

bool allHold(const Measures& m, const Targets& t)
{
    for (const Figure& f : figures(m, t))
        if (!f.ok)
            return false;
    return true;
}

std::string report(const Measures& m, const Targets& t)
{
    std::string out;
    char line[300];
    std::snprintf(line, sizeof line, "  %-28s %.1f s (then %.2f s of digital silence)\n", "length", m.seconds,
                  m.trailingSilenceSeconds);
    out += line;
    for (const Figure& f : figures(m, t)) {
        // The widths are minimums: a longer value pushes its line's later columns right, and
        // snprintf cuts what exceeds the buffer.
        std::snprintf(line, sizeof line, "  %-28s %-48s %s  target %s\n", f.name.c_str(), f.value.c_str(),
                      f.ok ? "ok  " : "MISS", f.target.c_str());
        out += line;
    }
    return out;
}

}   // namespace songmeasure
