// SPDX-License-Identifier: MIT
// frame_capture.cpp -- lockstep frames and music, read-back and output
#include "capture/frame_capture.h"

#include "capture/capture_outcome.h"
#include "capture/lockstep.h"
#include "capture/player_music.h"
#include "capture/virtual_clock.h"
#include "capture/worker_observer.h"
#include "platform/printable.h"
#include "platform/signals.h"

#include <GL/gl.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <stdexcept>
#include <thread>

#ifndef GL_BGRA
#define GL_BGRA 0x80E1   // OpenGL 1.2 (EXT_bgra before it); Windows' gl.h stops at 1.1
#endif

namespace {

int lastExitCode = 0;
bool announced = false;   // "preparing the music" said already by this process (musicAnnounced)
constexpr int rate = OfflineMusic::mixingRate;

}   // namespace

int captureExitCode() { return lastExitCode; }

void FrameCapture::musicAnnounced() { announced = true; }

FrameCapture::FrameCapture(const CaptureOptions& options_, Player& player, int width_, int height_)
    : FrameCapture(options_,
                   std::make_unique<PlayerMusic>(player, options_.startPosition, showEndPosition,
                                                 std::function<bool()>(), options_.song),
                   width_, height_)
{
}

FrameCapture::FrameCapture(const CaptureOptions& options_, std::unique_ptr<OfflineMusic> music_, int width_,
                           int height_)
    : options(options_), music(std::move(music_)), width(width_), height(height_)
{
    if (options.worker)
        worker = std::make_unique<WorkerObserver>(*options.worker);
    if (options.durationSeconds > 0)
        frameLimit = framesForDuration(options.durationSeconds, options.fps);
    if (const std::uint64_t end = options.worker ? options.worker->end : 0;
        end > 0 && (frameLimit == 0 || end < frameLimit))
        frameLimit = end;
    if (width <= 0 || height <= 0) {
        fail("the window has no area to capture");
        return;
    }
    if (noteInterrupt())
        return;

    setVirtualTime(frameShowTime(0, options.fps));
    try {
        if (!music)
            throw std::runtime_error("there is no music to capture");
        if (!announced)   // a coordinator that fell back on this capture said it already
            std::fprintf(stderr, "capture: preparing the music...\n");
        std::vector<std::int16_t> start;
        rendered = music->startCapture(start);
        if (const std::optional<std::uint64_t> length = music->lengthFrames())
            span = captureSpan(music->startSample(), *length, options.fps, rate);
        else
            span = captureSpan(music->startSample(), 0, options.fps, rate);
        keepMusic(start, 0);
    } catch (const MusicInterrupted&) {
        signal = platform::interruptSignal() ? platform::interruptSignal() : SIGINT;
        return;
    } catch (const std::exception& e) {
        fail(e.what());
        return;
    }
    if (music->lengthFrames())
        musicFrames = span.frames;
    expectedFrames = musicFrames ? *musicFrames : 0;
    if (frameLimit > 0 && (!musicFrames || frameLimit < expectedFrames))
        expectedFrames = frameLimit;
    if (musicFrames && *musicFrames == 0) {
        fail("the song ends before the first frame");
        return;
    }
    if (!options.worker)   // a parallel capture's coordinator says it once
        std::fprintf(stderr, "capture: %dx%d at %d fps into %s\n", width, height, options.fps,
                     platform::printable(options.capturePath).c_str());
    if (span.lead > 0 && !options.worker)
        std::fprintf(stderr, "capture: running the show's first %llu frames undrawn up to position %d\n",
                     static_cast<unsigned long long>(span.lead), options.startPosition);
}

std::uint64_t FrameCapture::dueAt(std::uint64_t frames) const
{
    return frameSampleTime(span.lead + frames, options.fps, rate);
}

FrameCapture::~FrameCapture()
{
    if (!finished)
        finish();
}

void FrameCapture::fail(const std::string& message)
{
    if (failure.empty())
        failure = message;
}

bool FrameCapture::noteInterrupt()
{
    if (!signal)
        signal = platform::interruptSignal();
    return signal != 0;
}

bool FrameCapture::done() const { return failed() || stopped || signal != 0 || platform::interruptSignal() != 0; }

void FrameCapture::stop() { stopped = true; }

double FrameCapture::seconds(std::uint64_t frames) const
{
    return static_cast<double>(frameSampleTime(frames, options.fps, rate)) / rate;
}

ProgressInfo FrameCapture::progress() const
{
    ProgressInfo info;
    info.frame = frame;
    info.totalFrames = expectedFrames;
    if (music) {
        info.position = music->position();
        info.row = music->row();
    }
    return info;
}

