// SPDX-License-Identifier: MIT
// compare_captures.cpp -- the end-to-end comparison of two captures of the
// same span (scripts/test-windows): the Windows program's and the Linux one's.
//
//   compare_captures WINDOWS_DIR LINUX_DIR FRAMES MAX_DIFFERING_PERCENT
//
// music.wav must be byte-identical and every frame the same size; per frame
// it prints how many pixels differ and by how much, and fails when a frame
// has more than MAX_DIFFERING_PERCENT % of its pixels different (0: every
// frame identical).
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

struct Image {
    unsigned width = 0, height = 0;
    std::vector<unsigned char> rgb;
};

bool readPng(const std::string& path, Image& image)
{
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str()))
        return false;
    png.format = PNG_FORMAT_RGB;
    image.width = png.width;
    image.height = png.height;
    image.rgb.resize(PNG_IMAGE_SIZE(png));
    return png_image_finish_read(&png, nullptr, image.rgb.data(), 0, nullptr) != 0;
}

std::string readAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}   // namespace

int main(int argc, char** argv)
{
    if (argc != 5) {
        std::fprintf(stderr, "usage: compare_captures WINDOWS_DIR LINUX_DIR FRAMES MAX_DIFFERING_PERCENT\n");
        return 2;
    }
    const std::string a = argv[1], b = argv[2];
    const int frames = std::atoi(argv[3]);
    const double allowed = std::atof(argv[4]);
    bool ok = true;

    const std::string wavA = readAll(a + "/music.wav"), wavB = readAll(b + "/music.wav");
    const bool sameWav = !wavA.empty() && wavA == wavB;
    std::printf("music.wav: %zu and %zu bytes, %s\n", wavA.size(), wavB.size(), sameWav ? "identical" : "DIFFERENT");
    ok = ok && sameWav;

    int identical = 0;
    double worst = 0;
    for (int i = 0; i < frames; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "/frame_%06d.png", i);
        Image x, y;
        if (!readPng(a + name, x) || !readPng(b + name, y)) {
            std::printf("frame %d: missing or unreadable\n", i);
            ok = false;
            continue;
        }
        if (x.width != y.width || x.height != y.height) {
            std::printf("frame %d: %ux%u and %ux%u\n", i, x.width, x.height, y.width, y.height);
            ok = false;
            continue;
        }
        std::size_t differing = 0;
        int maxChannel = 0;
        for (std::size_t p = 0; p < x.rgb.size(); p += 3) {
            int d = 0;
            for (int c = 0; c < 3; ++c)
                d = std::max(d, std::abs(x.rgb[p + c] - y.rgb[p + c]));
            differing += d > 0;
            maxChannel = std::max(maxChannel, d);
        }
        const double percent = 100.0 * static_cast<double>(differing) / (static_cast<double>(x.width) * x.height);
        worst = std::max(worst, percent);
        identical += differing == 0;
        std::printf("frame %d: %zu pixels differ (%.2f %%), by up to %d\n", i, differing, percent, maxChannel);
        if (percent > allowed)
            ok = false;
    }
    std::printf("%d of %d frames identical, at most %.2f %% of a frame's pixels differ (allowed %.2f %%): %s\n",
                identical, frames, worst, allowed, ok ? "ok" : "FAILED");
    return ok ? 0 : 1;
}
