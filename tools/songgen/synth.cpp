// synth.cpp -- the song's instruments, synthesized as 16-bit samples
#include "tools/songgen/synth.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace songgen {
namespace {

constexpr double Pi = 3.141592653589793;
constexpr double TwoPi = 6.283185307179586;
constexpr double MiddleC = 261.6255653005986;  // Hz at note C-5
constexpr double SamplePeak = 0.89;            // peak of every sample, of full scale

// xorshift32: a small generator whose sequence is the same on every platform.
class Noise {
public:
    explicit Noise(std::uint32_t seed) : state(seed ? seed : 1u) {}
    double next() {                            // uniform in [-1, 1)
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return static_cast<double>(state) / 2147483648.0 - 1.0;
    }
private:
    std::uint32_t state;
};

// One-pole filters; `cutoff` in Hz at sample rate `rate`.
class LowPass {
public:
    LowPass(double cutoff, double rate) : k(1.0 - std::exp(-TwoPi * cutoff / rate)) {}
    double operator()(double x) { y += k * (x - y); return y; }
private:
    double k, y = 0.0;
};
class HighPass {
public:
    HighPass(double cutoff, double rate) : low(cutoff, rate) {}
    double operator()(double x) { return x - low(x); }
private:
    LowPass low;
};

// Scales to SamplePeak and rounds to 16 bits.
std::vector<std::int16_t> toPcm(const std::vector<double>& wave) {
    double peak = 1e-9;
    for (const double v : wave) peak = std::max(peak, std::fabs(v));
    const double gain = SamplePeak * 32767.0 / peak;
    std::vector<std::int16_t> pcm(wave.size());
    for (std::size_t i = 0; i < wave.size(); ++i)
        pcm[i] = static_cast<std::int16_t>(std::lround(wave[i] * gain));
    return pcm;
}

// Linear fade over the last `frames` frames, so one-shots end on silence.
void fadeTail(std::vector<double>& wave, std::size_t frames) {
    frames = std::min(frames, wave.size());
    for (std::size_t i = 0; i < frames; ++i)
        wave[wave.size() - 1 - i] *= static_cast<double>(i) / static_cast<double>(frames);
}

double softClip(double x, double drive) { return std::tanh(drive * x) / std::tanh(drive); }

// Six detuned square waves: the metallic core of hats and cymbals.
double metallic(double t, double scale) {
    static constexpr double ratios[6] = {205.3, 304.4, 369.6, 522.7, 540.0, 800.0};
    double sum = 0.0;
    for (const double r : ratios) sum += std::sin(TwoPi * r * scale * t) >= 0.0 ? 1.0 : -1.0;
    return sum / 6.0;
}

SampleData oneShot(const char* name, std::vector<double> wave, std::uint32_t c5Speed) {
    SampleData s;
    s.name = name;
    s.pcm = toPcm(wave);
    s.c5Speed = c5Speed;
    return s;
}

// Hats and crash share one recipe: metallic squares plus noise, high-passed,
// under an exponential decay of time constant `decay` seconds.
std::vector<double> cymbal(double rate, double seconds, double decay, double metalScale,
                           double highCut, std::uint32_t seed) {
    const auto frames = static_cast<std::size_t>(rate * seconds);
    std::vector<double> wave(frames);
    Noise noise(seed);
    HighPass hp1(highCut, rate), hp2(highCut, rate);
    for (std::size_t n = 0; n < frames; ++n) {
        const double t = n / rate;
        const double raw = 0.6 * metallic(t, metalScale) + 0.7 * noise.next();
        const double attack = std::min(1.0, t / 0.0008);
        wave[n] = hp2(hp1(raw)) * attack * std::exp(-t / decay);
    }
    fadeTail(wave, static_cast<std::size_t>(rate * 0.01));
    return wave;
}

// Sum of sines that are all periodic in `loopFrames`: partial h of voice v
// runs cycles[v] * h whole cycles per loop, so the loop is seamless.
struct Voice { int cycles; double gain; };
std::vector<double> periodicWave(int loopFrames, const std::vector<Voice>& voices, int harmonics,
                                 double (*amplitude)(int), std::uint32_t seed) {
    std::vector<double> wave(static_cast<std::size_t>(loopFrames), 0.0);
    Noise phases(seed);
    for (const Voice& v : voices) {
        for (int h = 1; h <= harmonics; ++h) {
            if (v.cycles * h * 2 >= loopFrames) break;   // stay below Nyquist
            const double a = v.gain * amplitude(h);
            const double phase = Pi * phases.next();
            const double step = TwoPi * v.cycles * h / loopFrames;
            for (int n = 0; n < loopFrames; ++n) wave[n] += a * std::sin(step * n + phase);
        }
    }
    return wave;
}

} // namespace

SampleData makeKick() {
    constexpr double rate = 22050.0;
    const auto frames = static_cast<std::size_t>(rate * 0.45);
    std::vector<double> wave(frames);
    Noise noise(0x4B1C4u);
    LowPass clickTone(3000.0, rate);
    double phase = 0.0;
    for (std::size_t n = 0; n < frames; ++n) {
        const double t = n / rate;
        const double freq = 45.0 + 105.0 * std::exp(-t / 0.035) + 150.0 * std::exp(-t / 0.006);
        phase += TwoPi * freq / rate;
        const double body = std::sin(phase) * std::exp(-t / 0.22) * std::min(1.0, t / 0.001);
        const double click = clickTone(noise.next()) * std::exp(-t / 0.003);
        wave[n] = softClip(body + 0.6 * click, 1.8);
    }
    fadeTail(wave, static_cast<std::size_t>(rate * 0.02));
    return oneShot("kick", wave, 22050);
}

