// wav_writer.h -- the captured music as a 16-bit PCM WAV file
//
// Samples are interleaved signed 16-bit values, left then right for stereo;
// a sample frame is one value per channel. The header's sizes are written
// when the file is finished.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

class WavWriter {
public:
    static constexpr int headerBytes = 44;

    WavWriter() = default;
    ~WavWriter();   // finishes the file if still open
    WavWriter(const WavWriter&) = delete;
    WavWriter& operator=(const WavWriter&) = delete;

    bool open(const std::string& path, int sampleRate = 44100, int channels = 2);
    bool append(const std::int16_t* samples, std::size_t frames);   // frames * channels values
    // Pads with silence or cuts to exactly `frames` sample frames, then writes the header and closes.
    bool finish(std::uint64_t frames);
    bool finish() { return finish(framesWritten); }   // keeps what was appended

    std::uint64_t frames() const { return framesWritten; }
    bool isOpen() const { return file != nullptr; }
    const std::string& error() const { return lastError; }

private:
    bool writeHeader(std::uint64_t frames);
    bool fail(const std::string& what);

    std::FILE* file = nullptr;
    std::string path;
    int sampleRate = 44100;
    int channels = 2;
    std::uint64_t framesWritten = 0;
    std::string lastError;
};
