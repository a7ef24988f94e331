// interrupt.h -- SIGINT and SIGTERM during a capture: noted, acted on between frames
//
// A capture installs these handlers before SDL starts (SDL then leaves the
// two signals alone: it only takes over signals still at their default). The
// handler only records the first signal; the capture looks at it between
// frames and while it measures the song, ends at the current frame, finishes
// its output and exits with 128 + the signal number (130 for SIGINT, 143 for
// SIGTERM). Any thread may read the flag.
#pragma once

void installInterruptHandlers();      // main thread, once; SA_RESTART, so blocking calls carry on
int interruptSignal();                // 0, or the first SIGINT or SIGTERM received
void clearInterrupt();                // forget it (tests)
const char* signalName(int signal);   // "SIGINT", "SIGTERM", else "signal N"
