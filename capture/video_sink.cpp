// SPDX-License-Identifier: MIT
// video_sink.cpp -- PNG folder and ffmpeg outputs of a capture
#include "capture/video_sink.h"

#include "capture/capture_options.h"
#include "capture/ffmpeg_command.h"
#include "capture/output_place.h"
#include "capture/png_writer.h"
#include "capture/yuv420.h"
#include "platform/files.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <regex>

namespace fs = std::filesystem;

namespace {

// Frames in memory at once may take this much at most (a 4K frame is 33 MB).
constexpr std::size_t slotBudgetBytes = std::size_t(512) << 20;

// Two slots per worker plus two, cut down to what the memory budget allows. With 4 workers,
// 1920x1080 frames take 8,294,400 bytes each, so 64 would fit and the 10 wanted are used. With 16
// workers at 3840x2160, 34 are wanted but only 16 fit. The floor of 2 wins over the budget for
// huge frames, and the inner max keeps a zero frame size from dividing by zero.
std::size_t slotsFor(int workers, std::size_t frameBytes)
{
    const std::size_t wanted = 2 * static_cast<std::size_t>(workers) + 2;
    const std::size_t affordable = std::max<std::size_t>(slotBudgetBytes / std::max<std::size_t>(frameBytes, 1), 2);
    return std::min(wanted, affordable);
}

}   // namespace

// The first error stays: a later refusal never overwrites it. The result reflects lastError and
// not just this submit, so a music encoder that failed in writeMusic also ends the frames here.
bool VideoSink::submitFrame()
{
    if (!frames->submit() && lastError.empty())
        lastError = frames->error().empty() ? "the output was closed" : frames->error();
    return lastError.empty();
}

// The source must hold frameBytes bytes, since that many are copied whatever the caller has.
bool VideoSink::writeFrame(const std::uint8_t* bgra)
{
    std::memcpy(nextFrame(), bgra, frameBytes);
    return submitFrame();
}

// --- folder of PNG frames ----------------------------------------------------

DirectorySink::DirectorySink(std::string folder_, int width_, int height_, int workers, std::uint64_t firstFrame_,
                             bool clearStale, std::string musicFile_, std::string finalFolder_)
    : folder(std::move(folder_)), width(width_), height(height_), firstFrame(firstFrame_),
      musicFile(std::move(musicFile_)), finalFolder(std::move(finalFolder_))
{
    // The cast comes first so that the whole product is computed in size_t and not in int.
    frameBytes = static_cast<std::size_t>(width) * height * 4;
    if (workers <= 0)
        workers = FramePipeline::defaultWorkers();
    // The pipeline is made before the folder is checked because the destructor calls finish on it
    // even when the constructor returns early with an error. The job runs on worker threads, with
    // an index that counts from 0 in this sink; framePath adds firstFrame.
    frames = std::make_unique<FramePipeline>(frameBytes, workers, slotsFor(workers, frameBytes),
                                             [this](std::uint64_t index, const std::uint8_t* rgba, std::string& why) {
                                                 return pngWriters.write(framePath(index), width, height, rgba, why,
                                                                         RowOrder::BottomFirst, PixelOrder::BGRA);
                                             });
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec || !fs::is_directory(folder)) {
        lastError = "cannot create the folder " + folder + (ec ? ": " + ec.message() : "");
        return;
    }
    // Workers of a parallel capture share one folder, so a worker that cleared it would delete the
    // frames of the others.
    if (!clearStale)
        return;
    // Frames beyond this capture's last one would otherwise stay and mix two
    // captures; the temporaries of one that was killed go too. Only names are
    // removed (a link, never what it points to); a folder of that name stays.
    static const std::regex stale("\\.?frame_[0-9]{6,}\\.png(\\.part)?");
    // The pattern must match the whole name: frame_000042.png and .frame_000042.png.part go, while
    // frame_42.png and music.wav stay.
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, ec))
        if (!entry.is_directory(ec) && std::regex_match(entry.path().filename().string(), stale))
            fs::remove(entry.path(), ec);
}

