// SPDX-License-Identifier: MIT
// output_files_test.cpp -- the WAV header and length, the PNG round trip
#include "capture/png_writer.h"
#include "capture/wav_writer.h"

#include "harness/read_file.h"
#include "harness/temp_folder.h"

#include <gtest/gtest.h>

#include <png.h>

#include <csignal>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <random>
#include <sys/mount.h>      // mount, umount: a small full file system
#include <sys/resource.h>   // setrlimit, getrlimit, RLIMIT_FSIZE
#include <sys/stat.h>       // mkfifo

namespace {

// Writes WAV and PNG files, reads them back whole and compares header fields, samples and pixels
// with what went in. le32 and le16 pick little-endian values out of the loaded bytes. The failure
// tests lower the process-wide file size limit around the writes and put it back before they check
// results, because the limit would also apply to whatever the process writes later. SIGXFSZ stays
// ignored after them.
std::uint32_t le32(const std::vector<unsigned char>& b, std::size_t at)
{
    // The bytes promote to int, so a top byte of 128 or more shifted by 24 would reach the sign
    // bit; the cast makes that shift unsigned.
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | std::uint32_t(b[at + 3]) << 24;
}
std::uint16_t le16(const std::vector<unsigned char>& b, std::size_t at)
{
    // The low byte comes first: 0xD2 0x04 gives 0x04D2, which is 1234.
    return std::uint16_t(b[at] | b[at + 1] << 8);
}

}   // namespace

TEST(WavWriter, HeaderAndSamplesForAKnownCount)
{
    const TempFolder dir{"capture_"};
    const std::string path = dir / "m.wav";
    WavWriter wav;
    ASSERT_TRUE(wav.open(path));
    std::vector<std::int16_t> samples;
    for (int i = 0; i < 1000; ++i) {   // 1000 frames: left rising, right falling (negative values)
        samples.push_back(static_cast<std::int16_t>(i * 30));
        // The extra -1 keeps left and right apart even in frame 0 (0 and -1). The last frame holds
        // 29970 and -29971, still within 16 bits.
        samples.push_back(static_cast<std::int16_t>(-i * 30 - 1));
    }
    // append() counts frames, not values: 600 frames are 1200 values, so the second call starts at
    // offset 1200.
    ASSERT_TRUE(wav.append(samples.data(), 600));
    ASSERT_TRUE(wav.append(samples.data() + 1200, 400));
    EXPECT_EQ(wav.frames(), 1000u);
    ASSERT_TRUE(wav.finish());

    const auto b = readFile<std::vector<unsigned char>>(path);
    ASSERT_EQ(b.size(), 44u + 4000u);
    EXPECT_EQ(std::memcmp(b.data(), "RIFF", 4), 0);
    // The RIFF size leaves out its own first 8 bytes, so of the 44 header bytes 36 count.
    EXPECT_EQ(le32(b, 4), 36u + 4000u);
    EXPECT_EQ(std::memcmp(b.data() + 8, "WAVEfmt ", 8), 0);
    EXPECT_EQ(le32(b, 16), 16u);   // PCM chunk
    EXPECT_EQ(le16(b, 20), 1u);    // PCM
    EXPECT_EQ(le16(b, 22), 2u);    // stereo
    EXPECT_EQ(le32(b, 24), 44100u);
    EXPECT_EQ(le32(b, 28), 44100u * 4);
    EXPECT_EQ(le16(b, 32), 4u);    // block align
    EXPECT_EQ(le16(b, 34), 16u);   // bits
    EXPECT_EQ(std::memcmp(b.data() + 36, "data", 4), 0);
    EXPECT_EQ(le32(b, 40), 4000u);
    // The first and last frames, and the two on either side of the join between the appends.
    for (int i : {0, 599, 600, 999}) {
        // The cast back to signed restores negative samples: the right value of frame 0 is read as
        // 65535 and becomes -1.
        EXPECT_EQ(static_cast<std::int16_t>(le16(b, 44 + i * 4)), samples[i * 2]);
        EXPECT_EQ(static_cast<std::int16_t>(le16(b, 46 + i * 4)), samples[i * 2 + 1]);
    }
}

