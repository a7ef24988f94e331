// SPDX-License-Identifier: MIT
// ffmpeg_command.h -- the argument vectors of the two ffmpeg runs of a video capture
//
// Step 1 encodes the raw frames piped to ffmpeg's standard input into a
// video-only file; step 2 muxes that (copied, not re-encoded) with the WAV
// into the final .mp4 or .mkv. Paths are passed as "file:" URLs, so a path
// that starts with '-' or holds ':' is still read as a plain file name.
#pragma once

#include <string>
#include <vector>

struct RawVideoFormat {
    int width = 0;   // the frame's pixels; fed as I420 at the even size that holds them (yuv420.h)
    int height = 0;
    int fps = 60;
    int threads = 0;   // the encoder's threads; 0: as many as x264 picks for the machine
};

// Step 1: I420 pictures on stdin (converted by the capture, an odd edge
// padded with black) → H.264 (yuv420p) in a Matroska file: x264 at -crf 18
// with the veryfast preset. On 30 s of the show against its PNG capture:
// 46.7 dB mean PSNR with both in yuv420p (the PNGs converted by ffmpeg),
// 39.3 dB in RGB (against the PNGs as they are, the chroma's subsampling
// included); medium gave 48.3 against 46.8 at about 1.7 × the CPU when
// ffmpeg still converted the frames itself.
std::vector<std::string> ffmpegEncodeArguments(const RawVideoFormat& format, const std::string& videoPath);

// Step 2: video stream copied, the WAV as AAC (.mp4) or FLAC (.mkv), the
// container as outputPath's name asks, written to writePath (outputPath when empty).
std::vector<std::string> ffmpegMuxArguments(const std::string& videoPath, const std::string& wavPath,
                                            const std::string& outputPath, const std::string& writePath = {});

// The music alongside the video: raw 16-bit stereo samples at `rate` on
// stdin → AAC in an .m4a (for an .mp4 output) or FLAC in an .mka (.mkv).
std::vector<std::string> ffmpegAudioArguments(int rate, const std::string& outputPath, const std::string& audioPath);
// Where ffmpegAudioArguments writes, in `folder`, for outputPath's container.
std::string encodedAudioName(const std::string& outputPath);
// Step 2 when the music was encoded alongside: both streams copied.
std::vector<std::string> ffmpegJoinArguments(const std::string& videoPath, const std::string& audioPath,
                                             const std::string& outputPath, const std::string& writePath);

// Segments listed in a concat file (their names relative to it) joined with
// the encoded music, every stream copied.
std::vector<std::string> ffmpegConcatArguments(const std::string& listPath, const std::string& audioPath,
                                               const std::string& outputPath, const std::string& writePath);

// The message for a machine without ffmpeg.
std::string ffmpegMissingMessage();
