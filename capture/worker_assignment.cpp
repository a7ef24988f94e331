// SPDX-License-Identifier: MIT
// worker_assignment.cpp -- the hidden worker options written and parsed
#include "capture/worker_assignment.h"

#include "capture/capture_options.h"   // captureLimits

#include <cstdlib>

namespace {

// A whole decimal number, no sign.
bool parseCount(const std::string& text, unsigned long long most, unsigned long long& out)
{
    // strtoull alone would skip leading spaces, accept a sign and read empty text as 0; the digit
    // check refuses all three.
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    char* end = nullptr;
    out = std::strtoull(text.c_str(), &end, 10);
    return *end == '\0' && out <= most;
}

// `most` must not be negative, since the cast would turn it into a huge bound. `out` changes only
// on success.
bool parseInt(const std::string& text, int most, int& out)
{
    unsigned long long value = 0;
    if (!parseCount(text, static_cast<unsigned long long>(most), value))
        return false;
    out = static_cast<int>(value);
    return true;
}

// "IN,OUT" or "-" (none).
bool parseChannel(const std::string& channel, int& in, int& out)
{
    // Both numbers stay as they were, so the assignment keeps its defaults of -1.
    if (channel == "-")
        return true;
    const std::size_t comma = channel.find(',');
    // A second comma fails too: "3,4,5" leaves "4,5", which is not all digits.
    return comma != std::string::npos && parseInt(channel.substr(0, comma), 1 << 20, in) &&
           parseInt(channel.substr(comma + 1), 1 << 20, out);
}

}   // namespace

std::vector<std::string> WorkerAssignment::toArguments() const
{
    std::vector<std::string> out;
    if (!framesFolder.empty())
        out.push_back("--capture=" + framesFolder);
    // One descriptor without the other counts as no channel.
    const std::string channel =
        channelIn >= 0 && channelOut >= 0 ? std::to_string(channelIn) + "," + std::to_string(channelOut) : "-";
    // The music path goes last and unescaped, as in 100:200:4:5,6:a:b.wav, because parse splits at
    // the first four colons only.
    out.push_back("--capture-worker=" + std::to_string(first) + ":" + std::to_string(end) + ":" +
                  std::to_string(outputThreads) + ":" + channel + ":" + musicPath);
    return out;
}

std::optional<WorkerAssignment> WorkerAssignment::parse(const std::string& text)
{
    std::size_t at[4];   // the colons
    std::size_t from = 0;
    for (std::size_t& colon : at) {
        if ((colon = text.find(':', from)) == std::string::npos)
            return std::nullopt;
        from = colon + 1;
    }
    // An empty music path is refused.
    if (at[3] + 1 >= text.size())
        return std::nullopt;
    // Field k lies between colon k - 1 and colon k. In "100:200:4:-:m" the colons are at 3, 7, 9
    // and 11, so field 1 starts at 4, is 3 long and gives "200".
    const auto field = [&](std::size_t k) {
        const std::size_t begin = k == 0 ? 0 : at[k - 1] + 1;
        return text.substr(begin, at[k] - begin);
    };
    // framesFolder stays empty here, as it travels in an option of its own.
    WorkerAssignment w;
    unsigned long long first = 0, end = 0;
    if (!parseCount(field(0), ~0ull, first) || !parseCount(field(1), ~0ull, end) ||
        !parseInt(field(2), captureLimits::maxOutputThreads, w.outputThreads) ||
        !parseChannel(field(3), w.channelIn, w.channelOut))
        return std::nullopt;
    w.first = first;
    w.end = end;
    w.musicPath = text.substr(at[3] + 1);
    return w;
}

std::string songArgument(const SongMeasure& song)
{
    return "--capture-song=" + std::to_string(song.samplesBeforeStart) + ":" + std::to_string(song.length);
}

std::optional<SongMeasure> parseSongMeasure(const std::string& text)
{
    // Splits at the first colon; a further one, or nothing on either side, makes parseCount refuse
    // the text.
    const std::size_t colon = text.find(':');
    unsigned long long start = 0, length = 0;
    if (colon == std::string::npos || !parseCount(text.substr(0, colon), ~0ull, start) ||
        !parseCount(text.substr(colon + 1), ~0ull, length))
        return std::nullopt;
    return SongMeasure{start, length};
}
