// SPDX-License-Identifier: MIT
// wav_writer.cpp -- RIFF/WAVE writer, little-endian on any host
#include "capture/wav_writer.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace {

// Moves the caller's pointer on through the reference, so a run of these calls lays fields end to
// end. Bits above the low 16 are dropped.
void put16(std::uint8_t*& p, std::uint32_t v)
{
    *p++ = static_cast<std::uint8_t>(v);
    *p++ = static_cast<std::uint8_t>(v >> 8);
}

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

}   // namespace

// The result of finish is lost here, so a caller that must know about a failure calls finish
// itself beforehand.
WavWriter::~WavWriter()
{
    if (file.isOpen())
        finish(framesWritten);
}

bool WavWriter::fail(const std::string& what, int error)
{
    lastError = what + " " + path + ": " + std::strerror(error);
    return false;
}

bool WavWriter::open(const std::string& path_, int sampleRate_, int channels_)
{
    // Finish the earlier file before the fields change: its path, channels and frame count are
    // still needed for its header and messages.
    if (file.isOpen())
        finish(framesWritten);
    path = path_;
    sampleRate = sampleRate_;
    channels = channels_;
    framesWritten = 0;
    lastError.clear();
    if (!platform::removeFileIfThere(path))
        return fail("cannot replace", errno);
    if (!file.create(path))
        return fail("cannot create", errno);
    return writeHeader(0);
}

bool WavWriter::writeAll(const std::uint8_t* bytes, std::size_t size, std::uint64_t offset)
{
    // fail returns false in every case, so the expression is true only for a complete write.
    return file.writeAt(bytes, size, offset) == size || fail("cannot write", errno);
}

bool WavWriter::writeHeader(std::uint64_t frames)
{
    const std::uint64_t dataBytes64 = frames * static_cast<std::uint64_t>(channels) * 2;
    // The size fields have 32 bits and the RIFF one holds 36 more than the data size, so the data
    // size stops at 4294967259, where the sum is exactly 0xffffffff.
    const auto dataBytes =
        static_cast<std::uint32_t>(dataBytes64 > 0xffffffffull - 36 ? 0xffffffffull - 36 : dataBytes64);
    // 12 bytes of RIFF and WAVE, 24 of the format chunk and 8 of the data chunk's head make 44;
    // the RIFF size leaves out its own first 8, hence 36 plus the data.
    std::uint8_t header[headerBytes];
    std::uint8_t* p = header;
    putTag(p, "RIFF");
    put32(p, 36 + dataBytes);
    putTag(p, "WAVE");
    putTag(p, "fmt ");
    put32(p, 16);   // PCM format chunk size
    put16(p, 1);    // PCM
    put16(p, static_cast<std::uint32_t>(channels));
    put32(p, static_cast<std::uint32_t>(sampleRate));
    put32(p, static_cast<std::uint32_t>(sampleRate * channels * 2));   // bytes per second
    put16(p, static_cast<std::uint32_t>(channels * 2));                // bytes per sample frame
    put16(p, 16);                                                      // bits per sample
    putTag(p, "data");
    put32(p, dataBytes);
    return writeAll(header, sizeof header, 0);
}

bool WavWriter::append(const std::int16_t* samples, std::size_t frames)
{
    if (!file.isOpen())
        return false;
    if (frames == 0)
        return true;
    const std::size_t frameBytes = static_cast<std::size_t>(channels) * 2;
    const std::size_t values = frames * static_cast<std::size_t>(channels);
    std::vector<std::uint8_t> bytes(values * 2);
    for (std::size_t i = 0; i < values; ++i) {
        // Through the unsigned type the shift is plain: -2 becomes 0xfffe, stored as fe ff.
        const auto v = static_cast<std::uint16_t>(samples[i]);
        bytes[i * 2] = static_cast<std::uint8_t>(v);
        bytes[i * 2 + 1] = static_cast<std::uint8_t>(v >> 8);
    }
    // Written piece by piece, so that a failure leaves a known number of whole frames.
    const std::uint64_t start = headerBytes + framesWritten * frameBytes;
    if (const std::size_t done = file.writeAt(bytes.data(), bytes.size(), start); done < bytes.size()) {
        // Rounds down to whole frames: 10 stereo bytes count as 2 frames, and the next append
        // starts over the 2 left over.
        framesWritten += done / frameBytes;
        return fail("cannot write", errno);
    }
    framesWritten += frames;
    // The header overwrites bytes already there: it needs no space, even on a full disk.
    return writeHeader(framesWritten);
}

bool WavWriter::finish(std::uint64_t frames)
{
    if (!file.isOpen())
        return false;
    // append itself advances framesWritten, which ends the loop: 10000 missing frames go out as
    // 4096, 4096 and 1808.
    if (frames > framesWritten) {
        const std::vector<std::int16_t> silence(4096 * static_cast<std::size_t>(channels), 0);
        while (framesWritten < frames)
            if (!append(silence.data(),
                        static_cast<std::size_t>(std::min<std::uint64_t>(4096, frames - framesWritten))))
                return false;   // still open: the caller finishes with what is there
    }
    // Shrinking needs no space, and the header overwrites bytes that are already there.
    bool ok =
        file.truncate(headerBytes + frames * static_cast<std::uint64_t>(channels) * 2) || fail("cannot cut", errno);
    // writeHeader stands first so that it runs even after a failed cut.
    ok = writeHeader(frames) && ok;
    // Likewise close runs whatever happened before, but its error is recorded only when nothing
    // failed earlier.
    if (!file.close() && ok)
        ok = fail("cannot close", errno);
    framesWritten = frames;
    return ok;
}
