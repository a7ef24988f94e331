// SPDX-License-Identifier: MIT
// options_test.cpp -- the command line: accepted vectors and misuse (exit code 2)
#include "demo/options.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace {

// Runs parseOptions as main would. The vector comes in by value, so the program name can be put at
// index 0 without touching the caller's list; parsing starts after it, which is why an empty list
// counts as no arguments. The array has no closing null pointer as main's argv has, so
// parseOptions must stop by the count alone.
OptionsResult parse(std::vector<const char*> args)
{
    args.insert(args.begin(), "demo1024");
    return parseOptions(static_cast<int>(args.size()), args.data());
}

}   // namespace

TEST(Options, NoArgumentsIsTheRealTimeFullScreenShow)
{
    const OptionsResult r = parse({});
    // An empty exitCode means the program goes on to run; 0 after help and 2 after misuse both
    // mean it stops. The checks below rely on telling "no code" from "code 0".
    EXPECT_FALSE(r.exitCode);
    EXPECT_TRUE(r.text.empty());
    EXPECT_FALSE(r.options.capturing());
    EXPECT_TRUE(r.options.wantsFullscreen());
    EXPECT_EQ(r.options.fps, 60);
}

TEST(Options, GoodVectors)
{
    // What one accepted command line must give. An option left out shows its default: 60 frames a
    // second, start position 0, duration 0.
    struct Case {
        std::vector<const char*> args;
        std::string path;
        int fps, start;
        double duration;
        bool windowed, video, fullscreen;
    };
    // The rows mix "--name value" with "--name=value". A value is taken as it stands, so "-dir"
    // after --capture is a path and not an option. The last extension decides on video, in either
    // case: "a b;c.MKV" is one, while "x.mp4.d" is not. A lone "--" is accepted, and 47 is the
    // highest start position.
    const Case cases[] = {
        {{"--windowed"}, "", 60, 0, 0, true, false, false},
        {{"--capture", "out"}, "out", 60, 0, 0, false, false, false},
        {{"--capture=show.mp4", "--fps", "30"}, "show.mp4", 30, 0, 0, false, true, false},
        {{"--capture", "a b;c.MKV", "--fps=24", "--start", "12", "--duration", "2.5"},
         "a b;c.MKV",
         24,
         12,
         2.5,
         false,
         true,
         false},
        {{"--duration=10", "--capture", "-dir", "--windowed"}, "-dir", 60, 0, 10, true, false, false},
        {{"--capture", "x.mp4.d", "--"}, "x.mp4.d", 60, 0, 0, false, false, false},
        {{"--capture", "clip.avi/", "--start", "47"},
         "clip.avi/",
         60,
         47,
         0,
         false,
         false,
         false},   // plainly a folder
    };
    for (const Case& c : cases) {
        const OptionsResult r = parse(c.args);
        SCOPED_TRACE(c.path);
        // Stops the whole test at the first refused row, since the fields below say nothing once
        // parsing has failed; the parser's message is printed as the reason.
        ASSERT_FALSE(r.exitCode) << r.text;
        EXPECT_EQ(r.options.capturePath, c.path);
        EXPECT_EQ(r.options.fps, c.fps);
        EXPECT_EQ(r.options.startPosition, c.start);
        EXPECT_DOUBLE_EQ(r.options.durationSeconds, c.duration);
        EXPECT_EQ(r.options.windowed, c.windowed);
        EXPECT_EQ(r.options.capturesVideo(), c.video);
        // A window or a capture is each enough to turn full screen off, so no row of this table
        // expects it.
        EXPECT_EQ(r.options.wantsFullscreen(), c.fullscreen);
    }
}

