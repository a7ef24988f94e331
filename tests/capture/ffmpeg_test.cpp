// SPDX-License-Identifier: MIT
// ffmpeg_test.cpp -- argument vectors, missing ffmpeg, a real encode
#include "capture/capture_options.h"
#include "capture/capture_setup.h"
#include "capture/ffmpeg_command.h"
#include "capture/video_sink.h"
#include "capture/wav_writer.h"
#include "capture/yuv420.h"
#include "platform/child_process.h"

#include "harness/read_file.h"
#include "harness/temp_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;

namespace {

// A path a shell would split, run commands from and expand.
const std::string nastyName = "my show; touch pwned $(touch pwned2) 'q' *.mp4";

// Replaces an environment variable for one test.
class ScopedEnv {
public:
    // Keeps the name as a pointer, so it must outlive this object; the tests pass string literals.
    // The value may be a temporary, because setenv copies it.
    ScopedEnv(const char* name_, const std::string& value) : name(name_)
    {
        // The old value is copied before setenv, which may invalidate the pointer getenv returned.
        if (const char* old = std::getenv(name))
            saved = old;
        setenv(name, value.c_str(), 1);
    }
    // An empty optional means the variable was not set before, so it is removed again and not left
    // behind as an empty string.
    ~ScopedEnv()
    {
        if (saved)
            setenv(name, saved->c_str(), 1);
        else
            unsetenv(name);
    }

private:
    const char* name;
    std::optional<std::string> saved;
};

// Gives one element per recorded argument, which holds as long as no argument contains a newline.
// A file that cannot be opened gives an empty vector, so a run that never happened shows up as a
// failed comparison.
std::vector<std::string> readLines(const std::string& path)
{
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// A stand-in ffmpeg that records each run's arguments (one per line) and
// standard input, and creates the file its last argument names.
void writeFakeFfmpeg(const fs::path& bin)
{
    fs::create_directories(bin);
    const fs::path script = bin / "ffmpeg";
    // The run number is the count of .args files already there, so the first run logs as run.0 and
    // the second as run.1. Reading standard input to its end keeps the writing side from hitting a
    // closed pipe. The temporary stream closes at the end of this statement, which matters because
    // Linux refuses to execute a file still open for writing.
    std::ofstream(script) << "#!/bin/sh\n"
                             "n=$(ls \"$FAKE_FFMPEG_LOG\".*.args 2>/dev/null | wc -l)\n"
                             "printf '%s\\n' \"$@\" > \"$FAKE_FFMPEG_LOG.$n.args\"\n"
                             "cat > \"$FAKE_FFMPEG_LOG.$n.stdin\"\n"
                             "for a; do last=$a; done\n"
                             ": > \"${last#file:}\"\n";
    // A newly created file has no execute permission, and without it the script could not be
    // started.
    fs::permissions(script, fs::perms::owner_all);
}

std::vector<std::uint8_t> frameOf(int w, int h, std::uint8_t value)
{
    // Four bytes a pixel, all of the same value. The cast comes first so that the product is
    // computed in size_t and not in int.
    return std::vector<std::uint8_t>(static_cast<std::size_t>(w) * h * 4, value);
}

}   // namespace

TEST(FfmpegCommand, PathsStayWholeArgumentsAsFileUrls)
{
    const std::string out = "/tmp/" + nastyName;
    const auto encode = ffmpegEncodeArguments({320, 180, 30}, out + ".video.mkv");
    ASSERT_FALSE(encode.empty());
    EXPECT_EQ(encode.front(), "ffmpeg");
    EXPECT_EQ(encode.back(), "file:" + out + ".video.mkv");
    // Looks for the key directly followed by the value, at any place, so a repeated key such as -i
    // matches on any of its occurrences. The bound i + 1 < size also covers an empty vector.
    auto has = [](const std::vector<std::string>& args, const std::string& key, const std::string& value) {
        for (std::size_t i = 0; i + 1 < args.size(); ++i)
            if (args[i] == key && args[i + 1] == value)
                return true;
        return false;
    };
    // The input: the capture's own 4:2:0 pictures at the even size, no filter left to run.
    const std::vector<std::string> input(encode.begin(), std::find(encode.begin(), encode.end(), "-i"));
    // ffmpeg applies options to the next file named, so these must stand before -i to describe the
    // incoming pictures; after it they would describe the output. That is why only this slice is
    // searched.
    EXPECT_TRUE(has(input, "-s", "320x180"));
    EXPECT_TRUE(has(input, "-framerate", "30"));
    EXPECT_TRUE(has(input, "-pix_fmt", "yuv420p"));
    EXPECT_TRUE(has(encode, "-i", "pipe:0"));
    // Odd sizes go up to the next even number, 321 to 322 and 179 to 180, since 4:2:0 stores one
    // colour sample for each 2 x 2 block.
    EXPECT_TRUE(has(ffmpegEncodeArguments({321, 179, 60}, "v.mkv"), "-s", "322x180"));
    EXPECT_EQ(std::find(encode.begin(), encode.end(), "-vf"), encode.end());

    const auto mp4 = ffmpegMuxArguments("v.mkv", out + ".wav", out);
    EXPECT_EQ(mp4.back(), "file:" + out);
    EXPECT_TRUE(has(mp4, "-i", "file:v.mkv"));
    EXPECT_TRUE(has(mp4, "-i", "file:" + out + ".wav"));
    EXPECT_TRUE(has(mp4, "-c:v", "copy"));
    EXPECT_TRUE(has(mp4, "-c:a", "aac"));
    EXPECT_TRUE(has(mp4, "-f", "mp4"));
    // The upper-case extension must still select Matroska and FLAC, as checked below.
    const auto mkv = ffmpegMuxArguments("v.mkv", "m.wav", "-odd name.MKV");
    EXPECT_EQ(mkv.back(), "file:-odd name.MKV");   // never read as an option
    // Written elsewhere (a temporary), the container still follows the output's name.
    const auto part = ffmpegMuxArguments("v.mkv", "m.wav", out, out + ".part");
    EXPECT_EQ(part.back(), "file:" + out + ".part");
    EXPECT_TRUE(has(part, "-f", "mp4"));
    EXPECT_TRUE(has(mkv, "-c:a", "flac"));
    EXPECT_TRUE(has(mkv, "-f", "matroska"));

    // The music encoded alongside the frames, then both streams copied.
    const auto audio = ffmpegAudioArguments(44100, out, "/tmp/-a.m4a");
    EXPECT_EQ(audio.back(), "file:/tmp/-a.m4a");
    EXPECT_TRUE(has(audio, "-i", "pipe:0"));
    EXPECT_TRUE(has(audio, "-c:a", "aac"));
    EXPECT_TRUE(has(ffmpegAudioArguments(44100, "x.mkv", "a.mka"), "-c:a", "flac"));
    // The third argument chooses the container and the fourth is the file written, as with the mux
    // arguments.
    const auto join = ffmpegJoinArguments("v.mkv", "-a.m4a", out, out + ".part");
    EXPECT_TRUE(has(join, "-i", "file:-a.m4a"));
    EXPECT_TRUE(has(join, "-c", "copy"));
    EXPECT_TRUE(has(join, "-f", "mp4"));
    EXPECT_EQ(join.back(), "file:" + out + ".part");
}

TEST(FfmpegSink, ArgumentsAndConvertedFramesReachTheProgram)
{
    const TempFolder dir{"capture_"};
    writeFakeFfmpeg(dir.path() / "bin");
    // The fake's folder comes first so that it is found before an installed ffmpeg; the system
    // folders stay because the script needs ls, wc and cat.
    const ScopedEnv path("PATH", (dir.path() / "bin").string() + ":/usr/bin:/bin");
    const ScopedEnv log("FAKE_FFMPEG_LOG", dir / "run");

    const std::string out = dir / (nastyName);
    const int w = 7, h = 5;   // odd: the pictures are padded to 8 x 6
    // Copied out of the sink because the recorded arguments are compared after it has been
    // destroyed.
    std::string video, music, muxed;
    {
        FfmpegSink sink(out, w, h, 25);
        ASSERT_FALSE(sink.failed()) << sink.error();
        video = sink.videoPath();
        music = sink.musicPath();
        muxed = sink.muxPath();
        // The temporaries are in a private folder of their own beside the output.
        const fs::path work = fs::path(video).parent_path();
        EXPECT_EQ(work.parent_path(), fs::path(out).parent_path());
        EXPECT_EQ(fs::path(music).parent_path(), work);
        EXPECT_EQ(fs::path(muxed).parent_path(), work);
        EXPECT_EQ(fs::status(work).permissions() & fs::perms::all, fs::perms::owner_all);
        // The two frames have different values, so a swapped or repeated frame would change the
        // recorded input.
        EXPECT_TRUE(sink.writeFrame(frameOf(w, h, 1).data()));
        EXPECT_TRUE(sink.writeFrame(frameOf(w, h, 200).data()));
        WavWriter wav;
        // The sink only names the music file; the caller has to write and finish it before
        // finish() muxes it with the video.
        ASSERT_TRUE(wav.open(sink.musicPath()));
        ASSERT_TRUE(wav.finish(100));
        EXPECT_EQ(sink.drain(), 2u);
        ASSERT_TRUE(sink.finish(2)) << sink.error();
        EXPECT_FALSE(fs::exists(fs::path(video).parent_path()));   // temporaries gone, their folder too
    }

    std::vector<std::string> encode = ffmpegEncodeArguments({w, h, 25}, video);
    // The script records "$@", which leaves out the program name, so the expected vector drops it
    // too.
    encode.erase(encode.begin());
    EXPECT_EQ(readLines(dir / "run.0.args"), encode);
    // Each frame as its I420 picture, in order.
    const auto frames = readFile<std::vector<unsigned char>>(dir / "run.0.stdin");
    // Padded to 8 x 6, a picture takes 48 bytes of luma and 12 for each of the two chroma planes:
    // 72, or 144 for both frames.
    std::vector<unsigned char> pictures(2 * i420Bytes(w, h));
    bgraToI420(frameOf(w, h, 1).data(), w, h, pictures.data());
    bgraToI420(frameOf(w, h, 200).data(), w, h, pictures.data() + i420Bytes(w, h));
    EXPECT_EQ(frames, pictures);

    // Muxed into a temporary that then takes the output's name.
    std::vector<std::string> mux = ffmpegMuxArguments(video, music, out, muxed);
    mux.erase(mux.begin());
    EXPECT_EQ(readLines(dir / "run.1.args"), mux);
    // The fake creates only the file its last argument names, here the temporary, so the output
    // can exist only if the sink moved it there.
    EXPECT_TRUE(fs::exists(out));
    // Nothing was run by a shell.
    EXPECT_FALSE(fs::exists(dir.path() / "pwned"));
    EXPECT_FALSE(fs::exists(dir.path() / "pwned2"));
    // The embedded commands use relative names, so a shell would have left its files in its
    // working directory; both that of the test and the temporary folder are checked.
    EXPECT_FALSE(fs::exists("pwned"));
    EXPECT_FALSE(fs::exists("pwned2"));
}

TEST(FfmpegSink, MissingFfmpegIsNamedClearly)
{
    const TempFolder dir{"capture_"};
    const ScopedEnv path("PATH", dir.path().string());   // a PATH without ffmpeg
    EXPECT_FALSE(platform::findOnPath("ffmpeg", dir.path().string()));

    FfmpegSink sink(dir / "x.mp4", 8, 8, 60);
    EXPECT_TRUE(sink.failed());
    EXPECT_EQ(sink.error(), ffmpegMissingMessage());
    // Pins the wording itself, which the comparison with ffmpegMissingMessage() alone would not
    // do.
    EXPECT_NE(sink.error().find("ffmpeg was not found on PATH"), std::string::npos);

    CaptureOptions options;
    options.capturePath = dir / "show.mkv";
    std::string error;
    EXPECT_FALSE(prepareCapture(options, error));   // before any window is made
    EXPECT_EQ(error, ffmpegMissingMessage());
}

TEST(FfmpegSink, RealFfmpegMakesAVideoWithSound)
{
    const char* systemPath = std::getenv("PATH");
    // getenv gives null for an unset variable, and a std::string must not be built from null.
    if (!platform::findOnPath("ffmpeg", systemPath ? systemPath : ""))
        GTEST_SKIP() << "ffmpeg is not installed";
    const TempFolder dir{"capture_"};
    for (const char* name : {"clip.mp4", "clip two.mkv"}) {
        const std::string out = dir / name;
        // Five frames at 10 a second last 0.5 s, as long as the 22050 sample frames of music at
        // 44100 Hz.
        const int w = 64, h = 48, fps = 10;
        FfmpegSink sink(out, w, h, fps);
        ASSERT_FALSE(sink.failed()) << sink.error();
        for (int i = 0; i < 5; ++i)
            ASSERT_TRUE(sink.writeFrame(frameOf(w, h, static_cast<std::uint8_t>(i * 50)).data()));
        WavWriter wav;
        ASSERT_TRUE(wav.open(sink.musicPath()));
        std::vector<std::int16_t> tone(2 * 22050);
        for (std::size_t i = 0; i < tone.size(); ++i)
            tone[i] = static_cast<std::int16_t>((i / 2) % 100 < 50 ? 8000 : -8000);
        // The length is in sample frames, half the number of elements in the vector.
        ASSERT_TRUE(wav.append(tone.data(), 22050));
        ASSERT_TRUE(wav.finish());
        ASSERT_TRUE(sink.finish(5)) << sink.error();

        const auto bytes = readFile<std::vector<unsigned char>>(out);
        // Stops the test here on a short file, so that the byte accesses below stay in range.
        ASSERT_GT(bytes.size(), 100u);
        if (std::string(name).ends_with(".mp4"))
            EXPECT_EQ(std::string(bytes.begin() + 4, bytes.begin() + 8), "ftyp");
        else
            EXPECT_EQ(bytes[0], 0x1A);   // EBML magic
        if (platform::findOnPath("ffprobe", systemPath)) {
            platform::ChildProcess probe;
            std::string error;
            ASSERT_TRUE(probe.start({"ffprobe", "-v", "error", "-select_streams", "a:0", "-show_entries",
                                     "stream=codec_type", "-of", "csv=p=0", "file:" + out},
                                    false, error));
            EXPECT_EQ(probe.wait(), 0);
        }
    }
}
