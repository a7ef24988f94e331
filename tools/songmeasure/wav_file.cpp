// SPDX-License-Identifier: MIT
// wav_file.cpp -- RIFF/WAVE reader for the measuring tool
#include "tools/songmeasure/wav_file.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace songmeasure {
namespace {

// Reads a WAV file into two float channels. readWav loads the whole file, walks its chunks, keeps
// the format chunk's fields in a Format and returns from the first data chunk, with decode
// converting each sample. The format chunk must therefore come before the data. fromStereo16 fills
// the same Audio from samples already in memory, with the same 32768 divisor, so both routes give
// equal values for equal 16-bit samples.
std::uint32_t get16(const std::uint8_t* p) { return p[0] | (p[1] << 8); }
// Built byte by byte, so alignment and host byte order don't matter: 44 AC 00 00 in hex reads as
// 44100.
std::uint32_t get32(const std::uint8_t* p) { return get16(p) | (get16(p + 2) << 16); }

constexpr std::uint32_t FormatPcm = 1, FormatFloat = 3, FormatExtensible = 0xFFFE;

// The format fields that decoding depends on. An extensible tag is replaced by its sub-format's
// before samples are read.
struct Format {
    std::uint32_t tag = 0, channels = 0, rate = 0, bits = 0;
};

// One sample of `bits` bits at p, in full-scale units.
float decode(const std::uint8_t* p, const Format& f)
{
    // Nothing is checked here: readWav has already limited floats to 32 bits and PCM to the four
    // widths, so the default case means 32.
    if (f.tag == FormatFloat) {
        float v;
        std::memcpy(&v, p, 4);   // little-endian hosts only, as everything we build for
        return v;
    }
    switch (f.bits) {
    case 8:
        // 8-bit samples are unsigned with silence at 128: 0 reads as -1 and 255 as 127/128.
        return (static_cast<int>(p[0]) - 128) / 128.0f;
    case 16:
        return static_cast<std::int16_t>(get16(p)) / 32768.0f;
    case 24: {
        // The bytes go into the top of the word so that the sample's sign bit becomes the word's,
        // and the shift back extends it: FF FF FF becomes -256, then -1.
        const std::int32_t v = static_cast<std::int32_t>((p[0] << 8) | (p[1] << 16) | (p[2] << 24)) >> 8;
        return static_cast<float>(v / 8388608.0);
    }
    default:
        return static_cast<float>(static_cast<std::int32_t>(get32(p)) / 2147483648.0);
    }
}

}   // namespace

Audio readWav(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot open " + path);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const auto fail = [&path](const std::string& why) { return std::runtime_error(path + ": " + why); };
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 || std::memcmp(bytes.data() + 8, "WAVE", 4) != 0)
        throw fail("not a RIFF/WAVE file");

    Format format;
    bool haveFormat = false;
    std::size_t at = 12;
    // A full chunk header must fit, which also keeps body within the file, so the subtraction from
    // bytes.size() below cannot wrap.
    while (at + 8 <= bytes.size()) {
        const std::uint8_t* chunk = bytes.data() + at;
        const std::size_t size = get32(chunk + 4), body = at + 8;
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            // The last field read ends at byte 16 of the chunk.
            if (size < 16 || body + size > bytes.size())
                throw fail("truncated format chunk");
            const std::uint8_t* f = bytes.data() + body;
            format = {get16(f), get16(f + 2), get32(f + 4), get16(f + 14)};
            if (format.tag == FormatExtensible) {
                if (size < 26)
                    throw fail("truncated extensible format chunk");
                format.tag = get16(f + 24);   // the first two bytes of the sub-format GUID
            }
            haveFormat = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            if (!haveFormat)
                throw fail("data chunk before the format chunk");
            const bool pcm = format.tag == FormatPcm &&
                             (format.bits == 8 || format.bits == 16 || format.bits == 24 || format.bits == 32);
            const bool floats = format.tag == FormatFloat && format.bits == 32;
            if (!pcm && !floats)
                throw fail("unsupported sample format (tag " + std::to_string(format.tag) + ", " +
                           std::to_string(format.bits) + " bits)");
            if (format.channels < 1)
                throw fail("no channels");
            if (format.rate < 1000 || format.rate > 768000)
                throw fail("implausible sample rate " + std::to_string(format.rate));
            // The stride spans all channels, including those not kept: 24-bit audio with six
            // channels steps 18 bytes, and the second channel starts 3 bytes in.
            const std::size_t width = format.bits / 8, frameBytes = width * format.channels;
            const std::size_t available = std::min(size, bytes.size() - body);
            // Rounds down, so an incomplete last frame is dropped: 10 bytes of 16-bit stereo give
            // 2 frames.
            const std::size_t frames = available / frameBytes;
            Audio audio;
            audio.rate = static_cast<int>(format.rate);
            audio.left.resize(frames);
            audio.right.resize(frames);
            for (std::size_t i = 0; i < frames; ++i) {
                const std::uint8_t* p = bytes.data() + body + i * frameBytes;
                audio.left[i] = decode(p, format);
                audio.right[i] = format.channels > 1 ? decode(p + width, format) : audio.left[i];
            }
            if (frames == 0)
                throw fail("no sample frames");
            return audio;
        }
        // Unknown chunks are skipped here too. A size of 5 moves on by 6 bytes, or the next header
        // would be read one byte early.
        at = body + size + (size & 1);   // chunks are padded to even sizes
    }
    throw fail(haveFormat ? "no data chunk" : "no format chunk");
}

Audio fromStereo16(const std::vector<std::int16_t>& interleaved, int rate)
{
    Audio audio;
    audio.rate = rate;
    // An odd last value has no partner and is ignored: 5 values give 2 frames.
    const std::size_t frames = interleaved.size() / 2;
    audio.left.resize(frames);
    audio.right.resize(frames);
    for (std::size_t i = 0; i < frames; ++i) {
        audio.left[i] = interleaved[2 * i] / 32768.0f;
        audio.right[i] = interleaved[2 * i + 1] / 32768.0f;
    }
    return audio;
}

}   // namespace songmeasure
