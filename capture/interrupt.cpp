// SPDX-License-Identifier: MIT
// interrupt.cpp -- the capture's signal handlers, their flag, and the immediate exit on a second signal
#include "capture/interrupt.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <unistd.h>   // _exit

namespace {

constexpr int handled[] = {SIGINT, SIGTERM, SIGHUP};

std::atomic<int> received{0};
static_assert(std::atomic<int>::is_always_lock_free, "the handler may only touch lock-free atomics");

// Helpers to kill before an immediate exit (an encoder that stopped reading would outlive us).
std::atomic<int> children[8];

// The handlers that were there before installSecondSignalExit (SDL's), by signal number.
struct sigaction wrapped[NSIG];

[[noreturn]] void exitNow(int signal)
{
    for (std::atomic<int>& child : children)
        if (const int pid = child.load(); pid > 0)
            kill(-pid, SIGKILL);   // its process group: the helper and anything it started
    _exit(128 + signal);
}

extern "C" void onInterrupt(int signal)
{
    int none = 0;
    if (!received.compare_exchange_strong(none, signal))
        exitNow(signal);
}

extern "C" void onShowSignal(int signal)
{
    int none = 0;
    if (!received.compare_exchange_strong(none, signal))
        exitNow(signal);
    const struct sigaction& previous = wrapped[signal];
    if (!(previous.sa_flags & SA_SIGINFO) && previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN)
        previous.sa_handler(signal);
    // SDL's handler puts itself back with signal(): take the place again for the second one.
    struct sigaction action {};
    action.sa_handler = onShowSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(signal, &action, nullptr);
}

}   // namespace

void installInterruptHandlers()
{
    struct sigaction action {};
    action.sa_handler = onInterrupt;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : handled)
        sigaction(signal, &action, nullptr);
}

void installSecondSignalExit()
{
    struct sigaction action {};
    action.sa_handler = onShowSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : {SIGINT, SIGTERM}) {
        struct sigaction previous {};
        sigaction(signal, nullptr, &previous);
        if (previous.sa_handler == onShowSignal || previous.sa_handler == SIG_IGN)
            continue;
        if (previous.sa_handler == SIG_DFL)   // nobody asks the show to close: the first one ends it
            continue;
        wrapped[signal] = previous;
        sigaction(signal, &action, nullptr);
    }
}

int interruptSignal() { return received.load(); }

void clearInterrupt() { received.store(0); }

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
    if (signal == SIGHUP)
        return "SIGHUP";
    static thread_local char other[24];
    std::snprintf(other, sizeof other, "signal %d", signal);
    return other;
}
