// SPDX-License-Identifier: MIT
// canvas.h -- an RGB picture with rectangles, lines and a small built-in font, saved as PNG
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace songmeasure {

struct Rgb {
    std::uint8_t r, g, b;
};

// Pixel (0, 0) is the top left; drawing outside the picture is clipped.
class Canvas {
public:
    Canvas(int width, int height, Rgb background);

    int width() const { return w; }
    int height() const { return h; }

    void set(int x, int y, Rgb c);
    void fill(int x0, int y0, int x1, int y1, Rgb c);   // [x0, x1) x [y0, y1)
    void line(double x0, double y0, double x1, double y1, Rgb c, int thickness = 1);
    // Text in a 3x5 pixel font scaled by `scale`, top left at (x, y). Upper
    // and lower case draw alike; characters it lacks draw as blanks.
    void text(int x, int y, const std::string& s, Rgb c, int scale = 2);
    static int textWidth(const std::string& s, int scale = 2) { return static_cast<int>(s.size()) * 4 * scale; }

    // Throws std::runtime_error naming the path when the file cannot be written.
    void writePng(const std::string& path) const;

private:
    int w, h;
    std::vector<std::uint8_t> rgb;
};

}   // namespace songmeasure