TEST(Options, MisuseGivesUsageAndExitCodeTwo)
{
    struct Case {
        std::vector<const char*> args;
        const char* mentions;   // the message names the problem
    };
    // Number rows sit just past a limit (fps 0 and 1001, start 48, duration 86401, jobs 0 and 257)
    // or use forms the C library's own parsers would take: a leading blank in " 5", and "0x10",
    // "1e3", "+5", "nan" and "inf" for the duration. So the parser has to check the spelling as
    // well as the range. After "--" a word is still refused, as there are no positional arguments.
    const Case cases[] = {
        {{"--frobnicate"}, "unknown option '--frobnicate'"},
        {{"-x"}, "unexpected argument '-x'"},
        {{"stray"}, "unexpected argument 'stray'"},
        {{"--capture"}, "'--capture' needs a value"},
        {{"--capture="}, "non-empty PATH"},
        {{"--capture", "o", "--fps", "0"}, "--fps"},
        {{"--capture", "o", "--fps", "1001"}, "--fps"},
        {{"--capture", "o", "--fps", "60x"}, "--fps"},
        {{"--capture", "o", "--fps", "-5"}, "--fps"},
        {{"--capture", "o", "--fps", " 5"}, "--fps"},
        {{"--capture", "o", "--start", "256"}, "--start"},
        {{"--capture", "o", "--start", "48"}, "--start (a song position from 0 to 47, the song's last)"},
        // A video name the capture cannot write is refused, not made a folder of PNGs.
        {{"--capture", "x.avi"}, "cannot write 'x.avi': the capture writes .mp4 or .mkv videos"},
        {{"--capture", "Holiday.MOV"}, "cannot write 'Holiday.MOV'"},
        {{"--capture=out/x.webm"}, "cannot write 'out/x.webm'"},
        {{"--capture", "o", "--duration", "0"}, "--duration"},
        {{"--capture", "o", "--duration", "nan"}, "--duration"},
        {{"--capture", "o", "--duration", "inf"}, "--duration"},
        {{"--capture", "o", "--duration", "-1"}, "--duration"},
        {{"--fps", "30"}, "'--fps' needs --capture"},
        {{"--start", "3"}, "'--start' needs --capture"},
        {{"--duration", "3"}, "'--duration' needs --capture"},
        {{"--windowed=yes"}, "takes no value"},
        {{"--capture", "o", "--", "more"}, "unexpected argument 'more'"},
        {{"--capture", "o", "--duration", "86401"}, "at most 86400"},
        // Options that contradict each other are refused, not silently overruled.
        {{"--desktop", "--windowed"}, "'--desktop' and '--windowed' exclude each other"},
        {{"--capture", "o", "--desktop"}, "'--desktop' has no meaning in a capture"},
        {{"--no-sound", "--capture", "o.mp4"}, "'--no-sound' has no meaning in a capture"},
        {{"--capture", "o", "--jobs", "0"}, "--jobs (a whole number from 1 to 256)"},
        {{"--capture", "o", "--jobs", "257"}, "--jobs"},
        {{"--jobs", "2"}, "'--jobs' needs --capture"},
        {{"--capture", "o", "--capture-worker", "1:2"}, "--capture-worker"},
        {{"--capture", "o", "--capture-worker", "1:2:0:3:m.wav"}, "--capture-worker"},   // a channel is two descriptors
        {{"--capture", "o", "--capture-song", "12"}, "--capture-song"},
        {{"--capture", "o", "--capture-song", "-1:5"}, "--capture-song"},
        {{"--capture-song", "1:5"}, "'--capture-song' needs --capture"},
        {{"--capture", "o", "--benchmark"}, "'--benchmark' has no meaning in a capture"},
        {{"--capture", "a", "--capture", "b.mp4"}, "option '--capture' given twice ('a' and 'b.mp4')"},
        {{"--capture=a", "--fps", "30", "--fps=60"}, "option '--fps' given twice"},
        {{"--capture", "o", "--duration", "0x10"}, "--duration (seconds"},
        {{"--capture", "o", "--duration", "1e3"}, "--duration (seconds"},
        {{"--capture", "o", "--duration", "+5"}, "--duration (seconds"},
        {{"--capture", "o", "--duration", "1.2.3"}, "--duration (seconds"},
        {{"--capture", "o", "--duration", "."}, "--duration (seconds"},
    };
    for (const Case& c : cases) {
        const OptionsResult r = parse(c.args);
        SCOPED_TRACE(c.mentions);
        // Must be an ASSERT: the next line dereferences the optional, which is undefined when it
        // is empty.
        ASSERT_TRUE(r.exitCode);
        EXPECT_EQ(*r.exitCode, 2);
        // A substring match, so a row may hold the whole message or just the part that matters;
        // the usage line has to be in the same text.
        EXPECT_NE(r.text.find(c.mentions), std::string::npos) << r.text;
        EXPECT_NE(r.text.find("usage: demo1024"), std::string::npos) << r.text;
    }
}

