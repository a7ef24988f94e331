// SPDX-License-Identifier: MIT
// wav_writer.h -- the captured music as a 16-bit PCM WAV file
//
// Samples are interleaved signed 16-bit values, left then right for stereo;
// a sample frame is one value per channel. Each append goes to the file at
// once (no buffer of our own) and is followed by the header with the new
// sizes, so the file is a valid WAV of the music appended at any moment:
// after SIGKILL or a power cut as after a failed write (a full disk), where
// frames() is exactly the music the file holds, and finishing with that
// count leaves a file whose header matches its data.
#pragma once

#include "platform/files.h"

#include <cstdint>
#include <string>

class WavWriter {
public:
    static constexpr int headerBytes = 44;

    WavWriter() = default;
    ~WavWriter();   // finishes the file with the frames it holds, if still open
    WavWriter(const WavWriter&) = delete;
    WavWriter& operator=(const WavWriter&) = delete;

    // Removes what has that name (a file, a link: never followed) and
    // creates a new file there, refusing one that appears meanwhile: nothing
    // is ever written through a planted link or into someone else's file.
    bool open(const std::string& path, int sampleRate = 44100, int channels = 2);
    // frames * channels values. False with error() set; frames() then counts
    // the sample frames that reached the file whole.
    bool append(const std::int16_t* samples, std::size_t frames);
    // Pads with silence or cuts to exactly `frames` sample frames, then writes
    // the header and closes. When the padding cannot be written it returns
    // false and leaves the file open, so that the caller can finish with
    // frames() or fewer; when the header or the cut fails the file is closed
    // anyway.
    bool finish(std::uint64_t frames);
    bool finish() { return finish(framesWritten); }   // keeps what was appended

    std::uint64_t frames() const { return framesWritten; }
    bool isOpen() const { return file.isOpen(); }
    const std::string& error() const { return lastError; }

private:
    bool writeAll(const std::uint8_t* bytes, std::size_t size, std::uint64_t offset);
    bool writeHeader(std::uint64_t frames);
    bool fail(const std::string& what, int error);

    platform::NewFile file;
    std::string path;
    int sampleRate = 44100;
    int channels = 2;
    std::uint64_t framesWritten = 0;
    std::string lastError;
};
