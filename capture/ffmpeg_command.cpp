// SPDX-License-Identifier: MIT
// ffmpeg_command.cpp -- ffmpeg argument vectors
#include "capture/ffmpeg_command.h"

#include "capture/yuv420.h"
#include "platform/child_process.h"   // helpersBesideTheProgram

namespace {

// Expects a plain path: the prefix is added unconditionally, so a path that already has it would
// get it twice. The pipe inputs below are written out as they are and don't pass through here.
std::string fileUrl(const std::string& path) { return "file:" + path; }

// Decides container and codecs for the functions below. Only the last four characters count, in
// either case: "Show.MP4" gives ".mp4" and true, while every other ending, or none, is false and
// leads to Matroska.
bool isMp4(const std::string& path)
{
    // Without this, size() - 4 would wrap round for a shorter name and substr would throw.
    if (path.size() < 4)
        return false;
    std::string tail = path.substr(path.size() - 4);
    for (char& c : tail)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return tail == ".mp4";
}

// Quiet ffmpeg: errors only, no banner and no statistics line of its own
// (the capture prints its own progress line).
const std::vector<std::string> quiet = {"-nostdin", "-hide_banner", "-nostats", "-loglevel", "error", "-y"};

}   // namespace

// The order carries meaning: ffmpeg applies options to the next file named. Those before -i
// describe the input, which has no header to tell its size, format or rate; those after it shape
// the output. That is why -pix_fmt stands there twice.
std::vector<std::string> ffmpegEncodeArguments(const RawVideoFormat& format, const std::string& videoPath)
{
    std::vector<std::string> args = {"ffmpeg"};
    args.insert(args.end(), quiet.begin(), quiet.end());
    const std::vector<std::string> rest = {
        // The capture's own 4:2:0 pictures at the even size (yuv420.h): nothing left to convert or pad.
        "-f",
        "rawvideo",
        "-pix_fmt",
        "yuv420p",
        "-s",
        std::to_string(evenSize(format.width)) + "x" + std::to_string(evenSize(format.height)),
        "-framerate",
        std::to_string(format.fps),
        "-i",
        "pipe:0",
        // The video alone (the music is muxed in later).
        "-an",
        "-c:v",
        "libx264",
        "-preset",
        "veryfast",
        "-crf",
        "18",
        "-pix_fmt",
        "yuv420p",
    };
    args.insert(args.end(), rest.begin(), rest.end());
    // Placed after the input, so it limits the encoder. At 0 the option is left out altogether.
    if (format.threads > 0)
        args.insert(args.end(), {"-threads", std::to_string(format.threads)});
    // The container is named outright, so videoPath may have any ending.
    args.insert(args.end(), {"-f", "matroska", fileUrl(videoPath)});
    return args;
}

std::vector<std::string> ffmpegMuxArguments(const std::string& videoPath, const std::string& wavPath,
                                            const std::string& outputPath, const std::string& writePath)
{
    std::vector<std::string> args = {"ffmpeg"};
    args.insert(args.end(), quiet.begin(), quiet.end());
    // Input 0 is the video and input 1 the music; the maps take the first stream of the matching
    // kind from each.
    const std::vector<std::string> inputs = {
        "-i", fileUrl(videoPath), "-i", fileUrl(wavPath), "-map", "0:v:0", "-map", "1:a:0", "-c:v", "copy",
    };
    args.insert(args.end(), inputs.begin(), inputs.end());
    // Chosen by outputPath even when writing elsewhere, so a temporary name needs no matching
    // ending. AAC is lossy and gets a bitrate; FLAC needs none. faststart moves the MP4's index to
    // the front once the data is written.
    const std::vector<std::string> output =
        isMp4(outputPath)
            ? std::vector<std::string>{"-c:a", "aac", "-b:a", "192k", "-movflags", "+faststart", "-f", "mp4"}
            : std::vector<std::string>{"-c:a", "flac", "-f", "matroska"};
    args.insert(args.end(), output.begin(), output.end());
    args.push_back(fileUrl(writePath.empty() ? outputPath : writePath));
    return args;
}

