// SPDX-License-Identifier: MIT
// signals.h -- SIGINT, SIGTERM and SIGHUP: noted, acted on by the program between its steps; a second one ends it
//
// A capture installs these handlers before SDL starts (SDL then leaves the
// signals alone: it only takes over signals still at their default). The
// handler records the first signal; the capture looks at it between frames,
// while it measures the song and while it waits for its output (a pipe to an
// encoder, an encoder finishing), ends at the current frame, finishes its
// output and exits with 128 + the signal number (130 for SIGINT, 143 for
// SIGTERM, 129 for SIGHUP: the terminal closed). A second signal of the three
// ends the program at once (_exit with 128 + its number), after killing the
// helper processes registered below: whatever blocks, two Ctrl-C always get
// out. Any thread may read the flag.
//
// On Windows, Ctrl-C and Ctrl-Break count as SIGINT, closing the console
// window, logging off and shutting down as SIGTERM; there is no SIGHUP.
#pragma once

#include <functional>
#include <memory>

namespace platform {

void installInterruptHandlers();      // main thread; SA_RESTART, so blocking calls carry on
int interruptSignal();                // 0, or the first SIGINT, SIGTERM or SIGHUP received
void clearInterrupt();                // forget it (tests)
const char* signalName(int signal);   // "SIGINT", "SIGTERM", "SIGHUP", else "signal N"

// The real-time show keeps SDL's handlers for SIGINT and SIGTERM (the first
// asks the show to close); this wraps them so that a second one ends the
// program at once. Call after SDL has installed them.
void installSecondSignalExit();

// A helper process (its own process group) that an immediate exit kills
// first; 0 in unwatch forgets nothing. Safe from any thread.
void watchChildProcess(int processId);
void unwatchChildProcess(int processId);

// A write into a pipe or socket that has closed (| head, an encoder that
// died) fails with an error instead of ending the program (SIGPIPE ignored;
// children started by child_process.h get the default back). Past the file
// size limit (ulimit -f) a write fails with EFBIG, reported like a full disk,
// instead of SIGXFSZ ending the program unheard (this one stays ignored in
// children too). Where there are no such signals (Windows) nothing changes.
void ignoreBrokenPipes();
void ignoreFileSizeLimitSignal();

// Runs startThreads with SIGINT, SIGTERM and SIGHUP blocked in the calling
// thread, then restores its mask: the threads started meanwhile leave these
// signals to the others (the main thread), so that a signal never interrupts
// their writes in the middle of a file. (Windows delivers Ctrl-C on a thread
// of its own: there it only runs startThreads.)
void startThreadsWithoutSignals(const std::function<void()>& startThreads);

// While it lives, SIGINT, SIGTERM and SIGHUP go to `handler` (a function
// that may run in a signal handler) in place of whatever took them; the
// earlier handlers are put back when it goes. A blocking call the signal
// interrupts is not restarted for it.
class SignalsTakenOver {
public:
    explicit SignalsTakenOver(void (*handler)(int));
    ~SignalsTakenOver();
    SignalsTakenOver(const SignalsTakenOver&) = delete;
    SignalsTakenOver& operator=(const SignalsTakenOver&) = delete;

private:
    struct Earlier;
    std::unique_ptr<Earlier> earlier;
};

}   // namespace platform
