// SPDX-License-Identifier: MIT
// wav_file.h -- a WAV file read into floating-point channels for measuring
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace songmeasure {

// Two channels of samples in full-scale units: 16-bit 32767 reads as
// 32767/32768, so -1..1 is the range a file can hold and 1.0 is 0 dBFS.
struct Audio {
    int rate = 0;                     // frames per second
    std::vector<float> left, right;   // same length; a mono file fills both alike

    std::size_t frames() const { return left.size(); }
    double seconds() const { return rate > 0 ? static_cast<double>(left.size()) / rate : 0.0; }
};

// Reads integer PCM of 8, 16, 24 or 32 bits, or 32-bit float (plain or
// WAVE_FORMAT_EXTENSIBLE), one or more channels (past two, only the first
// two are kept). A data chunk whose size runs past the end of the file (a
// stream that never patched its header) is read up to the end of the file.
// Throws std::runtime_error with a message naming the file and the fault.
Audio readWav(const std::string& path);

// Interleaved 16-bit stereo frames, as our player renders them.
Audio fromStereo16(const std::vector<std::int16_t>& interleaved, int rate);

}   // namespace songmeasure
