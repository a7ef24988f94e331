// SPDX-License-Identifier: MIT
// printable.cpp -- control characters written out
#include "platform/printable.h"

namespace platform {

// Works byte by byte: control bytes below 0x20 and 0x7F are escaped, while bytes from 0x80 up pass
// unchanged, so UTF-8 names stay readable.
std::string printable(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        // Where char is signed, a UTF-8 byte would compare as negative and be escaped without this
        // cast.
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte != 0x7F) {
            out += c;
            continue;
        }
        switch (c) {
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default: {
            constexpr char hex[] = "0123456789abcdef";
            out += "\\x";
            // High digit first: 0x1B gives 1, then b, so \x1b.
            out += hex[byte >> 4];
            out += hex[byte & 0x0F];
        }
        }
    }
    return out;
}

}   // namespace platform
