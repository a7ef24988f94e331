// SPDX-License-Identifier: MIT
// utf16_win.h -- UTF-8 text to the UTF-16 of the Windows API and back (Windows only)
#pragma once

#include <string>

namespace platform {

// Invalid UTF-8 becomes U+FFFD, as MultiByteToWideChar does; empty in, empty out.
std::wstring utf16(const std::string& text);
// A wide string of the system's (a path, a message) as UTF-8.
std::string utf8(const std::wstring& text);

}   // namespace platform
