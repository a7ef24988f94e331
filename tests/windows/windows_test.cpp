// SPDX-License-Identifier: MIT
// windows_test.cpp -- the Windows code paths: the encoder child (quoting,
// the input pipe, exit codes, PATH lookup), the font fallback beside the
// program, Ctrl-C during a capture, the capture's output files, data files
#include "capture/png_writer.h"
#include "capture/wav_writer.h"
#include "platform/child_process.h"
#include "platform/data_files.h"
#include "platform/signals.h"
#include "platform/utf16_win.h"
#include "render/font_face.h"

#include "harness/read_file.h"
#include "harness/temp_folder.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

fs::path programFolder() { return fs::path(platform::executableFolder()); }

fs::path standIn() { return programFolder() / "stand_in_encoder.exe"; }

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

std::uint32_t le32(const std::string& b, std::size_t at)
{
    return static_cast<std::uint32_t>(static_cast<unsigned char>(b[at])) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 1])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 2])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 3])) << 24;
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
    const TempFolder temp("windows_test_");
    const fs::path report = temp / "report.txt";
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

    platform::ChildProcess child;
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
        EXPECT_EQ(got[i], hexUtf16(platform::utf16(arguments[i]))) << "argument " << i << ": [" << arguments[i] << "]";
    EXPECT_EQ(got.back(), "bytes " + std::to_string(frame.size()) + " sum " + std::to_string(sum));
}

// Without a pipe the child reads the NUL device (an immediate end of input).
TEST(WindowsChildProcess, WithoutAPipeTheChildReadsNothing)
{
    const TempFolder temp("windows_test_");
    const fs::path report = temp / "no_pipe.txt";   // not nul.txt: Windows reads that as the NUL device
    platform::ChildProcess child;
    std::string error;
    ASSERT_TRUE(child.start({standIn().string(), report.string(), "0"}, false, error)) << error;
    EXPECT_FALSE(child.write("x", 1));
    EXPECT_EQ(child.wait(), 0);
    const std::vector<std::string> got = lines(report);
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.back(), "bytes 0 sum 0");
}

TEST(WindowsChildProcess, AMissingProgramIsReportedAsMissing)
{
    platform::ChildProcess child;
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
    platform::ChildProcess child;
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
    const std::optional<std::string> found = platform::findOnPath("stand_in_encoder", path);
    ASSERT_TRUE(found.has_value());
    EXPECT_TRUE(fs::equivalent(*found, standIn()));
    EXPECT_FALSE(platform::findOnPath("stand_in_encoder", "C:\\no\\such\\folder").has_value());
    EXPECT_FALSE(platform::findOnPath("no-such-encoder-here", path).has_value());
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
    platform::clearInterrupt();
    platform::installInterruptHandlers();
    std::raise(SIGINT);
    EXPECT_EQ(platform::interruptSignal(), SIGINT);
    EXPECT_STREQ(platform::signalName(platform::interruptSignal()), "SIGINT");
    platform::clearInterrupt();
    platform::installInterruptHandlers();   // the runtime resets a handler once it has run
}

// An earlier capture's files at the names: the WAV starts afresh (nothing of
// the old, larger file is left) and its header is true after every append;
// a frame replaces the old one through its temporary, which does not stay.
TEST(WindowsOutputFiles, OldFilesAreReplacedAndTheWavHeaderIsAlwaysTrue)
{
    const TempFolder temp("windows_test_");
    const fs::path folder = temp / "outputs";
    fs::create_directories(folder);
    const fs::path wavPath = folder / "music.wav";
    const fs::path pngPath = folder / "frame_000001.png";
    for (const fs::path& old : {wavPath, pngPath})
        std::ofstream(old, std::ios::binary) << std::string(100000, 'x');

    WavWriter wav;
    ASSERT_TRUE(wav.open(wavPath.string())) << wav.error();
    const std::vector<std::int16_t> samples(2 * 300, 7);
    for (std::uint32_t appended = 1; appended <= 3; ++appended) {
        ASSERT_TRUE(wav.append(samples.data(), 300)) << wav.error();
        const std::string b = readFile(wavPath);
        ASSERT_EQ(b.size(), 44u + appended * 300 * 4);
        EXPECT_EQ(b.substr(0, 4), "RIFF");
        EXPECT_EQ(le32(b, 40), appended * 300 * 4);
        EXPECT_EQ(le32(b, 4), 36 + appended * 300 * 4);
    }
    EXPECT_TRUE(wav.finish(900));

    const std::vector<std::uint8_t> rgba(8 * 4 * 4, 200);
    std::string error;
    ASSERT_TRUE(writePng(pngPath.string(), 8, 4, rgba.data(), error)) << error;
    EXPECT_EQ(readFile(pngPath).substr(1, 3), "PNG");
    EXPECT_FALSE(fs::exists(temporaryPngPath(pngPath.string())));
    // The temporary sits beside the frame, whichever separator the path uses.
    EXPECT_EQ(temporaryPngPath("C:\\out\\f.png"), "C:\\out\\.f.png.part");
}