TEST(Options, HelpEndsWithExitCodeZeroAndListsEveryOption)
{
    for (const char* help : {"--help", "-h"}) {
        // Help stands after a good option and before an unknown one. It wins over "--bogus": the
        // code is 0 and not 2.
        const OptionsResult r = parse({"--capture", "o", help, "--bogus"});
        ASSERT_TRUE(r.exitCode);
        EXPECT_EQ(*r.exitCode, 0);
        // These are pieces of the help text itself, placeholders included, so rewording an option
        // there means changing it here too.
        for (const char* option : {"--capture PATH", "--fps N", "--start P", "--duration S", "--jobs N", "--benchmark",
                                   "--windowed", "--help", "at most 86400", "not with --desktop or"})
            EXPECT_NE(r.text.find(option), std::string::npos) << option;
    }
}

TEST(Options, CapturePathIsMadeWholeFromTheWorkingDirectory)
{
    namespace fs = std::filesystem;
    // Builds the path through char8_t, which is read as UTF-8 on every system; a path made from a
    // plain std::string would use the system's own narrow encoding.
    const auto utf8 = [](const std::string& text) { return fs::path(std::u8string(text.begin(), text.end())); };
    const fs::path here = fs::current_path();
    const std::string elsewhere = (here / "abs.mkv").string();   // whole already, on every system
    struct Case {
        std::string given;
        fs::path whole;
    };
    // Expected paths are built from the current directory, so the test runs from any folder. The
    // last literal is split before its "e" because a hex escape takes in every hex digit that
    // follows: unsplit, "\x9fe" would be one escape too large for a char.
    const Case cases[] = {
        {"show.mp4", here / "show.mp4"},
        {"sub/frames", here / "sub" / "frames"},
        {elsewhere, elsewhere},
        {"gr\xc3\xb6\xc3\x9f"
         "e",
         here / utf8("gr\xc3\xb6\xc3\x9f"
                     "e")},   // UTF-8 bytes kept as they are
    };
    for (const Case& c : cases)
        EXPECT_EQ(utf8(wholeCapturePath(c.given)), c.whole) << c.given;
    EXPECT_EQ(wholeCapturePath(""), "");   // no capture
}

TEST(Options, HelpThatCannotBeWrittenIsAFailure)
{
    // --help or --version >/dev/full: the text is lost, and the exit code and the message say which.
    for (const auto& [option, what] : {std::pair{"--help", "the help text"}, std::pair{"--version", "the version"}}) {
        SCOPED_TRACE(option);
        // Opening this device succeeds and each write to it fails with ENOSPC. A short text such
        // as the version first sits in the stdio buffer, so reportOptions sees the failure only if
        // it flushes before choosing its exit code.
        std::FILE* full = std::fopen("/dev/full", "w");
        ASSERT_TRUE(full);
        std::FILE* err = std::tmpfile();
        ASSERT_TRUE(err);
        EXPECT_EQ(reportOptions(parse({option}), full, err), 1);
        std::fclose(full);
        // A stream open for both needs a reposition between writing and reading; this also goes
        // back to the message's start.
        std::rewind(err);
        char line[256] = "";
        ASSERT_TRUE(std::fgets(line, sizeof line, err));
        // strerror supplies the system's own wording, so the check doesn't depend on the C
        // library. fgets keeps the newline, hence the one at the end.
        EXPECT_EQ(std::string(line), std::string("cannot write ") + what + ": " + std::strerror(ENOSPC) + "\n");
        std::fclose(err);
    }
    // Written, it ends with 0.
    std::FILE* out = std::tmpfile();
    EXPECT_EQ(reportOptions(parse({"--help"}), out, stderr), 0);
    std::fclose(out);
}

