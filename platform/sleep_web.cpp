// SPDX-License-Identifier: MIT
// sleep_web.cpp -- in the browser, a sleeping main thread gives the page its turn
//
// The browser runs the audio callback, the events and the page's own work
// on the one thread the program has: a sleep that only waited would starve
// them (a wait for the first audio callback would never end). Under
// ASYNCIFY, nanosleep, and so std::this_thread::sleep_for, returns to the
// browser's event loop for the time asked, and the program resumes after.
#include <emscripten.h>

#include <cerrno>
#include <ctime>

extern "C" int nanosleep(const struct timespec* request, struct timespec* remaining)
{
    if (!request || request->tv_nsec < 0 || request->tv_nsec >= 1000000000L || request->tv_sec < 0) {
        errno = EINVAL;
        return -1;
    }
    const double ms = static_cast<double>(request->tv_sec) * 1000.0 + static_cast<double>(request->tv_nsec) / 1e6;
    emscripten_sleep(static_cast<unsigned>(ms + 0.5));
    if (remaining) {
        remaining->tv_sec = 0;
        remaining->tv_nsec = 0;
    }
    return 0;
}
