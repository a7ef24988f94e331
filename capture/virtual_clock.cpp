// SPDX-License-Identifier: MIT
// virtual_clock.cpp -- one millisecond value behind both platform clocks
#include "capture/virtual_clock.h"

#include "platform/clocks.h"

#include <atomic>

namespace {

std::atomic<std::uint32_t> now{0};   // atomic: a mixer thread may read the clock too

std::uint32_t readNow() { return now.load(std::memory_order_relaxed); }

}   // namespace

void installVirtualClocks()
{
    platform::setShowTimeSource(readNow);
    platform::setTickCountSource(readNow);
}

void removeVirtualClocks()
{
    platform::setShowTimeSource({});
    platform::setTickCountSource({});
}

void setVirtualTime(std::uint32_t milliseconds) { now.store(milliseconds, std::memory_order_relaxed); }

std::uint32_t virtualTime() { return readNow(); }
