// video_sink.h -- where captured frames and the music go
//
// A folder receives frame_000000.png, frame_000001.png, ... and music.wav.
// An .mp4 or .mkv path gets a video with the music, made by ffmpeg: the
// frames are piped to it as they come, the music is muxed in at the end.
#pragma once

#include "demo/capture/child_process.h"

#include <cstdint>
#include <memory>
#include <string>

struct DemoOptions;

class VideoSink {
public:
    virtual ~VideoSink() = default;
    // One frame of width x height RGBA bytes, top row first.
    virtual bool writeFrame(const std::uint8_t* rgba) = 0;
    // Where the capture writes the WAV; complete before finish is called.
    virtual std::string musicPath() const = 0;
    // Completes the output (closes, muxes, tidies). False with error() set.
    virtual bool finish() = 0;
    // The final output, for the closing message.
    virtual std::string outputName() const = 0;
    const std::string& error() const { return lastError; }

protected:
    std::string lastError;
};

class DirectorySink final : public VideoSink {
public:
    // Creates the folder if needed and removes frames an earlier capture left there.
    DirectorySink(std::string folder, int width, int height);
    bool ok() const { return lastError.empty(); }
    bool writeFrame(const std::uint8_t* rgba) override;
    std::string musicPath() const override;
    bool finish() override { return true; }
    std::string outputName() const override { return folder; }

    static std::string frameName(std::uint64_t index);   // "frame_000042.png"

private:
    std::string folder;
    int width, height;
    std::uint64_t frames = 0;
};

class FfmpegSink final : public VideoSink {
public:
    // Starts the encoder at once; ok() is false (with the reason) when it cannot run.
    FfmpegSink(std::string outputPath, int width, int height, int fps);
    ~FfmpegSink() override;   // an unfinished capture leaves no temporary files behind
    bool ok() const { return lastError.empty(); }
    bool writeFrame(const std::uint8_t* rgba) override;
    std::string musicPath() const override { return outputPath + ".music.wav"; }
    bool finish() override;
    std::string outputName() const override { return outputPath; }
    std::string videoPath() const { return outputPath + ".video.mkv"; }

private:
    void removeTemporaries() const;

    std::string outputPath;
    std::size_t frameBytes;
    ChildProcess encoder;
    bool finished = false;
};

// The sink the options ask for, or null with the reason in error.
std::unique_ptr<VideoSink> makeVideoSink(const DemoOptions& options, int width, int height, std::string& error);
