// SPDX-License-Identifier: MIT
// interrupt_win.cpp -- Ctrl-C, Ctrl-Break and closing the console during a capture, on Windows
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
#include "capture/interrupt.h"

#include <windows.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>   // _exit

namespace {

std::atomic<int> received{0};

// Helpers to end before an immediate exit. (The job object of
// child_process_win.cpp ends them with the program in any case; this ends
// them first, as on Linux.)
std::atomic<int> children[8];

// SDL's handlers, wrapped by installSecondSignalExit (SIGINT, SIGTERM).
using Handler = void (*)(int);
std::atomic<Handler> wrappedInterrupt{nullptr};
std::atomic<Handler> wrappedTerminate{nullptr};

std::atomic<Handler>& wrapped(int signal) { return signal == SIGINT ? wrappedInterrupt : wrappedTerminate; }

[[noreturn]] void exitNow(int signal)
{
    for (std::atomic<int>& child : children)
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
    int none = 0;
    if (!received.compare_exchange_strong(none, signal))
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
    static thread_local char other[24];
    std::snprintf(other, sizeof other, "signal %d", signal);
    return other;
}
