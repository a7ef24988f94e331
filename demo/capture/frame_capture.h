// frame_capture.h -- the show rendered offline into a video or a folder of frames
//
// In a capture the show's clocks are virtual and the music is rendered on
// the main thread in lockstep with the frames (see lockstep.h): frame k is
// drawn at k * 1000 / fps ms of show time, after every music tick whose
// sound starts before that time has run (hooks included, as in real time)
// and its samples have gone to the WAV. After the frame is drawn it is read
// back from the back buffer, before the swap. Two captures of the same show
// give the same frames and samples.
//
// The Demo's part, on the main thread with its GL context current:
//   construct after init (window client size), beforeFrame() first thing in
//   draw, afterDraw() last thing in draw, post WM_CLOSE when done(), stop()
//   when the show has ended, finish() (or the destructor) after the loop.
// Before the Demo is built, prepareCapture (capture_setup.h) has installed the
// virtual clocks.
#pragma once

#include "demo/capture/offline_music.h"
#include "demo/capture/options.h"
#include "demo/capture/progress.h"
#include "demo/capture/video_sink.h"
#include "demo/capture/wav_writer.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class Player;

class FrameCapture {
public:
    // The show's end: the song position at which the Demo closes (used for
    // the progress estimate; the Demo itself decides when the show is over).
    static constexpr int showEndPosition = 48;

    // Captures the Player's music (loaded, hooks installed, not started):
    // starts it offline. Built only with the player library.
    FrameCapture(const DemoOptions& options, Player& player, int width, int height);
    // Captures any offline music (tests).
    FrameCapture(const DemoOptions& options, std::unique_ptr<OfflineMusic> music, int width, int height);
    ~FrameCapture();   // finishes if finish was not called
    FrameCapture(const FrameCapture&) = delete;
    FrameCapture& operator=(const FrameCapture&) = delete;

    void beforeFrame();   // virtual clocks to this frame's time, the due ticks run
    void afterDraw();     // read back, write the frame, progress line
    bool done() const;    // --duration reached, the show stopped, or a failure: close the window
    void stop();          // the show has ended: later frames are not captured
    int finish();         // WAV out, sinks closed, video muxed; 0 on success, 1 on failure (message on stderr)

    std::uint64_t framesWritten() const { return frame; }
    bool failed() const { return !failure.empty(); }
    const std::string& failureMessage() const { return failure; }

private:
    void fail(const std::string& message);
    ProgressInfo progress() const;

    DemoOptions options;
    std::unique_ptr<OfflineMusic> music;
    int width, height;
    std::unique_ptr<VideoSink> sink;
    WavWriter wav;
    ProgressMeter meter;
    std::vector<std::int16_t> samples;         // the ticks of one frame, reused
    std::vector<std::uint8_t> pixels, flipped; // one frame as read back and top row first
    std::uint64_t frame = 0;                   // frames written; the next frame's index
    std::uint64_t rendered = 0;                // sample frames of music so far: the next tick's start
    std::uint64_t frameLimit = 0;              // --duration in frames; 0: the whole show
    std::uint64_t expectedFrames = 0;          // for the progress line; 0: not known
    bool frameOpen = false;                    // beforeFrame ran for the frame being drawn
    bool stopped = false;
    bool finished = false;
    int exitCode = 0;
    std::string failure;
};

// The result of the last FrameCapture::finish in this process; 0 before any.
int captureExitCode();
