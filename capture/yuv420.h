// SPDX-License-Identifier: MIT
// yuv420.h -- a captured BGRA frame as a planar 4:2:0 picture for the encoder
//
// The video encoder takes I420: a Y plane, then U, then V (each a quarter of
// Y), top row first, at even width and height. The colours are BT.601 at
// limited range (Y 16-235, U and V 16-240) in 8-bit fixed point with
// rounding, each chroma sample from the average of its 2x2 block. A frame
// of odd width or height gets one more column or row of black (Y 16, U and
// V 128 where the block is all padding): the picture is exactly the frame
// padded with black pixels and then converted.
#pragma once

#include <cstddef>
#include <cstdint>

// The even size that holds `size` pixels.
constexpr int evenSize(int size) { return size + (size & 1); }

// Bytes of the I420 picture of a width x height frame (at the even size).
constexpr std::size_t i420Bytes(int width, int height)
{
    const std::size_t w = static_cast<std::size_t>(evenSize(width));
    const std::size_t h = static_cast<std::size_t>(evenSize(height));
    return w * h + 2 * (w / 2) * (h / 2);
}

// bgra: width x height pixels, 4 bytes each (B, G, R, unused), bottom row
// first, rows packed. out: i420Bytes(width, height) bytes.
void bgraToI420(const std::uint8_t* bgra, int width, int height, std::uint8_t* out);
