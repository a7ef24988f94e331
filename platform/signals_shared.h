// SPDX-License-Identifier: MIT
// signals_shared.h -- the state the signal handlers of every system share (inside the platform library only)
//
// signals_shared.cpp keeps the first signal and the helper processes an
// immediate exit ends first, and answers the questions of signals.h that
// are the same everywhere. The handlers themselves, and how a helper is
// ended, are the system's: signals.cpp (POSIX), signals_win.cpp.
#pragma once

#include <atomic>

namespace platform::signals_shared {

extern std::atomic<int> received;   // 0, or the first signal
static_assert(std::atomic<int>::is_always_lock_free, "a handler may only touch lock-free atomics");

constexpr int maxChildren = 8;
extern std::atomic<int> children[maxChildren];   // helper process ids; 0 for a free place

// Notes the first signal; true when one had already come (the handler then
// ends the program at once).
inline bool noteSecond(int signal)
{
    int none = 0;
    return !received.compare_exchange_strong(none, signal);
}

}   // namespace platform::signals_shared
