// SPDX-License-Identifier: MIT
// it_reader_test.cpp -- the IT structure checks (failure texts, hostile sizes) and pattern unpacking
#include "harness/test_songs.h"
#include "player/it_reader.h"
#include "player/player.h"
#include "player/xmp_handle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>

namespace {

using Bytes = std::vector<std::uint8_t>;

// The low byte goes first, as IT files store numbers: 0x80000001 becomes 01 00 00 80. The four
// bytes from `at` must already exist, since nothing here grows the buffer or checks the index.
void put32(Bytes& b, std::size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}
// Low byte first, like put32, but two bytes: bits above the 16th are dropped, so 65536 would be
// stored as 0.
void put16(Bytes& b, std::size_t at, std::uint32_t v)
{
    b[at] = v & 0xFF;
    b[at + 1] = (v >> 8) & 0xFF;
}

// Turns the reader's verdict into one string, so a single comparison covers both acceptance and a
// refusal with its text. An exception of another type is not caught here and makes gtest fail the
// test.
std::string readerText(const Bytes& b)
{
    try {
        readItStructure(b);
    } catch (const MikModException& e) {
        return e.message;
    }
    return "(accepted)";
}

// Instrument mode, one instrument, one sample, two patterns.
itwriter::Song fullSong(bool sampleData)
{
    itwriter::Song song = testsongs::basic(2);
    song.useInstruments = true;
    itwriter::Instrument ins;
    ins.mapAllNotesTo(1);
    song.instruments.push_back(ins);
    // Without points there is no sample data behind the patterns that a cut inside a pattern would
    // remove too, so the pattern error is the one left to report. The loop goes as well, having
    // nothing to run over.
    if (!sampleData)
        song.samples[0].data16.clear(), song.samples[0].loop = false;
    return song;
}

// One way to break a good file. `damage` edits the bytes in place and finds its targets through
// the layout of that same file; `text` is the exact message expected afterwards.
struct Case {
    const char* what;
    bool sampleData;
    std::function<void(Bytes&, const itwriter::Layout&)> damage;
    const char* text;
};

TEST(ItReader, EveryFailureGivesItsText)
{
    // The cuts sit one byte short of what a structure needs: 0xBF of the header's 0xC0 bytes, 553
    // of an instrument's 554, 79 of a sample header's 80, 7 of a pattern header's 8. The huge
    // values catch 32-bit sums that wrap: pattern offset 0xFFFFFFFC plus 8 would come out as 4,
    // inside the file, and 0x80000001 points of two bytes would come out as 2 bytes.
    const Case cases[] = {
        {"three bytes", true, [](Bytes& b, auto&) { b.resize(3); }, "Unknown module type"},
        {"other magic", true, [](Bytes& b, auto&) { std::memcpy(b.data(), "MThd", 4); }, "Unknown module type"},
        {"instrument file", true, [](Bytes& b, auto&) { std::memcpy(b.data(), "IMPI", 4); },
         "Old impulse formats are not supported"},
        {"compressed", true, [](Bytes& b, auto&) { std::memcpy(b.data(), "ziRC", 4); },
         "Can't load compressed modules"},
        {"magic only", true, [](Bytes& b, auto&) { b.resize(4); }, "Header too short"},
        {"cut in header", true, [](Bytes& b, auto&) { b.resize(0xBF); }, "Header too short"},
        {"cut in orders", true, [](Bytes& b, auto& l) { b.resize(l.orderListOffset + 1); }, "Header too short"},
        {"cut in instrument table", true, [](Bytes& b, auto& l) { b.resize(l.instrumentTableOffset + 3); },
         "Header too short"},
        {"cut in sample table", true, [](Bytes& b, auto& l) { b.resize(l.sampleTableOffset + 2); }, "Header too short"},
        {"cut in pattern table", true, [](Bytes& b, auto& l) { b.resize(l.tablesEnd - 1); }, "Header too short"},
        {"huge counts", true,
         [](Bytes& b, auto&) {
             // Order, instrument, sample and pattern counts at their 16-bit limit: one byte per
             // order and four per table entry make 65535 * 13 = 851955 bytes of tables, far more
             // than the file has.
             put16(b, 0x20, 0xFFFF);
             put16(b, 0x22, 0xFFFF);
             put16(b, 0x24, 0xFFFF);
             put16(b, 0x26, 0xFFFF);
         },
         "Header too short"},
        {"no orders", true, [](Bytes& b, auto&) { put16(b, 0x20, 0); }, "Nothing to play, no orders"},
        {"only markers", true,
         [](Bytes& b, auto& l) {
             // 254 and 255 are markers in the order list, not pattern numbers, so a list that has
             // entries can still name nothing to play.
             b[l.orderListOffset] = 254;
             b[l.orderListOffset + 1] = 255;
         },
         "Nothing to play, no orders"},
        {"cut at instrument", true, [](Bytes& b, auto& l) { b.resize(l.instrumentOffsets[0]); }, "Not an instrument"},
        {"cut in instrument", true, [](Bytes& b, auto& l) { b.resize(l.instrumentOffsets[0] + 553); },
         "Not an instrument"},
        {"instrument magic", true, [](Bytes& b, auto& l) { b[l.instrumentOffsets[0]] = 'X'; }, "Not an instrument"},
        {"instrument offset past 4 GiB", true,
         [](Bytes& b, auto& l) { put32(b, l.instrumentTableOffset, 0xFFFFFFF0u); }, "Not an instrument"},
        {"cut in sample header", true, [](Bytes& b, auto& l) { b.resize(l.sampleOffsets[0] + 79); }, "Not a sample"},
        {"sample magic", true, [](Bytes& b, auto& l) { b[l.sampleOffsets[0] + 3] = 'X'; }, "Not a sample"},
        {"cut in sample data", true, [](Bytes& b, auto&) { b.resize(b.size() - 1); }, sampleDataCutText},
        {"sample length overflowing 32 bits", true,
         [](Bytes& b, auto& l) { put32(b, l.sampleOffsets[0] + 0x30, 0x80000001u); }, sampleDataCutText},
        {"sample data offset past 4 GiB", true,
         [](Bytes& b, auto& l) { put32(b, l.sampleOffsets[0] + 0x48, 0xFFFFFFFFu); }, sampleDataCutText},
        {"compressed sample too long for the file", true,
         [](Bytes& b, auto& l) {
             // The compressed flag matters here: the size in the file no longer follows from the
             // point count, so the check needs a lower bound. At one bit per point, 0x7FFFFFFF
             // points still take about 268 million bytes.
             b[l.sampleOffsets[0] + 0x12] |= 0x08;
             put32(b, l.sampleOffsets[0] + 0x30, 0x7FFFFFFFu);
         },
         sampleDataCutText},
        {"cut in pattern header", false, [](Bytes& b, auto& l) { b.resize(l.patternOffsets[1] + 7); },
         "Invalid pattern"},
        {"cut in pattern data", false, [](Bytes& b, auto& l) { b.resize(l.patternOffsets[1] + 9); }, "Invalid pattern"},
        {"packed length 0", false, [](Bytes& b, auto& l) { put16(b, l.patternOffsets[0], 0); }, "Invalid pattern"},
        {"31 rows", false, [](Bytes& b, auto& l) { put16(b, l.patternOffsets[0] + 2, 31); }, "Invalid pattern"},
        {"201 rows", false, [](Bytes& b, auto& l) { put16(b, l.patternOffsets[0] + 2, 201); }, "Invalid pattern"},
        {"pattern offset past 4 GiB", false, [](Bytes& b, auto& l) { put32(b, l.patternTableOffset, 0xFFFFFFFCu); },
         "Invalid pattern"},
    };
    for (const Case& c : cases) {
        itwriter::Layout layout;
        // Built anew for each case, so damage does not pile up and the layout matches the bytes it
        // describes.
        Bytes bytes = fullSong(c.sampleData).toBytes(&layout);
        // The undamaged file has to pass first; otherwise the refusal below could come from the
        // fixture and not from the damage.
        ASSERT_EQ(readerText(bytes), "(accepted)") << "fixture of " << c.what;
        c.damage(bytes, layout);
        EXPECT_EQ(readerText(bytes), c.text) << c.what;

        // The Player reports the same text and holds no module afterwards.
        testsongs::TempFile file(bytes);
        Player player;
        try {
            player.loadModule(file.c_str());
            // ADD_FAILURE records the failure without leaving the test, so the check for a
            // leftover module still runs.
            ADD_FAILURE() << c.what << ": loaded";
        } catch (const MikModException& e) {
            EXPECT_STREQ(e.message, c.text) << c.what;
        }
        EXPECT_EQ(player.module(), nullptr);
    }
}

// The directory is a case of its own: on Linux, opening one for reading can succeed and only the
// read then fails, yet the user should get the same text as for a missing file.
TEST(ItReader, MissingFileOrDirectoryCannotBeOpened)
{
    for (const char* name : {"/nonexistent/mz-lu.it", "/tmp"}) {
        Player player;
        try {
            player.loadModule(name);
            ADD_FAILURE() << name;
        } catch (const MikModException& e) {
            EXPECT_STREQ(e.message, "Can't open file") << name;
        }
    }
}

TEST(ItReader, ManyPatternsSharingOneOffsetStaySmall)
{
    // 65535 pattern entries pointing at one 200-row pattern: unpacked once.
    itwriter::Song song = testsongs::basic(1, 200);
    // With no samples, the pattern is the one thing that has to be carried over behind the
    // enlarged table; sample headers would have moved and left their offsets stale.
    song.samples.clear();
    itwriter::Layout layout;
    const Bytes one = song.toBytes(&layout);
    // Keeps the part before the pattern table, makes room for 65535 entries of four bytes (262140
    // bytes), then appends the pattern. Its new offset is the size before the append.
    Bytes bytes(one.begin(), one.begin() + static_cast<long>(layout.patternTableOffset));
    const std::size_t table = bytes.size();
    bytes.resize(table + 4 * 65535);
    const auto patternAt = static_cast<std::uint32_t>(bytes.size());
    bytes.insert(bytes.end(), one.begin() + layout.patternOffsets[0], one.end());
    put16(bytes, 0x26, 65535);
    for (std::size_t i = 0; i < 65535; ++i)
        put32(bytes, table + 4 * i, patternAt);
    const ItStructure s = readItStructure(bytes);
    ASSERT_EQ(s.patterns.size(), 65535u);
    // Equal pointers show that the first and last entries share one unpacked pattern. A copy per
    // entry would mean 65535 * 200, over 13 million rows.
    EXPECT_EQ(s.patterns[0].get(), s.patterns[65534].get());
    EXPECT_EQ(s.patterns[0]->rowCount, 200);
    EXPECT_EQ(s.patterns[0]->row(196).size(), 2u);
}

// Packs the same cells with and without the "same as last value" flags and expects identical
// events from both, so the shorthand must not show in what the reader returns.
TEST(ItReader, UnpacksMasksAndLastValues)
{
    for (const bool lastValueFlags : {false, true}) {
        itwriter::Song song = testsongs::basic(1, 32);
        song.pack.useLastValueFlags = lastValueFlags;
        itwriter::Pattern& p = song.patterns[0];
        p = itwriter::Pattern(32);
        auto& a = p.cell(0, 5);
        a.note = 60, a.instrument = 1, a.volume = 40, a.command = itwriter::Cmd::D, a.commandValue = 0x12;
        p.cell(1, 5) = a;           // all four repeated: flags 4..7 when packed with them
        p.cell(2, 5).volume = 40;   // volume only, same value
        p.cell(3, 5).command = itwriter::Cmd::D, p.cell(3, 5).commandValue = 0x34;   // new command value
        p.cell(3, 63).note = 254;                                                    // note cut on the last channel
        itwriter::Layout layout;
        const Bytes bytes = song.toBytes(&layout);
        if (lastValueFlags) {
            // Row 1 of channel 5 must have been written as a bare "last values" mask.
            const std::size_t data = layout.patternOffsets[0] + 8;
            // The channel byte is the channel plus one, with the high bit announcing a mask byte:
            // 0x80 | 6 for channel 5. Row 0 takes seven bytes and an end marker, so the pair is
            // expected eight bytes into the data. Without this check the flagged pass could
            // succeed on plainly packed data and prove nothing.
            bool sawFlags = false;
            for (std::size_t i = data; i + 1 < bytes.size() && i < data + 40; ++i)
                if (bytes[i] == (0x80 | 6) && bytes[i + 1] == 0xF0)
                    sawFlags = true;
            EXPECT_TRUE(sawFlags);
        }
        const ItStructure s = readItStructure(bytes);
        const ItPattern& pat = *s.patterns[0];
        // Row 1 may be stored with mask 0xF0, but the reader has to report it as 0x0F, with the
        // remembered values filled in: note 1, instrument 2, volume 4, command 8.
        for (int r : {0, 1}) {
            ASSERT_EQ(pat.row(r).size(), 1u) << r;
            const ItEvent& e = pat.row(r)[0];
            EXPECT_EQ(e.channel, 5);
            EXPECT_EQ(e.cell.mask, 0x0F);
            EXPECT_EQ(e.cell.note, 60);
            EXPECT_EQ(e.cell.instrument, 1);
            EXPECT_EQ(e.cell.volumeColumn, 40);
            EXPECT_EQ(e.cell.command, itwriter::Cmd::D);
            EXPECT_EQ(e.cell.commandValue, 0x12);
        }
        ASSERT_EQ(pat.row(2).size(), 1u);
        // The volume bit alone, even though the value may have been packed as a repeat of 40. Note
        // and instrument must not leak in from the rows before.
        EXPECT_EQ(pat.row(2)[0].cell.mask, 0x04);
        EXPECT_EQ(pat.row(2)[0].cell.volumeColumn, 40);
        ASSERT_EQ(pat.row(3).size(), 2u);
        EXPECT_EQ(pat.row(3)[0].cell.mask, 0x08);
        EXPECT_EQ(pat.row(3)[0].cell.commandValue, 0x34);
        EXPECT_EQ(pat.row(3)[1].channel, 63);
        EXPECT_EQ(pat.row(3)[1].cell.note, 254);
        EXPECT_TRUE(pat.row(4).empty());
        // Rows run from 0 to 31, so 32 is one past the end; asking for it gives an empty row, not
        // an access outside the pattern.
        EXPECT_TRUE(pat.row(32).empty());
    }
}

TEST(ItReader, EmptyPatternOffsetAndEarlyEndGiveEmptyRows)
{
    itwriter::Song song = testsongs::basic(2, 64);
    song.patterns[1] = itwriter::Pattern(64);
    // The writer then stores offset 0 for the empty pattern 1, which the reader has to take as 64
    // empty rows and not as data at the start of the file.
    song.pack.emptyPatternsAsZeroOffset = true;
    itwriter::Layout layout;
    Bytes bytes = song.toBytes(&layout);
    EXPECT_EQ(layout.patternOffsets[1], 0u);
    // Pattern 0 claims its data ends after row 0: the rest reads as empty rows.
    const std::size_t at = layout.patternOffsets[0];
    // The packed data starts after the 8-byte pattern header, and a zero byte ends a row. The
    // search holds as long as no cell in row 0 stores a zero value, which would be mistaken for
    // the end.
    std::size_t rowZeroEnd = at + 8;
    while (bytes[rowZeroEnd] != 0)
        ++rowZeroEnd;
    // The claimed length leaves out row 0's own end marker, so the data stops right after its last
    // cell. Both events of that row must survive all the same.
    put16(bytes, at, static_cast<std::uint32_t>(rowZeroEnd - (at + 8)));
    const ItStructure s = readItStructure(bytes);
    EXPECT_EQ(s.patterns[1]->rowCount, 64);
    EXPECT_TRUE(s.patterns[1]->row(0).empty());
    EXPECT_EQ(s.patterns[0]->row(0).size(), 2u);
    EXPECT_TRUE(s.patterns[0]->row(4).empty());
}

}   // namespace

