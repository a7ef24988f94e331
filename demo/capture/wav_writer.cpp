// wav_writer.cpp -- RIFF/WAVE writer, little-endian on any host
#include "demo/capture/wav_writer.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

namespace {

// Writes 16-bit PCM to a WAV file whose length is known only at the end. open() puts down a header
// for zero frames, append() adds samples behind it, and finish() pads or cuts the sound to the
// requested length and rewrites the header to match. framesWritten, the count of sample frames so
// far, decides between padding and cutting. Bytes are produced by shifts, so the host's byte order
// doesn't matter.
void put16(std::uint8_t*& p, std::uint32_t v)
{
    *p++ = static_cast<std::uint8_t>(v);
    *p++ = static_cast<std::uint8_t>(v >> 8);
}

// Low half first: 0x12345678 becomes 78 56 34 12.
void put32(std::uint8_t*& p, std::uint32_t v)
{
    put16(p, v & 0xffff);
    put16(p, v >> 16);
}

void putTag(std::uint8_t*& p, const char* tag)
{
    std::memcpy(p, tag, 4);
    p += 4;
}

} // namespace

WavWriter::~WavWriter()
{
    if (file)
        finish();
}

bool WavWriter::fail(const std::string& what)
{
    // Reads errno, so call it straight after the failing call.
    lastError = what + " " + path + ": " + std::strerror(errno);
    return false;
}

bool WavWriter::open(const std::string& path_, int sampleRate_, int channels_)
{
    // An open file is finished while path and channels still describe it.
    if (file)
        finish();
    path = path_;
    sampleRate = sampleRate_;
    channels = channels_;
    framesWritten = 0;
    file = std::fopen(path.c_str(), "wb");
    if (!file)
        return fail("cannot create");
    return writeHeader(0);
}

bool WavWriter::writeHeader(std::uint64_t frames)
{
    const std::uint64_t dataBytes64 = frames * static_cast<std::uint64_t>(channels) * 2;
    // The RIFF size is 36 + dataBytes, so capping the data at 0xffffffff - 36 keeps that sum from
    // wrapping.
    const auto dataBytes = static_cast<std::uint32_t>(dataBytes64 > 0xffffffffull - 36 ? 0xffffffffull - 36 : dataBytes64);
    std::uint8_t header[headerBytes];
    std::uint8_t* p = header;
    putTag(p, "RIFF");
    put32(p, 36 + dataBytes);
    putTag(p, "WAVE");
    putTag(p, "fmt ");
    put32(p, 16);                                                          // PCM format chunk size
    put16(p, 1);                                                           // PCM
    put16(p, static_cast<std::uint32_t>(channels));
    put32(p, static_cast<std::uint32_t>(sampleRate));
    put32(p, static_cast<std::uint32_t>(sampleRate * channels * 2));      // bytes per second
    put16(p, static_cast<std::uint32_t>(channels * 2));                   // bytes per sample frame
    put16(p, 16);                                                          // bits per sample
    putTag(p, "data");
    put32(p, dataBytes);
    if (std::fseek(file, 0, SEEK_SET) != 0 || std::fwrite(header, 1, sizeof header, file) != sizeof header)
        return fail("cannot write");
    // Back to the end, so that the next append() doesn't overwrite the start.
    return std::fseek(file, 0, SEEK_END) == 0 || fail("cannot seek in");
}

bool WavWriter::append(const std::int16_t* samples, std::size_t frames)
{
    if (!file)
        return false;
    if (frames == 0)
        return true;
    const std::size_t values = frames * static_cast<std::size_t>(channels);
    std::vector<std::uint8_t> bytes(values * 2);
    for (std::size_t i = 0; i < values; ++i) {
        // The unsigned cast keeps the bit pattern: -2 becomes 0xFFFE, stored as FE FF.
        const auto v = static_cast<std::uint16_t>(samples[i]);
        bytes[i * 2] = static_cast<std::uint8_t>(v);
        bytes[i * 2 + 1] = static_cast<std::uint8_t>(v >> 8);
    }
    if (std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size())
        return fail("cannot write");
    framesWritten += frames;
    return true;
}

bool WavWriter::finish(std::uint64_t frames)
{
    if (!file)
        return false;
    bool ok = true;
    if (frames > framesWritten) {
        const std::vector<std::int16_t> silence(4096 * static_cast<std::size_t>(channels), 0);
        // append() advances framesWritten, which ends the loop: 10000 missing frames go out as
        // 4096, 4096 and 1808.
        while (ok && framesWritten < frames)
            ok = append(silence.data(), static_cast<std::size_t>(std::min<std::uint64_t>(4096, frames - framesWritten)));
    }
    ok = ok && writeHeader(frames) && std::fflush(file) == 0;
    // fclose comes first in the condition so that it runs even after an error, whose message is
    // then kept.
    if (std::fclose(file) != 0 && ok)
        ok = fail("cannot close");
    file = nullptr;
    // Surplus sound is cut by path once the file is closed; 1000 stereo frames keep the header
    // plus 4000 bytes.
    if (ok && frames < framesWritten) {
        std::error_code ec;
        std::filesystem::resize_file(path, headerBytes + frames * static_cast<std::uint64_t>(channels) * 2, ec);
        if (ec) {
            lastError = "cannot cut " + path + ": " + ec.message();
            ok = false;
        }
    }
    framesWritten = frames;
    return ok;
}
