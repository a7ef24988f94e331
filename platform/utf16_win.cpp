// SPDX-License-Identifier: MIT
// utf16_win.cpp -- the one UTF-8 <-> UTF-16 conversion of the Windows build
#include "platform/utf16_win.h"

#include <windows.h>

namespace platform {

std::wstring utf16(const std::string& text)
{
    // The API rejects a length of zero, so empty text returns early.
    if (text.empty())
        return {};
    // Measures only: the count excludes a terminator because the length is explicit; U+1F600, 4
    // bytes, gives 2 units.
    const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(size > 0 ? size : 0), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size);
    return out;
}

std::string utf8(const std::wstring& text)
{
    if (text.empty())
        return {};
    const int size =
        WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    // A failed measurement leaves this empty, and the second call then writes nothing.
    std::string out(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
    // CP_UTF8 requires the last two arguments to be null.
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size, nullptr, nullptr);
    return out;
}

}   // namespace platform
