// SPDX-License-Identifier: MIT
// it_reader.cpp -- Impulse Tracker structure checks and pattern unpacking
#include "player/it_reader.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <map>

namespace {

// Turns the raw bytes of a module file into an ItStructure, or throws a MikModException at the
// first check that fails. Reads go through the Bytes view, whose accessors trust their offsets, so
// a range is tested with has() or against size() before it is read. readItStructure takes the
// signature first, then the header and its tables, then the instruments, samples and patterns
// those tables point to. Unpacked patterns keep a flat event list plus row indices, which
// ItPattern::row later turns into a slice for one row.
constexpr std::size_t HeaderSize = itformat::HeaderBytes;
constexpr std::size_t InstrumentSize = itformat::InstrumentBytes;
constexpr std::size_t SampleHeaderSize = itformat::SampleHeaderBytes;
constexpr std::size_t PatternHeaderSize = itformat::PatternHeaderBytes;

[[noreturn]] void fail(const char* text) { throw MikModException{text}; }

// Little-endian view over the file; it owns nothing, so the caller's buffer must outlive it. Apart
// from has(), the accessors do no bounds check.
class Bytes {
public:
    explicit Bytes(std::span<const std::uint8_t> data) : d(data) {}
    std::uint64_t size() const { return d.size(); }
    bool has(std::uint64_t offset, std::uint64_t length) const
    {
        // Subtracting instead of adding offset and length keeps a huge length from wrapping round.
        // With 100 bytes, offset 90 and length 20, the test is 20 <= 10 and fails.
        return offset <= d.size() && length <= d.size() - offset;
    }
    std::uint8_t u8(std::size_t at) const { return d[at]; }
    std::uint16_t u16(std::size_t at) const { return static_cast<std::uint16_t>(d[at] | (d[at + 1] << 8)); }
    std::uint32_t u32(std::size_t at) const
    {
        // Each byte is widened before its shift, since a promoted int could not hold a top byte of
        // 0x80 or more shifted by 24.
        return static_cast<std::uint32_t>(d[at]) | (static_cast<std::uint32_t>(d[at + 1]) << 8) |
               (static_cast<std::uint32_t>(d[at + 2]) << 16) | (static_cast<std::uint32_t>(d[at + 3]) << 24);
    }
    bool magic(std::size_t at, const char* four) const { return std::memcmp(d.data() + at, four, 4) == 0; }
    const std::uint8_t* at(std::size_t offset) const { return d.data() + offset; }

private:
    std::span<const std::uint8_t> d;
};

void checkInstrument(const Bytes& b, std::uint32_t offset)
{
    if (!b.has(offset, InstrumentSize) || !b.magic(offset, "IMPI"))
        fail("Not an instrument");
}

// The least a compressed sample's data can take. Each block of up to
// 0x8000 (8-bit) or 0x4000 (16-bit) sample points starts with its 16-bit
// length and a fresh bit stream at width 9 (17): one value at that width, or
// a width change to 1 bit followed by one bit per point. The bit stream is
// read in whole bytes.
std::uint64_t leastCompressedBytes(std::uint64_t points, bool sixteenBit)
{
    const std::uint64_t blockPoints = sixteenBit ? 0x4000 : 0x8000;
    const std::uint64_t startWidth = sixteenBit ? 17 : 9;
    const auto blockBytes = [&](std::uint64_t n) { return 2 + (std::min(startWidth * n, startWidth + n) + 7) / 8; };
    const std::uint64_t full = points / blockPoints, rest = points % blockPoints;
    return full * blockBytes(blockPoints) + (rest ? blockBytes(rest) : 0);
}

// The frames libxmp adds for a ping-pong loop: the loop played backwards
// after its end, less the frames already there. A loop that does not lie
// in the sample is switched off.
std::uint64_t unrolledFrames(std::uint64_t frames, std::uint64_t begin, std::uint64_t end)
{
    end = std::min(end, frames);
    if (begin >= end)
        return 0;
    const std::uint64_t loop = end - begin, after = frames - end;
    return loop > after ? loop - after : 0;
}

// The bytes libxmp allocates for one sample: the points with guard frames,
// the ping-pong loop unrolled, and with a sustain loop a second copy (with
// its own unrolled ping-pong sustain loop).
std::uint64_t decodedBytes(const Bytes& b, std::uint32_t offset, std::uint64_t frames, std::uint64_t pointBytes)
{
    constexpr std::uint64_t GuardFrames = 4, GuardBytes = 4;
    const std::uint8_t flags = b.u8(offset + 0x12);
    std::uint64_t body = frames + GuardFrames;
    if ((flags & 0x10) && (flags & 0x40))
        body += unrolledFrames(frames, b.u32(offset + 0x34), b.u32(offset + 0x38));
    std::uint64_t total = body * pointBytes + GuardBytes;
    if (flags & 0x20) {
        std::uint64_t sustain = frames + GuardFrames;
        if (flags & 0x80)
            sustain += unrolledFrames(frames, b.u32(offset + 0x40), b.u32(offset + 0x44));
        total += sustain * pointBytes + GuardBytes;
    }
    return total;
}

struct SampleExtent {
    std::uint64_t fileBytes = 0;      // the least of the file its data takes
    std::uint64_t decodedBytes = 0;   // what the player allocates for it
};

SampleExtent checkSample(const Bytes& b, std::uint32_t offset)
{
    if (!b.has(offset, SampleHeaderSize) || !b.magic(offset, "IMPS"))
        fail("Not a sample");
    const std::uint8_t flags = b.u8(offset + 0x12);
    const std::uint64_t frames = b.u32(offset + 0x30);
    const std::uint64_t dataAt = b.u32(offset + 0x48);
    if (!(flags & 0x01) || frames == 0)
        return {};   // no sample data
    const std::uint64_t channels = (flags & 0x04) ? 2 : 1;
    const bool sixteenBit = flags & 0x02;
    const std::uint64_t pointBytes = channels * (sixteenBit ? 2 : 1);
    SampleExtent extent;
    extent.fileBytes = (flags & 0x08) ? channels * leastCompressedBytes(frames, sixteenBit) : frames * pointBytes;
    if (!b.has(dataAt, extent.fileBytes))
        fail(sampleDataCutText);
    extent.decodedBytes = decodedBytes(b, offset, frames, pointBytes);
    return extent;
}

ItPattern unpackPattern(const Bytes& b, std::uint32_t offset)
{
    ItPattern pattern;
    if (offset == 0)
        return pattern;   // empty 64-row pattern
    if (!b.has(offset, PatternHeaderSize))
        fail("Invalid pattern");
    const std::size_t length = b.u16(offset);
    const int rows = b.u16(offset + 2);
    if (length == 0 || rows < 32 || rows > 200)
        fail("Invalid pattern");
    if (!b.has(std::uint64_t{offset} + PatternHeaderSize, length))
        fail("Invalid pattern");
    pattern.rowCount = rows;

    const std::uint8_t* p = b.at(offset + PatternHeaderSize);
    const std::uint8_t* const end = p + length;
    // What a channel byte may refer back to. It lives for the whole pattern, not one row, so a
    // cell can repeat a mask or value set many rows earlier.
    struct Memory {
        std::uint8_t mask = 0;
        RowCell last{};
    };
    std::array<Memory, itformat::Channels> memory{};
    pattern.rowStart.reserve(static_cast<std::size_t>(rows) + 1);
    pattern.events.reserve(length / 2);
    int row = 0;
    pattern.rowStart.push_back(0);
    // A pattern whose data ends early leaves its remaining rows empty.
    while (p < end && row < rows) {
        const std::uint8_t channelByte = *p++;
        if (channelByte == 0) {
            ++row;
            // The 16-bit index cannot overflow: every event uses up at least its channel byte, and
            // length is at most 65535.
            pattern.rowStart.push_back(static_cast<std::uint16_t>(pattern.events.size()));
            continue;
        }
        Memory& m = memory[(channelByte - 1) & (itformat::Channels - 1)];
        if (channelByte & itformat::ChannelMaskFollows) {
            if (p >= end)
                break;
            m.mask = *p++;
        }
        const std::uint8_t mask = m.mask;
        const std::size_t need = ((mask & CellNote) ? 1 : 0) + ((mask & CellInstrument) ? 1 : 0) +
                                 ((mask & CellVolume) ? 1 : 0) + ((mask & CellCommand) ? 2 : 0);
        // A cell cut off by the end of the data is dropped whole; events already stored for its
        // row stay.
        if (static_cast<std::size_t>(end - p) < need)
            break;
        if (mask & CellNote)
            m.last.note = *p++;
        if (mask & CellInstrument)
            m.last.instrument = *p++;
        if (mask & CellVolume)
            m.last.volumeColumn = *p++;
        if (mask & CellCommand) {
            m.last.command = *p++;
            m.last.commandValue = *p++;
        }
        RowCell cell = m.last;
        // Mask 0x21 brings a new note and repeats the last instrument: 0x21 | 0x02, cut to four
        // bits, gives 0x03. Fields outside the mask still carry old values from m.last, so readers
        // must test the mask first.
        cell.mask = static_cast<std::uint8_t>((mask | (mask >> itformat::LastValueShift)) & 0x0F);
        if (cell.mask == 0)
            continue;
        pattern.events.push_back(
            ItEvent{static_cast<std::uint8_t>((channelByte - 1) & (itformat::Channels - 1)), cell});
    }
    // Closes the rows the data never reached, so that rowStart[r + 1] exists even for the last
    // row.
    while (static_cast<int>(pattern.rowStart.size()) < rows + 1)
        pattern.rowStart.push_back(static_cast<std::uint16_t>(pattern.events.size()));
    if (pattern.events.empty())
        pattern.rowStart.clear();
    pattern.events.shrink_to_fit();
    return pattern;
}

}   // namespace

