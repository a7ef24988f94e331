// SPDX-License-Identifier: MIT
// frame_capture.h -- the show rendered offline into a video or a folder of frames
//
// In a capture the show's clocks are virtual and the music is rendered on
// the main thread in lockstep with the frames (see lockstep.h): show frame k
// is drawn at k * 1000 / fps ms of show time, after every music tick whose
// sound starts before that time has run (hooks included, as in real time)
// and its samples have gone to the WAV. After the frame is drawn it is read
// back from the back buffer, before the swap. Two captures of the same show
// give the same frames and samples.
//
// A capture from a later song position is the part of the capture from the
// song's start that begins with the first frame at or after the position's
// first tick (lockstep.h, captureSpan): the show's frames before it run
// undrawn, the music in lockstep, so that everything the earlier scenes
// leave behind (the blend function and the other GL state, the levels and
// their decay, the clock, the camera) is there as the show has it, and its
// frames are those of the capture from the start byte for byte. The music
// before the first frame is not kept.
//
// The capture ends after --duration, where the music ends (the song's end,
// the show's end or where the song first repeats: song_end.h), when the
// show stops it, on a failure, or on SIGINT or SIGTERM (interrupt.h). It
// then finishes its output with the frames written so far and music exactly
// as long as they are.
//
// Nothing is written before the first frame: the music is loaded, measured
// and started first, and only then is the output made (an earlier capture
// in the same place stays as it was when the capture cannot start). After a
// failure a folder keeps its complete frames and their music, a video is
// not made; the closing message says which.
//
// The frame loop's part (the programs install it as the loop's observer), on
// the main thread with the GL context current: construct after the show's
// init (the player loaded, the window's client size), beforeFrame() before
// each frame is drawn, afterDraw() after it, before the swap; close the
// window when done(), stop() when the show has ended, finish() (or the
// destructor) after the loop, while the player still exists. Before the show
// is built, prepareCapture (capture_setup.h) has installed the virtual clocks
// and the signal handlers.
#pragma once

#include "capture/capture_options.h"
#include "capture/capture_outcome.h"
#include "capture/lockstep.h"
#include "capture/offline_music.h"
#include "capture/progress.h"
#include "capture/video_sink.h"
#include "capture/wav_writer.h"
#include "data/show_contract.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class Player;
class WorkerObserver;

class FrameCapture {
public:
    // The show's end: the song position at which the show closes.
    static constexpr int showEndPosition = show::positions;

    // Captures the Player's music (loaded, hooks installed, not started):
    // starts it offline.
    FrameCapture(const CaptureOptions& options, Player& player, int width, int height);
    // "capture: preparing the music..." has been said in this process already (by a capture's coordinator).
    static void musicAnnounced();
    // Captures any offline music (tests).
    FrameCapture(const CaptureOptions& options, std::unique_ptr<OfflineMusic> music, int width, int height);
    ~FrameCapture();   // finishes if finish was not called
    FrameCapture(const FrameCapture&) = delete;
    FrameCapture& operator=(const FrameCapture&) = delete;

    void beforeFrame();   // virtual clocks to this frame's time, the due ticks run
    void afterDraw();     // read back, queue the frame, progress line
    bool done() const;    // the capture has ended (or never started): close the window
    void stop();          // the show has ended: later frames are not captured
    // WAV out, frames written, video muxed, closing message on stderr. 0 on
    // success, 1 on failure, 128 + the signal when interrupted.
    int finish();

    std::uint64_t framesWritten() const { return frame; }            // frames handed to the output
    std::uint64_t plannedFrames() const { return expectedFrames; }   // 0: not known
    bool failed() const { return !failure.empty(); }
    const std::string& failureMessage() const { return failure; }

    // Ends the capture as failed at the next frame (the first message stays).
    void fail(const std::string& message);

private:
    bool noteInterrupt();                           // a signal came: remembered, true
    bool openOutput();                              // the sink and the WAV, at the first frame
    bool renderMusicTo(std::uint64_t sampleTime);   // the due ticks, into the WAV
    // Appends the music rendered from song sample `from` on, less what comes before the capture's start.
    bool keepMusic(const std::vector<std::int16_t>& rendered, std::uint64_t from);
    std::uint64_t showFrame() const { return leading() ? led : span.lead + frame; }   // the frame about to run
    bool leading() const { return led < span.lead; }                 // the show's frames before the capture's first
    std::uint64_t dueAt(std::uint64_t frames) const;                 // the song's sample time of capture frame `frames`
    void endAt(std::uint64_t frames);                                // no more frames; their music completed
    bool appendMusic(const std::int16_t* data, std::size_t count);   // to the WAV, and kept for the sink
    // Hands the sink the music up to sample frame `end` (silence past what was rendered when pad).
    bool forwardMusic(std::uint64_t end, bool pad);
    // A parallel capture's worker: the coordinator's requests answered, the frame about to run told.
    void serveCoordinator();
    double seconds(std::uint64_t frames) const;
    ProgressInfo progress() const;
    CaptureOutcome outcome(std::uint64_t kept) const;   // how it ended, `kept` frames kept

    CaptureOptions options;
    std::unique_ptr<OfflineMusic> music;
    int width, height;
    std::unique_ptr<VideoSink> sink;   // made at the first frame
    WavWriter wav;
    ProgressMeter meter;
    ProgressInfo lastShown;                     // the progress line as of the last frame written
    std::vector<std::int16_t> samples;          // music not yet in the WAV (before the first frame: the start's)
    std::vector<std::int16_t> unsent;           // music in the WAV, not yet handed to a sink that streams it
    std::vector<std::int16_t> ticks;            // the ticks just rendered
    CaptureSpan span;                           // where the capture lies in the show; lead 0: from the start
    std::uint64_t led = 0;                      // show frames run before the capture's first
    std::uint64_t sent = 0;                     // sample frames handed to the sink
    std::uint64_t frame = 0;                    // frames written; the next frame's index
    std::uint64_t rendered = 0;                 // sample frames of the song so far: the next tick's start
    std::uint64_t frameLimit = 0;               // --duration in frames; 0: the whole show
    std::optional<std::uint64_t> musicFrames;   // frames before the music ends, when known
    std::uint64_t expectedFrames = 0;           // for the progress line; 0: not known
    bool frameOpen = false;                     // beforeFrame ran for the frame being drawn
    bool stopped = false;
    bool finished = false;
    bool musicKept = false;   // the WAV was finished to match the frames kept
    int signal = 0;
    int exitCode = 0;
    std::unique_ptr<WorkerObserver> worker;   // a parallel capture's worker's part (worker_observer.h); else none
    std::string failure;
};

// The result of the last FrameCapture::finish in this process; 0 before any.
int captureExitCode();
