// SPDX-License-Identifier: MIT
// spectrum.cpp -- Hann-windowed FFT frames gathered into bands
#include "tools/songmeasure/spectrum.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <stdexcept>

namespace songmeasure {
namespace {

// Turns stereo audio into band power over time. analyse cuts the signal into half-overlapping
// frames, windows and transforms each with Fft, converts the result to power per bin and adds it
// into bands through the Share lists. Those lists depend only on layout, rate and frame size, so
// sharesFor builds them once, before the frame loop. logBands makes a layout to pass in.
constexpr double TwoPi = 2 * std::numbers::pi;

// Iterative radix-2 FFT of one fixed size, twiddles computed once.
class Fft {
public:
    explicit Fft(int size) : n(size), twiddle(static_cast<std::size_t>(size / 2))
    {
        if (size < 2 || (size & (size - 1)) != 0)
            throw std::invalid_argument("FFT size must be a power of two");
        for (int k = 0; k < n / 2; ++k)
            twiddle[k] = std::polar(1.0, -TwoPi * k / n);
    }
    void operator()(std::vector<std::complex<double>>& x) const
    {
        // j tracks i with its bits reversed, by adding one from the top bit down. For n = 8, i =
        // 1, 2, 3 gives j = 4, 2, 6. Swapping only when i < j keeps a pair from being swapped
        // back.
        for (int i = 1, j = 0; i < n; ++i) {   // bit-reversed order
            int bit = n >> 1;
            for (; j & bit; bit >>= 1)
                j ^= bit;
            j ^= bit;
            if (i < j)
                std::swap(x[i], x[j]);
        }
        // Each pass joins transforms of len / 2 into transforms of len, in place. The difference
        // is stored first because the sum overwrites x[start + k].
        for (int len = 2; len <= n; len <<= 1) {
            const int step = n / len;
            for (int start = 0; start < n; start += len)
                for (int k = 0; k < len / 2; ++k) {
                    const std::complex<double> t = twiddle[k * step] * x[start + k + len / 2];
                    x[start + k + len / 2] = x[start + k] - t;
                    x[start + k] += t;
                }
        }
    }

private:
    int n;
    std::vector<std::complex<double>> twiddle;
};

// How the bins of a frame feed a layout's bands.
struct Share {
    int bin, band;
    double weight;
};

std::vector<Share> sharesFor(const BandLayout& layout, int bins, double binHz)
{
    std::vector<Share> shares;
    for (int k = 0; k < bins; ++k) {
        const double lo = (k - 0.5) * binHz, hi = (k + 0.5) * binHz;
        for (int b = 0; b < layout.count(); ++b) {
            // With 10 Hz bins, bin 2 covers 15 to 25 Hz, so a band edge at 20 gives each side a
            // weight of 0.5. Power outside the layout is dropped.
            const double overlap = std::min(hi, layout.edges[b + 1]) - std::max(lo, layout.edges[b]);
            if (overlap > 0)
                shares.push_back({k, b, overlap / binHz});
        }
    }
    return shares;
}

}   // namespace

BandLayout logBands(double lowHz, double highHz, int count)
{
    BandLayout layout;
    // One more edge than bands: 20 to 20000 Hz in 3 bands gives 20, 200, 2000, 20000. lowHz must
    // be above zero for the ratio to work.
    for (int b = 0; b <= count; ++b)
        layout.edges.push_back(lowHz * std::pow(highHz / lowHz, static_cast<double>(b) / count));
    return layout;
}

BandFrames analyse(const Audio& audio, const std::vector<BandLayout>& layouts, int frameSize)
{
    // Built first so that a bad frame size throws before hop is used as a divisor.
    const Fft fft(frameSize);
    BandFrames out;
    out.rate = audio.rate;
    out.frameSize = frameSize;
    out.hop = frameSize / 2;
    const std::size_t n = audio.frames();
    // 10000 samples with frames of 4096 give 5904 / 2048 + 1 = 3 frames; the tail that fills no
    // frame is left out. The test comes first because the unsigned subtraction would wrap on short
    // audio.
    out.frameCount = n < static_cast<std::size_t>(frameSize) ? 0 : static_cast<int>((n - frameSize) / out.hop + 1);

    const int bins = frameSize / 2 + 1;
    std::vector<std::vector<Share>> shares;
    for (const BandLayout& layout : layouts) {
        shares.push_back(sharesFor(layout, bins, static_cast<double>(audio.rate) / frameSize));
        out.power.emplace_back(static_cast<std::size_t>(out.frameCount) * layout.count(), 0.0f);
    }
    std::vector<double> window(frameSize);
    double windowSquares = 0;
    for (int i = 0; i < frameSize; ++i) {
        window[i] = 0.5 - 0.5 * std::cos(TwoPi * i / frameSize);
        windowSquares += window[i] * window[i];
    }
    // Both channels in one transform: left as the real part, right as the
    // imaginary part, separated again by the symmetry of real spectra.
    std::vector<std::complex<double>> x(frameSize);
    std::vector<double> binPower(bins);
    for (int f = 0; f < out.frameCount; ++f) {
        const std::size_t at = static_cast<std::size_t>(f) * out.hop;
        for (int i = 0; i < frameSize; ++i)
            x[i] = {window[i] * audio.left[at + i], window[i] * audio.right[at + i]};
        fft(x);
        for (int k = 0; k < bins; ++k) {
            // a + b is twice the left spectrum and a - b twice the right one times i, hence the
            // division by 4. The modulo pairs bin 0 with itself.
            const std::complex<double> a = x[k], b = std::conj(x[(frameSize - k) % frameSize]);
            const double left = std::norm(a + b) / 4.0, right = std::norm(a - b) / 4.0;
            // Bins strictly between 0 and the middle also stand for their negative-frequency
            // mirror, so they count twice.
            const double oneSided = (k == 0 || k == frameSize / 2) ? 1.0 : 2.0;
            binPower[k] = oneSided * (left + right) / 2.0 / (frameSize * windowSquares);
        }
        for (std::size_t l = 0; l < layouts.size(); ++l) {
            float* bands = out.power[l].data() + static_cast<std::size_t>(f) * layouts[l].count();
            for (const Share& s : shares[l])
                bands[s.band] += static_cast<float>(binPower[s.bin] * s.weight);
        }
    }
    return out;
}

}   // namespace songmeasure
