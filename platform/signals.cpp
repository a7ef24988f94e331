// SPDX-License-Identifier: MIT
// signals.cpp -- the program's signal handlers and the immediate exit on a second signal, on POSIX systems
#include "platform/signals.h"
#include "platform/signals_shared.h"

#include <atomic>
#include <csignal>
#include <iterator>    // std::size
#include <pthread.h>   // pthread_sigmask
#include <unistd.h>    // _exit

namespace platform {
namespace {

constexpr int handled[] = {SIGINT, SIGTERM, SIGHUP};

// The handlers that were there before installSecondSignalExit (SDL's), by signal number.
struct sigaction wrapped[NSIG];

// Kills the helpers before an immediate exit (an encoder that stopped reading would outlive us).
[[noreturn]] void exitNow(int signal)
{
    for (std::atomic<int>& child : signals_shared::children)
        if (const int pid = child.load(); pid > 0)
            kill(-pid, SIGKILL);   // its process group: the helper and anything it started
    _exit(128 + signal);
}

extern "C" void onInterrupt(int signal)
{
    if (signals_shared::noteSecond(signal))
        exitNow(signal);
}

extern "C" void onShowSignal(int signal)
{
    if (signals_shared::noteSecond(signal))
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

void ignoreBrokenPipes() { std::signal(SIGPIPE, SIG_IGN); }

void ignoreFileSizeLimitSignal() { std::signal(SIGXFSZ, SIG_IGN); }

void startThreadsWithoutSignals(const std::function<void()>& startThreads)
{
    sigset_t blocked;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGINT);
    sigaddset(&blocked, SIGTERM);
    sigaddset(&blocked, SIGHUP);
    struct Restore {
        sigset_t previous;
        ~Restore() { pthread_sigmask(SIG_SETMASK, &previous, nullptr); }
    } restore{};
    pthread_sigmask(SIG_BLOCK, &blocked, &restore.previous);
    startThreads();
}

struct SignalsTakenOver::Earlier {
    struct sigaction actions[std::size(handled)];
};

SignalsTakenOver::SignalsTakenOver(void (*handler)(int)) : earlier(std::make_unique<Earlier>())
{
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    for (std::size_t i = 0; i < std::size(handled); ++i)
        sigaction(handled[i], &action, &earlier->actions[i]);
}

SignalsTakenOver::~SignalsTakenOver()
{
    for (std::size_t i = 0; i < std::size(handled); ++i)
        sigaction(handled[i], &earlier->actions[i], nullptr);
}

}   // namespace platform