TEST(WavWriter, FinishPadsWithSilenceOrCutsToTheFrameCount)
{
    const TempFolder dir{"capture_"};
    const std::vector<std::int16_t> loud(2 * 100, 1234);
    // With 100 frames appended, the targets drop everything, cut 60 frames, change nothing and add
    // 9900 silent frames.
    for (std::uint64_t target : {0u, 40u, 100u, 10000u}) {
        const std::string path = dir / ("w" + std::to_string(target) + ".wav");
        WavWriter wav;
        ASSERT_TRUE(wav.open(path));
        ASSERT_TRUE(wav.append(loud.data(), 100));
        ASSERT_TRUE(wav.finish(target));
        const auto b = readFile<std::vector<unsigned char>>(path);
        ASSERT_EQ(b.size(), 44 + target * 4) << target;
        EXPECT_EQ(le32(b, 40), target * 4);
        EXPECT_EQ(le32(b, 4), 36 + target * 4);
        if (target > 100) {
            // The last appended frame must survive next to the first silent one, so a padding that
            // starts one frame early or late fails.
            EXPECT_EQ(le16(b, 44 + 99 * 4), 1234u);
            EXPECT_EQ(le16(b, 44 + 100 * 4), 0u);
            EXPECT_EQ(le16(b, b.size() - 2), 0u);
        }
    }
}

TEST(WavWriter, AFullDiskLeavesAHeaderThatMatchesTheData)
{
    const TempFolder dir{"capture_"};
    const std::string path = dir / "full.wav";
    const std::vector<std::int16_t> loud(2 * 1000, 1234);
    // Every file of this process may grow to 10000 bytes: 44 + 2489 frames and 0 of the next.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    // Only the soft limit is lowered. The hard limit stays, so the process may raise the soft one
    // again without privileges.
    rlimit limit = saved;
    limit.rlim_cur = 10000;
    setrlimit(RLIMIT_FSIZE, &limit);
    WavWriter wav;
    ASSERT_TRUE(wav.open(path));
    bool wrote = true;
    // Two appends fit (8044 bytes); the third fails after 489 of its frames, which gives 2489 in
    // total.
    for (int i = 0; i < 5 && wrote; ++i)
        wrote = wav.append(loud.data(), 1000);
    // Padding is tried only after a failed append, while the limit still holds, so it has to fail
    // too. If no append had failed, padded would be true and the check below would report it.
    const bool padded = wrote || wav.finish(wav.frames() + 500);
    setrlimit(RLIMIT_FSIZE, &saved);
    EXPECT_FALSE(wrote);
    EXPECT_NE(wav.error().find("cannot write"), std::string::npos) << wav.error();
    EXPECT_EQ(wav.frames(), 2489u);   // the whole frames that reached the file
    EXPECT_FALSE(padded);
    EXPECT_TRUE(wav.isOpen());   // a failed padding leaves the file to be finished shorter
    // 2000 is below the 2489 frames on disk, so this finish cuts and needs no more room.
    ASSERT_TRUE(wav.finish(2000)) << wav.error();
    const auto b = readFile<std::vector<unsigned char>>(path);
    ASSERT_EQ(b.size(), 44u + 2000u * 4);
    EXPECT_EQ(le32(b, 40), 2000u * 4);
    EXPECT_EQ(le32(b, 4), 36u + 2000u * 4);
    EXPECT_EQ(le16(b, 44 + 1999 * 4), 1234u);
}

TEST(WavWriter, UnwritablePathIsReported)
{
    WavWriter wav;
    EXPECT_FALSE(wav.open("/nonexistent-folder/x.wav"));
    EXPECT_NE(wav.error().find("/nonexistent-folder/x.wav"), std::string::npos);
    // Without an open file even an empty append must report failure.
    EXPECT_FALSE(wav.append(nullptr, 0));
}

