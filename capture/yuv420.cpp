// SPDX-License-Identifier: MIT
// yuv420.cpp -- BGRA to I420, two rows at a time
//
// Plain integer loops over pixel pairs that the compiler turns into vector
// code (the file is built with -O3 for that): each step reads two pixels
// from each of two rows and writes their four Y samples and the block's U
// and V.
#include "capture/yuv420.h"

#include <cstring>

namespace {

// BT.601 at limited range, scaled by 256: Y = 16 + (66 R + 129 G + 25 B) / 256,
// U = 128 + (-38 R - 74 G + 112 B) / 256, V = 128 + (112 R - 94 G - 18 B) / 256.
constexpr unsigned yR = 66, yG = 129, yB = 25;
constexpr int uR = -38, uG = -74, uB = 112;
constexpr int vR = 112, vG = -94, vB = -18;

// Y of one pixel, rounded; the sum stays within 16 bits.
inline std::uint8_t luma(unsigned b, unsigned g, unsigned r)
{
    return static_cast<std::uint8_t>(((yR * r + yG * g + yB * b + 128) >> 8) + 16);
}

// U or V of a block from its sums of four pixels (0..1020 each), rounded.
// The offset keeps the sum positive: 128 * 1024 outweighs 112 * 1020.
inline std::uint8_t chroma(int cR, int cG, int cB, int sumR, int sumG, int sumB)
{
    return static_cast<std::uint8_t>((cR * sumR + cG * sumG + cB * sumB + (128 << 10) + 512) >> 10);
}

// Two output rows from two frame rows (`lower` null: the row of black
// padding under an odd height). `pixels` is the frame's width. Kept out of
// line so that the compiler knows its pointers do not overlap (otherwise it
// gives up on vector code for the main loop).
[[gnu::noinline]] void rowPair(const std::uint8_t* __restrict upper, const std::uint8_t* __restrict lower, int pixels,
                               std::uint8_t* __restrict y0, std::uint8_t* __restrict y1, std::uint8_t* __restrict u,
                               std::uint8_t* __restrict v)
{
    const int pairs = pixels / 2;
    if (lower) {
        for (int i = 0; i < pairs; ++i) {
            const std::uint8_t* a = upper + 8 * i;
            const std::uint8_t* b = lower + 8 * i;
            y0[2 * i] = luma(a[0], a[1], a[2]);
            y0[2 * i + 1] = luma(a[4], a[5], a[6]);
            y1[2 * i] = luma(b[0], b[1], b[2]);
            y1[2 * i + 1] = luma(b[4], b[5], b[6]);
            const int sumB = a[0] + a[4] + b[0] + b[4];
            const int sumG = a[1] + a[5] + b[1] + b[5];
            const int sumR = a[2] + a[6] + b[2] + b[6];
            u[i] = chroma(uR, uG, uB, sumR, sumG, sumB);
            v[i] = chroma(vR, vG, vB, sumR, sumG, sumB);
        }
    } else {
        for (int i = 0; i < pairs; ++i) {
            const std::uint8_t* a = upper + 8 * i;
            y0[2 * i] = luma(a[0], a[1], a[2]);
            y0[2 * i + 1] = luma(a[4], a[5], a[6]);
            const int sumB = a[0] + a[4];
            const int sumG = a[1] + a[5];
            const int sumR = a[2] + a[6];
            u[i] = chroma(uR, uG, uB, sumR, sumG, sumB);
            v[i] = chroma(vR, vG, vB, sumR, sumG, sumB);
        }
        std::memset(y1, 16, static_cast<std::size_t>(evenSize(pixels)));
    }
    if (pixels & 1) {
        // The last pixel and its black neighbour on the right.
        const std::uint8_t* a = upper + 4 * (pixels - 1);
        const std::uint8_t* b = lower ? lower + 4 * (pixels - 1) : nullptr;
        y0[pixels - 1] = luma(a[0], a[1], a[2]);
        y0[pixels] = 16;
        int sumB = a[0], sumG = a[1], sumR = a[2];
        if (b) {
            y1[pixels - 1] = luma(b[0], b[1], b[2]);
            y1[pixels] = 16;
            sumB += b[0];
            sumG += b[1];
            sumR += b[2];
        }
        u[pairs] = chroma(uR, uG, uB, sumR, sumG, sumB);
        v[pairs] = chroma(vR, vG, vB, sumR, sumG, sumB);
    }
}

}   // namespace

void bgraToI420(const std::uint8_t* bgra, int width, int height, std::uint8_t* out)
{
    if (width <= 0 || height <= 0)
        return;
    const std::size_t lumaWidth = static_cast<std::size_t>(evenSize(width));
    const std::size_t chromaWidth = lumaWidth / 2;
    const std::size_t rowBytes = static_cast<std::size_t>(width) * 4;
    std::uint8_t* yPlane = out;
    std::uint8_t* uPlane = yPlane + lumaWidth * static_cast<std::size_t>(evenSize(height));
    std::uint8_t* vPlane = uPlane + chromaWidth * static_cast<std::size_t>(evenSize(height) / 2);
    // Output row r (top first) is frame row height - 1 - r (bottom first).
    auto frameRow = [&](int r) { return bgra + static_cast<std::size_t>(height - 1 - r) * rowBytes; };
    for (int r = 0; r < height; r += 2) {
        const std::size_t block = static_cast<std::size_t>(r / 2);
        rowPair(frameRow(r), r + 1 < height ? frameRow(r + 1) : nullptr, width,
                yPlane + static_cast<std::size_t>(r) * lumaWidth, yPlane + static_cast<std::size_t>(r + 1) * lumaWidth,
                uPlane + block * chromaWidth, vPlane + block * chromaWidth);
    }
}
