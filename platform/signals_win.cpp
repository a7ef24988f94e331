// SPDX-License-Identifier: MIT
// signals_win.cpp -- Ctrl-C, Ctrl-Break and closing the console, on Windows
//
// Windows has no SIGTERM or SIGHUP from outside; the events map onto the
// same promise as on Linux: Ctrl-C and Ctrl-Break count as SIGINT (exit 130),
// closing the console window, logging off and shutting down as SIGTERM (exit
// 143). The C runtime's SIGINT handler takes Ctrl-C (and SDL, seeing it
// taken, leaves it alone). The runtime puts a signal back to its default
// before it calls the handler, so the handler installs itself again: a
// second Ctrl-C then ends the program at once (128 + the signal number),
// after ending the helper processes registered here. For a closing console,
// Windows ends the process when the handler returns, so the handler waits
// (the system allows about 5 s) while the main thread finishes the frame,
// closes the output and exits with 143.
#include "platform/signals.h"
#include "platform/signals_shared.h"

#include <windows.h>

#include <atomic>
#include <csignal>
#include <cstdlib>   // _exit

namespace platform {
namespace {

// SDL's handlers, wrapped by installSecondSignalExit (SIGINT, SIGTERM).
using Handler = void (*)(int);
std::atomic<Handler> wrappedInterrupt{nullptr};
std::atomic<Handler> wrappedTerminate{nullptr};

std::atomic<Handler>& wrapped(int signal) { return signal == SIGINT ? wrappedInterrupt : wrappedTerminate; }

// Ends the helpers before an immediate exit. (The job object of
// child_process_win.cpp ends them with the program in any case; this ends
// them first, as on Linux.)
[[noreturn]] void exitNow(int signal)
{
    for (std::atomic<int>& child : signals_shared::children)
        if (const int pid = child.load(); pid > 0)
            if (const HANDLE process = OpenProcess(PROCESS_TERMINATE, FALSE, static_cast<DWORD>(pid))) {
                TerminateProcess(process, 128 + 9);   // what a SIGKILL would report
                CloseHandle(process);
            }
    _exit(128 + signal);
}

// The first signal is noted; a second one ends the program.
void noteOrExit(int signal)
{
    if (signals_shared::noteSecond(signal))
        exitNow(signal);
}

extern "C" void onInterrupt(int signal)
{
    std::signal(signal, onInterrupt);   // the runtime put the default back
    noteOrExit(signal == SIGBREAK ? SIGINT : signal);
}

extern "C" void onShowSignal(int signal)
{
    noteOrExit(signal);
    if (const Handler previous = wrapped(signal).load())
        previous(signal);
    std::signal(signal, onShowSignal);   // SDL's handler puts itself back: take the place again
}

BOOL WINAPI onConsoleEvent(DWORD event)
{
    switch (event) {
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        noteOrExit(SIGTERM);
        Sleep(10000);   // the main thread exits meanwhile
        return TRUE;
    default:
        return FALSE;   // Ctrl-C and Ctrl-Break: the C runtime's handler
    }
}

}   // namespace

void installInterruptHandlers()
{
    std::signal(SIGINT, onInterrupt);
    std::signal(SIGBREAK, onInterrupt);
    std::signal(SIGTERM, onInterrupt);   // raise(SIGTERM) from our own code
    SetConsoleCtrlHandler(onConsoleEvent, TRUE);
}

void installSecondSignalExit()
{
    for (const int signal : {SIGINT, SIGTERM}) {
        const Handler previous = std::signal(signal, onShowSignal);
        if (previous == SIG_ERR)
            continue;
        if (previous == onShowSignal || previous == SIG_IGN || previous == SIG_DFL) {
            std::signal(signal, previous);   // nobody asks the show to close: the first one ends it
            continue;
        }
        wrapped(signal).store(previous);
    }
}

// Windows has neither SIGPIPE (a write to a closed pipe fails there without
// a signal) nor SIGXFSZ.
void ignoreBrokenPipes() {}

void ignoreFileSizeLimitSignal() {}

void startThreadsWithoutSignals(const std::function<void()>& startThreads) { startThreads(); }

// Windows has no SIGHUP; the console's close goes to onConsoleEvent all the same.
struct SignalsTakenOver::Earlier {
    Handler interrupt, terminate;
};

SignalsTakenOver::SignalsTakenOver(void (*handler)(int))
    : earlier(std::make_unique<Earlier>(Earlier{std::signal(SIGINT, handler), std::signal(SIGTERM, handler)}))
{
}

SignalsTakenOver::~SignalsTakenOver()
{
    std::signal(SIGINT, earlier->interrupt);
    std::signal(SIGTERM, earlier->terminate);
}

}   // namespace platform
