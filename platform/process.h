// process.h -- the program's module handle, its exit, and its threads' share of the processor
#pragma once

namespace platform {

struct ModuleRecord;
using ModuleHandle = ModuleRecord*;

ModuleHandle getModuleHandle();   // the running program; never null

// Ends the process through the runtime's normal exit (buffers flushed,
// exit handlers run).
[[noreturn]] void exitProcess(int code);

// The id of the calling thread as the scheduler knows it (0 where unknown).
long currentThreadId();

// Every thread of this process that runs at ordinary priority, but the one
// named by `spared`, is given nice value `nice` (where it is not lower
// already): a software renderer's threads then yield the processor to the
// sound (the mixer thread, a sound server) when the machine has no core to
// spare, and take it all when it has. Real-time threads keep their priority.
// Threads started later inherit the caller's value. Best effort, no errors.
void lowerOtherThreadsPriority(int nice, long spared);

// The calling thread (the mixer thread) is raised above the ordinary ones:
// real-time where the system allows it, else the highest priority it grants.
// Not required: without it the sound still plays, with less slack. Returns
// the thread's id as currentThreadId tells it.
long raiseThisThreadsPriority();

}   // namespace platform
