// frame_capture.cpp -- lockstep frames and music, read-back and output
#include "demo/capture/frame_capture.h"

#include "demo/capture/lockstep.h"
#include "demo/capture/virtual_clock.h"

#include <GL/gl.h>

#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace {

// Drives a capture one frame at a time, keeping the picture, the virtual clock and the music on
// one frame counter. The constructor opens the outputs and starts the music; beforeFrame() then
// sets the clock and renders the due ticks into the WAV, and afterDraw() reads the picture back
// and hands it to the sink. Errors don't leave these methods as exceptions: the first one is kept
// in failure, which makes done() true. finish() closes everything and stores the exit code here,
// where it outlives the object.
int lastExitCode = 0;

} // namespace

int captureExitCode() { return lastExitCode; }

FrameCapture::FrameCapture(const DemoOptions& options_, std::unique_ptr<OfflineMusic> music_, int width_, int height_)
    : options(options_), music(std::move(music_)), width(width_), height(height_)
{
    if (options.durationSeconds > 0)
        frameLimit = framesForDuration(options.durationSeconds, options.fps);

    std::string why;
    sink = makeVideoSink(options, width, height, why);
    if (!sink) {
        fail(why);
        return;
    }
    if (!wav.open(sink->musicPath(), OfflineMusic::mixingRate, OfflineMusic::channels)) {
        fail(wav.error());
        return;
    }
    // The size_t cast comes first so that the product is not computed in int.
    pixels.resize(static_cast<std::size_t>(width) * height * 4);
    flipped.resize(pixels.size());

    // The clock is at frame 0's time before the music starts, so code run by startCapture that
    // reads it sees 0 ms.
    setVirtualTime(frameShowTime(0, options.fps));
    try {
        if (!music)
            throw std::runtime_error("there is no music to capture");
        std::fprintf(stderr, "capture: preparing the music...\n");
        rendered = music->startCapture(samples);
    } catch (const std::exception& e) {
        fail(e.what());
        return;
    }
    if (!wav.append(samples.data(), samples.size() / OfflineMusic::channels))
        fail(wav.error());
    samples.clear();

    // The + 1 counts frame 0: ten seconds of music at 60 fps gives 601 frames, 0 to 600.
    if (const std::uint64_t length = music->lengthFrames(); length > 0)
        expectedFrames = length * options.fps / OfflineMusic::mixingRate + 1;
    // The shorter one wins: with 601 frames of music a limit of 150 gives 150, while a limit of
    // 900 leaves 601.
    if (frameLimit > 0 && (expectedFrames == 0 || frameLimit < expectedFrames))
        expectedFrames = frameLimit;
    std::fprintf(stderr, "capture: %dx%d at %d fps into %s\n", width, height, options.fps,
                 sink->outputName().c_str());
}

FrameCapture::~FrameCapture()
{
    if (!finished)
        finish();
}

void FrameCapture::fail(const std::string& message)
{
    // Later errors are often consequences of the first, so only that one is kept. The message must
    // not be empty, because failed() tests just for text.
    if (failure.empty())
        failure = message;
}

bool FrameCapture::done() const { return failed() || stopped || (frameLimit > 0 && frame >= frameLimit); }

void FrameCapture::stop() { stopped = true; }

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

void FrameCapture::beforeFrame()
{
    // Cleared before any return, so that afterDraw() skips a frame whose clock and music were not
    // prepared.
    frameOpen = false;
    if (done() || finished)
        return;
    setVirtualTime(frameShowTime(frame, options.fps));
    samples.clear();
    try {
        runDueTicks(rendered, frameSampleTime(frame, options.fps, OfflineMusic::mixingRate),
                    [&] { return music->renderTick(samples); });
    } catch (const std::exception& e) {
        fail(e.what());
        return;
    }
    if (!wav.append(samples.data(), samples.size() / OfflineMusic::channels)) {
        fail(wav.error());
        return;
    }
    frameOpen = true;
}

void FrameCapture::afterDraw()
{
    if (!frameOpen)
        return;
    frameOpen = false;

    GLint readBuffer = GL_BACK;
    glGetIntegerv(GL_READ_BUFFER, &readBuffer);
    glReadBuffer(GL_BACK);
    // Rows must be packed at width * 4 bytes to fit pixels; a row length left over from other GL
    // code would space them differently.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    glReadBuffer(static_cast<GLenum>(readBuffer));

    // GL reads the bottom row first; pictures and ffmpeg want the top row first.
    const std::size_t rowBytes = static_cast<std::size_t>(width) * 4;
    for (int y = 0; y < height; ++y)
        std::memcpy(flipped.data() + static_cast<std::size_t>(height - 1 - y) * rowBytes,
                    pixels.data() + static_cast<std::size_t>(y) * rowBytes, rowBytes);
    if (!sink->writeFrame(flipped.data())) {
        fail(sink->error());
        return;
    }
    // Counted only after a successful write, so frame stays both the number written and the next
    // index.
    ++frame;
    meter.update(progress());
}

int FrameCapture::finish()
{
    if (finished)
        return exitCode;
    finished = true;
    if (frame > 0)
        meter.finish(progress());
    // The WAV is completed before sink->finish(), which may read it to mux the music. 150 frames
    // at 60 fps keep exactly 2.5 s of sound.
    if (sink && wav.isOpen()) {
        // The music runs exactly as long as the frames: cut, or padded with silence.
        if (!wav.finish(frameSampleTime(frame, options.fps, OfflineMusic::mixingRate)))
            fail(wav.error());
        if (!failed() && !sink->finish())
            fail(sink->error());
    }
    if (failed()) {
        std::fprintf(stderr, "capture failed: %s\n", failure.c_str());
        exitCode = 1;
    } else {
        std::fprintf(stderr, "capture: %llu frames written to %s\n", static_cast<unsigned long long>(frame),
                     sink->outputName().c_str());
        exitCode = 0;
    }
    sink.reset();
    lastExitCode = exitCode;
    return exitCode;
}
