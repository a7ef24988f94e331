// interrupt.cpp -- the capture's SIGINT and SIGTERM handler and its flag
#include "demo/capture/interrupt.h"

#include <atomic>
#include <csignal>
#include <cstdio>

namespace {

// Keeps the first SIGINT or SIGTERM in an atomic that normal code polls through interruptSignal();
// 0 means none has come.
std::atomic<int> received{0};
static_assert(std::atomic<int>::is_always_lock_free, "the handler may only touch a lock-free atomic");

extern "C" void onInterrupt(int signal)
{
    // The exchange succeeds only while received is 0, so SIGINT followed by SIGTERM leaves SIGINT.
    int none = 0;
    received.compare_exchange_strong(none, signal);
}

}   // namespace

void installInterruptHandlers()
{
    struct sigaction action {};
    action.sa_handler = onInterrupt;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

int interruptSignal() { return received.load(); }

void clearInterrupt() { received.store(0); }

const char* signalName(int signal)
{
    if (signal == SIGINT)
        return "SIGINT";
    if (signal == SIGTERM)
        return "SIGTERM";
    // The next such call on this thread overwrites the text, so copy it to keep it.
    static thread_local char other[24];
    std::snprintf(other, sizeof other, "signal %d", signal);
    return other;
}
