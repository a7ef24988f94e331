// video_sink.cpp -- PNG folder and ffmpeg outputs of a capture
#include "demo/capture/video_sink.h"

#include "demo/capture/ffmpeg_command.h"
#include "demo/capture/options.h"
#include "demo/capture/png_writer.h"

#include <cstdio>
#include <filesystem>
#include <regex>

namespace fs = std::filesystem;

// --- folder of PNG frames ----------------------------------------------------

DirectorySink::DirectorySink(std::string folder_, int width_, int height_)
    : folder(std::move(folder_)), width(width_), height(height_)
{
    std::error_code ec;
    fs::create_directories(folder, ec);
    // create_directories also returns false for a folder that already exists, so success is judged
    // by ec and by what is at the path now.
    if (ec || !fs::is_directory(folder)) {
        lastError = "cannot create the folder " + folder + (ec ? ": " + ec.message() : "");
        return;
    }
    // Frames beyond this capture's last one would otherwise stay and mix two captures.
    static const std::regex stale("frame_[0-9]{6,}\\.png");
    // The whole name must match: frame_000012.png is removed, while frame_12.png and music.wav
    // stay.
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, ec))
        if (entry.is_regular_file() && std::regex_match(entry.path().filename().string(), stale))
            fs::remove(entry.path(), ec);
}

// Six digits are a minimum, so index 1000000 gives frame_1000000.png. The constructor's pattern
// has to keep matching these names, or old frames would survive the next capture.
std::string DirectorySink::frameName(std::uint64_t index)
{
    char name[32];
    std::snprintf(name, sizeof name, "frame_%06llu.png", static_cast<unsigned long long>(index));
    return name;
}

bool DirectorySink::writeFrame(const std::uint8_t* rgba)
{
    std::string why;
    if (!writePng((fs::path(folder) / frameName(frames)).string(), width, height, rgba, why)) {
        lastError = why;
        return false;
    }
    // Advances only on success, so the numbering has no gaps.
    ++frames;
    return true;
}

std::string DirectorySink::musicPath() const { return (fs::path(folder) / "music.wav").string(); }

// --- ffmpeg ------------------------------------------------------------------

FfmpegSink::FfmpegSink(std::string outputPath_, int width, int height, int fps)
    : outputPath(std::move(outputPath_)), frameBytes(static_cast<std::size_t>(width) * height * 4)
{
    // A bare name such as show.mp4 has an empty parent and means the current folder, which needs
    // no check.
    const fs::path parent = fs::path(outputPath).parent_path();
    std::error_code ec;
    if (!parent.empty() && !fs::is_directory(parent, ec)) {
        lastError = "the folder " + parent.string() + " of " + outputPath + " does not exist";
        return;
    }
    bool missing = false;
    std::string why;
    // The encoder writes only the silent picture to videoPath(); outputPath is first written by
    // the muxer in finish().
    if (!encoder.start(ffmpegEncodeArguments({width, height, fps}, videoPath()), true, why, &missing))
        lastError = missing ? ffmpegMissingMessage() : why;
}

FfmpegSink::~FfmpegSink()
{
    if (!finished) {
        // Wait before removing: an encoder still running could go on writing videoPath().
        encoder.wait();
        removeTemporaries();
    }
}

void FfmpegSink::removeTemporaries() const
{
    // Errors are dropped on purpose here, since either file may not exist yet when a capture ends
    // early.
    std::error_code ec;
    fs::remove(videoPath(), ec);
    fs::remove(musicPath(), ec);
}

bool FfmpegSink::writeFrame(const std::uint8_t* rgba)
{
    if (!encoder.write(rgba, frameBytes)) {
        // The failed write itself gives no cause, so the encoder's exit code is collected for the
        // message.
        const int code = encoder.wait();
        lastError = "ffmpeg stopped taking frames (exit code " + std::to_string(code) + ")";
        return false;
    }
    return true;
}

bool FfmpegSink::finish()
{
    // Set first because every path below cleans up for itself; the destructor then has nothing
    // left to do.
    finished = true;
    // The muxer reads videoPath(), so the encoder must have ended before it starts. The caller
    // must have closed the WAV by now too.
    const int encoded = encoder.wait();
    if (encoded != 0) {
        lastError = "ffmpeg could not encode the frames (exit code " + std::to_string(encoded) + ")";
        removeTemporaries();
        return false;
    }
    ChildProcess muxer;
    std::string why;
    if (!muxer.start(ffmpegMuxArguments(videoPath(), musicPath(), outputPath), false, why)) {
        lastError = why;
        removeTemporaries();
        return false;
    }
    const int muxed = muxer.wait();
    // Removed before the exit code is looked at, so that success and failure both clean up.
    removeTemporaries();
    if (muxed != 0) {
        lastError = "ffmpeg could not mux the music into " + outputPath + " (exit code " + std::to_string(muxed) + ")";
        return false;
    }
    return true;
}

std::unique_ptr<VideoSink> makeVideoSink(const DemoOptions& options, int width, int height, std::string& error)
{
    // Checked before a sink is built, because building one has effects: the folder sink deletes
    // earlier frames and the video sink starts ffmpeg.
    if (width <= 0 || height <= 0) {
        error = "the window has no area to capture";
        return nullptr;
    }
    if (options.capturesVideo()) {
        auto sink = std::make_unique<FfmpegSink>(options.capturePath, width, height, options.fps);
        if (!sink->ok()) {
            error = sink->error();
            return nullptr;
        }
        return sink;
    }
    auto sink = std::make_unique<DirectorySink>(options.capturePath, width, height);
    if (!sink->ok()) {
        error = sink->error();
        return nullptr;
    }
    return sink;
}
