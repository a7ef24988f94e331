// SPDX-License-Identifier: MIT
// options.cpp -- command-line parsing for the demo programs
#include "demo/options.h"

#include "data/show_contract.h"   // show::lastPosition: the last song position --start may name
#include "platform/process.h"     // programNameFrom: the usage line's program name

#include "demo_version.h"   // made at build time: DEMO_VERSION_TEXT

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>

namespace {

using namespace captureLimits;

// The limits as the help text and the messages write them.
std::string number(int value) { return std::to_string(value); }
// "%g" keeps six significant digits and drops trailing zeros, so 2.50 reads "2.5" and 90.0 reads
// "90". A value of a million or more would switch to exponent form. The longest text "%g" can give
// is well under the 32 bytes.
std::string number(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}
std::string sizeText(int width, int height) { return number(width) + "x" + number(height); }
// Used by both the help text and the --size refusal, so the two quote the same limits that
// parseSize applies.
std::string sizeRange()
{
    return "from " + sizeText(minimumWidth, minimumHeight) + " up to " + sizeText(maximumWidth, maximumHeight);
}

// Ends with a newline, which helpText and the refusal message in parseOptions rely on when they
// append to it. The view is copied into a std::string because the concatenation needs one on its
// left.
std::string usageLine(std::string_view program)
{
    return "usage: " + std::string(program) +
           " [--windowed] [--desktop] [--size WxH] [--no-sound] [--benchmark] [--capture PATH [--fps N] [--start P] "
           "[--duration S] "
           "[--jobs N]] "
           "[--help]\n";
}

// Built in pieces because the limits are inserted from the constants the parser checks against:
// change a limit there and the help follows.
std::string helpText(std::string_view program)
{
    std::string text = usageLine(program) +
                       "\n"
                       "Plays the show. Without options: full screen, music through the sound device.\n"
                       "\n"
                       "  --windowed       stay in a window (no display-mode change); not with --desktop\n"
                       "  --desktop        full screen at the display's own resolution, without changing the display\n"
                       "                   mode (the show letterboxed or pillarboxed to 16:9 inside it)\n"
                       "  --size WxH       draw the show at W x H pixels, window and capture alike\n";
    text += "                   (" + sizeRange() + "; 16:9 sizes have no bars)\n";
    text += "  --no-sound       play without a sound device: the music keeps the show's pace, unheard\n"
            "  --capture PATH   render the whole show offline, music in lockstep, and write it to PATH\n"
            "                   (never full screen, always with the music: not with --desktop or\n"
            "                   --no-sound; --windowed changes nothing):\n"
            "                   PATH ending in .mp4 or .mkv: a video with the music (needs ffmpeg);\n"
            "                   any other PATH: a folder (created if needed) that receives\n"
            "                   frame_000000.png, frame_000001.png, ... and music.wav\n"
            "                   (written into PATH.partial, which takes the place of an earlier\n"
            "                   capture at PATH when complete: interrupted or failed, it stays\n"
            "                   PATH.partial and PATH as it was; other files in PATH are kept);\n"
            "                   a second capture into a PATH being written is refused;\n"
            "                   other video extensions (.avi, .mov, .webm, ...) are refused;\n"
            "                   a relative PATH is taken from the current folder\n";
    text += "  --fps N          capture frame rate (default " + number(defaultFps) + ", " + number(minFps) + " to " +
            number(maxFps) + ")\n";
    text += "  --start P        begin the capture at song position P (default 0, at most " +
            number(show::lastPosition) + ")\n";
    text += "  --duration S     stop the capture after S seconds of show (default: the whole show;\n";
    text += "                   at most " + number(maxDurationSeconds) + ", one day)\n";
    text += "  --jobs N         render the capture in N processes at once, each taking one stretch of\n"
            "                   it (default: the processor cores, as many as the memory allows; 1: one\n"
            "                   process); the output is the same\n"
            "  --benchmark      play the show uncapped and print, at its end, the frames drawn per\n"
            "                   second in each song position, its longest frame and 99th percentile\n"
            "                   (the real window, the real music)\n"
            "  --help           show this text\n"
            "  --version        print the version and the commit it was built from\n"
            "\n"
            "Without a display the capture renders offscreen; it needs no sound device.\n";
    return text;
}

// Whole decimal number within low..high, both included. `out` is written only on success, so a
// refused value leaves the option's default in place.
bool parseInt(const std::string& text, int low, int high, int& out)
{
    // Ten characters hold every non-negative int; longer text is refused unread, even when it is
    // only padded with zeros.
    if (text.empty() || text.size() > 10)
        return false;
    char* end = nullptr;
    // strtol reports overflow through errno but never clears it, so an older error would otherwise
    // refuse a good number.
    errno = 0;
    const long value = std::strtol(text.c_str(), &end, 10);
    // strtol skips leading spaces and takes a sign, so the first character must be a digit: " 5",
    // "+5" and "-0" are refused here. `*end` catches trailing text, as in "30fps". The range is
    // tested while the value is still a long, so the cast below cannot lose anything.
    if (errno != 0 || *end != '\0' || value < low || value > high || !(text[0] >= '0' && text[0] <= '9'))
        return false;
    out = static_cast<int>(value);
    return true;
}

// Decimal seconds: digits with at most one point ("90", "2.5", ".5"), no
// sign, exponent or hexadecimal form.
bool parseSeconds(const std::string& text, double& out)
{
    const std::size_t point = text.find('.');
    // The character filter comes before strtod, which would also take "inf", "nan", "1e3" and
    // "0x10". An empty text passes this test, having no wrong character and no second point, which
    // is why emptiness is checked separately below.
    const bool decimal = text.find_first_not_of("0123456789.") == std::string::npos &&
                         (point == std::string::npos || text.find('.', point + 1) == std::string::npos) && text != ".";
    if (text.empty() || !decimal)
        return false;
    char* end = nullptr;
    errno = 0;
    const double value = std::strtod(text.c_str(), &end);
    // Zero is refused ("0", "0.0"), the maximum itself is accepted. A string of digits too long
    // for a double ends here through errno or isfinite.
    if (errno != 0 || *end != '\0' || !std::isfinite(value) || value <= 0 || value > maxDurationSeconds)
        return false;
    out = value;
    return true;
}

// A path ending in the extension of a video format the capture does not
// write: written as a folder of PNGs it would be a surprise, so it is refused.
bool isOtherVideoPath(const std::string& path)
{
    // Entries must be lower case with their dot, since the path's extension is lowered before it
    // is compared.
    static constexpr const char* others[] = {".avi", ".mov", ".webm", ".wmv", ".flv",  ".m4v", ".mpg", ".mpeg",
                                             ".ogv", ".3gp", ".ts",   ".mts", ".m2ts", ".gif", ".vob", ".asf"};
    // Searching for the dot and the separators together finds whichever comes last, so a dot in a
    // folder's name is not taken for an extension: "clips.avi/take1" stops at the slash and is
    // accepted, "clips/take1.avi" stops at the dot and is refused.
    const std::size_t dot = path.find_last_of("./\\");
    if (dot == std::string::npos || path[dot] != '.')
        return false;
    std::string extension = path.substr(dot);
    // Lowers ASCII letters only, independent of the locale, so "TAKE.MOV" is matched and bytes of
    // UTF-8 names pass unchanged.
    for (char& c : extension)
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    for (const char* other : others)
        if (extension == other)
            return true;
    return false;
}

// "1920x1080" within the accepted range.
bool parseSize(const std::string& text, int& width, int& height)
{
    // Splits at the first x, and parseInt refuses whatever does not fit on either side:
    // "1920x1080x2" leaves "1080x2" as the height, "x1080" an empty width. The width may already
    // be stored when the height is refused; parseOptions then fails as a whole.
    const std::size_t x = text.find_first_of("xX");
    if (x == std::string::npos)
        return false;
    return parseInt(text.substr(0, x), minimumWidth, maximumWidth, width) &&
           parseInt(text.substr(x + 1), minimumHeight, maximumHeight, height);
}

// Which options of a capture were given (each needs --capture).
struct CaptureOnlyGiven {
    // Kept apart from DemoOptions because a value equal to the default leaves no trace there:
    // "--start 0" without --capture must still be refused.
    bool fps = false, start = false, duration = false, jobs = false;
};

// Keep in step with applyValue: its last branch takes any name it does not test for as --duration,
// so an option added only here would be parsed as seconds.
bool takesValue(const std::string& name)
{
    return name == "--capture" || name == "--fps" || name == "--start" || name == "--duration" || name == "--size" ||
           name == "--jobs" || name == "--capture-worker" || name == "--capture-song";
}

// Keep in step with setSwitch, whose last branch sets `desktop` for any name it does not test for.
bool isSwitch(const std::string& name)
{
    return name == "--windowed" || name == "--no-sound" || name == "--desktop" || name == "--benchmark";
}

// The conditional picks one of the bool members itself, not its value, and the assignment sets
// that member.
void setSwitch(const std::string& name, DemoOptions& options)
{
    (name == "--windowed"    ? options.windowed
     : name == "--no-sound"  ? options.noSound
     : name == "--benchmark" ? options.benchmark
                             : options.desktop) = true;
}

// Takes the value of an option that has one; the reason it is refused, or "".
std::string applyValue(const std::string& name, const std::string& value, DemoOptions& options, CaptureOnlyGiven& given)
{
    if (name == "--capture") {
        if (value.empty())
            return "option '--capture' needs a non-empty PATH";
        // Checked before the path is stored. The extension alone decides, whether or not anything
        // exists at the path.
        if (isOtherVideoPath(value))
            return "cannot write '" + value +
                   "': the capture writes .mp4 or .mkv videos, or PNG frames into a folder (a PATH with no "
                   "video extension)";
        options.capturePath = value;
    } else if (name == "--size") {
        if (!parseSize(value, options.width, options.height))
            return "bad value '" + value + "' for --size (WIDTHxHEIGHT, " + sizeRange() + ")";
    } else if (name == "--fps") {
        if (!parseInt(value, minFps, maxFps, options.fps))
            return "bad value '" + value + "' for --fps (a whole number from " + number(minFps) + " to " +
                   number(maxFps) + ")";
        given.fps = true;
    } else if (name == "--jobs") {
        if (!parseInt(value, minJobs, maxJobs, options.jobs))
            return "bad value '" + value + "' for --jobs (a whole number from " + number(minJobs) + " to " +
                   number(maxJobs) + ")";
        given.jobs = true;
    } else if (name == "--capture-worker") {
        options.worker = WorkerAssignment::parse(value);
        if (!options.worker)
            return "bad value '" + value + "' for --capture-worker";
        options.jobs = 1;   // the worker draws its segment alone
    } else if (name == "--capture-song") {
        options.song = parseSongMeasure(value);
        if (!options.song)
            return "bad value '" + value + "' for --capture-song";
    } else if (name == "--start") {
        if (!parseInt(value, 0, show::lastPosition, options.startPosition))
            return "bad value '" + value + "' for --start (a song position from 0 to " + number(show::lastPosition) +
                   ", the song's last)";
        given.start = true;
    } else {
        // Reached for --duration alone, as takesValue admits no name without a branch here.
        if (!parseSeconds(value, options.durationSeconds))
            return "bad value '" + value + "' for --duration (seconds, more than 0 and at most " +
                   number(maxDurationSeconds) + ")";
        given.duration = true;
    }
    return {};
}

// Options that cannot hold together are refused rather than one silently
// winning: the reason, or "".
std::string contradiction(const DemoOptions& o, const CaptureOnlyGiven& given)
{
    // Runs after the last argument is read, so the order of the options on the command line does
    // not matter.
    if (o.desktop && o.windowed)
        return "options '--desktop' and '--windowed' exclude each other (full screen or a window: choose one)";
    if (o.capturing() && o.desktop)
        return "option '--desktop' has no meaning in a capture (it is drawn offscreen at --size)";
    if (o.capturing() && o.benchmark)
        return "option '--benchmark' has no meaning in a capture (its frames do not run in real time)";
    if (o.capturing() && o.noSound)
        return "option '--no-sound' has no meaning in a capture (it always records the music)";
    // --size is left out because it applies to the window too. The option named is the first in
    // this fixed order, not the first typed: "--jobs 2 --fps 30" complains about --fps. Worker and
    // song need no flag of their own, being set only when their option was given.
    if (!o.capturing() && (given.fps || given.start || given.duration || given.jobs || o.worker || o.song))
        return std::string("option '") +
               (given.fps        ? "--fps"
                : given.start    ? "--start"
                : given.duration ? "--duration"
                : given.jobs     ? "--jobs"
                : o.worker       ? "--capture-worker"
                                 : "--capture-song") +
               "' needs --capture";
    return {};
}

}   // namespace

