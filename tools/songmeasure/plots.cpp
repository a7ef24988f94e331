// SPDX-License-Identifier: MIT
// plots.cpp -- spectrogram and loudness pictures with axes and labels
#include "tools/songmeasure/plots.h"

#include "tools/songmeasure/canvas.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace songmeasure {
namespace {

// Draws the two pictures, a spectrogram and a loudness chart, from an Analysis that is already
// complete. Both share one left margin and plot width, and times map to x as Left + t / seconds *
// PlotWidth, so a drawing function must hand the same seconds to drawMarks and timeAxis for them
// to line up. Each picture is built back to front, with later strokes going over earlier ones, and
// writePng comes last.
constexpr int Left = 70, Right = 20, Top = 40, PlotWidth = 1200;
constexpr Rgb Background{16, 16, 24}, Axis{180, 180, 190}, Grid{60, 60, 72}, Label{220, 220, 230};

std::string clock(double seconds)
{
    char text[16];
    const int s = static_cast<int>(std::lround(seconds));
    std::snprintf(text, sizeof text, "%d:%02d", s / 60, s % 60);
    return text;
}

// Black, blue, magenta, orange, yellow, white as x goes from 0 to 1.
Rgb heat(double x)
{
    // Six stops leave five gaps. x = 0.5 becomes 2.5: halfway from stop 2 to stop 3, or (190, 65,
    // 85). At x = 1 the cap at 4 keeps stops[i + 1] inside the table, and t = 1 gives white.
    static constexpr Rgb stops[] = {{0, 0, 0},      {20, 20, 120},  {150, 30, 140},
                                    {230, 100, 30}, {250, 220, 60}, {255, 255, 255}};
    x = std::clamp(x, 0.0, 1.0) * 5.0;
    const int i = std::min(4, static_cast<int>(x));
    const double t = x - i;
    const auto mix = [t](std::uint8_t a, std::uint8_t b) {
        return static_cast<std::uint8_t>(std::lround(a + (b - a) * t));
    };
    return {mix(stops[i].r, stops[i + 1].r), mix(stops[i].g, stops[i + 1].g), mix(stops[i].b, stops[i + 1].b)};
}

// The time axis along the bottom edge `y` of a plot, ticks every 30 s.
void timeAxis(Canvas& c, int y, int top, double seconds)
{
    // seconds must be above 0, as ticks divide by it. In a 200 s song the 30 s tick lands at 70 +
    // 180 = 250.
    c.line(Left, y, Left + PlotWidth, y, Axis);
    for (double t = 0; t <= seconds; t += 30) {
        const int x = Left + static_cast<int>(std::lround(t / seconds * PlotWidth));
        c.line(x, top, x, y, Grid);
        c.line(x, y, x, y + 5, Axis);
        const std::string label = clock(t);
        c.text(x - Canvas::textWidth(label) / 2, y + 9, label, Label);
    }
}

void drawMarks(Canvas& c, const std::vector<double>& marks, double seconds, int top, int bottom)
{
    for (const double m : marks) {
        const int x = Left + static_cast<int>(std::lround(m / seconds * PlotWidth));
        for (int y = top; y < bottom; y += 4)
            c.set(x, y, Rgb{140, 200, 255});
    }
}

}   // namespace

