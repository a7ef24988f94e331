// interrupt_win.cpp -- Ctrl-C, Ctrl-Break and closing the console during a capture, on Windows
//
// Windows has no SIGTERM; the events map onto the same promise as on Linux:
// Ctrl-C and Ctrl-Break count as SIGINT (exit 130), closing the console
// window, logging off and shutting down as SIGTERM (exit 143). The C
// runtime's SIGINT handler takes Ctrl-C (and SDL, seeing it taken, leaves it
// alone); a second Ctrl-C finds the default again and ends the program at
// once. For a closing console, Windows ends the process when the handler
// returns, so the handler waits (the system allows about 5 s) while the
// main thread finishes the frame, closes the output and exits with 143.
#include "demo/capture/interrupt.h"

#include <windows.h>

#include <atomic>
#include <csignal>
#include <cstdio>

namespace {

std::atomic<int> received{0};

void note(int signal)
{
    int none = 0;
    received.compare_exchange_strong(none, signal);
}

extern "C" void onInterrupt(int signal) { note(signal == SIGBREAK ? SIGINT : signal); }

BOOL WINAPI onConsoleEvent(DWORD event)
{
    switch (event) {
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        note(SIGTERM);
        Sleep(10000);   // the main thread exits meanwhile
        return TRUE;
    default:
        return FALSE;   // Ctrl-C and Ctrl-Break: the C runtime's handler (onInterrupt)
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

int interruptSignal() { return received.load(); }

void clearInterrupt() { received.store(0); }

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