// Reads the arguments left to right and stops at the first refusal, --help or --version. So
// "--bogus --help" is an error, while "--help --bogus" prints the help. Repeated and contradictory
// options are judged only after the loop.
OptionsResult parseOptions(int argc, const char* const* argv)
{
    // The program as every message names it, without the folder it was started from.
    const std::string programName = argc > 0 && argv[0] ? platform::programNameFrom(argv[0]) : std::string();
    // A view into programName, which must therefore live as long as `program` is used. "demo"
    // stands in when there is no usable argv[0].
    const std::string_view program = programName.empty() ? std::string_view("demo") : std::string_view(programName);
    OptionsResult result;
    // Returns a copy of `result`. The options read so far stay in it, so callers must go by the
    // exit code and text.
    auto fail = [&](const std::string& why) {
        result.exitCode = 2;
        result.text = std::string(program) + ": " + why + "\n" + usageLine(program) + "Try '" + std::string(program) +
                      " --help' for more information.\n";
        return result;
    };

    CaptureOnlyGiven given;
    std::map<std::string, std::string> values;   // the options with a value, as first given
    std::string repeated;                        // the first one given again
    for (int i = 1; i < argc; ++i) {
        // A null element is read as an empty argument, which the "--" prefix test below refuses.
        std::string arg = argv[i] ? argv[i] : "";
        if (arg == "--") {   // ends the options; the programs take no other arguments
            // A closing "--" with nothing behind it is accepted.
            if (i + 1 < argc)
                return fail(std::string("unexpected argument '") + (argv[i + 1] ? argv[i + 1] : "") + "'");
            break;
        }
        if (arg == "--help" || arg == "-h") {
            result.exitCode = 0;
            result.text = helpText(program);
            return result;
        }
        if (arg == "--version") {   // "demo640 1.0.0 (tavi-rulk-demo, git <commit>)"
            result.exitCode = 0;
            result.text = std::string(program) + " " DEMO_VERSION_TEXT "\n";
            return result;
        }
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test. Single-dash arguments other than -h end here too.
        if (arg.rfind("--", 0) != 0)
            return fail("unexpected argument '" + arg + "'");

        std::string name = arg, value;
        bool inlineValue = false;
        // Splits at the first '=', so the value may contain more of them: "--capture=a=b.mp4"
        // names the file "a=b.mp4".
        if (const std::size_t eq = arg.find('='); eq != std::string::npos) {
            name = arg.substr(0, eq);
            value = arg.substr(eq + 1);
            inlineValue = true;
        }
        // Switches never enter `values`, so giving one twice is harmless and accepted.
        if (isSwitch(name)) {
            if (inlineValue)
                return fail("option '" + name + "' takes no value");
            setSwitch(name, result.options);
            continue;
        }
        if (!takesValue(name))
            return fail("unknown option '" + name + "'");
        // Tests the flag rather than an empty value, so "--capture=" is refused as empty instead
        // of swallowing the next argument.
        if (!inlineValue) {
            if (i + 1 >= argc || !argv[i + 1])
                return fail("option '" + name + "' needs a value");
            // The next argument is the value whatever it looks like: in "--fps --start" the text
            // "--start" goes to parseInt and is refused. Advancing `i` keeps the loop from reading
            // it again as an option.
            value = argv[++i];
        }
        // An option given twice would leave one of its values silently unused
        // (refused below; a worker's coordinator adds its own --capture last).
        if (const auto [earlier, fresh] = values.emplace(name, value); !fresh && repeated.empty())
            repeated =
                "option '" + name + "' given twice ('" + earlier->second + "' and '" + value + "'): give it once";
        // Applied even when repeated, so for a worker the last value wins. A bad value is reported
        // before any repetition.
        if (const std::string why = applyValue(name, value, result.options, given); !why.empty())
            return fail(why);
    }
    // Waits for the end of the loop because --capture-worker may come after the repeated option.
    if (!repeated.empty() && !result.options.worker)
        return fail(repeated);
    if (const std::string why = contradiction(result.options, given); !why.empty())
        return fail(why);
    return result;
}

