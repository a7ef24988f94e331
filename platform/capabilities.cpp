// SPDX-License-Identifier: MIT
// capabilities.cpp -- a desktop's: threads, processes and an offscreen video driver
#include "platform/capabilities.h"

namespace platform {

bool threadsRunBeside() { return true; }
bool processesAvailable() { return true; }
bool offscreenVideoAvailable() { return true; }

}   // namespace platform
