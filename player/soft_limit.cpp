// soft_limit.cpp -- doubling with a tanh knee above softLimitKnee
#include "player/soft_limit.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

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

void restoreLevel(const std::int16_t* in, std::int16_t* out, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i)
        out[i] = limited(2 * in[i]);
}