// Prints what parseOptions left to say and returns the exit code to end with. Without text nothing
// is printed and the code is passed on as it stands.
std::optional<int> reportOptions(const OptionsResult& result, std::FILE* out, std::FILE* err)
{
    if (result.text.empty())
        return result.exitCode;
    std::FILE* stream = result.exitCode.value_or(0) == 0 ? out : err;
    // Cleared so that a failure that sets no errno is reported as "write error" below, not with
    // some older reason.
    errno = 0;
    // The flush is part of the test: fputs may only fill the buffer, and a full disk then shows
    // when the buffer is written out.
    const bool written = std::fputs(result.text.c_str(), stream) >= 0 && std::fflush(stream) == 0;
    if (!written && stream == out) {   // --help into a full disk or a closed pipe: not a success
        // Saved at once, since the calls that follow may change errno.
        const int why = errno;
        // --version prints one line, --help many.
        const bool version = std::count(result.text.begin(), result.text.end(), '\n') <= 1;
        std::fprintf(err, "cannot write %s: %s\n", version ? "the version" : "the help text",
                     why ? std::strerror(why) : "write error");
        // Replaces the 0 of --help or --version. A refusal that cannot be written to `err` keeps
        // its own code, 2.
        return 1;
    }
    return result.exitCode;
}

// Makes the path absolute against the folder current at the time of the call, so it keeps its
// meaning if that folder changes later: "out" becomes "/home/show/out" when called in
// "/home/show". An empty path stays empty.
std::string wholeCapturePath(const std::string& path)
{
    if (path.empty())
        return path;
    // UTF-8 in and out on every system (std::string's bytes, as the command line gave them).
    const std::u8string given(path.begin(), path.end());
    std::error_code error;
    // The overload with an error code does not throw on a failed lookup of the current folder; the
    // path is then returned as given. Nothing needs to exist at the path.
    const std::filesystem::path whole = std::filesystem::absolute(std::filesystem::path(given), error);
    if (error)
        return path;
    const std::u8string text = whole.u8string();
    // Copies the UTF-8 bytes one by one, as std::u8string does not convert to std::string by
    // itself.
    return {text.begin(), text.end()};
}