namespace {

TEST(ItReader, AFileThePlaybackLibraryRefusesStillFailsClearly)
{
    // 256 sample headers pass the structure checks; libxmp takes at most 255.
    itwriter::Song song = testsongs::basic(1);
    song.samples.assign(256, itwriter::Sample{});
    const std::vector<std::uint8_t> bytes = song.toBytes();
    // Checked apart from the Player, so that the refusal below is known to come after the
    // structure checks.
    EXPECT_NO_THROW(readItStructure(bytes));
    testsongs::TempFile file(bytes);
    Player player;
    try {
        player.loadModule(file.c_str());
        ADD_FAILURE() << "loaded";
    } catch (const MikModException& e) {
        EXPECT_STREQ(e.message, "Damaged module, the player can't load it");
    }
    EXPECT_EQ(player.module(), nullptr);
}

}   // namespace

namespace {

// IT sample flags.
constexpr std::uint8_t HasData = 0x01, SixteenBit = 0x02, Compressed = 0x08, Loop = 0x10, Sustain = 0x20,
                       PingPong = 0x40, PingPongSustain = 0x80;

// The densest compressed data there is: in every block a change to a width of
// one bit, then one zero bit (no change) per point.
Bytes densestCompressed(std::uint32_t frames, bool sixteenBit)
{
    // Both block sizes decode to 32768 bytes: 16384 points of two bytes or 32768 of one. The width
    // starts at 17 or 9 bits in each block.
    const std::uint32_t blockPoints = sixteenBit ? 0x4000 : 0x8000;
    const unsigned width = sixteenBit ? 17 : 9;
    Bytes out;
    for (std::uint32_t left = frames; left > 0;) {
        const std::uint32_t n = std::min(left, blockPoints);
        // The width change plus one bit per point, rounded up to whole bytes: a full 16-bit block
        // has (17 + 16384 + 7) / 8 = 2051 bytes, a full 8-bit one 4098. The two bytes added below
        // hold that length.
        const std::size_t bytes = (width + n + 7) / 8;
        Bytes block(2 + bytes);
        put16(block, 0, static_cast<std::uint32_t>(bytes));
        // Bits fill each byte from the lowest up, so bit 16 is the lowest bit of byte 2 and bit 8
        // the lowest of byte 1. The rest of the block is already zero, which supplies the points.
        block[2 + (width - 1) / 8] |=
            static_cast<std::uint8_t>(1u << ((width - 1) % 8));   // the value 1 << (width - 1)
        out.insert(out.end(), block.begin(), block.end());
        left -= n;
    }
    return out;
}

// Lengths and loop bounds count points, not bytes. Loop bounds left out of an initializer are 0.
struct SampleHeader {
    std::uint8_t flags;
    std::uint32_t frames;
    std::uint32_t loopBegin = 0, loopEnd = 0, sustainBegin = 0, sustainEnd = 0;
};

// A song whose `count` sample table entries all name one sample header, its
// data (compressed or not) at the end of the file.
Bytes sharedSampleSong(const SampleHeader& entry, int count, std::ptrdiff_t dataBytesDelta = 0)
{
    itwriter::Song song = testsongs::basic(1);
    song.samples.assign(static_cast<std::size_t>(count), itwriter::Sample{});
    itwriter::Layout layout;
    Bytes bytes = song.toBytes(&layout);
    const std::uint32_t header = layout.sampleOffsets[0];
    // Must be read before the data is appended: the file's present end is where the data will
    // start.
    const auto dataAt = static_cast<std::uint32_t>(bytes.size());
    bytes[header + 0x12] = entry.flags;
    bytes[header + 0x2E] = 1;   // signed points
    put32(bytes, header + 0x30, entry.frames);
    put32(bytes, header + 0x34, entry.loopBegin);
    put32(bytes, header + 0x38, entry.loopEnd);
    put32(bytes, header + 0x40, entry.sustainBegin);
    put32(bytes, header + 0x44, entry.sustainEnd);
    put32(bytes, header + 0x48, dataAt);
    // Points the whole table at the first header, the one edited above; the other headers stay in
    // the file unused.
    for (int i = 0; i < count; ++i)
        put32(bytes, layout.sampleTableOffset + 4 * static_cast<std::size_t>(i), header);
    const bool sixteen = entry.flags & SixteenBit;
    const Bytes data = (entry.flags & Compressed) ? densestCompressed(entry.frames, sixteen)
                                                  : Bytes(std::size_t{entry.frames} * (sixteen ? 2 : 1));
    // A negative delta cuts the end of the data, a positive one adds zero bytes after it. For 1000
    // 16-bit points, -1 leaves 1999 bytes and 2000 gives 4000. A cut must not exceed the data's
    // size.
    bytes.insert(bytes.end(), data.begin(), data.end() + std::min<std::ptrdiff_t>(dataBytesDelta, 0));
    bytes.resize(bytes.size() + static_cast<std::size_t>(std::max<std::ptrdiff_t>(dataBytesDelta, 0)));
    return bytes;
}

TEST(ItReader, SampleDataIsBoundByWhatTheFileCanHold)
{
    constexpr std::uint32_t M = 1u << 20;
    // The exact fits and their one-byte-short partners pin the bound from both sides. The 5 extra
    // points give the 8-bit sample a short last block. In the shared compressed case, 255 headers
    // of 4 MiB decoded points each would grow from about 257 KiB of data.
    const struct {
        const char* what;
        SampleHeader entry;
        int count;
        std::ptrdiff_t delta;   // bytes added to (removed from) the sample data
        const char* text;
    } cases[] = {
        {"densest 16-bit compressed", {HasData | SixteenBit | Compressed, 2 * M}, 1, 0, "(accepted)"},
        {"densest 8-bit compressed", {HasData | Compressed, 2 * M + 5}, 1, 0, "(accepted)"},
        {"16-bit compressed a byte short", {HasData | SixteenBit | Compressed, 2 * M}, 1, -1, sampleDataCutText},
        {"8-bit compressed a byte short", {HasData | Compressed, 2 * M + 5}, 1, -1, sampleDataCutText},
        {"uncompressed, one byte short", {HasData | SixteenBit, 1000}, 1, -1, sampleDataCutText},
        // 255 headers on one piece of data: each fits, together they do not.
        {"compressed data shared",
         {HasData | SixteenBit | Compressed | Sustain, 2 * M, 0, 0, 0, 2 * M},
         255,
         0,
         samplesOverrunText},
        {"uncompressed data shared", {HasData | SixteenBit, 1000}, 2, 0, samplesOverrunText},
        {"uncompressed data shared, room for both", {HasData | SixteenBit, 1000}, 2, 2000, "(accepted)"},
    };
    for (const auto& c : cases) {
        const Bytes bytes = sharedSampleSong(c.entry, c.count, c.delta);
        EXPECT_EQ(readerText(bytes), c.text) << c.what;
    }
}

// The C library's heap figures count libxmp's allocations, where no sanitizer
// stands in for the allocator.
#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
#define COUNTS_HEAP 1
#include <malloc.h>
#endif

TEST(ItReader, DecodedSampleBytesAreWhatThePlaybackLibraryAllocates)
{
    // Every loop form libxmp copies, each against the heap it really takes.
    constexpr std::uint32_t F = 1u << 18;
    const std::uint8_t base = HasData | SixteenBit | Compressed;
    // The factors add up: a ping-pong loop takes the loop's end plus its length, so the second
    // half gives 1 + 0.5 and the first half 0.5 + 0.5. A sustain loop adds a whole further copy
    // even when it covers a quarter of the sample, and a ping-pong one over everything adds two.
    const struct {
        const char* what;
        SampleHeader entry;
        double copies;   // of the sample's points
    } cases[] = {
        {"no loop", {base, F}, 1},
        {"forward loop", {base | Loop, F, 0, F}, 1},
        {"ping-pong loop over all", {base | Loop | PingPong, F, 0, F}, 2},
        {"ping-pong loop over the second half", {base | Loop | PingPong, F, F / 2, F}, 1.5},
        {"ping-pong loop in the first half", {base | Loop | PingPong, F, 0, F / 2}, 1},
        {"sustain loop", {base | Sustain, F, 0, 0, 0, F / 4}, 2},
        {"ping-pong sustain loop over all", {base | Sustain | PingPongSustain, F, 0, 0, 0, F}, 3},
        {"both ping-pong over all", {base | Loop | PingPong | Sustain | PingPongSustain, F, 0, F, 0, F}, 4},
        {"8-bit sustain", {HasData | Compressed | Sustain, F, 0, 0, 0, F}, 2},
    };
    for (const auto& c : cases) {
        constexpr int Count = 8;
        // Adds 8 * 2^18 * 2 bytes, 4 MiB, behind the data, because headers sharing one piece of
        // data can be refused when the file has no room for them.
        const Bytes bytes = sharedSampleSong(c.entry, Count, std::ptrdiff_t{Count} * F * 2);
        const ItStructure s = readItStructure(bytes);
        const double pointBytes = (c.entry.flags & SixteenBit) ? 2 : 1;
        // Allows 64 bytes per sample beyond the points themselves.
        EXPECT_NEAR(static_cast<double>(s.decodedSampleBytes), Count * c.copies * F * pointBytes, Count * 64.0)
            << c.what;
#ifdef COUNTS_HEAP
        // The context is created before the baseline is read, so the difference covers the load
        // and not the context.
        XmpHandle xmp(xmp_create_context());
        const std::size_t before = mallinfo2().uordblks;
        ASSERT_EQ(xmp_load_module_from_memory(xmp.get(), bytes.data(), static_cast<long>(bytes.size())), 0) << c.what;
        const double taken = static_cast<double>(mallinfo2().uordblks - before);
        // The loader allocates more than points, hence the 512 KiB of slack. Half a copy too many
        // or too few would be 2 MiB for the eight 16-bit samples, so a wrong factor still shows.
        EXPECT_NEAR(taken, static_cast<double>(s.decodedSampleBytes), 512.0 * 1024) << c.what;
#endif
    }
}

}   // namespace
