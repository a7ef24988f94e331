// SPDX-License-Identifier: MIT
// idle_thread.h -- a thread that runs only on what every other thread leaves
#pragma once

namespace platform {

// The calling thread runs only when no other thread of the machine wants its
// core (Linux's SCHED_IDLE, not a nice value: the scheduler then counts a
// core that runs only such threads as free, so a waking thread takes it at
// once instead of queueing behind this one for its time slice). Best effort:
// elsewhere, or refused, the thread keeps its priority.
void runThisThreadWhenIdle();

}   // namespace platform