// Raw samples carry no header: a rate other than the one piped in would change pitch and length
// without an error.
std::vector<std::string> ffmpegAudioArguments(int rate, const std::string& outputPath, const std::string& audioPath)
{
    std::vector<std::string> args = {"ffmpeg"};
    args.insert(args.end(), quiet.begin(), quiet.end());
    const std::vector<std::string> input = {"-f", "s16le", "-ar", std::to_string(rate), "-ac", "2", "-i", "pipe:0"};
    args.insert(args.end(), input.begin(), input.end());
    const std::vector<std::string> output = isMp4(outputPath)
                                                ? std::vector<std::string>{"-c:a", "aac", "-b:a", "192k", "-f", "ipod"}
                                                : std::vector<std::string>{"-c:a", "flac", "-f", "matroska"};
    args.insert(args.end(), output.begin(), output.end());
    args.push_back(fileUrl(audioPath));
    return args;
}

// Uses the same test as ffmpegAudioArguments, so the name's ending agrees with the container
// written.
std::string encodedAudioName(const std::string& outputPath) { return isMp4(outputPath) ? "music.m4a" : "music.mka"; }

// Nothing is encoded here, so audioPath must have been made for this same outputPath. Unlike in
// ffmpegMuxArguments, an empty writePath doesn't fall back on outputPath.
std::vector<std::string> ffmpegJoinArguments(const std::string& videoPath, const std::string& audioPath,
                                             const std::string& outputPath, const std::string& writePath)
{
    std::vector<std::string> args = {"ffmpeg"};
    args.insert(args.end(), quiet.begin(), quiet.end());
    const std::vector<std::string> inputs = {
        "-i", fileUrl(videoPath), "-i", fileUrl(audioPath), "-map", "0:v:0", "-map", "1:a:0", "-c", "copy",
    };
    args.insert(args.end(), inputs.begin(), inputs.end());
    const std::vector<std::string> output = isMp4(outputPath)
                                                ? std::vector<std::string>{"-movflags", "+faststart", "-f", "mp4"}
                                                : std::vector<std::string>{"-f", "matroska"};
    args.insert(args.end(), output.begin(), output.end());
    args.push_back(fileUrl(writePath));
    return args;
}

std::vector<std::string> ffmpegConcatArguments(const std::string& listPath, const std::string& audioPath,
                                               const std::string& outputPath, const std::string& writePath)
{
    std::vector<std::string> args = {"ffmpeg"};
    args.insert(args.end(), quiet.begin(), quiet.end());
    // "-f concat" and "-safe 0" belong to the list alone, as they precede its -i; the music's
    // format is still detected. "-safe 0" lifts the demuxer's limits on the file names listed.
    // Copying relies on segments encoded alike.
    const std::vector<std::string> inputs = {
        "-f",    "concat", "-safe", "0",  "-i",  fileUrl(listPath), "-i", fileUrl(audioPath), "-map",
        "0:v:0", "-map",   "1:a:0", "-c", "copy"};
    args.insert(args.end(), inputs.begin(), inputs.end());
    const std::vector<std::string> output = isMp4(outputPath)
                                                ? std::vector<std::string>{"-movflags", "+faststart", "-f", "mp4"}
                                                : std::vector<std::string>{"-f", "matroska"};
    args.insert(args.end(), output.begin(), output.end());
    args.push_back(fileUrl(writePath));
    return args;
}

std::string ffmpegMissingMessage()
{
    // The wording follows where the search looked, so the advice names a place that will be found
    // next time.
    if (platform::helpersBesideTheProgram)   // looked for beside the program, then on PATH (programSearchPath)
        return "ffmpeg.exe was found neither beside the program nor on PATH: a video capture (.mp4 or .mkv) needs it. "
               "Put ffmpeg.exe (a Windows build from https://ffmpeg.org/download.html) in the program's folder or in a "
               "folder on PATH, or capture into a folder of PNG frames instead.";
    return "ffmpeg was not found on PATH: a video capture (.mp4 or .mkv) needs it. Install it (for example "
           "\"apt-get install ffmpeg\") or capture into a folder of PNG frames instead.";
}