void drawSpectrogram(const Analysis& a, const std::string& title, const std::vector<double>& marks,
                     const std::string& path)
{
    const BandFrames& s = a.spectra;
    const BandLayout bands = pictureBands();
    const int rows = bands.count(), stripTop = Top + rows + 8, stripHeight = 14;
    Canvas c(Left + PlotWidth + Right, stripTop + stripHeight + 40, Background);
    c.text(Left, 12, title, Label);
    const double seconds = s.frameCount > 0 ? s.frameTime(s.frameCount - 1) + s.hopSeconds() : 1.0;

    // Column x shows the mean power of the frames whose centres fall in it.
    std::vector<double> column(static_cast<std::size_t>(PlotWidth) * rows, 0.0);
    // A short song can have fewer frames than columns, so some columns stay empty; the counts tell
    // them from silent ones.
    std::vector<int> counts(PlotWidth, 0);
    for (int f = 0; f < s.frameCount; ++f) {
        const int x = std::min(PlotWidth - 1, static_cast<int>(s.frameTime(f) / seconds * PlotWidth));
        ++counts[x];
        for (int b = 0; b < rows; ++b)
            column[static_cast<std::size_t>(x) * rows + b] += s.power[1][static_cast<std::size_t>(f) * rows + b];
    }
    double loudest = -120;
    for (int x = 0; x < PlotWidth; ++x)
        for (int b = 0; b < rows && counts[x]; ++b) {
            double& v = column[static_cast<std::size_t>(x) * rows + b];
            // Sums become mean levels in place, so column holds dB from here on. The added 1e-14
            // keeps log10 finite and puts a band without power at -140.
            v = 10.0 * std::log10(v / counts[x] + 1e-14);
            loudest = std::max(loudest, v);
        }
    for (int x = 0; x < PlotWidth; ++x)
        for (int b = 0; b < rows; ++b) {
            // Columns without frames turn black: loudest is at least -120, so the bottom of the 70
            // dB scale is at least -190 and -200 falls below it. Band 0 goes to the lowest row.
            const double db = counts[x] ? column[static_cast<std::size_t>(x) * rows + b] : -200;
            c.set(Left + x, Top + rows - 1 - b, heat((db - (loudest - 70)) / 70));
        }

    // Frequency axis: a label per decade step, the 60 Hz line in red.
    const auto rowOf = [&](double hz) {
        // Holds only while pictureBands runs from 20 Hz over a ratio of 1000. For 60 Hz, log(3) /
        // log(1000) * 300 rounds to 48, so the line lies 48 rows above the lowest.
        return Top + rows - 1 - static_cast<int>(std::lround(std::log(hz / 20.0) / std::log(1000.0) * rows));
    };
    for (const double hz : {20.0, 50.0, 100.0, 200.0, 500.0, 1000.0, 2000.0, 5000.0, 10000.0, 20000.0}) {
        const int y = rowOf(hz);
        c.line(Left - 5, y, Left, y, Axis);
        char label[16];
        if (hz >= 1000)
            std::snprintf(label, sizeof label, "%gk", hz / 1000);
        else
            std::snprintf(label, sizeof label, "%g", hz);
        c.text(Left - 10 - Canvas::textWidth(label), y - 5, label, Label);
    }
    c.text(4, Top + rows / 2, "HZ", Label);
    for (int x = 0; x < PlotWidth; x += 6)
        c.line(Left + x, rowOf(60), Left + x + 3, rowOf(60), Rgb{255, 60, 60});
    c.text(Left + 4, rowOf(60) - 12, "60 HZ", Rgb{255, 90, 90});
    drawMarks(c, marks, seconds, Top, Top + rows);

    // The repetition strip: each window's first second, red when it has a twin.
    for (std::size_t w = 0; w < a.twinShare.size(); ++w) {
        // A window covers 4 s but paints only its hop, so neighbours meet and the strip stops
        // short of the plot's end. Past 1200 s a hop is narrower than a pixel, hence the minimum
        // width of 1.
        const int x0 = Left + static_cast<int>(w * a.windowHopSeconds / seconds * PlotWidth);
        const int x1 = Left + static_cast<int>((w + 1) * a.windowHopSeconds / seconds * PlotWidth);
        c.fill(x0, stripTop, std::max(x1, x0 + 1), stripTop + stripHeight,
               a.twinShare[w] > 0 ? Rgb{220, 50, 50} : Rgb{40, 160, 70});
    }
    c.text(4, stripTop + 2, "TWIN", Label);
    timeAxis(c, stripTop + stripHeight + 2, Top, seconds);
    c.writePng(path);
}