bool FrameCapture::openOutput()
{
    std::string why;
    sink = makeVideoSink(options, width, height, why);
    if (!sink) {
        fail(why);
        return false;
    }
    if (!wav.open(sink->musicPath(), rate, OfflineMusic::channels)) {
        fail(wav.error());
        return false;
    }
    if (!appendMusic(samples.data(), samples.size() / OfflineMusic::channels))
        return false;
    samples.clear();
    return true;
}

bool FrameCapture::appendMusic(const std::int16_t* data, std::size_t count)
{
    if (!wav.append(data, count)) {
        fail(wav.error());
        return false;
    }
    if (sink && sink->streamsMusic())
        unsent.insert(unsent.end(), data, data + count * OfflineMusic::channels);
    return true;
}

bool FrameCapture::forwardMusic(std::uint64_t end, bool pad)
{
    if (!sink || !sink->streamsMusic() || end <= sent)
        return true;
    // Only music of frames already written goes out: the frames kept never
    // end before them, so nothing handed over has to be taken back.
    const std::size_t have = unsent.size() / OfflineMusic::channels;
    std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(end - sent, have));
    if (pad && count < end - sent) {
        unsent.resize(static_cast<std::size_t>(end - sent) * OfflineMusic::channels, 0);
        count = static_cast<std::size_t>(end - sent);
    }
    if (count == 0)
        return true;
    if (!sink->writeMusic(unsent.data(), count)) {
        fail(sink->error());
        return false;
    }
    unsent.erase(unsent.begin(), unsent.begin() + static_cast<std::ptrdiff_t>(count * OfflineMusic::channels));
    sent += count;
    return true;
}

bool FrameCapture::renderMusicTo(std::uint64_t sampleTime)
{
    ticks.clear();
    const std::uint64_t from = rendered;
    try {
        runDueTicks(rendered, sampleTime, [&] { return music->renderTick(ticks); });
    } catch (const std::exception& e) {
        fail(e.what());
        return false;
    }
    return keepMusic(ticks, from);
}

bool FrameCapture::keepMusic(const std::vector<std::int16_t>& rendered_, std::uint64_t from)
{
    const std::size_t count = rendered_.size() / OfflineMusic::channels;
    const auto skip =
        static_cast<std::size_t>(std::min<std::uint64_t>(span.leadSamples > from ? span.leadSamples - from : 0, count));
    const std::int16_t* data = rendered_.data() + skip * OfflineMusic::channels;
    if (!sink) {   // before the first frame: kept for the output when it is made
        samples.insert(samples.end(), data, data + (count - skip) * OfflineMusic::channels);
        return true;
    }
    return appendMusic(data, count - skip);
}

void FrameCapture::endAt(std::uint64_t frames)
{
    stopped = true;
    // The last frame is on screen until the next one would be: its music runs that long.
    if (sink && frames > 0)
        renderMusicTo(dueAt(frames));
}

void FrameCapture::serveCoordinator()
{
    if (!worker)
        return;
    // The segment's end as it stands; a split agreed to ends it sooner.
    std::uint64_t end = frameLimit;
    if (musicFrames && (end == 0 || *musicFrames < end))
        end = *musicFrames;
    if (const std::uint64_t cut = worker->beforeFrame(frame, end); cut > 0) {
        frameLimit = cut;
        if (expectedFrames == 0 || cut < expectedFrames)
            expectedFrames = cut;
    }
}

void FrameCapture::beforeFrame()
{
    frameOpen = false;
    if (finished || stopped || failed())
        return;
    if (noteInterrupt()) {
        endAt(frame);
        return;
    }
    if (!leading()) {
        if (!sink && !openOutput())
            return;   // the capture starts here: the output is made just before the first frame
        serveCoordinator();
    }
    const std::uint64_t show = showFrame();
    const std::uint64_t due = frameSampleTime(show, options.fps, rate);
    setVirtualTime(frameShowTime(show, options.fps));
    if (!renderMusicTo(due))
        return;
    if (rendered < due) {   // the music ended before this frame's time
        stopped = true;
        return;
    }
    frameOpen = true;
    if (leading() || frame < options.segmentFirst()) {
        // Before the capture's first frame and before a worker's segment
        // the frame is run, not drawn: every GL call is made (the state a
        // frame leaves lives on into the next), but an empty scissor box
        // lets no pixel through. No scene uses the scissor test, and each
        // frame clears its whole picture first.
        glEnable(GL_SCISSOR_TEST);
        glScissor(0, 0, 0, 0);
    }
}

