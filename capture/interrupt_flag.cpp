// SPDX-License-Identifier: MIT
// interrupt_flag.cpp -- the first signal and the watched helpers: the part of interrupt.h that every system shares
#include "capture/interrupt_flag.h"
#include "capture/interrupt.h"

#include <csignal>
#include <cstdio>

namespace interrupt_flag {

std::atomic<int> received{0};
std::atomic<int> children[maxChildren];

}   // namespace interrupt_flag

using interrupt_flag::children;

int interruptSignal() { return interrupt_flag::received.load(); }

void clearInterrupt() { interrupt_flag::received.store(0); }

void watchChildProcess(int processId)
{
    for (std::atomic<int>& child : children) {
        // Reset for each place, because a failed exchange overwrites it with the id found there.
        int none = 0;
        if (child.compare_exchange_strong(none, processId))
            return;
    }
}

void unwatchChildProcess(int processId)
{
    // 0 marks a free place, so it can't name a helper.
    if (processId <= 0)
        return;
    for (std::atomic<int>& child : children) {
        int expected = processId;
        // Clears the place only if it still holds this id; the loop goes on, so an id registered
        // twice is removed from both places.
        child.compare_exchange_strong(expected, 0);
    }
}

const char* signalName(int signal)
{
    if (signal == SIGINT)
        return "SIGINT";
    if (signal == SIGTERM)
        return "SIGTERM";
#ifdef SIGHUP   // Windows has none
    if (signal == SIGHUP)
        return "SIGHUP";
#endif
    // One buffer per thread: the returned text lasts until this thread's next unnamed signal.
    // "signal -2147483648" needs 19 bytes with its terminator.
    static thread_local char other[24];
    std::snprintf(other, sizeof other, "signal %d", signal);
    return other;
}