void drawLoudness(const Audio& audio, const Analysis& a, const std::string& title, const std::vector<double>& marks,
                  const std::string& path)
{
    constexpr int Height = 360;
    constexpr double Floor = -60, Ceiling = 0, Block = 0.5;
    Canvas c(Left + PlotWidth + Right, Top + Height + 40, Background);
    c.text(Left, 12, title, Label);
    const Measures& m = a.measures;
    const double seconds = std::max(audio.seconds(), 1.0);
    const auto xOf = [&](double t) { return Left + t / seconds * PlotWidth; };
    // 360 pixels for 60 dB make 6 per dB, so -12 dB lies 72 below the top. Clamping puts silence,
    // at -120, on the bottom edge instead of below the plot.
    const auto yOf = [&](double db) {
        return Top + (Ceiling - std::clamp(db, Floor, Ceiling)) / (Ceiling - Floor) * Height;
    };

    // The 30 and 20 repeat SkipStartSeconds and SkipEndSeconds of measures.cpp and must change
    // with them. Painted first, so that grid and curves stay visible on it.
    c.fill(static_cast<int>(xOf(30)), Top, static_cast<int>(xOf(seconds - 20)), Top + Height, Rgb{28, 30, 44});
    for (double db = Floor; db <= Ceiling; db += 6) {
        const int y = static_cast<int>(yOf(db));
        c.line(Left, y, Left + PlotWidth, y, Grid);
        char label[16];
        std::snprintf(label, sizeof label, "%g", db);
        c.text(Left - 10 - Canvas::textWidth(label), y - 5, label, Label);
    }
    c.text(4, Top - 14, "DBFS", Label);
    drawMarks(c, marks, seconds, Top, Top + Height);

    // Peaks per block.
    const auto block = static_cast<std::size_t>(Block * audio.rate);
    // Cuts the same blocks as rmsCurve, so k means the same time in both. The extra pixel of width
    // closes gaps left by cutting x to whole pixels.
    for (std::size_t at = 0, k = 0; at + block <= audio.frames(); at += block, ++k) {
        float peak = 0;
        for (std::size_t i = at; i < at + block; ++i)
            peak = std::max({peak, std::fabs(audio.left[i]), std::fabs(audio.right[i])});
        const double db = peak > 1e-6f ? 20 * std::log10(peak) : -120;
        c.fill(static_cast<int>(xOf(k * Block)), static_cast<int>(yOf(db)), static_cast<int>(xOf((k + 1) * Block)) + 1,
               static_cast<int>(yOf(db)) + 2, Rgb{70, 120, 220});
    }
    const std::vector<double> rms = rmsCurve(audio, Block);
    // Each level sits at its block's centre, so the first segment runs from 0.25 s to 0.75 s.
    for (std::size_t k = 1; k < rms.size(); ++k)
        c.line(xOf((k - 0.5) * Block), yOf(rms[k - 1]), xOf((k + 0.5) * Block), yOf(rms[k]), Rgb{150, 150, 150});
    // RMS over the 20 s around each point.
    const int span = static_cast<int>(20 / Block);
    std::vector<double> smooth;
    // Averages 40 blocks as energy; smooth[k] is centred 10 s after its first block starts, hence
    // the + 10 below. Audio under 20 s gets no such curve.
    for (std::size_t k = 0; k + span <= rms.size(); ++k) {
        double sum = 0;
        for (int i = 0; i < span; ++i)
            sum += std::pow(10.0, rms[k + i] / 10);
        smooth.push_back(10 * std::log10(sum / span + 1e-12));
    }
    for (std::size_t k = 1; k < smooth.size(); ++k)
        c.line(xOf(k * Block + 10 - Block), yOf(smooth[k - 1]), xOf(k * Block + 10), yOf(smooth[k]), Rgb{240, 240, 240},
               2);
    // Each bar is as long as its 20 s stretch. One label goes above its bar and the other below,
    // so they stay apart when the two levels are close.
    if (m.dynamicsMeasured) {
        c.line(xOf(m.loudestAt), yOf(m.loudestDb), xOf(m.loudestAt + 20), yOf(m.loudestDb), Rgb{255, 160, 40}, 4);
        c.line(xOf(m.quietestAt), yOf(m.quietestDb), xOf(m.quietestAt + 20), yOf(m.quietestDb), Rgb{80, 220, 120}, 4);
        char label[64];
        std::snprintf(label, sizeof label, "LOUDEST %.1f", m.loudestDb);
        c.text(static_cast<int>(xOf(m.loudestAt)), static_cast<int>(yOf(m.loudestDb)) - 16, label, Rgb{255, 160, 40});
        std::snprintf(label, sizeof label, "QUIETEST %.1f", m.quietestDb);
        c.text(static_cast<int>(xOf(m.quietestAt)), static_cast<int>(yOf(m.quietestDb)) + 8, label, Rgb{80, 220, 120});
    }
    timeAxis(c, Top + Height, Top, seconds);
    c.writePng(path);
}

}   // namespace songmeasure