// Threads that write frames and end leave the heap whole: nothing of the
// writer lives on in a thread's own storage, whose destructors MinGW runs
// after that storage is freed.
TEST(WindowsOutputFiles, ThreadsThatWriteFramesAndEndLeaveTheHeapWhole)
{
    const TempFolder dir("windows_test_");
    const std::vector<std::uint8_t> rgba(64 * 64 * 4, 90);
    for (int round = 0; round < 50; ++round) {
        std::vector<std::thread> writers;
        for (int t = 0; t < 4; ++t)
            writers.emplace_back([&, t] {
                std::string error;
                const std::string path = (dir.path() / ("f" + std::to_string(t) + ".png")).string();
                EXPECT_TRUE(writePng(path, 64, 64, rgba.data(), error)) << error;
            });
        for (std::thread& writer : writers)
            writer.join();
        ASSERT_TRUE(HeapValidate(GetProcessHeap(), 0, nullptr)) << "after round " << round;
    }
}

// Only regular files are data files; a folder at the name says so.
TEST(WindowsDataFiles, AFolderIsRefusedAndAFileOpensWithItsSize)
{
    const TempFolder temp("windows_test_");
    const fs::path folder = temp / "data";
    fs::create_directories(folder / "song.it");
    std::ofstream(folder / "heli.obj", std::ios::binary) << "v 0 0 0\n";
    std::string why;
    EXPECT_FALSE(platform::openDataFile((folder / "song.it").string(), why));
    EXPECT_EQ(why, "it is a directory");
    {   // closed before the folder is removed: Windows keeps an open file
        std::uint64_t size = 0;
        const platform::FileHandle file = platform::openDataFile((folder / "heli.obj").string(), why, &size);
        EXPECT_TRUE(file) << why;
        EXPECT_EQ(size, 8u);
    }
    EXPECT_FALSE(platform::openDataFile((folder / "missing.it").string(), why));
    EXPECT_FALSE(why.empty());
}

// Folder and file names beyond ASCII: a char path is UTF-8 both ways through
// std::filesystem (characters beyond U+FFFF too), a byte string that is no
// UTF-8 is refused, and the runtime's own file calls (the capture's writers)
// and the wide Win32 calls agree on the name of a folder made through it.
TEST(WindowsPaths, NamesBeyondAsciiAreUtf8Everywhere)
{
    EXPECT_EQ(GetACP(), static_cast<UINT>(CP_UTF8)) << "the manifest's code page";
    for (const std::string name :
         {"plain", "Zoë Müller", "größe", "日本語のフォルダ", "🎵 frames 😀", "ÿ\u0100\u07ff\u0800\uffee"}) {
        const fs::path path(name);
        EXPECT_EQ(hexUtf16(path.wstring()), hexUtf16(platform::utf16(name))) << name;
        EXPECT_EQ(path.string(), name);
        EXPECT_EQ((fs::path("C:\\") / name).string(), "C:\\" + name);
    }
    for (const std::string broken : {"\xff", "a\xc3", "\xed\xa0\x80", "\xc0\xaf", "\xf4\x90\x80\x80"})
        EXPECT_ANY_THROW(fs::path{broken}) << hexUtf16(platform::utf16(broken));

    const TempFolder temp("windows_test_");
    const std::string folder = (temp.path() / "Zoë Müller" / "zoë frames").string();
    fs::create_directories(folder);
    const std::wstring wideFolder = temp.path().wstring() + L"\\Zo\u00eb M\u00fcller\\zo\u00eb frames";
    EXPECT_EQ(GetFileAttributesW(wideFolder.c_str()) & FILE_ATTRIBUTE_DIRECTORY,
              static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY));
    std::string error;
    const std::vector<std::uint8_t> rgba(4 * 4 * 4, 90);
    ASSERT_TRUE(writePng(folder + "\\frame_000000.png", 4, 4, rgba.data(), error)) << error;
    WavWriter wav;
    ASSERT_TRUE(wav.open(folder + "\\music.wav")) << wav.error();
    EXPECT_TRUE(wav.finish(0));
    for (const wchar_t* file : {L"\\frame_000000.png", L"\\music.wav"})
        EXPECT_NE(GetFileAttributesW((wideFolder + file).c_str()), INVALID_FILE_ATTRIBUTES);
    std::vector<std::string> listed;
    for (const fs::directory_entry& entry : fs::directory_iterator(fs::path(folder).parent_path().parent_path()))
        listed.push_back(entry.path().filename().string());
    EXPECT_EQ(listed, std::vector<std::string>{"Zoë Müller"});
}

// From a current folder named beyond ASCII, a data file there is found and
// named right, and the folder searched is printed as it is called.
TEST(WindowsPaths, DataIsFoundFromACurrentFolderBeyondAscii)
{
    const TempFolder temp("windows_test_");
    const fs::path here = temp / "Zoë Müller";
    fs::create_directories(here);
    std::ofstream(here / "song.it", std::ios::binary) << "IMPM";
    wchar_t before[MAX_PATH];
    ASSERT_NE(GetCurrentDirectoryW(MAX_PATH, before), 0u);
    ASSERT_TRUE(SetCurrentDirectoryW(here.wstring().c_str()));
    const platform::DataFileSearch found = platform::findDataFile("song.it", "");
    const platform::DataFileSearch missing = platform::findDataFile("nothing.it", "");
    SetCurrentDirectoryW(before);
    EXPECT_TRUE(found.found);
    ASSERT_FALSE(missing.folders.empty());
    EXPECT_EQ(missing.folders.front(), here.string());
    EXPECT_NE(missing.folders.front().find("Zoë Müller"), std::string::npos);
}