TEST(PngWriter, RoundTripKeepsEveryPixel)
{
    const TempFolder dir{"capture_"};
    const int w = 37, h = 23;   // odd sizes: no row padding hides an error
    std::vector<std::uint8_t> rgba(w * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint8_t* p = &rgba[(y * w + x) * 4];
            // Each channel follows its own formula, so swapped channels, rows or columns show up
            // as a mismatch. Only the third can pass 255, where the cast wraps it.
            p[0] = static_cast<std::uint8_t>(x * 7);
            p[1] = static_cast<std::uint8_t>(y * 11);
            p[2] = static_cast<std::uint8_t>((x ^ y) * 5 + 3);
            p[3] = static_cast<std::uint8_t>(x + y);   // not kept: the picture is opaque
        }
    std::string error;
    const std::string path = dir / "f.png";
    ASSERT_TRUE(writePng(path, w, h, rgba.data(), error)) << error;

    png_image image{};
    // libpng's simplified API requires the version to be set before the read begins. The call then
    // fills in the size and the format found in the file.
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&image, path.c_str())) << image.message;
    EXPECT_EQ(image.width, png_uint_32(w));
    EXPECT_EQ(image.height, png_uint_32(h));
    EXPECT_EQ(image.format & PNG_FORMAT_FLAG_ALPHA, 0u);
    // Must come before PNG_IMAGE_SIZE, which depends on the format: 37 * 23 * 3 = 2553 bytes here.
    image.format = PNG_FORMAT_RGB;
    std::vector<std::uint8_t> rgb(PNG_IMAGE_SIZE(image));
    // A row stride of 0 means tightly packed rows, which the index i * 3 + c below relies on.
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) << image.message;
    for (int i = 0; i < w * h; ++i)
        for (int c = 0; c < 3; ++c)
            ASSERT_EQ(rgb[i * 3 + c], rgba[i * 4 + c]) << "pixel " << i << " channel " << c;

    // Same pixels, same bytes: captures can be compared file by file.
    const std::string again = dir / "g.png";
    ASSERT_TRUE(writePng(again, w, h, rgba.data(), error));
    EXPECT_EQ(readFile<std::vector<unsigned char>>(path), readFile<std::vector<unsigned char>>(again));

    EXPECT_FALSE(writePng(dir / "no/such/folder.png", w, h, rgba.data(), error));
    EXPECT_FALSE(error.empty());
}

TEST(WavWriter, TheHeaderIsTrueAfterEveryAppend)
{
    // What a SIGKILL or a power cut finds: a valid WAV of the music so far.
    const TempFolder dir{"capture_"};
    const std::string path = dir / "live.wav";
    const std::vector<std::int16_t> samples(2 * 300, 7);
    WavWriter wav;
    ASSERT_TRUE(wav.open(path));
    for (std::uint32_t appended = 1; appended <= 3; ++appended) {
        ASSERT_TRUE(wav.append(samples.data(), 300));
        // The file is read while the writer still has it open and unfinished, so data and header
        // must both have left its buffers when append() returns. After the second append that is
        // 2400 data bytes and a RIFF size of 2436.
        const auto b = readFile<std::vector<unsigned char>>(path);
        ASSERT_EQ(b.size(), 44u + appended * 300 * 4);
        EXPECT_EQ(le32(b, 40), appended * 300 * 4);
        EXPECT_EQ(le32(b, 4), 36 + appended * 300 * 4);
    }
}

