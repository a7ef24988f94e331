// SPDX-License-Identifier: MIT
// standard_streams_win.cpp -- the standard streams on Windows: left as they are
#include "platform/standard_streams.h"

namespace platform {

void keepStandardStreamsOpen() {}

QuietStandardError::QuietStandardError() = default;

QuietStandardError::~QuietStandardError() = default;

}   // namespace platform
