// SPDX-License-Identifier: MIT
// capabilities_web.cpp -- a web page's: one thread, no processes, the canvas as the only window
#include "platform/capabilities.h"

namespace platform {

bool threadsRunBeside() { return false; }     // thread_web.cpp runs a started thread's work at once
bool processesAvailable() { return false; }   // posix_web.cpp: posix_spawnp fails with ENOSYS
void drawWithoutScreenIfNoDisplay() {}        // SDL's emscripten driver only

}   // namespace platform