void FrameCapture::afterDraw()
{
    if (!frameOpen)
        return;
    frameOpen = false;
    if (leading()) {
        glDisable(GL_SCISSOR_TEST);
        ++led;
        if (noteInterrupt())
            endAt(frame);
        return;
    }
    if (frame < options.segmentFirst()) {
        glDisable(GL_SCISSOR_TEST);
        ++frame;
        if ((frameLimit > 0 && frame >= frameLimit) || (musicFrames && frame >= *musicFrames) || noteInterrupt())
            endAt(frame);
        return;
    }

    // Read straight into the output's buffer, bottom row first (the sink
    // turns it over), in BGRA: the framebuffer's own order, so the driver
    // copies instead of converting every pixel.
    GLint readBuffer = GL_BACK;
    glGetIntegerv(GL_READ_BUFFER, &readBuffer);
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glReadPixels(0, 0, width, height, GL_BGRA, GL_UNSIGNED_BYTE, sink->nextFrame());
    glReadBuffer(static_cast<GLenum>(readBuffer));
    if (!sink->submitFrame()) {
        fail(sink->error());
        return;
    }
    ++frame;
    if (!forwardMusic(frameSampleTime(frame, options.fps, rate), false))
        return;
    lastShown = progress();
    meter.update(lastShown);
    if ((frameLimit > 0 && frame >= frameLimit) || (musicFrames && frame >= *musicFrames) || noteInterrupt())
        endAt(frame);
}

int FrameCapture::finish()
{
    if (finished)
        return exitCode;
    finished = true;
    if (!stopped && !failed())
        endAt(frame);   // ended from outside (a signal, the window closed): the last frame's music
    noteInterrupt();
    if (!failed() && !signal && frame == 0)
        fail("the show ended before its first frame");

    // A worker whose coordinator is gone (killed): nobody will join its
    // frames to those before them, so a later segment takes its frames back
    // and the folder holds the first worker's unbroken run and its music.
    if (worker && options.segmentFirst() > 0 && worker->orphaned() && sink && sink->keepsPartialOutput()) {
        sink->drain();
        sink->discard(0);
        sink.reset();
        exitCode = 128 + (signal ? signal : SIGTERM);
        lastExitCode = exitCode;
        return exitCode;
    }
    // A worker's sink counts its frames from its segment's first.
    const std::uint64_t base = std::min(options.segmentFirst(), frame);
    std::uint64_t kept = base;
    if (sink)
        kept = base + sink->drain();   // every frame queued is written (or has failed)
    if (frame > 0)
        meter.finish(lastShown);   // the last frame's position and row, not those of a stopped player
    if (sink) {
        if (sink->failed())
            fail(sink->error());
        // The music runs exactly as long as the frames kept: padded with silence, or cut.
        if (!failed())
            forwardMusic(frameSampleTime(kept, options.fps, rate), true);
        if (!failed() && !wav.finish(frameSampleTime(kept, options.fps, rate)))
            fail(wav.error());
        else if (!failed())
            musicKept = true;
        if (failed() && sink->keepsPartialOutput()) {
            kept = std::max(base, std::min(kept, framesCoveredBy(wav.frames(), options.fps, rate)));
            if (wav.isOpen()) {
                if (wav.finish(frameSampleTime(kept, options.fps, rate)))
                    musicKept = true;
                else
                    std::fprintf(stderr, "capture: %s\n", wav.error().c_str());
            }
        }
        wav.finish();   // a video's music goes with its temporaries
        if (signal)
            sink->markInterrupted();   // a partial video never takes the place of a complete one
        if (failed())
            sink->discard(kept - base);
        else if (!sink->finish(kept - base))
            fail(sink->error());
        else if (worker && options.capturesVideo())
            worker->segmentWritten(kept - base);
    }
    const CaptureOutcome ended = outcome(kept);
    ended.report();
    exitCode = ended.exitCode();
    sink.reset();
    lastExitCode = exitCode;
    return exitCode;
}

CaptureOutcome FrameCapture::outcome(std::uint64_t kept) const
{
    const bool folder = sink && sink->keepsPartialOutput();
    CaptureOutcome outcome;
    outcome.failure = failure;
    outcome.signal = signal;
    outcome.drawn = frame;
    outcome.kept = kept;
    outcome.seconds = seconds(kept);
    outcome.musicKept = musicKept;
    outcome.video = !folder;
    outcome.madeOutput = sink != nullptr;
    outcome.place = outcome.written = sink ? sink->outputName() : options.capturePath;
    outcome.left = folder ? CaptureOutcome::Left::frames
                   : sink ? CaptureOutcome::Left::noVideo
                          : CaptureOutcome::Left::unsaid;
    // An encoder that gave up when it was told to end: one account of both.
    outcome.oneAccount = frame > 0 && !options.worker;
    // A video's worker holds only a segment in the coordinator's private
    // folder: the coordinator says what became of the video, and of a complete capture.
    outcome.interruptSaid = !(options.worker && options.capturesVideo());
    outcome.writtenSaid = !options.worker;
    return outcome;
}
