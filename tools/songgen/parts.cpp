// SPDX-License-Identifier: MIT
// parts.cpp -- what the parts share: levels by energy, fixed pseudo-random choices
#include "tools/songgen/parts.h"

#include <algorithm>
#include <cstdint>

namespace songgen {

int scaled(int volume, int energy) { return std::clamp(volume * energy / 64, 0, 64); }

bool chance(int p, int bar, int slot, int percent)
{
    std::uint32_t h = static_cast<std::uint32_t>(p * 7919 + bar * 104729 + slot * 1299709) ^ 0x9E3779B9u;
    h ^= h >> 16;
    h *= 0x7FEB352Du;
    h ^= h >> 15;
    h *= 0x846CA68Bu;
    h ^= h >> 16;
    return static_cast<int>(h % 100) < percent;
}

}   // namespace songgen
