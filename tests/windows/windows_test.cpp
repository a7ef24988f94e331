// windows_test.cpp -- the Windows code paths: the encoder child (quoting,
// the input pipe, exit codes, PATH lookup), the font fallback beside the
// program, Ctrl-C during a capture
#include "demo/capture/child_process.h"
#include "demo/capture/interrupt.h"
#include "platform/data_files.h"
#include "render/font_face.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

fs::path programFolder() { return fs::path(platform::executableFolder()); }

fs::path standIn() { return programFolder() / "stand_in_encoder.exe"; }

fs::path scratch(const char* name)
{
    const fs::path p =
        fs::temp_directory_path() / (std::string("windows_test_") + name + "_" + std::to_string(GetCurrentProcessId()));
    fs::remove_all(p);
    return p;
}

std::string hexUtf16(const std::wstring& text)
{
    std::string hex;
    char digits[8];
    for (wchar_t c : text) {
        std::snprintf(digits, sizeof digits, "%04x", static_cast<unsigned>(c));
        hex += digits;
    }
    return hex;
}

std::wstring wide(const std::string& utf8)
{
    std::wstring out(utf8.size(), L'\0');
    out.resize(static_cast<std::size_t>(MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()),
                                                            out.data(), static_cast<int>(out.size()))));
    return out;
}

std::vector<std::string> lines(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::vector<std::string> all;
    for (std::string line; std::getline(in, line);)
        all.push_back(line);
    return all;
}

}   // namespace

// Every argument reaches the child exactly as given: blanks, quotes,
// backslashes before quotes and at the end, empty arguments, shell
// characters, non-ASCII text.
TEST(WindowsChildProcess, ArgumentsArriveUnchangedAndInputIsPiped)
{
    const fs::path report = scratch("report.txt");
    const std::vector<std::string> tricky = {
        "",
        "plain",
        "two words",
        "quote\"inside",
        "trailing\\",
        "C:\\a b\\",
        "\\\\server\\share",
        "back\\\\\"quote",
        "tab\there",
        "%PATH% & | < > ^",
        "my show; $(x) 'q' *.mp4",
        "\xc3\xa9t\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac",
    };
    std::vector<std::string> arguments = {standIn().string(), report.string(), "7"};
    arguments.insert(arguments.end(), tricky.begin(), tricky.end());

    ChildProcess child;
    std::string error;
    ASSERT_TRUE(child.start(arguments, true, error)) << error;
    std::vector<unsigned char> frame(3 << 20);   // larger than the pipe: the writes must wait for the reader
    unsigned long long sum = 0;
    for (std::size_t i = 0; i < frame.size(); ++i) {
        frame[i] = static_cast<unsigned char>(i * 7 + (i >> 12));
        sum = sum * 31 + frame[i];
    }
    ASSERT_TRUE(child.write(frame.data(), frame.size())) << "the child ended with " << child.wait();
    EXPECT_EQ(child.wait(), 7);

    const std::vector<std::string> got = lines(report);
    ASSERT_EQ(got.size(), arguments.size() + 1);
    for (std::size_t i = 1; i < arguments.size(); ++i)
        EXPECT_EQ(got[i], hexUtf16(wide(arguments[i]))) << "argument " << i << ": [" << arguments[i] << "]";
    EXPECT_EQ(got.back(), "bytes " + std::to_string(frame.size()) + " sum " + std::to_string(sum));
    fs::remove(report);
}

// Without a pipe the child reads the NUL device (an immediate end of input).
TEST(WindowsChildProcess, WithoutAPipeTheChildReadsNothing)
{
    const fs::path report = scratch("nul.txt");
    ChildProcess child;
    std::string error;
    ASSERT_TRUE(child.start({standIn().string(), report.string(), "0"}, false, error)) << error;
    EXPECT_FALSE(child.write("x", 1));
    EXPECT_EQ(child.wait(), 0);
    const std::vector<std::string> got = lines(report);
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.back(), "bytes 0 sum 0");
    fs::remove(report);
}

TEST(WindowsChildProcess, AMissingProgramIsReportedAsMissing)
{
    ChildProcess child;
    std::string error;
    bool missing = false;
    EXPECT_FALSE(child.start({"no-such-encoder-here", "x"}, true, error, &missing));
    EXPECT_TRUE(missing);
    EXPECT_NE(error.find("no-such-encoder-here"), std::string::npos);
    EXPECT_FALSE(child.running());
}

// A child that quits early: the writes fail instead of blocking or killing us.
TEST(WindowsChildProcess, WritingToAChildThatHasGoneFails)
{
    ChildProcess child;
    std::string error;
    // Too few arguments: the stand-in exits at once with 100, reading nothing.
    ASSERT_TRUE(child.start({standIn().string()}, true, error)) << error;
    std::vector<unsigned char> block(1 << 20);
    bool failed = false;
    for (int i = 0; i < 64 && !failed; ++i)
        failed = !child.write(block.data(), block.size());
    EXPECT_TRUE(failed);
    EXPECT_EQ(child.wait(), 100);
}

// PATH entries are separated by ';', may be quoted, and ".exe" is implied.
TEST(WindowsChildProcess, FindOnPathUsesSemicolonsAndTheExeExtension)
{
    const std::string folder = programFolder().string();
    const std::string path = "C:\\no\\such\\folder;\"" + folder + "\";C:\\other";
    const std::optional<std::string> found = findOnPath("stand_in_encoder", path);
    ASSERT_TRUE(found.has_value());
    EXPECT_TRUE(fs::equivalent(*found, standIn()));
    EXPECT_FALSE(findOnPath("stand_in_encoder", "C:\\no\\such\\folder").has_value());
    EXPECT_FALSE(findOnPath("no-such-encoder-here", path).has_value());
}

// The zip's fonts\ folder beside the program stands in for Impact and
// Wingdings when Windows has neither (as under Wine), so the titles never vanish.
TEST(WindowsFonts, ImpactFallsBackOnTheFacesBesideTheProgram)
{
    const FontFace impact("Impact", true, true);
    ASSERT_TRUE(impact.ok());
    if (impact.family() != "Impact") {
        EXPECT_EQ(impact.family(), "DejaVu Sans Condensed");
        EXPECT_NE(impact.file().find("DejaVuSansCondensed-BoldOblique.ttf"), std::string::npos);
        EXPECT_FALSE(impact.embolden());       // the bold oblique face itself, as on Linux:
        EXPECT_FALSE(impact.hasTransform());   // neither emboldened nor sheared
    }
    // Upright, the same family's bold face.
    const FontFace upright("Impact", false, false);
    ASSERT_TRUE(upright.ok());
    if (upright.family() != "Impact") {
        EXPECT_NE(upright.file().find("DejaVuSansCondensed-Bold.ttf"), std::string::npos);
    }
    const FontFace wingdings("Wingdings", false, false);
    EXPECT_TRUE(wingdings.ok());
    const FontFace none("No Such Family Anywhere", false, false);
    EXPECT_FALSE(none.ok());
}

// Ctrl-C reaches the C runtime's SIGINT handler, which only notes it.
TEST(WindowsInterrupt, CtrlCIsNotedAsSigint)
{
    clearInterrupt();
    installInterruptHandlers();
    std::raise(SIGINT);
    EXPECT_EQ(interruptSignal(), SIGINT);
    EXPECT_STREQ(signalName(interruptSignal()), "SIGINT");
    clearInterrupt();
    installInterruptHandlers();   // the runtime resets a handler once it has run
}