// The pipeline belongs to the base class, which is destroyed after this class's members. Without
// this call the workers could still be using folder and pngWriters when those are gone.
DirectorySink::~DirectorySink() { frames->finish(); }   // the workers use this object's fields

std::string DirectorySink::frameName(std::uint64_t index)
{
    char name[32];
    // Six digits are the minimum, not a limit: 1234567 gives frame_1234567.png. The longest 64-bit
    // index has 20 digits, which makes 31 bytes with the ending zero.
    std::snprintf(name, sizeof name, "frame_%06llu.png", static_cast<unsigned long long>(index));
    return name;
}

// With firstFrame 300, index 5 becomes frame_000305.png, so segments drawn by different workers
// fit together in one folder.
std::string DirectorySink::framePath(std::uint64_t index) const
{
    return (fs::path(folder) / frameName(firstFrame + index)).string();
}

std::string DirectorySink::musicPath() const
{
    return musicFile.empty() ? (fs::path(folder) / "music.wav").string() : musicFile;
}

std::uint64_t DirectorySink::drain()
{
    const std::optional<std::uint64_t> failedAt = frames->finish();
    if (failedAt && lastError.empty())
        lastError = frames->error();
    // The index of the first failed frame is also the number of complete ones before it: a failure
    // at index 7 leaves frames 0 to 6, so 7 are returned.
    return failedAt.value_or(frames->submitted());
}

bool DirectorySink::finish(std::uint64_t kept)
{
    // Trimming must come before the promotion, because framePath still points into the folder the
    // frames were written to.
    discard(kept);
    if (interrupted || finalFolder.empty())
        return true;
    if (!output_place::promotePartial(folder, finalFolder, lastError))
        return false;
    // Set only once the move has succeeded, so that outputName names the place where the frames
    // really are.
    promoted = true;
    return true;
}

void DirectorySink::discard(std::uint64_t kept)
{
    // Frames after the first one that failed may have been written by other workers.
    std::error_code ec;
    // With 10 frames submitted and 7 kept, indices 7, 8 and 9 go. Call this after drain, or a
    // worker could write a frame after its removal. A frame that was never written is no error.
    for (std::uint64_t k = kept; k < frames->submitted(); ++k)
        fs::remove(framePath(k), ec);
}

// --- ffmpeg ------------------------------------------------------------------

FfmpegSink::FfmpegSink(std::string outputPath_, int width_, int height_, int fps, bool segment_, int threads)
    : outputPath(std::move(outputPath_)), width(width_), height(height_), segment(segment_)
{
    frameBytes = static_cast<std::size_t>(width) * height * 4;
    // One writer thread feeds the encoder in frame order, each frame
    // converted to the encoder's own 4:2:0 picture (top row first, even
    // size): ffmpeg takes 3/8 of the bytes and has no conversion left to do.
    frames = std::make_unique<FramePipeline>(frameBytes, 1, 4,
                                             [this, picture = std::vector<std::uint8_t>()](
                                                 std::uint64_t, const std::uint8_t* bgra, std::string& why) mutable {
                                                 // The buffer lives in the job itself and keeps its
                                                 // size from frame to frame, so it is allocated once.
                                                 // Sharing it this way depends on there being a
                                                 // single writer thread.
                                                 picture.resize(i420Bytes(width, height));
                                                 bgraToI420(bgra, width, height, picture.data());
                                                 if (encoder.write(picture.data(), picture.size()))
                                                     return true;
                                                 why = "ffmpeg stopped taking frames";
                                                 return false;
                                             });
    if (std::string why; !checkVideoOutput(outputPath, why)) {
        lastError = why;
        return;
    }
    // The temporaries live in a folder of our own beside the output (mode
    // 0700, a fresh name): nobody can plant a link where ffmpeg writes.
    std::string pattern = output_place::temporaryPattern(outputPath);
    if (!platform::makePrivateFolder(pattern)) {
        lastError = "cannot make a temporary folder beside " + outputPath + ": " + std::strerror(errno);
        return;
    }
    // Set only after the folder exists: an empty workFolder tells writeMusic to refuse and
    // removeTemporaries that there is nothing to delete.
    workFolder = pattern;
    bool missing = false;
    std::string why;
    if (!encoder.start(ffmpegEncodeArguments({width, height, fps, threads}, videoPath()), true, why, &missing))
        lastError = missing ? ffmpegMissingMessage() : why;
}

