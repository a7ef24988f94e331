// SPDX-License-Identifier: MIT
// canvas.cpp -- RGB picture drawing and PNG output (libpng's simplified API)
#include "tools/songmeasure/canvas.h"

#include <png.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <stdexcept>

namespace songmeasure {
namespace {

// 3x5 glyphs: five rows of three bits, the high bit on the left.
struct Glyph {
    char c;
    std::array<std::uint8_t, 5> rows;
};
// Rows run top to bottom: 'A' is 2, 5, 7, 5, 5, or 010, 101, 111, 101, 101. Letters exist in upper
// case only, so text() folds its input before the lookup.
constexpr Glyph Font[] = {
    {'0', {7, 5, 5, 5, 7}}, {'1', {2, 6, 2, 2, 7}},  {'2', {7, 1, 7, 4, 7}}, {'3', {7, 1, 3, 1, 7}},
    {'4', {5, 5, 7, 1, 1}}, {'5', {7, 4, 7, 1, 7}},  {'6', {7, 4, 7, 5, 7}}, {'7', {7, 1, 1, 2, 2}},
    {'8', {7, 5, 7, 5, 7}}, {'9', {7, 5, 7, 1, 7}},  {'A', {2, 5, 7, 5, 5}}, {'B', {6, 5, 6, 5, 6}},
    {'C', {3, 4, 4, 4, 3}}, {'D', {6, 5, 5, 5, 6}},  {'E', {7, 4, 6, 4, 7}}, {'F', {7, 4, 6, 4, 4}},
    {'G', {3, 4, 5, 5, 3}}, {'H', {5, 5, 7, 5, 5}},  {'I', {7, 2, 2, 2, 7}}, {'J', {1, 1, 1, 5, 2}},
    {'K', {5, 5, 6, 5, 5}}, {'L', {4, 4, 4, 4, 7}},  {'M', {5, 7, 7, 5, 5}}, {'N', {6, 5, 5, 5, 5}},
    {'O', {2, 5, 5, 5, 2}}, {'P', {6, 5, 6, 4, 4}},  {'Q', {2, 5, 5, 6, 3}}, {'R', {6, 5, 6, 5, 5}},
    {'S', {3, 4, 2, 1, 6}}, {'T', {7, 2, 2, 2, 2}},  {'U', {5, 5, 5, 5, 7}}, {'V', {5, 5, 5, 5, 2}},
    {'W', {5, 5, 7, 7, 5}}, {'X', {5, 5, 2, 5, 5}},  {'Y', {5, 5, 2, 2, 2}}, {'Z', {7, 1, 2, 4, 7}},
    {'.', {0, 0, 0, 0, 2}}, {',', {0, 0, 0, 2, 4}},  {':', {0, 2, 0, 2, 0}}, {'-', {0, 0, 7, 0, 0}},
    {'+', {0, 2, 7, 2, 0}}, {'%', {5, 1, 2, 4, 5}},  {'/', {1, 1, 2, 4, 4}}, {'(', {1, 2, 2, 2, 1}},
    {')', {4, 2, 2, 2, 4}}, {'<', {1, 2, 4, 2, 1}},  {'>', {4, 2, 1, 2, 4}}, {'=', {0, 7, 0, 7, 0}},
    {'_', {0, 0, 0, 0, 7}}, {'\'', {2, 2, 0, 0, 0}},
};

}   // namespace

// The cast widens the product before it can overflow int; each pixel takes three bytes, row after
// row with no padding.
Canvas::Canvas(int width, int height, Rgb background)
    : w(width), h(height), rgb(static_cast<std::size_t>(width) * height * 3)
{
    fill(0, 0, w, h, background);
}

// Pixels outside the picture are dropped here, so callers may pass coordinates that lie partly or
// wholly off the canvas.
void Canvas::set(int x, int y, Rgb c)
{
    if (x < 0 || y < 0 || x >= w || y >= h)
        return;
    // With w = 100, pixel (5, 2) starts at byte (2 * 100 + 5) * 3 = 615.
    std::uint8_t* p = &rgb[(static_cast<std::size_t>(y) * w + x) * 3];
    p[0] = c.r;
    p[1] = c.g;
    p[2] = c.b;
}

// x1 and y1 are exclusive, so an empty or reversed rectangle paints nothing. Clamping the bounds
// first keeps the loops short for rectangles reaching far outside.
void Canvas::fill(int x0, int y0, int x1, int y1, Rgb c)
{
    for (int y = std::max(0, y0); y < std::min(h, y1); ++y)
        for (int x = std::max(0, x0); x < std::min(w, x1); ++x)
            set(x, y, c);
}

void Canvas::line(double x0, double y0, double x1, double y1, Rgb c, int thickness)
{
    // The longer axis sets the count, so neighbouring stamps are less than a pixel apart and leave
    // no gaps. The extra 1 keeps the division below valid when both ends coincide.
    const int steps = static_cast<int>(std::ceil(std::max(std::fabs(x1 - x0), std::fabs(y1 - y0)))) + 1;
    const int half = thickness / 2;
    for (int i = 0; i <= steps; ++i) {
        const double t = static_cast<double>(i) / steps;
        const int x = static_cast<int>(std::lround(x0 + (x1 - x0) * t)),
                  y = static_cast<int>(std::lround(y0 + (y1 - y0) * t));
        // Stamps a thickness-sized square: 3 covers x-1 to x+1, while 2 covers x-1 and x.
        fill(x - half, y - half, x - half + thickness, y - half + thickness, c);
    }
}

void Canvas::text(int x, int y, const std::string& s, Rgb c, int scale)
{
    for (std::size_t i = 0; i < s.size(); ++i) {
        // toupper is undefined for negative values, which a signed char can hold.
        const char ch = static_cast<char>(std::toupper(static_cast<unsigned char>(s[i])));
        const auto g = std::find_if(std::begin(Font), std::end(Font), [ch](const Glyph& f) { return f.c == ch; });
        // A character without a glyph, such as a space, still takes up its cell, because the
        // position comes from i.
        if (g == std::end(Font))
            continue;
        // Three columns plus one blank: at scale 2 characters start 8 pixels apart.
        const int left = x + static_cast<int>(i) * 4 * scale;
        for (int row = 0; row < 5; ++row)
            for (int col = 0; col < 3; ++col)
                if (g->rows[row] & (4 >> col))
                    fill(left + col * scale, y + row * scale, left + (col + 1) * scale, y + (row + 1) * scale, c);
    }
}

void Canvas::writePng(const std::string& path) const
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(w);
    image.height = static_cast<png_uint_32>(h);
    image.format = PNG_FORMAT_RGB;
    // Row stride 0 lets libpng assume tightly packed rows, which matches the layout set() writes.
    if (!png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), 0, nullptr)) {
        const std::string why = image.message;
        png_image_free(&image);
        throw std::runtime_error("cannot write " + path + ": " + why);
    }
}

}   // namespace songmeasure
