// SPDX-License-Identifier: MIT
// printable.h -- a file name or message as one line of a terminal
#pragma once

#include <string>
#include <string_view>

namespace platform {

// The text with its control characters written out: a line break as \n, a
// carriage return as \r, a tab as \t, any other as \xNN (two hex digits), so
// that a name holding them prints as one line and shows what it holds.
std::string printable(std::string_view text);

}   // namespace platform
