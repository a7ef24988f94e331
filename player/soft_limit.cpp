// SPDX-License-Identifier: MIT
// soft_limit.cpp -- doubling with a tanh knee above softLimitKnee
#include "player/soft_limit.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

constexpr double range = 32767.0 - softLimitKnee;   // what is left above the knee

std::int16_t limited(int doubled)
{
    const int magnitude = std::abs(doubled);
    if (magnitude <= softLimitKnee)
        return static_cast<std::int16_t>(doubled);
    // Slope 1 at the knee, approaching full scale; truncation keeps it below 32767.
    const int above = static_cast<int>(range * std::tanh((magnitude - softLimitKnee) / range));
    const int value = std::min(softLimitKnee + above, 32766);
    return static_cast<std::int16_t>(doubled < 0 ? -value : value);
}

}   // namespace

namespace {

// One block of at most `block` samples: plain doubling when every sample stays
// below the knee, else the curve. The block is worked on in local arrays of
// the full size (a short block padded with silence): the loops then have a
// fixed length and no overlap with the caller's arrays, so they become vector
// code, and in may be out.
constexpr std::size_t block = 256;

void restoreBlock(const std::int16_t* in, std::int16_t* out, std::size_t n)
{
    std::int16_t copy[block] = {};
    std::int16_t result[block];
    std::memcpy(copy, in, n * sizeof *in);
    std::int16_t low = 0, high = 0;
    for (const std::int16_t sample : copy) {
        low = std::min(low, sample);
        high = std::max(high, sample);
    }
    if (2 * high <= softLimitKnee && -2 * low <= softLimitKnee) {
        for (std::size_t i = 0; i < block; ++i)
            result[i] = static_cast<std::int16_t>(2 * copy[i]);
    } else {
        for (std::size_t i = 0; i < block; ++i)
            result[i] = limited(2 * copy[i]);
    }
    std::memcpy(out, result, n * sizeof *out);
}

}   // namespace

void restoreLevel(const std::int16_t* in, std::int16_t* out, std::size_t n)
{
    // Most of any mix lies below the knee: a block whose samples all stay there
    // is doubled with plain arithmetic (whole blocks of a fixed size become
    // vector code); only a block that passes the knee goes sample by sample
    // through the curve.
    for (std::size_t start = 0; start < n; start += block)
        restoreBlock(in + start, out + start, std::min(block, n - start));
}
