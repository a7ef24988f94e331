// SPDX-License-Identifier: MIT
// child_process.h -- forwards to platform/child_process.h for the files that still include it here
#pragma once

#include "platform/child_process.h"

using platform::ChildProcess;
using platform::findOnPath;
using platform::programSearchPath;