FfmpegSink::~FfmpegSink()
{
    // The writer thread feeds the encoder, so it has to stop before the encoder is waited for, and
    // both encoders must have ended before their folder is deleted. After finish or discard, done
    // is set and the waits are skipped.
    frames->finish();
    if (!done) {
        encoder.wait();
        audioEncoder.wait();
    }
    removeTemporaries();
}

bool FfmpegSink::writeMusic(const std::int16_t* samples, std::size_t count)
{
    if (!lastError.empty() || workFolder.empty())
        return false;
    // The first call starts the encoder even when count is 0, and finish then joins its output
    // instead of encoding the WAV.
    if (!audioStarted) {
        audioStarted = true;
        std::string why;
        if (!audioEncoder.start(ffmpegAudioArguments(44100, outputPath, audioPath()), true, why)) {
            lastError = why;
            return false;
        }
    }
    // count is in stereo sample frames of 4 bytes: 735 of them, a sixtieth of a second at 44100
    // Hz, are 2940 bytes.
    if (count > 0 && !audioEncoder.write(samples, count * 2 * sizeof(std::int16_t))) {
        lastError = "ffmpeg stopped taking the music";
        return false;
    }
    return true;
}

std::string FfmpegSink::outputName() const
{
    if (!interrupted || segment)
        return outputPath;
    return output_place::partialVideo(outputPath);   // "show.mp4" -> "show.partial.mp4"
}

std::string FfmpegSink::videoPath() const { return workFolder + "/video.mkv"; }
std::string FfmpegSink::musicPath() const { return workFolder + "/music.wav"; }
std::string FfmpegSink::audioPath() const { return workFolder + "/" + encodedAudioName(outputPath); }
// The extension of the output is kept (show.mp4 gives muxed.mp4), since ffmpeg by default picks
// the container from the file name.
std::string FfmpegSink::muxPath() const { return workFolder + "/muxed" + fs::path(outputPath).extension().string(); }

// May run twice, in finish and again in the destructor: removing a folder that is already gone
// does nothing.
void FfmpegSink::removeTemporaries() const
{
    if (workFolder.empty())
        return;
    std::error_code ec;
    fs::remove_all(workFolder, ec);
}

std::uint64_t FfmpegSink::drain()
{
    const std::optional<std::uint64_t> failedAt = frames->finish();
    // finish and discard call drain again, so the encoder's exit is judged only the first time. If
    // ffmpeg took every frame but exited with an error, the full count is still returned, and only
    // failed() shows the problem.
    if (!drained) {
        drained = true;
        const int encoded = encoder.wait();   // closes its input: ffmpeg ends the video there
        if (lastError.empty() && (failedAt || encoded != 0))
            lastError = std::string(failedAt ? "ffmpeg stopped taking frames" : "ffmpeg could not encode the frames") +
                        " (exit code " + std::to_string(encoded) + ")";
    }
    return failedAt.value_or(frames->submitted());
}

