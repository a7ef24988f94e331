// SPDX-License-Identifier: MIT
// from_chars_web.h -- std::from_chars for float, which the web build's libc++ lacks
//
// Included before every C++ source of the web build. strtof in the C locale
// (the only locale there) reads what from_chars(general) reads, once the
// forms from_chars refuses (leading blanks, a sign of '+', hex) are refused.
#pragma once

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>

#if defined(_LIBCPP_VERSION) && _LIBCPP_VERSION < 16000
namespace std {
inline from_chars_result from_chars(const char* first, const char* last, float& value,
                                    chars_format = chars_format::general)
{
    if (first == last || *first == ' ' || *first == '+' || *first == '\t' || *first == '\n')
        return {first, errc::invalid_argument};
    const string text(first, last);
    if (text.find_first_of("xX") != string::npos)
        return {first, errc::invalid_argument};
    char* end = nullptr;
    errno = 0;
    const float parsed = strtof(text.c_str(), &end);
    if (end == text.c_str())
        return {first, errc::invalid_argument};
    const char* stop = first + (end - text.c_str());
    if (errno == ERANGE && (parsed == HUGE_VALF || parsed == -HUGE_VALF))
        return {stop, errc::result_out_of_range};
    value = parsed;
    return {stop, errc{}};
}
}   // namespace std
#endif
