// video_sink.h -- where captured frames and the music go
//
// A folder receives frame_000000.png, frame_000001.png, ... and music.wav;
// the PNGs are encoded on worker threads. An .mp4 or .mkv path gets a video
// with the music, made by ffmpeg: the frames are piped to it (from a writer
// thread) as they come, the music is muxed in at the end into a temporary
// file that replaces the path only when it is complete.
//
// The capture's order of calls, on its own thread:
//   nextFrame / submitFrame for every frame, drain, then write the WAV at
//   musicPath for the frames drain kept, then finish (or discard).
// A sink is made only once the capture is sure to start: the folder sink
// removes frames an earlier capture left in the folder when it is made.
#pragma once

#include "demo/capture/child_process.h"
#include "demo/capture/frame_pipeline.h"

#include <cstdint>
#include <memory>
#include <string>

struct CaptureOptions;

class VideoSink {
public:
    virtual ~VideoSink() = default;

    // The buffer for the next frame: width x height RGBA bytes, bottom row first (as glReadPixels gives them).
    std::uint8_t* nextFrame() { return frames->acquire(); }
    // Queues it; false once the output has failed (error() says why).
    bool submitFrame();
    // nextFrame, a copy of the given bytes (bottom row first), submitFrame.
    bool writeFrame(const std::uint8_t* rgba);
    // Waits for every queued frame; returns how many, from the first, are
    // complete in the output. failed() tells whether the output went wrong.
    virtual std::uint64_t drain() = 0;
    // Where the capture writes the WAV.
    virtual std::string musicPath() const = 0;
    // After drain and the WAV: keeps the first `kept` frames, completes the
    // output (a video is muxed and moved into place). False with error() set.
    virtual bool finish(std::uint64_t kept) = 0;
    // After a failure: a folder keeps its first `kept` frames (consistent
    // partial output), a video leaves nothing behind.
    virtual void discard(std::uint64_t kept) = 0;
    virtual bool keepsPartialOutput() const = 0;
    // The final output, for the closing message.
    virtual std::string outputName() const = 0;

    bool failed() const { return !lastError.empty(); }
    const std::string& error() const { return lastError; }

protected:
    std::unique_ptr<FramePipeline> frames;   // made by each sink with its own job
    std::size_t frameBytes = 0;
    std::string lastError;
};

class DirectorySink final : public VideoSink {
public:
    // Creates the folder if needed and removes frames an earlier capture left there.
    // workers: PNG encoding threads (0: FramePipeline::defaultWorkers()).
    DirectorySink(std::string folder, int width, int height, int workers = 0);
    ~DirectorySink() override;
    std::uint64_t drain() override;
    std::string musicPath() const override;
    bool finish(std::uint64_t kept) override;
    void discard(std::uint64_t kept) override;
    bool keepsPartialOutput() const override { return true; }
    std::string outputName() const override { return folder; }

    static std::string frameName(std::uint64_t index);   // "frame_000042.png"

private:
    std::string framePath(std::uint64_t index) const;

    std::string folder;
    int width, height;
};

class FfmpegSink final : public VideoSink {
public:
    // Starts the encoder at once; failed() is true (with the reason) when it cannot run.
    FfmpegSink(std::string outputPath, int width, int height, int fps);
    ~FfmpegSink() override;   // an unfinished capture leaves no temporary files behind
    std::uint64_t drain() override;
    std::string musicPath() const override { return outputPath + ".music.wav"; }
    bool finish(std::uint64_t kept) override;
    void discard(std::uint64_t kept) override;
    bool keepsPartialOutput() const override { return false; }
    std::string outputName() const override { return outputPath; }
    std::string videoPath() const { return outputPath + ".video.mkv"; }
    std::string muxPath() const { return outputPath + ".part"; }   // becomes outputPath when complete

private:
    void removeTemporaries() const;

    std::string outputPath;
    int width, height;
    ChildProcess encoder;
    bool drained = false;
    bool done = false;
};

// The sink the options ask for, or null with the reason in error.
std::unique_ptr<VideoSink> makeVideoSink(const CaptureOptions& options, int width, int height, std::string& error);