std::span<const ItEvent> ItPattern::row(int r) const
{
    if (rowStart.empty() || r < 0 || r >= rowCount)
        return {};
    // Two equal neighbouring indices give an empty span, which is how a row without events
    // appears.
    return std::span<const ItEvent>(events).subspan(rowStart[r], rowStart[r + 1] - rowStart[r]);
}

void checkItSignature(std::span<const std::uint8_t> head)
{
    const Bytes b(head);
    if (b.size() < 4)
        fail("Unknown module type");
    if (b.magic(0, "IMPI"))
        fail("Old impulse formats are not supported");
    if (b.magic(0, "ziRC"))
        fail("Can't load compressed modules");
    if (!b.magic(0, "IMPM"))
        fail("Unknown module type");
}

ItStructure readItStructure(std::span<const std::uint8_t> file)
{
    const Bytes b(file);
    checkItSignature(file);
    if (b.size() < HeaderSize)
        fail("Header too short");

    ItStructure s;
    const std::size_t orderCount = b.u16(0x20);
    s.instrumentCount = b.u16(0x22);
    s.sampleCount = b.u16(0x24);
    const std::size_t patternCount = b.u16(0x26);
    const std::size_t tables =
        HeaderSize + orderCount + 4 * (std::size_t{s.instrumentCount} + s.sampleCount + patternCount);
    if (b.size() < tables)
        fail("Header too short");

    const char* name = reinterpret_cast<const char*>(b.at(4));
    s.name.assign(name, strnlen(name, 26));
    s.createdWith = b.u16(0x28);
    s.compatibleWith = b.u16(0x2A);
    s.flags = b.u16(0x2C);
    s.globalVolume = b.u8(0x30);
    s.mixVolume = b.u8(0x31);
    s.initialSpeed = b.u8(0x32);
    s.initialTempo = b.u8(0x33);
    s.reserved = b.u32(0x3C);
    s.orders.assign(b.at(HeaderSize), b.at(HeaderSize + orderCount));
    if (std::none_of(s.orders.begin(), s.orders.end(), [](std::uint8_t o) { return o < itformat::OrderSkip; }))
        fail("Nothing to play, no orders");

    std::size_t table = HeaderSize + orderCount;
    for (std::size_t i = 0; i < s.instrumentCount; ++i, table += 4)
        checkInstrument(b, b.u32(table));
    // Each sample checked alone fits in the file; together they must too, or
    // headers sharing one piece of data would make the player decode it once
    // for each of them.
    std::uint64_t sampleFileBytes = 0;
    for (std::size_t i = 0; i < s.sampleCount; ++i, table += 4) {
        const SampleExtent extent = checkSample(b, b.u32(table));
        sampleFileBytes += extent.fileBytes;
        s.decodedSampleBytes += extent.decodedBytes;
    }
    if (sampleFileBytes > b.size())
        fail(samplesOverrunText);

    // Patterns sharing one offset are unpacked once.
    std::map<std::uint32_t, std::shared_ptr<const ItPattern>> unpacked;
    s.patterns.reserve(patternCount);
    for (std::size_t i = 0; i < patternCount; ++i, table += 4) {
        const std::uint32_t offset = b.u32(table);
        auto& shared = unpacked[offset];
        if (!shared)
            shared = std::make_shared<const ItPattern>(unpackPattern(b, offset));
        s.patterns.push_back(shared);
    }
    return s;
}