TEST(OutputFiles, ALinkOrFifoAtTheNameIsReplacedNeverFollowed)
{
    // Planted by someone else at the name the file gets, or at the PNG's temporary name.
    const TempFolder dir{"capture_"};
    const std::string victim = dir / "victim";
    std::ofstream(victim) << "not ours";
    const std::vector<std::uint8_t> rgba(4 * 4 * 4, 200);
    const std::vector<std::int16_t> samples(2 * 10, 1);
    struct Case {
        const char* name;
        bool png;
        bool atTemporary;
        bool fifo;
    };
    const Case cases[] = {
        {"a.wav", false, false, false}, {"b.wav", false, false, true}, {"c.png", true, false, false},
        {"d.png", true, false, true},   {"e.png", true, true, false},  {"f.png", true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir / c.name;
        // Only the PNG cases use a temporary name; the WAV cases plant at the final path.
        const std::string planted = c.atTemporary ? temporaryPngPath(path) : path;
        if (c.fifo)
            ASSERT_EQ(mkfifo(planted.c_str(), 0644), 0);   // an open would block
        else
            std::filesystem::create_symlink(victim, planted);
        std::string error;
        if (c.png) {
            ASSERT_TRUE(writePng(path, 4, 4, rgba.data(), error)) << error;
            // symlink_status looks at the entry itself, so a leftover link counts whether or not
            // its target exists.
            EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(temporaryPngPath(path))));
        } else {
            WavWriter wav;
            ASSERT_TRUE(wav.open(path)) << wav.error();
            ASSERT_TRUE(wav.append(samples.data(), 10));
            ASSERT_TRUE(wav.finish());
        }
        // Following the link here would find the victim, a regular file, and pass even if the link
        // were still in place.
        EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(path)));
        // "not ours" is 8 bytes; a write through the link would have changed that size.
        EXPECT_EQ(readFile<std::vector<unsigned char>>(victim).size(), 8u);
    }
}

TEST(PngWriter, AFullDiskSaysWhyAndLeavesNothing)
{
    const TempFolder dir{"capture_"};
    const int w = 64, h = 64;
    std::vector<std::uint8_t> noise(w * h * 4);
    for (std::size_t i = 0; i < noise.size(); ++i)
        noise[i] = static_cast<std::uint8_t>(i * 2654435761u >> 13);
    // By default this signal ends the process when a write passes the limit. Ignored, the write
    // fails with EFBIG, which the error text is checked for.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit limit = saved;
    limit.rlim_cur = 2000;   // less than the picture
    setrlimit(RLIMIT_FSIZE, &limit);
    std::string error;
    const bool wrote = writePng(dir / "f.png", w, h, noise.data(), error);
    setrlimit(RLIMIT_FSIZE, &saved);
    EXPECT_FALSE(wrote);
    EXPECT_NE(error.find(std::strerror(EFBIG)), std::string::npos) << error;   // the system's reason, not libpng's
    // Neither the picture nor its temporary file may remain.
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));

    // A file system that really fills up (libpng's own writes said "Write
    // Error" there): a 64 KB tmpfs, where we may mount one.
    const std::string small = dir / "small";
    std::filesystem::create_directories(small);
    // The mount is tried only as root. A skip leaves the test here, with the checks above already
    // made.
    if (geteuid() != 0 || mount("tmpfs", small.c_str(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "no tmpfs can be mounted here";
    // A fixed seed gives the same picture on every run. Random bytes hardly compress, so 200 * 200
    // * 3 = 120000 bytes of colour cannot fit in 64 KB.
    std::mt19937 random(7);
    std::vector<std::uint8_t> picture(200 * 200 * 4);   // about 120 KB as a PNG
    for (std::uint8_t& byte : picture)
        byte = static_cast<std::uint8_t>(random());
    const bool fitted = writePng(small + "/f.png", 200, 200, picture.data(), error);
    // Must be read before the unmount: afterwards the path shows the empty folder underneath, and
    // the check would pass whatever was left behind.
    const bool left = std::filesystem::is_empty(small);
    umount(small.c_str());
    EXPECT_FALSE(fitted);
    EXPECT_NE(error.find(std::strerror(ENOSPC)), std::string::npos) << error;
    EXPECT_TRUE(left);
}
