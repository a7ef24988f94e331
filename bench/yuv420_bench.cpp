// SPDX-License-Identifier: MIT
// yuv420_bench.cpp -- the video feed's colour conversion per frame, against a plain flip copy
//
// Usage: yuv420_bench [--size WxH] [--frames N]   (default 3840x2160, 60 frames)
// Converts one BGRA frame (bottom row first) to its I420 picture N times and
// prints the fastest and the median milliseconds per frame, beside a copy of
// the frame that only turns it top row first (what the feed did before it
// converted). Run it pinned to one core (taskset -c N): the feed is one thread.
#include "capture/yuv420.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Times {
    double best = 0, median = 0;
};

template <typename Run>
Times timeRuns(int count, Run run)
{
    std::vector<double> ms;
    for (int i = 0; i < count; ++i) {
        const auto start = std::chrono::steady_clock::now();
        run();
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(ms.begin(), ms.end());
    return {ms.front(), ms[ms.size() / 2]};
}

}   // namespace

int main(int argc, char** argv)
{
    int width = 3840, height = 2160, frames = 60;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        if (name == "--size" && std::sscanf(argv[i + 1], "%dx%d", &width, &height) == 2 && width > 0 && height > 0)
            continue;
        if (name == "--frames" && (frames = std::atoi(argv[i + 1])) > 0)
            continue;
        std::fprintf(stderr, "usage: %s [--size WxH] [--frames N]\n", argv[0]);
        return 2;
    }
    const std::size_t rowBytes = static_cast<std::size_t>(width) * 4;
    std::vector<std::uint8_t> bgra(rowBytes * height);
    unsigned seed = 1;
    for (std::uint8_t& byte : bgra)
        byte = static_cast<std::uint8_t>((seed = seed * 1103515245u + 12345u) >> 24);
    std::vector<std::uint8_t> picture(i420Bytes(width, height)), flipped(bgra.size());

    const Times convert = timeRuns(frames, [&] { bgraToI420(bgra.data(), width, height, picture.data()); });
    const Times flip = timeRuns(frames, [&] {
        for (int y = 0; y < height; ++y)
            std::memcpy(flipped.data() + static_cast<std::size_t>(height - 1 - y) * rowBytes,
                        bgra.data() + static_cast<std::size_t>(y) * rowBytes, rowBytes);
    });
    std::printf("yuv420_bench: %dx%d, %d frames; ms per frame (fastest, median)\n", width, height, frames);
    std::printf("BGRA -> I420 (%.1f MB out)  %7.2f  %7.2f\n", picture.size() / 1e6, convert.best, convert.median);
    std::printf("flip copy    (%.1f MB out)  %7.2f  %7.2f\n", flipped.size() / 1e6, flip.best, flip.median);
    std::printf("(checksum %u)\n", static_cast<unsigned>(picture[picture.size() / 2] + flipped[flipped.size() / 2]));
    return 0;
}
