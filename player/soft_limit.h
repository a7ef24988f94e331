// SPDX-License-Identifier: MIT
// soft_limit.h -- the mix brought back to full level without hard clipping
//
// libxmp mixes at half level (one bit of headroom, so its own 16-bit clamp
// is never reached); restoreLevel doubles the samples again and rounds peaks
// that would pass full scale smoothly into the top of the range: exact
// below the knee, monotonic, never at full scale.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int softLimitKnee = 28000;   // |sample| up to here (-1.4 dBFS) passes unchanged

// out[i] = limit(2 * in[i]) for n values; in and out may be the same array.
void restoreLevel(const std::int16_t* in, std::int16_t* out, std::size_t n);
