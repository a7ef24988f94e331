// SPDX-License-Identifier: MIT
// video_sink.h -- where captured frames and the music go
//
// A folder receives frame_000000.png, frame_000001.png, ... and music.wav;
// the PNGs are encoded on worker threads. An .mp4 or .mkv path gets a video
// with the music, made by ffmpeg: the frames are piped to it (from a writer
// thread, as 4:2:0 pictures: yuv420.h) as they come, the music is muxed in
// at the end; the temporaries
// live in a private folder beside the path (mode 0700, removed at the end)
// and the video replaces the path only when it is complete. An interrupted
// capture's video goes to NAME.partial.EXT instead, so that an earlier
// complete video at the path is never lost to a partial one.
//
// The capture's order of calls, on its own thread:
//   nextFrame / submitFrame for every frame, drain, then write the WAV at
//   musicPath for the frames drain kept, then finish (or discard).
// A sink is made only once the capture is sure to start. The folder sink
// writes into NAME.partial beside the folder (frames an earlier partial
// capture left there are removed when it is made), which takes the folder's
// place when finish completes it; interrupted or failed, the frames stay in
// NAME.partial and an earlier capture at NAME stays as it was.
#pragma once

#include "capture/frame_pipeline.h"
#include "capture/png_writer.h"
#include "platform/child_process.h"

#include <cstdint>
#include <memory>
#include <string>

struct CaptureOptions;

class VideoSink {
public:
    virtual ~VideoSink() = default;

    // The buffer for the next frame: width x height BGRA bytes, bottom row
    // first (as glReadPixels(GL_BGRA) gives them: the framebuffer's own
    // order, read without conversion).
    std::uint8_t* nextFrame() { return frames->acquire(); }
    // Queues it; false once the output has failed (error() says why).
    bool submitFrame();
    // nextFrame, a copy of the given bytes (bottom row first), submitFrame.
    bool writeFrame(const std::uint8_t* bgra);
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
    // The music as it is made, for an output that encodes it alongside the
    // frames (a video): exactly the samples of the frames kept, in order,
    // before finish. False once that encoder has failed (error() says why).
    // A sink that takes none (a folder) ignores them; a video that never got
    // any is muxed with the WAV at musicPath as before.
    virtual bool streamsMusic() const { return false; }
    virtual bool writeMusic(const std::int16_t* /*samples*/, std::size_t /*frames*/) { return true; }
    // The capture was interrupted: the output is partial (before finish).
    virtual void markInterrupted() {}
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
    // A parallel capture's worker writes its frames from firstFrame on into
    // the folder its coordinator has cleared, and its music elsewhere.
    // finalFolder: where the folder goes when finish() completes it (the
    // frames are written into `folder`, NAME.partial beside it; interrupted
    // or failed, they stay there). Empty: `folder` is the output itself.
    DirectorySink(std::string folder, int width, int height, int workers = 0, std::uint64_t firstFrame = 0,
                  bool clearStale = true, std::string musicFile = {}, std::string finalFolder = {});
    ~DirectorySink() override;
    std::uint64_t drain() override;
    std::string musicPath() const override;
    bool finish(std::uint64_t kept) override;
    void discard(std::uint64_t kept) override;
    bool keepsPartialOutput() const override { return true; }
    void markInterrupted() override { interrupted = true; }
    std::string outputName() const override { return promoted ? finalFolder : folder; }

    static std::string frameName(std::uint64_t index);   // "frame_000042.png"

private:
    std::string framePath(std::uint64_t index) const;

    std::string folder;
    int width, height;
    std::uint64_t firstFrame;
    std::string musicFile;
    std::string finalFolder;
    bool interrupted = false;
    bool promoted = false;      // the frames have taken finalFolder's place
    PngWriterPool pngWriters;   // the workers' encoders (stopped in the destructor, before this goes)
};

class FfmpegSink final : public VideoSink {
public:
    // Starts the encoder at once; failed() is true (with the reason) when it cannot run.
    // A segment (of a parallel capture) is the encoded frames alone, moved
    // to outputPath (an .mkv) by finish, interrupted or not: no music.
    // threads: the encoder's (0: its own choice for the machine).
    FfmpegSink(std::string outputPath, int width, int height, int fps, bool segment = false, int threads = 0);
    ~FfmpegSink() override;   // an unfinished capture leaves no temporary files behind
    std::uint64_t drain() override;
    std::string musicPath() const override;
    bool finish(std::uint64_t kept) override;
    void discard(std::uint64_t kept) override;
    bool keepsPartialOutput() const override { return false; }
    void markInterrupted() override { interrupted = true; }
    bool streamsMusic() const override { return !segment; }
    bool writeMusic(const std::int16_t* samples, std::size_t count) override;
    std::string outputName() const override;   // the path, or NAME.partial.EXT once interrupted
    std::string videoPath() const;             // the encoder's output, in the private folder
    std::string muxPath() const;               // becomes outputName() when complete
    std::string audioPath() const;             // the music encoded alongside, in the private folder

private:
    void removeTemporaries() const;

    std::string outputPath;
    std::string workFolder;   // the private folder of the temporaries; empty before it is made
    int width, height;
    bool interrupted = false;
    platform::ChildProcess encoder;
    platform::ChildProcess audioEncoder;   // started by the first writeMusic
    bool audioStarted = false;
    bool segment = false;
    bool drained = false;
    bool done = false;
};

// What can be known about a video's path before any frame: its folder
// exists, is a folder and can be written, and the path is not a folder.
bool checkVideoOutput(const std::string& outputPath, std::string& error);

// The sink the options ask for, or null with the reason in error.
std::unique_ptr<VideoSink> makeVideoSink(const CaptureOptions& options, int width, int height, std::string& error);