TEST(Options, NoSoundIsAFlagOfTheRealTimeShow)
{
    EXPECT_TRUE(parse({"--no-sound", "--windowed"}).options.noSound);
    EXPECT_FALSE(parse({"--windowed"}).options.noSound);
    // A flag given a value is misuse, even for "yes".
    const OptionsResult r = parse({"--no-sound=yes"});
    ASSERT_TRUE(r.exitCode);
    EXPECT_EQ(*r.exitCode, 2);
    EXPECT_NE(parse({"--help"}).text.find("--no-sound"), std::string::npos);
}

TEST(Options, SizeAndDesktop)
{
    const OptionsResult r = parse({"--size", "1920x1080", "--desktop"});
    ASSERT_FALSE(r.exitCode) << r.text;
    // The argument is the fallback: with --size it is ignored (640 gives 1920), and without --size
    // it comes back unchanged, as 1024 does below.
    EXPECT_EQ(r.options.windowWidth(640), 1920);
    EXPECT_EQ(r.options.windowHeight(480), 1080);
    EXPECT_TRUE(r.options.desktop);
    EXPECT_TRUE(r.options.wantsFullscreen());
    const OptionsResult own = parse({});
    EXPECT_EQ(own.options.windowWidth(1024), 1024);
    EXPECT_EQ(own.options.windowHeight(768), 768);
    EXPECT_EQ(parse({"--size=320X180"}).options.windowWidth(640), 320);   // either x
    // 319 is one below the least width and 2161 one above the greatest height; the others lack a
    // part, have no digits or carry a third number. Each gets the same message with both limits.
    for (const char* bad : {"319x180", "3840x2161", "1920", "axb", "1920x1080x1"}) {
        const OptionsResult refused = parse({"--size", bad});
        ASSERT_TRUE(refused.exitCode) << bad;
        EXPECT_EQ(*refused.exitCode, 2);
        EXPECT_NE(refused.text.find("from 320x180 up to 3840x2160"), std::string::npos) << refused.text;
    }
}

TEST(Options, JobsAndTheHiddenWorkerOption)
{
    const OptionsResult jobs = parse({"--capture", "o", "--jobs=3"});
    ASSERT_FALSE(jobs.exitCode) << jobs.text;
    EXPECT_EQ(jobs.options.jobs, 3);
    EXPECT_FALSE(jobs.options.worker);
    EXPECT_EQ(parse({"--capture", "o"}).options.jobs, 0);   // as the machine allows

    // A worker's segment, given last by the coordinator: one process, whatever --jobs said.
    const OptionsResult worker = parse({"--capture", "o", "--jobs", "8", "--capture-worker=120:340:2:0,3:/t/m:x.wav"});
    // The value splits at its colons into first 120, end 340, 2 output threads and the descriptor
    // pair 0,3. What remains is the music path, which comes last so that it can hold a colon
    // itself: "/t/m:x.wav" stays whole.
    ASSERT_FALSE(worker.exitCode) << worker.text;
    ASSERT_TRUE(worker.options.worker);
    EXPECT_EQ(worker.options.jobs, 1);
    EXPECT_EQ(worker.options.worker->first, 120u);
    EXPECT_EQ(worker.options.worker->end, 340u);
    EXPECT_EQ(worker.options.worker->outputThreads, 2);
    EXPECT_EQ(worker.options.worker->musicPath, "/t/m:x.wav");
    EXPECT_EQ(worker.options.worker->channelIn, 0);
    EXPECT_EQ(worker.options.worker->channelOut, 3);
    // "-" in place of the pair means no channel, read back as -1 because 0 is a valid descriptor.
    // An empty segment, 0 to 0, is accepted.
    EXPECT_EQ(parse({"--capture", "o", "--capture-worker=0:0:0:-:m.wav"}).options.worker->channelIn, -1);
    // Two counts joined by a colon; the misuse table has the refused forms, a single number and a
    // negative first one.
    const OptionsResult song = parse({"--capture", "o", "--capture-song=8064:14520000"});
    ASSERT_TRUE(song.options.song);
    EXPECT_EQ(song.options.song->samplesBeforeStart, 8064u);
    EXPECT_EQ(song.options.song->length, 14520000u);
}
