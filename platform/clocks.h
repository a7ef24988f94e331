// SPDX-License-Identifier: MIT
// clocks.h -- the two 32-bit millisecond clocks
//
// tickCount() times the frame-rate caption, showTime() times the show. Both
// count milliseconds from the first use in the process and wrap at 2^32, so
// differences must be taken in unsigned 32-bit arithmetic. Tests may replace
// either clock with a source of their own.
#pragma once

#include <cstdint>
#include <functional>

namespace platform {

std::uint32_t tickCount();
std::uint32_t showTime();

using ClockSource = std::function<std::uint32_t()>;
void setTickCountSource(ClockSource source);   // empty: the real clock
void setShowTimeSource(ClockSource source);    // empty: the real clock
bool showTimeIsReal();                         // no source replaces the show's clock: it runs in real time

}   // namespace platform