// kept is only tested for zero here; the video is not cut to it. A frame that failed sets an error
// in drain, which ends in discard.
bool FfmpegSink::finish(std::uint64_t kept)
{
    drain();
    if (failed()) {
        discard(kept);
        return false;
    }
    if (kept == 0) {
        lastError = "no frame was captured";
        discard(kept);
        return false;
    }
    if (segment) {
        // The work folder lies beside the output, so this is a move within one folder tree, not a
        // copy. The message is built before discard, whose own calls could change errno.
        if (!platform::renameReplacing(videoPath(), outputPath)) {
            lastError = "cannot move the segment to " + outputPath + ": " + std::strerror(errno);
            discard(kept);
            return false;
        }
        done = true;
        removeTemporaries();
        return true;
    }
    if (audioStarted) {
        // The encoded music must be complete before the join below reads it.
        if (const int encoded = audioEncoder.wait(); encoded != 0) {
            lastError = "ffmpeg could not encode the music (exit code " + std::to_string(encoded) + ")";
            discard(kept);
            return false;
        }
    }
    // The muxer writes into the work folder, so a failed run leaves the file at the output path
    // untouched. If no music was streamed, the caller must have written the WAV at musicPath by
    // now.
    platform::ChildProcess muxer;
    std::string why;
    // Music encoded alongside the frames is copied; otherwise the WAV is encoded now.
    if (!muxer.start(audioStarted ? ffmpegJoinArguments(videoPath(), audioPath(), outputPath, muxPath())
                                  : ffmpegMuxArguments(videoPath(), musicPath(), outputPath, muxPath()),
                     false, why)) {
        lastError = why;
        discard(kept);
        return false;
    }
    if (const int muxed = muxer.wait(); muxed != 0) {
        lastError =
            "ffmpeg could not mux the music into " + outputName() + " (exit code " + std::to_string(muxed) + ")";
        discard(kept);
        return false;
    }
    // rename replaces whatever has the name (a link is replaced, never followed).
    if (!platform::renameReplacing(muxPath(), outputName())) {
        lastError = "cannot move the video to " + outputName() + ": " + std::strerror(errno);
        discard(kept);
        return false;
    }
    done = true;
    removeTemporaries();
    return true;
}

// The count is ignored because a video has no usable partial form here. Both encoders end before
// the folder they write to is removed.
void FfmpegSink::discard(std::uint64_t)
{
    drain();
    audioEncoder.wait();
    done = true;
    removeTemporaries();
}

bool checkVideoOutput(const std::string& outputPath, std::string& error)
{
    const fs::path output(outputPath);
    // A bare name such as show.mp4 has an empty parent, which stands for the current folder.
    const fs::path parent = output.parent_path().empty() ? fs::path(".") : output.parent_path();
    const std::optional<platform::PathKind> kind = platform::kindOf(parent.string());
    if (!kind) {
        error = "the folder " + parent.string() + " of " + outputPath +
                (errno == ENOENT ? " does not exist" : std::string(": ") + std::strerror(errno));
        return false;
    }
    if (*kind != platform::PathKind::Folder) {
        error = parent.string() + " (in " + outputPath + ") is not a folder";
        return false;
    }
    if (!platform::mayWriteInto(parent.string())) {
        error = "cannot write into the folder " + parent.string() + ": " + std::strerror(errno);
        return false;
    }
    // symlink_status looks at the name itself, so a link to a folder passes: the final rename
    // replaces the link. A path that does not exist yet passes too.
    if (std::error_code ec; fs::is_directory(fs::symlink_status(outputPath, ec))) {
        error = outputPath + " is a folder: a video capture needs a file name";
        return false;
    }
    return true;
}

std::unique_ptr<VideoSink> makeVideoSink(const CaptureOptions& options, int width, int height, std::string& error)
{
    if (width <= 0 || height <= 0) {
        error = "the window has no area to capture";
        return nullptr;
    }
    std::unique_ptr<VideoSink> sink;
    // The worker cases differ in what worker->musicPath means: for a video it is the file the
    // segment is moved to, for a folder it is where the WAV goes. Only the last case clears stale
    // frames and has a final folder to be promoted to.
    if (options.capturesVideo() && options.worker)
        sink = std::make_unique<FfmpegSink>(options.worker->musicPath, width, height, options.fps, true,
                                            options.outputThreads());   // the worker's share of the cores
    else if (options.capturesVideo())
        sink = std::make_unique<FfmpegSink>(options.capturePath, width, height, options.fps);
    else if (options.worker)   // into the folder its coordinator gave it
        sink = std::make_unique<DirectorySink>(options.capturePath, width, height, options.outputThreads(),
                                               options.segmentFirst(), false, options.worker->musicPath);
    else
        sink = std::make_unique<DirectorySink>(output_place::partialFolder(options.capturePath), width, height,
                                               options.outputThreads(), 0, true, std::string(), options.capturePath);
    // The reason is copied out first, because the failed sink is destroyed on return and its
    // destructor removes any work folder it made.
    if (sink->failed()) {
        error = sink->error();
        return nullptr;
    }
    return sink;
}
