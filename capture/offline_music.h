// SPDX-License-Identifier: MIT
// offline_music.h -- music rendered tick by tick on the caller's thread
//
// The capture's view of the player: one call renders one tick (the player's
// hooks run inside it, as in real time) and appends its samples. Samples are
// interleaved signed 16-bit stereo at 44100 Hz.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <vector>

// Thrown by startCapture when a signal asked the capture to stop before it began.
class MusicInterrupted : public std::runtime_error {
public:
    MusicInterrupted() : std::runtime_error("interrupted while preparing the music") {}
};

class OfflineMusic {
public:
    static constexpr int mixingRate = 44100;
    static constexpr int channels = 2;

    virtual ~OfflineMusic() = default;

    // Called once before the first frame: gets the song to its beginning and
    // appends any sound rendered on the way; returns its sample frames. Throws std::runtime_error when the
    // music cannot be captured, MusicInterrupted when a signal came first.
    virtual std::size_t startCapture(std::vector<std::int16_t>& /*appendTo*/) { return 0; }
    // One tick: appends its samples and returns its sample frames; 0 (and
    // nothing appended) once the capture's music is over.
    virtual std::size_t renderTick(std::vector<std::int16_t>& appendTo) = 0;
    virtual int position() const = 0;   // song position and row now, for the progress line
    virtual int row() const = 0;
    // Sample frames from the start position to the end of the capture's
    // music; nothing when not known. Known after startCapture.
    virtual std::optional<std::uint64_t> lengthFrames() const { return std::nullopt; }
    // Sample frames of the music before the start position, rendered from
    // the song's beginning like the rest (the capture runs the show's frames
    // of that time undrawn and keeps the music from its first frame on).
    // Known after startCapture.
    virtual std::uint64_t startSample() const { return 0; }
};