SampleData makeSnare() {
    constexpr double rate = 22050.0;
    const auto frames = static_cast<std::size_t>(rate * 0.28);
    std::vector<double> wave(frames);
    Noise noise(0x5A4Eu);
    LowPass top(7000.0, rate);
    HighPass bottom(600.0, rate);
    for (std::size_t n = 0; n < frames; ++n) {
        const double t = n / rate;
        const double tone = 0.55 * std::sin(TwoPi * 180.0 * t) * std::exp(-t / 0.045)
                          + 0.30 * std::sin(TwoPi * 320.0 * t) * std::exp(-t / 0.03);
        const double hiss = bottom(top(noise.next())) * std::exp(-t / 0.1);
        wave[n] = softClip((tone + 1.1 * hiss) * std::min(1.0, t / 0.0005), 2.5);
    }
    fadeTail(wave, static_cast<std::size_t>(rate * 0.015));
    return oneShot("snare", wave, 22050);
}

SampleData makeClosedHat() {
    return oneShot("closed hat", cymbal(32000.0, 0.06, 0.012, 1.9, 7000.0, 0xC105u), 32000);
}

SampleData makeOpenHat() {
    return oneShot("open hat", cymbal(32000.0, 0.45, 0.11, 1.9, 7000.0, 0x0DE4u), 32000);
}

SampleData makeCrash() {
    return oneShot("crash", cymbal(22050.0, 1.1, 0.35, 3.1, 3000.0, 0xC4A5u), 22050);
}

SampleData makeBass() {
    // A 128-frame cycle; the first 24 cycles start as a bright saw and close
    // down (cubically, reaching the steady tone exactly) to a warm body, whose
    // last two cycles form the loop.
    constexpr int period = 128, harmonics = 40, attackFrames = 24 * period;
    constexpr int loopFrames = 2 * period, frames = attackFrames + loopFrames;
    std::vector<double> wave(frames, 0.0);
    for (int h = 1; h <= harmonics; ++h) {
        const double bright = 1.0 / h;
        const double steady = (1.0 / h) / (1.0 + (h / 5.0) * (h / 5.0)) + (h == 1 ? 0.5 : 0.0);
        for (int n = 0; n < frames; ++n) {
            const double x = n < attackFrames ? 1.0 - static_cast<double>(n) / attackFrames : 0.0;
            const double a = steady + (bright - steady) * x * x * x;
            wave[n] += a * std::sin(TwoPi * h * n / period);
        }
    }
    SampleData s;
    s.name = "bass";
    s.pcm = toPcm(wave);
    s.c5Speed = static_cast<std::uint32_t>(std::lround(period * MiddleC));
    s.loop = true;
    s.loopBegin = attackFrames;
    s.loopEnd = frames;
    return s;
}

SampleData makePad() {
    // Three saws 13.5 cents apart plus a soft sub-octave, over an 8192-frame
    // loop: 128 cycles per loop is a 64-frame period.
    constexpr int loopFrames = 8192;
    const std::vector<Voice> voices = {{128, 1.0}, {127, 0.8}, {129, 0.8}, {64, 0.35}};
    const auto warmSaw = [](int h) { return (1.0 / h) / std::sqrt(1.0 + (h / 7.0) * (h / 7.0)); };
    SampleData s;
    s.name = "pad";
    s.pcm = toPcm(periodicWave(loopFrames, voices, 20, warmSaw, 0x9ADu));
    s.c5Speed = static_cast<std::uint32_t>(std::lround(64 * MiddleC));
    s.loop = true;
    s.loopBegin = 0;
    s.loopEnd = loopFrames;
    return s;
}

SampleData makeLead() {
    // A saw/square blend, two voices 13.5 cents apart, 64-frame period.
    constexpr int loopFrames = 8192;
    const std::vector<Voice> voices = {{128, 0.6}, {129, 0.4}};
    const auto blend = [](int h) {
        const double a = 0.5 / h + ((h % 2) ? 0.6 / h : 0.0);
        return a / std::sqrt(1.0 + (h / 10.0) * (h / 10.0));
    };
    SampleData s;
    s.name = "lead";
    s.pcm = toPcm(periodicWave(loopFrames, voices, 16, blend, 0x1EADu));
    s.c5Speed = static_cast<std::uint32_t>(std::lround(64 * MiddleC));
    s.loop = true;
    s.loopBegin = 0;
    s.loopEnd = loopFrames;
    s.vibratoSpeed = 24;
    s.vibratoDepth = 5;
    s.vibratoRate = 32;
    return s;
}

SampleData makePluck() {
    // Two-operator FM, modulator at twice the carrier, index falling fast:
    // a bright attack that mellows into a sine. Built at C-6 (523.25 Hz).
    constexpr double rate = 24000.0, freq = 2.0 * MiddleC;
    const auto frames = static_cast<std::size_t>(rate * 0.45);
    std::vector<double> wave(frames);
    for (std::size_t n = 0; n < frames; ++n) {
        const double t = n / rate;
        const double index = 2.5 * std::exp(-t / 0.08);
        const double mod = index * std::sin(TwoPi * 2.0 * freq * t);
        const double env = std::exp(-t / 0.15) * std::min(1.0, t / 0.001);
        wave[n] = env * (std::sin(TwoPi * freq * t + mod) + 0.2 * std::sin(TwoPi * 2.0 * freq * t));
    }
    fadeTail(wave, static_cast<std::size_t>(rate * 0.02));
    return oneShot("pluck", wave, static_cast<std::uint32_t>(std::lround(rate * MiddleC / freq)));
}

} // namespace songgen
