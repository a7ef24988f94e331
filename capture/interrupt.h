// SPDX-License-Identifier: MIT
// interrupt.h -- forwards to platform/signals.h for the files that still include it here
#pragma once

#include "platform/signals.h"

using platform::clearInterrupt;
using platform::installInterruptHandlers;
using platform::interruptSignal;
using platform::signalName;
