// SPDX-License-Identifier: MIT
// yuv420_test.cpp -- the capture's BGRA to I420 conversion: known colours, black padding, ffmpeg's own conversion
#include "capture/yuv420.h"
#include "platform/child_process.h"

#include "harness/read_file.h"
#include "harness/temp_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <vector>

namespace {

struct Bgra {
    std::uint8_t b, g, r;
};

// A width x height frame, bottom row first, pixel (x, y) from the top-left as `at` gives it.
template <typename At>
std::vector<std::uint8_t> frame(int width, int height, At at)
{
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const Bgra p = at(x, y);
            std::uint8_t* out = &bytes[(static_cast<std::size_t>(height - 1 - y) * width + x) * 4];
            out[0] = p.b;
            out[1] = p.g;
            out[2] = p.r;
            out[3] = 255;
        }
    return bytes;
}

std::vector<std::uint8_t> convert(const std::vector<std::uint8_t>& bgra, int width, int height)
{
    std::vector<std::uint8_t> out(i420Bytes(width, height), 0xEE);
    bgraToI420(bgra.data(), width, height, out.data());
    return out;
}

// Every pixel its own colour.
Bgra noise(int x, int y)
{
    const unsigned h = (static_cast<unsigned>(x) * 73856093u) ^ (static_cast<unsigned>(y) * 19349663u);
    return {static_cast<std::uint8_t>(h * 2654435761u >> 24), static_cast<std::uint8_t>(h * 40503u >> 8),
            static_cast<std::uint8_t>(h >> 3)};
}

}   // namespace

TEST(Yuv420, ColoursHaveTheirStudioRangeValues)
{
    struct Case {
        Bgra colour;
        int y, u, v;
    };
    const Case cases[] = {
        {{0, 0, 0}, 16, 128, 128},     {{255, 255, 255}, 235, 128, 128}, {{128, 128, 128}, 126, 128, 128},
        {{0, 0, 255}, 81, 90, 240},    {{0, 255, 0}, 145, 54, 34},       {{255, 0, 0}, 41, 240, 110},
        {{0, 255, 255}, 210, 16, 146}, {{255, 255, 0}, 170, 166, 16},    {{255, 0, 255}, 106, 202, 222},
    };
    for (const Case& c : cases) {
        const std::vector<std::uint8_t> out = convert(frame(2, 2, [&](int, int) { return c.colour; }), 2, 2);
        ASSERT_EQ(out.size(), 6u);
        const int r = c.colour.r, g = c.colour.g, b = c.colour.b;
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(out[i], c.y, 1) << "Y of R G B " << r << " " << g << " " << b;
        EXPECT_NEAR(out[4], c.u, 1) << "U of R G B " << r << " " << g << " " << b;
        EXPECT_NEAR(out[5], c.v, 1) << "V of R G B " << r << " " << g << " " << b;
    }
}

TEST(Yuv420, OddSizesArePaddedWithBlackAtTheRightAndBottom)
{
    // The picture of an odd frame is that of the frame with a black column
    // on the right and a black row at the bottom; the padding's Y is 16.
    for (const auto& [w, h] : {std::pair{5, 3}, {6, 3}, {5, 4}, {1, 1}, {7, 2}}) {
        const int ew = evenSize(w), eh = evenSize(h);
        const std::vector<std::uint8_t> out = convert(frame(w, h, noise), w, h);
        const std::vector<std::uint8_t> padded = convert(frame(ew, eh,
                                                               [&](int x, int y) {
                                                                   return x < w && y < h ? noise(x, y) : Bgra{0, 0, 0};
                                                               }),
                                                         ew, eh);
        ASSERT_EQ(out.size(), static_cast<std::size_t>(ew * eh + 2 * (ew / 2) * (eh / 2)));
        EXPECT_EQ(out, padded) << w << "x" << h;
        for (int y = 0; y < eh; ++y)
            for (int x = 0; x < ew; ++x)
                if (x >= w || y >= h) {
                    EXPECT_EQ(out[static_cast<std::size_t>(y) * ew + x], 16)
                        << w << "x" << h << " at " << x << "," << y;
                }
    }
}

TEST(Yuv420, MatchesFfmpegsOwnConversionWithinOne)
{
    const char* systemPath = std::getenv("PATH");
    if (!platform::findOnPath("ffmpeg", systemPath ? systemPath : ""))
        GTEST_SKIP() << "ffmpeg is not installed";
    // Three bands of 16 rows: colour bars, a grey ramp, a colour ramp. The
    // columns may change freely (ffmpeg averages pairs across, as we do), the
    // rows within a band not (its chroma filter down the picture reaches
    // further than a 2x2 block). The odd width is padded as the capture's
    // ffmpeg command used to pad it.
    const int w = 37, h = 48;
    const Bgra bars[] = {{255, 255, 255}, {0, 255, 255}, {255, 255, 0}, {0, 255, 0},
                         {255, 0, 255},   {0, 0, 255},   {255, 0, 0},   {0, 0, 0}};
    const auto at = [&](int x, int y) {
        const auto ramp = static_cast<std::uint8_t>(x * 255 / (w - 1));
        if (y < 16)
            return bars[x * 8 / w];
        return y < 32 ? Bgra{ramp, ramp, ramp} : Bgra{static_cast<std::uint8_t>(255 - ramp), noise(x, 0).g, ramp};
    };
    const std::vector<std::uint8_t> bgra = frame(w, h, at);
    const TempFolder dir{"yuv420_"};
    {
        std::ofstream(dir / "in.bgra", std::ios::binary)
            .write(reinterpret_cast<const char*>(bgra.data()), static_cast<std::streamsize>(bgra.size()));
    }
    platform::ChildProcess ffmpeg;
    std::string error;
    ASSERT_TRUE(ffmpeg.start({"ffmpeg", "-nostdin", "-v", "error", "-f", "rawvideo", "-pix_fmt", "bgra", "-s",
                              std::to_string(w) + "x" + std::to_string(h), "-i", "file:" + (dir / "in.bgra").string(),
                              "-vf", "vflip,pad=ceil(iw/2)*2:ceil(ih/2)*2", "-pix_fmt", "yuv420p", "-f", "rawvideo",
                              "file:" + (dir / "out.yuv").string()},
                             false, error))
        << error;
    ASSERT_EQ(ffmpeg.wait(), 0);
    const auto theirs = readFile<std::vector<unsigned char>>(dir / "out.yuv");
    const std::vector<std::uint8_t> ours = convert(bgra, w, h);
    ASSERT_EQ(theirs.size(), ours.size());
    const std::size_t lumaBytes = static_cast<std::size_t>(w + 1) * h, chromaWidth = (w + 1) / 2;
    for (std::size_t i = 0; i < ours.size(); ++i) {
        // Chroma rows within two of a join (8, 16) are left out: there ffmpeg blends the bands.
        const std::size_t row = i < lumaBytes ? 0 : ((i - lumaBytes) % (lumaBytes / 4)) / chromaWidth;
        if (i >= lumaBytes && ((row >= 6 && row <= 9) || (row >= 14 && row <= 17)))
            continue;
        ASSERT_NEAR(ours[i], theirs[i], 1) << "byte " << i << (i < lumaBytes ? " (Y)" : " (chroma row ")
                                           << (i < lumaBytes ? "" : std::to_string(row) + ")");
    }
}
