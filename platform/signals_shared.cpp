// SPDX-License-Identifier: MIT
// signals_shared.cpp -- the first signal and the watched helpers: the part of signals.h that every system shares
#include "platform/signals_shared.h"
#include "platform/signals.h"

#include <csignal>
#include <cstdio>

namespace platform::signals_shared {

std::atomic<int> received{0};
std::atomic<int> children[maxChildren];

}   // namespace platform::signals_shared

namespace platform {

using signals_shared::children;

int interruptSignal() { return signals_shared::received.load(); }

void clearInterrupt() { signals_shared::received.store(0); }

void watchChildProcess(int processId)
{
    for (std::atomic<int>& child : children) {
        int none = 0;
        if (child.compare_exchange_strong(none, processId))
            return;
    }
}

void unwatchChildProcess(int processId)
{
    if (processId <= 0)
        return;
    for (std::atomic<int>& child : children) {
        int expected = processId;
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
    static thread_local char other[24];
    std::snprintf(other, sizeof other, "signal %d", signal);
    return other;
}

}   // namespace platform
