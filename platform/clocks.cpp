// SPDX-License-Identifier: MIT
// clocks.cpp -- millisecond clocks on std::chrono::steady_clock
#include "clocks.h"

#include <chrono>

namespace platform {
namespace {

// Two millisecond clocks, each read from its own replacement source if set, otherwise from one
// steady count they share.
ClockSource tickSource;
ClockSource showSource;

std::uint32_t steadyMilliseconds()
{
    using namespace std::chrono;
    // Fixed by the first call of either clock that has no source; that call reads about 0.
    static const steady_clock::time_point origin = steady_clock::now();
    const auto ms = duration_cast<milliseconds>(steady_clock::now() - origin).count();
    // For example, 4294967301 ms comes out as 5.
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(ms));   // wraps at 2^32
}

}   // namespace

std::uint32_t tickCount() { return tickSource ? tickSource() : steadyMilliseconds(); }
std::uint32_t showTime() { return showSource ? showSource() : steadyMilliseconds(); }

void setTickCountSource(ClockSource source) { tickSource = std::move(source); }
// Going back to an empty source resumes the steady count from its old origin, not from 0.
void setShowTimeSource(ClockSource source) { showSource = std::move(source); }
bool showTimeIsReal() { return !showSource; }

}   // namespace platform
