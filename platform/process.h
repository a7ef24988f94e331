// process.h -- the program's module handle and its exit
#pragma once

namespace platform {

struct ModuleRecord;
using ModuleHandle = ModuleRecord*;

ModuleHandle getModuleHandle();   // the running program; never null

// Ends the process through the runtime's normal exit (buffers flushed,
// exit handlers run).
[[noreturn]] void exitProcess(int code);

}   // namespace platform
