// SPDX-License-Identifier: MIT
// process.h -- the program's module handle, its exit, its threads' share of the processor, and facts of the system
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct ModuleRecord;
using ModuleHandle = ModuleRecord*;

ModuleHandle getModuleHandle();   // the running program; never null

// Ends the process through the runtime's normal exit (buffers flushed,
// exit handlers run).
[[noreturn]] void exitProcess(int code);

// The id of the calling thread as the scheduler knows it (0 where unknown).
long currentThreadId();

// Whether a thread of this name (/proc/self/task/N/comm) belongs to the
// software renderer: Mesa's llvmpipe names its rasteriser threads
// "llvmpipe-0", "llvmpipe-1", ...
bool isRendererThreadName(const char* name);

// The calling thread (the show's main thread, which draws) and the software
// renderer's threads are given nice value `nice` where it is not lower
// already: they then yield the processor to the sound when the machine has
// no core to spare, and take it all when it has. Every other thread keeps its
// priority: the mixer, the audio libraries' own (SDL's audio threads,
// libpulse's mainloop thread, the ALSA plug-ins', PipeWire's), whatever they
// are called. Threads the caller starts later inherit its value. Returns how
// many threads were lowered. Best effort, no errors.
int lowerRenderingThreadsPriority(int nice);

// The cores this process may run on (taskset, a container's or a job's
// share), not the machine's; at least 1.
int usableCores();

// The memory the system could give now without swapping (Linux's
// MemAvailable), in bytes; 0 when not known.
std::uint64_t availableMemory();

// The running program's file, as a whole path; empty when not known.
std::string programPath();

// The process that started this one, or has taken it over since (its id;
// 0 where there is no such notion): a changed answer means the first one has gone.
long parentProcessId();

// The memory this process holds in RAM now (its resident set), in bytes; 0 when not known.
std::uint64_t residentBytes();

// This process is sent SIGTERM when the process that started it ends,
// however that ends (Linux's parent-death signal; elsewhere nothing is
// done). False when it cannot be, or that process has ended already.
bool endWithParent();

// The process's environment as NAME=VALUE entries.
std::vector<std::string> environmentEntries();

// Where the user has not set LP_NUM_THREADS, the software renderer (Mesa's
// llvmpipe) is given `count` threads (no more than the cores this process
// may use). Takes effect only before the GL context is made.
void limitRendererThreads(int count);
// What the real-time show gives it: at 640x480 and at 1024x768 the frame
// rate stays far above a display's 60 Hz with 4 threads (doc/sound.md, "Renderer threads and frame rate"),
// and fewer threads leave the sound server and the mixer more of a loaded
// machine (a virtual machine's host steals less). Captures choose their own.
constexpr int liveShowRendererThreads = 4;

// A child forked from a thread whose nice value was raised here takes the
// process's first value back where the system allows it (a thread running
// real-time asks the scheduler to reset that on fork itself). Installed once,
// by the first call of lowerRenderingThreadsPriority.
void keepChildrenAtOrdinaryPriority();

// The calling thread (the mixer thread) is raised above the ordinary ones:
// real-time where the system allows it (on Linux bounded by RLIMIT_RTTIME: a
// thread that runs 200 ms without waiting goes back to ordinary scheduling,
// and a child forked later starts ordinary), else the highest priority it
// grants. Not required: without it the sound still plays, with less slack. Returns
// the thread's id as currentThreadId tells it.
long raiseThisThreadsPriority();

// The program's name in its messages, from the path it was started by
// (argv[0]): the file name without its folder ("demo640" for "build/demo/demo640",
// and on Windows for "C:\\Games\\demo640.exe").
std::string programNameFrom(std::string_view startedAs);

}   // namespace platform
