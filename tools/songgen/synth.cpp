// SPDX-License-Identifier: MIT
// synth.cpp -- the song's instruments, synthesized as 16-bit samples
#include "tools/songgen/synth.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

namespace songgen {
namespace {

constexpr double Pi = std::numbers::pi;
constexpr double TwoPi = 2 * std::numbers::pi;
constexpr double MiddleC = 261.6255653005986;   // Hz at note C-5
constexpr double SamplePeak = 0.89;             // peak of every sample, of full scale

// xorshift32: a small generator whose sequence is the same on every platform.
class Noise {
public:
    explicit Noise(std::uint32_t seed) : state(seed ? seed : 1u) {}
    double next()
    {   // uniform in [-1, 1)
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
    double operator()(double x)
    {
        y += k * (x - y);
        return y;
    }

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
std::vector<std::int16_t> toPcm(const std::vector<double>& wave)
{
    double peak = 1e-9;
    for (const double v : wave)
        peak = std::max(peak, std::fabs(v));
    const double gain = SamplePeak * 32767.0 / peak;
    std::vector<std::int16_t> pcm(wave.size());
    for (std::size_t i = 0; i < wave.size(); ++i)
        pcm[i] = static_cast<std::int16_t>(std::lround(wave[i] * gain));
    return pcm;
}

// Linear fade over the last `frames` frames, so one-shots end on silence.
void fadeTail(std::vector<double>& wave, std::size_t frames)
{
    frames = std::min(frames, wave.size());
    for (std::size_t i = 0; i < frames; ++i)
        wave[wave.size() - 1 - i] *= static_cast<double>(i) / static_cast<double>(frames);
}

// A small room rendered into a one-shot: `tail` seconds are added, then four
// parallel feedback combs (mutually prime delays around 30-45 ms, damped by
// a one-pole low pass in the loop) and two all-passes smear the sound into a
// tail of `decay` seconds (to -60 dB), mixed in at `wet`. Deterministic:
// plain arithmetic on the samples, no randomness.
std::vector<double> withRoom(std::vector<double> dry, double rate, double tail, double decay, double wet)
{
    dry.resize(dry.size() + static_cast<std::size_t>(tail * rate), 0.0);
    static constexpr double combMs[4] = {29.7, 37.1, 41.1, 43.7};
    std::vector<double> sum(dry.size(), 0.0);
    for (const double ms : combMs) {
        const auto delay = static_cast<std::size_t>(ms * rate / 1000.0);
        const double feedback = std::pow(10.0, -3.0 * (ms / 1000.0) / decay);
        std::vector<double> line(delay, 0.0);
        LowPass damp(5000.0, rate);
        for (std::size_t n = 0, at = 0; n < dry.size(); ++n, at = (at + 1) % delay) {
            const double out = line[at];
            line[at] = dry[n] + feedback * damp(out);
            sum[n] += out / 4.0;
        }
    }
    for (const double ms : {5.0, 1.7}) {
        const auto delay = static_cast<std::size_t>(ms * rate / 1000.0);
        std::vector<double> line(delay, 0.0);
        for (std::size_t n = 0, at = 0; n < sum.size(); ++n, at = (at + 1) % delay) {
            const double delayed = line[at], in = sum[n];
            line[at] = in + 0.5 * delayed;
            sum[n] = delayed - 0.5 * line[at];
        }
    }
    HighPass thin(250.0, rate);   // a room's tail has little low end
    for (std::size_t n = 0; n < dry.size(); ++n)
        dry[n] += wet * thin(sum[n]);
    fadeTail(dry, static_cast<std::size_t>(rate * 0.05));
    return dry;
}

double softClip(double x, double drive) { return std::tanh(drive * x) / std::tanh(drive); }

// Six detuned square waves: the metallic core of hats and cymbals.
double metallic(double t, double scale)
{
    static constexpr double ratios[6] = {205.3, 304.4, 369.6, 522.7, 540.0, 800.0};
    double sum = 0.0;
    for (const double r : ratios)
        sum += std::sin(TwoPi * r * scale * t) >= 0.0 ? 1.0 : -1.0;
    return sum / 6.0;
}

SampleData oneShot(const char* name, std::vector<double> wave, std::uint32_t c5Speed)
{
    SampleData s;
    s.name = name;
    s.pcm = toPcm(wave);
    s.c5Speed = c5Speed;
    return s;
}

// Hats and crash share one recipe: metallic squares plus noise, high-passed,
// under an exponential decay of time constant `decay` seconds.
std::vector<double> cymbal(double rate, double seconds, double decay, double metalScale, double highCut,
                           std::uint32_t seed)
{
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
// runs cycles[v] * h whole cycles per loop, so any stretch of loopFrames
// frames loops seamlessly. `frames` may be longer than one loop.
struct Voice {
    int cycles;
    double gain;
};
std::vector<double> periodicWave(int loopFrames, const std::vector<Voice>& voices, int harmonics,
                                 double (*amplitude)(int), std::uint32_t seed, int frames = 0)
{
    if (frames <= 0)
        frames = loopFrames;
    std::vector<double> wave(static_cast<std::size_t>(frames), 0.0);
    Noise phases(seed);
    for (const Voice& v : voices) {
        for (int h = 1; h <= harmonics; ++h) {
            if (v.cycles * h * 2 >= loopFrames)
                break;   // stay below Nyquist
            const double a = v.gain * amplitude(h);
            const double phase = Pi * phases.next();
            const double step = TwoPi * v.cycles * h / loopFrames;
            for (int n = 0; n < frames; ++n)
                wave[n] += a * std::sin(step * n + phase);
        }
    }
    return wave;
}

SampleData looped(const char* name, std::vector<double> wave, std::uint32_t c5Speed, std::uint32_t loopBegin)
{
    SampleData s;
    s.name = name;
    s.pcm = toPcm(wave);
    s.c5Speed = c5Speed;
    s.loop = true;
    s.loopBegin = loopBegin;
    s.loopEnd = static_cast<std::uint32_t>(s.pcm.size());
    return s;
}

// A pitched drum: a sine gliding from `startHz` down to `endHz` under an
// exponential decay, with a filtered noise click at the start.
std::vector<double> drum(double rate, double seconds, double startHz, double endHz, double sweep, double decay,
                         double clickLevel, double drive, std::uint32_t seed)
{
    const auto frames = static_cast<std::size_t>(rate * seconds);
    std::vector<double> wave(frames);
    Noise noise(seed);
    LowPass clickTone(3000.0, rate);
    double phase = 0.0;
    for (std::size_t n = 0; n < frames; ++n) {
        const double t = n / rate;
        const double freq = endHz + (startHz - endHz) * std::exp(-t / sweep) + 2.0 * startHz * std::exp(-t / 0.004);
        phase += TwoPi * freq / rate;
        const double body = std::sin(phase) * std::exp(-t / decay) * std::min(1.0, t / 0.001);
        const double click = clickTone(noise.next()) * std::exp(-t / 0.003);
        wave[n] = softClip(body + clickLevel * click, drive);
    }
    fadeTail(wave, static_cast<std::size_t>(rate * 0.03));
    return wave;
}

}   // namespace

SampleData makeKick()
{
    // A-1 (55 Hz) at the end of the sweep; the body's 0.1 s decay keeps the
    // sub-bass short, so the bass line owns the bottom between the beats.
    return oneShot("kick", drum(22050.0, 0.32, 160.0, 55.0, 0.028, 0.1, 0.55, 1.8, 0x4B1C4u), 22050);
}

SampleData makeSoftKick()
{
    return oneShot("soft kick", drum(22050.0, 0.3, 110.0, 55.0, 0.04, 0.08, 0.15, 1.2, 0x50F7u), 22050);
}

SampleData makeSnare()
{
    constexpr double rate = 44100.0;
    const auto frames = static_cast<std::size_t>(rate * 0.25);
    std::vector<double> wave(frames);
    Noise noise(0x5A4Eu);
    LowPass top(11000.0, rate);
    HighPass bottom(700.0, rate);
    for (std::size_t n = 0; n < frames; ++n) {
        const double t = n / rate;
        const double tone = 0.55 * std::sin(TwoPi * 220.0 * t) * std::exp(-t / 0.04)
                            + 0.25 * std::sin(TwoPi * 330.0 * t) * std::exp(-t / 0.025);   // E-4
        const double hiss = bottom(top(noise.next())) * std::exp(-t / 0.075);
        wave[n] = softClip((tone + 1.1 * hiss) * std::min(1.0, t / 0.0005), 2.5);
    }
    fadeTail(wave, static_cast<std::size_t>(rate * 0.02));
    return oneShot("snare", withRoom(wave, rate, 0.45, 0.55, 0.5), 44100);
}

SampleData makeClap()
{
    constexpr double rate = 44100.0;
    const auto frames = static_cast<std::size_t>(rate * 0.28);
    std::vector<double> wave(frames);
    Noise noise(0xC1A9u);
    HighPass low(900.0, rate);
    LowPass high(6000.0, rate);
    for (std::size_t n = 0; n < frames; ++n) {
        const double t = n / rate;
        // Bursts 11 ms apart, then the room's tail.
        const double burst = t < 0.033 ? std::exp(-std::fmod(t, 0.011) / 0.0025) : 0.0;
        const double tail = t >= 0.033 ? std::exp(-(t - 0.033) / 0.07) : 0.0;
        wave[n] = high(low(noise.next())) * (burst + 0.8 * tail) * std::min(1.0, t / 0.0004);
    }
    fadeTail(wave, static_cast<std::size_t>(rate * 0.02));
    return oneShot("clap", withRoom(wave, rate, 0.5, 0.7, 0.6), 44100);
}

SampleData makeRim()
{
    constexpr double rate = 44100.0;
    const auto frames = static_cast<std::size_t>(rate * 0.07);
    std::vector<double> wave(frames);
    Noise noise(0x0213u);
    HighPass hp(1500.0, rate);
    for (std::size_t n = 0; n < frames; ++n) {
        const double t = n / rate;
        const double knock = std::sin(TwoPi * 1760.0 * t) * std::exp(-t / 0.008)
                             + 0.6 * std::sin(TwoPi * 880.0 * t) * std::exp(-t / 0.014);
        wave[n] = (knock + 0.5 * hp(noise.next()) * std::exp(-t / 0.004)) * std::min(1.0, t / 0.0003);
    }
    fadeTail(wave, static_cast<std::size_t>(rate * 0.01));
    return oneShot("rim", withRoom(wave, rate, 0.25, 0.35, 0.35), 44100);
}

SampleData makeClosedHat(int variant)
{
    return variant == 0 ? oneShot("closed hat", cymbal(44100.0, 0.06, 0.012, 1.9, 7000.0, 0xC105u), 44100)
                        : oneShot("closed hat 2", cymbal(44100.0, 0.07, 0.016, 2.2, 8000.0, 0x7E11u), 44100);
}

SampleData makePedalHat() { return oneShot("pedal hat", cymbal(44100.0, 0.04, 0.006, 1.6, 5000.0, 0x9EDAu), 44100); }

SampleData makeOpenHat() { return oneShot("open hat", cymbal(44100.0, 0.36, 0.09, 1.9, 7000.0, 0x0DE4u), 44100); }

SampleData makeCrash() { return oneShot("crash", cymbal(44100.0, 1.2, 0.36, 3.1, 3000.0, 0xC4A5u), 44100); }

SampleData makeShaker()
{
    constexpr double rate = 44100.0;
    const auto frames = static_cast<std::size_t>(rate * 0.08);
    std::vector<double> wave(frames);
    Noise noise(0x5A4Bu);
    HighPass hp1(5000.0, rate), hp2(5000.0, rate);
    LowPass lp(12000.0, rate);
    for (std::size_t n = 0; n < frames; ++n) {
        const double t = n / rate;
        const double env = std::min(1.0, t / 0.006) * std::exp(-t / 0.02);
        wave[n] = lp(hp2(hp1(noise.next()))) * env;
    }
    fadeTail(wave, static_cast<std::size_t>(rate * 0.01));
    return oneShot("shaker", wave, 44100);
}

SampleData makeTom()
{
    // Sounds A-2 (110 Hz) at C-5: its note names shift by a major sixth.
    return oneShot("tom", drum(22050.0, 0.34, 180.0, 110.0, 0.05, 0.12, 0.2, 1.5, 0x7033u), 22050);
}

SampleData makeNoiseLoop()
{
    constexpr int frames = 8192;
    std::vector<double> wave(frames);
    Noise noise(0x215Eu);
    for (double& v : wave)
        v = noise.next();
    // Noise has no period. `before` stands for the noise just before frame
    // 0; cross-fading the loop's last frames into it makes the end lead into
    // the start the way any two neighbouring frames of noise do.
    constexpr int blend = 256;
    std::vector<double> before(blend);
    for (double& v : before)
        v = noise.next();
    for (int i = 0; i < blend; ++i) {
        const double a = static_cast<double>(i + 1) / blend;
        wave[frames - blend + i] = wave[frames - blend + i] * (1.0 - a) + before[i] * a;
    }
    return looped("noise", wave, 22050, 0);
}

SampleData makeBass()
{
    // A 128-frame cycle; the first 24 cycles start as a bright saw and close
    // down (cubically, reaching the steady tone exactly) to a warm body, whose
    // last two cycles form the loop. The fundamental is not boosted: the sub
    // octave under 60 Hz stays a part of the sound, not most of it.
    constexpr int period = 128, harmonics = 40, attackFrames = 24 * period;
    constexpr int loopFrames = 2 * period, frames = attackFrames + loopFrames;
    std::vector<double> wave(frames, 0.0);
    for (int h = 1; h <= harmonics; ++h) {
        const double bright = 1.0 / h;
        const double steady = (1.0 / h) / (1.0 + (h / 6.0) * (h / 6.0)) + (h == 1 ? 0.35 : (h == 2 ? 0.15 : 0.0));
        for (int n = 0; n < frames; ++n) {
            const double x = n < attackFrames ? 1.0 - static_cast<double>(n) / attackFrames : 0.0;
            const double a = steady + (bright - steady) * x * x * x;
            wave[n] += a * std::sin(TwoPi * h * n / period);
        }
    }
    return looped("bass", wave, static_cast<std::uint32_t>(std::lround(period * MiddleC)), attackFrames);
}

SampleData makePad()
{
    // Three saws 10 cents apart plus a soft sub-octave over a 32768-frame
    // loop (512 cycles per loop: a 64-frame period, 2 s at C-5). The upper
    // partials swell and fade on slow cycles of one or two per loop, each
    // its own, so the tone keeps moving inside a held chord; every
    // modulation completes whole cycles in the loop, which stays seamless.
    constexpr int loopFrames = 32768, harmonics = 20;
    const std::vector<Voice> voices = {{512, 1.0}, {509, 0.8}, {515, 0.8}, {256, 0.3}};
    std::vector<double> wave(loopFrames, 0.0);
    Noise phases(0x9ADu);
    for (const Voice& v : voices)
        for (int h = 1; h <= harmonics; ++h) {
            const double a = v.gain * (1.0 / h) / std::sqrt(1.0 + (h / 7.0) * (h / 7.0));
            const double phase = Pi * phases.next(), swellPhase = Pi * phases.next();
            const double depth = std::min(0.8, 0.06 * h);   // the bright partials move most
            const int swells = 1 + h % 2;
            const double step = TwoPi * v.cycles * h / loopFrames, swellStep = TwoPi * swells / loopFrames;
            for (int n = 0; n < loopFrames; ++n)
                wave[n] += a * (1.0 + depth * std::sin(swellStep * n + swellPhase)) * std::sin(step * n + phase);
        }
    return looped("pad", wave, static_cast<std::uint32_t>(std::lround(64 * MiddleC)), 0);
}

SampleData makeLead()
{
    // A saw/square blend, two voices 13.5 cents apart, 64-frame period.
    constexpr int loopFrames = 8192;
    const std::vector<Voice> voices = {{128, 0.6}, {129, 0.4}};
    const auto blend = [](int h) {
        const double a = 0.5 / h + ((h % 2) ? 0.6 / h : 0.0);
        return a / std::sqrt(1.0 + (h / 10.0) * (h / 10.0));
    };
    SampleData s = looped("lead", periodicWave(loopFrames, voices, 16, blend, 0x1EADu),
                          static_cast<std::uint32_t>(std::lround(64 * MiddleC)), 0);
    s.vibratoSpeed = 24;
    s.vibratoDepth = 5;
    s.vibratoRate = 32;
    return s;
}

SampleData makeLeadLayer()
{
    // Saws 20 cents apart on the other side of the pitch from the lead's
    // pair (127 and 128 cycles): doubled with the lead, the two beat slowly.
    constexpr int loopFrames = 8192;
    const std::vector<Voice> voices = {{127, 0.7}, {128, 0.5}};
    const auto saw = [](int h) { return (1.0 / h) / std::sqrt(1.0 + (h / 12.0) * (h / 12.0)); };
    SampleData s = looped("lead layer", periodicWave(loopFrames, voices, 18, saw, 0x1A7Eu),
                          static_cast<std::uint32_t>(std::lround(64 * MiddleC)), 0);
    s.vibratoSpeed = 20;
    s.vibratoDepth = 4;
    s.vibratoRate = 40;
    return s;
}

SampleData makeFlute()
{
    // Odd harmonics falling fast (nearly a sine) on a 64-frame period; the
    // first 0.1 s carries a breath of noise that has died away before the
    // loop, which is the last 4096 frames.
    constexpr int loopFrames = 4096, attackFrames = 2048, frames = attackFrames + loopFrames;
    constexpr double rate = 64 * MiddleC;
    const std::vector<Voice> voices = {{64, 1.0}};
    const auto soft = [](int h) { return h == 1 ? 1.0 : (h % 2 ? 0.25 / (h * h) : 0.04 / h); };
    std::vector<double> wave = periodicWave(loopFrames, voices, 9, soft, 0xF1u, frames);
    Noise noise(0xB4EAu);
    LowPass breath(3000.0, rate);
    for (int n = 0; n < attackFrames; ++n) {
        const double x = 1.0 - static_cast<double>(n) / attackFrames;
        wave[n] += 0.25 * breath(noise.next()) * x * x;
    }
    SampleData s = looped("flute", wave, static_cast<std::uint32_t>(std::lround(rate)), attackFrames);
    s.vibratoSpeed = 16;
    s.vibratoDepth = 6;
    s.vibratoRate = 64;
    return s;
}

SampleData makePluck()
{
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

SampleData makeBell()
{
    // FM at the inharmonic ratio 3.5 with a slowly falling index: a struck
    // bell whose overtones die before the fundamental. Built at C-6.
    constexpr double rate = 22050.0, freq = 2.0 * MiddleC;
    const auto frames = static_cast<std::size_t>(rate * 0.8);
    std::vector<double> wave(frames);
    for (std::size_t n = 0; n < frames; ++n) {
        const double t = n / rate;
        const double index = 1.6 * std::exp(-t / 0.25);
        const double mod = index * std::sin(TwoPi * 3.5 * freq * t);
        const double env = std::exp(-t / 0.3) * std::min(1.0, t / 0.0015);
        wave[n] =
            env * (std::sin(TwoPi * freq * t + mod) + 0.3 * std::sin(TwoPi * 2.0 * freq * t) * std::exp(-t / 0.12));
    }
    fadeTail(wave, static_cast<std::size_t>(rate * 0.05));
    return oneShot("bell", withRoom(wave, rate, 0.7, 1.1, 0.45),
                   static_cast<std::uint32_t>(std::lround(rate * MiddleC / freq)));
}

}   // namespace songgen
