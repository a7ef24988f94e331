// SPDX-License-Identifier: MIT
// capture_options.cpp -- which sink a capture path asks for
#include "capture/capture_options.h"

#include <string_view>

namespace {

// Folds A to Z in the text alone, so lowerSuffix must already be lower case or it cannot match.
bool endsWithIgnoringCase(std::string_view text, std::string_view lowerSuffix)
{
    // A shorter text would make the unsigned subtraction below wrap round and index out of range.
    if (text.size() < lowerSuffix.size())
        return false;
    for (std::size_t i = 0; i < lowerSuffix.size(); ++i) {
        char c = text[text.size() - lowerSuffix.size() + i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != lowerSuffix[i])
            return false;
    }
    return true;
}

}   // namespace

bool CaptureOptions::capturesVideo() const
{
    // "Show.MP4" counts as video; an empty path gives false.
    return endsWithIgnoringCase(capturePath, ".mp4") || endsWithIgnoringCase(capturePath, ".mkv");
}
