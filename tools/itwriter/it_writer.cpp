// SPDX-License-Identifier: MIT
// it_writer.cpp -- lays out an itwriter::Song as Impulse Tracker file bytes
#include "tools/itwriter/it_writer.h"

#include "player/it_format.h"   // RowCellMask, the channel and mask bytes, structure sizes

#include <algorithm>
#include <cstring>
#include <fstream>
#include <stdexcept>

namespace itwriter {

namespace {

// A field's bit in a packed cell's mask; for "the channel's last value again"
// (nothing follows in the data for it) the same bit four places up.
constexpr std::uint8_t maskBit(RowCellMask field, bool lastValueAgain)
{
    // The shift promotes to int, so the result is cast back to the single mask byte. Only the
    // unshifted bit tells packPattern to write the field's value.
    return static_cast<std::uint8_t>(lastValueAgain ? field << itformat::LastValueShift : field);
}

constexpr std::size_t InstrumentSize = itformat::InstrumentBytes;

// Appends little-endian fields to a byte vector. The vector holds the file from its first byte, so
// size() is also the file offset of whatever is written next. The patch methods overwrite bytes
// already there, for offsets known only later.
class ByteWriter {
public:
    // Holds a reference, so the vector must outlive the writer.
    explicit ByteWriter(std::vector<std::uint8_t>& out) : bytes(out) {}
    void u8(std::uint8_t v) { bytes.push_back(v); }
    // Keeps only the low 16 bits: 0x0214 goes out as 14 02, and anything above 0xFFFF is cut
    // silently. Callers check or cap their counts and lengths first.
    void u16(std::uint32_t v)
    {
        u8(v & 0xFF);
        u8((v >> 8) & 0xFF);
    }
    void u32(std::uint32_t v)
    {
        u16(v & 0xFFFF);
        u16(v >> 16);
    }
    // At most width - 1 characters are kept. With width 4, "ab" gives 61 62 00 00 and "abcdef"
    // gives 61 62 63 00.
    void text(const std::string& s, std::size_t width)
    {   // zero-padded, always zero-terminated
        for (std::size_t i = 0; i < width; ++i)
            u8(i + 1 < width && i < s.size() ? static_cast<std::uint8_t>(s[i]) : 0);
    }
    // Exactly n bytes with no terminator, as the four-letter structure tags need.
    void raw(const char* s, std::size_t n)
    {
        for (std::size_t i = 0; i < n; ++i)
            u8(static_cast<std::uint8_t>(s[i]));
    }
    void zeros(std::size_t n) { bytes.insert(bytes.end(), n, 0); }
    void append(const std::vector<std::uint8_t>& data) { bytes.insert(bytes.end(), data.begin(), data.end()); }
    std::size_t size() const { return bytes.size(); }
    // The four bytes at this position must already have been written, since there is no bounds
    // check. The size stays the same, so offsets recorded earlier remain true.
    void patch32(std::size_t at, std::uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            bytes[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
    }
    void patch16(std::size_t at, std::uint32_t v)
    {
        bytes[at] = v & 0xFF;
        bytes[at + 1] = (v >> 8) & 0xFF;
    }

private:
    std::vector<std::uint8_t>& bytes;
};

// Takes 82 bytes however many nodes there are: 6 of flags, count and loop points, 25 slots of 3
// bytes, and a closing zero. The fields after an envelope rely on that fixed size.
void writeEnvelope(ByteWriter& w, const Envelope& env)
{
    // Nodes past the 25th are dropped. The loop and sustain positions are written as given, not
    // adjusted to the shortened list.
    const std::size_t count = std::min<std::size_t>(env.nodes.size(), 25);
    w.u8((env.enabled ? 1 : 0) | (env.loop ? 2 : 0) | (env.sustain ? 4 : 0) | (env.filter ? 0x80 : 0));
    w.u8(static_cast<std::uint8_t>(count));
    w.u8(env.loopBegin);
    w.u8(env.loopEnd);
    w.u8(env.sustainBegin);
    w.u8(env.sustainEnd);
    for (std::size_t i = 0; i < 25; ++i) {
        if (i < count) {
            // The cast keeps the low eight bits, so a value of -32 goes out as 0xE0.
            w.u8(static_cast<std::uint8_t>(env.nodes[i].value));
            w.u16(env.nodes[i].tick);
        } else {
            w.zeros(3);
        }
    }
    w.u8(0);
}

void writeInstrument(ByteWriter& w, const Instrument& ins)
{
    // Remembered so that the padding at the end can be worked out from what was really written.
    const std::size_t start = w.size();
    w.raw("IMPI", 4);
    w.text(ins.fileName, 13);   // 12 characters and the zero at 0x10
    w.u8(ins.newNoteAction);
    w.u8(ins.duplicateCheckType);
    w.u8(ins.duplicateCheckAction);
    w.u16(ins.fadeOut);
    w.u8(static_cast<std::uint8_t>(ins.pitchPanSeparation));
    w.u8(ins.pitchPanCenter);
    w.u8(ins.globalVolume);
    // Here the top bit means the pan is not used, the reverse of the sample header. A default pan
    // of 32 goes out as 0x20 when used and as 0xA0 when not.
    w.u8(ins.usePan ? ins.defaultPan : static_cast<std::uint8_t>(ins.defaultPan | 0x80));
    w.u8(ins.randomVolume);
    w.u8(ins.randomPan);
    w.u16(0x0214);   // tracker version
    w.u8(0);         // sample count (instrument files only)
    w.u8(0);
    w.text(ins.name, 26);
    w.u8(ins.filterCutoff);
    w.u8(ins.filterResonance);
    w.u8(0);         // MIDI channel
    w.u8(0xFF);      // MIDI program: none
    w.u16(0xFFFF);   // MIDI bank: none
    // One pair per key: the note to play, then the sample number to play it with.
    for (const auto& key : ins.keyboard) {
        w.u8(key[0]);
        w.u8(key[1]);
    }
    writeEnvelope(w, ins.volumeEnvelope);
    writeEnvelope(w, ins.panEnvelope);
    writeEnvelope(w, ins.pitchEnvelope);
    // Fills the block up to its fixed size. The fields above must not exceed InstrumentSize,
    // because the unsigned difference would wrap to a huge count.
    w.zeros(InstrumentSize - (w.size() - start));
}

// Writes 80 bytes. The fields before dataOffset add up to 0x48, the position writeSampleData
// patches, so adding or resizing one of them means changing that number too.
void writeSampleHeader(ByteWriter& w, const Sample& s, std::uint32_t dataOffset)
{
    const std::uint32_t frames = s.frameCount();
    w.raw("IMPS", 4);
    w.text(s.fileName, 13);
    w.u8(s.globalVolume);
    // The lowest bit says that sample data exists, so a sample without frames leaves it clear. A
    // looped 16-bit sample with data gives 0x01 + 0x02 + 0x10 = 0x13.
    w.u8((frames ? 0x01 : 0) | (s.sixteenBit ? 0x02 : 0) | (s.loop ? 0x10 : 0) | (s.sustainLoop ? 0x20 : 0) |
         (s.pingPongLoop ? 0x40 : 0) | (s.pingPongSustain ? 0x80 : 0));
    w.u8(s.defaultVolume);
    w.text(s.name, 26);
    w.u8(0x01);   // convert: signed samples
    // The top bit turns the default pan on: 32 goes out as 0xA0 when used and as 0x20 when not.
    w.u8(s.usePan ? static_cast<std::uint8_t>(s.defaultPan | 0x80) : s.defaultPan);
    // Length and loop points count sample frames, not bytes, so they do not depend on the sample
    // width.
    w.u32(frames);
    w.u32(s.loopBegin);
    w.u32(s.loopEnd);
    w.u32(s.c5Speed);
    w.u32(s.sustainBegin);
    w.u32(s.sustainEnd);
    w.u32(dataOffset);
    w.u8(s.vibratoSpeed);
    w.u8(s.vibratoDepth);
    w.u8(s.vibratoRate);
    w.u8(s.vibratoWaveform);
}

bool patternIsEmpty(const Pattern& p)
{
    for (int r = 0; r < p.rowCount(); ++r)
        for (int c = 0; c < 64; ++c)
            if (!p.cell(r, c).empty())
                return false;
    return true;
}

// File header: returns where its message length and offset go, patched once the message is placed.
std::size_t writeFileHeader(ByteWriter& w, const Song& song)
{
    w.raw("IMPM", 4);
    w.text(song.name, 26);
    w.u8(song.highlightMinor);
    w.u8(song.highlightMajor);
    // These four counts are 16-bit fields; toBytes has already refused anything larger than 65535.
    w.u16(static_cast<std::uint32_t>(song.orders.size()));
    w.u16(static_cast<std::uint32_t>(song.instruments.size()));
    w.u16(static_cast<std::uint32_t>(song.samples.size()));
    w.u16(static_cast<std::uint32_t>(song.patterns.size()));
    w.u16(song.createdWith);
    w.u16(song.compatibleWith);
    // Stereo, instruments and linear slides together give 0x01 + 0x04 + 0x08 = 0x0D.
    w.u16((song.stereo ? 0x01 : 0) | (song.useInstruments ? 0x04 : 0) | (song.linearSlides ? 0x08 : 0) |
          (song.oldEffects ? 0x10 : 0) | (song.linkGWithEF ? 0x20 : 0));
    w.u16(song.message.empty() ? 0 : 0x01);
    w.u8(song.globalVolume);
    w.u8(song.mixVolume);
    w.u8(song.initialSpeed);
    w.u8(song.initialTempo);
    w.u8(song.panSeparation);
    w.u8(song.pitchWheelDepth);
    // Position 54 in the file: the 2-byte message length comes first, then the 4-byte offset.
    // Without a message both stay zero.
    const std::size_t messageFields = w.size();
    w.u16(0);   // message length, patched by writeMessage
    w.u32(0);   // message offset, patched by writeMessage
    w.u32(0);
    for (const auto p : song.channelPan)
        w.u8(p);
    for (const auto v : song.channelVolume)
        w.u8(v);
    return messageFields;
}

// The order list, then the instrument, sample and pattern offset tables, zero
// until their structures are placed.
void writeOrdersAndTables(ByteWriter& w, const Song& song, Layout& layout)
{
    layout.orderListOffset = w.size();
    for (const auto o : song.orders)
        w.u8(o);
    // Each table has 4 bytes per entry, so entry i is at the table's offset + 4 * i, which is
    // where the later writers patch it.
    layout.instrumentTableOffset = w.size();
    w.zeros(4 * song.instruments.size());
    layout.sampleTableOffset = w.size();
    w.zeros(4 * song.samples.size());
    layout.patternTableOffset = w.size();
    w.zeros(4 * song.patterns.size());
    layout.tablesEnd = w.size();
}

// The song message, zero-terminated, with its length and offset patched into the header.
void writeMessage(ByteWriter& w, const std::string& message, std::size_t messageFields, Layout& layout)
{
    layout.messageOffset = w.size();
    // The length includes the closing zero, so "hello" counts as 6. It is capped because the field
    // has 16 bits; the text itself is written in full.
    w.patch16(messageFields, static_cast<std::uint32_t>(std::min<std::size_t>(message.size() + 1, 65535)));
    // The offset field follows the 2-byte length. This must run before the text is appended, while
    // size() is still the message's start.
    w.patch32(messageFields + 2, static_cast<std::uint32_t>(w.size()));
    w.raw(message.data(), message.size());
    w.u8(0);
}

void writeInstruments(ByteWriter& w, const std::vector<Instrument>& instruments, Layout& layout)
{
    for (std::size_t i = 0; i < instruments.size(); ++i) {
        // The offset is taken before the block is written, and goes both into the caller's layout
        // and into the file's table.
        layout.instrumentOffsets.push_back(static_cast<std::uint32_t>(w.size()));
        w.patch32(layout.instrumentTableOffset + 4 * i, static_cast<std::uint32_t>(w.size()));
        writeInstrument(w, instruments[i]);
    }
}

// Sample headers first with a placeholder data offset, patched once the data is
// placed (writeSampleData): returns where each header starts.
std::vector<std::size_t> writeSampleHeaders(ByteWriter& w, const std::vector<Sample>& samples, Layout& layout)
{
    std::vector<std::size_t> headerAt;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        headerAt.push_back(w.size());
        layout.sampleOffsets.push_back(static_cast<std::uint32_t>(w.size()));
        w.patch32(layout.sampleTableOffset + 4 * i, static_cast<std::uint32_t>(w.size()));
        writeSampleHeader(w, samples[i], 0);
    }
    return headerAt;
}

// Each pattern's 8-byte header and packed rows; an empty 64-row pattern may be left at offset 0.
void writePatterns(ByteWriter& w, const std::vector<Pattern>& patterns, const PackOptions& pack, Layout& layout)
{
    for (std::size_t i = 0; i < patterns.size(); ++i) {
        const Pattern& p = patterns[i];
        // Offset 0 leaves no place for a row count, and readers take it as 64 empty rows. An empty
        // pattern of another length must therefore be written out.
        if (pack.emptyPatternsAsZeroOffset && p.rowCount() == 64 && patternIsEmpty(p)) {
            // Still recorded, so that patternOffsets stays indexed by pattern number. The table
            // entry in the file keeps its initial zero.
            layout.patternOffsets.push_back(0);
            continue;
        }
        const std::vector<std::uint8_t> packed = packPattern(p, pack);
        // The packed length goes into a 16-bit field, and cutting it would make readers stop in
        // the middle of the rows.
        if (packed.size() > 65535)
            throw std::length_error("packed pattern longer than 65535 bytes");
        layout.patternOffsets.push_back(static_cast<std::uint32_t>(w.size()));
        w.patch32(layout.patternTableOffset + 4 * i, static_cast<std::uint32_t>(w.size()));
        w.u16(static_cast<std::uint32_t>(packed.size()));
        w.u16(static_cast<std::uint32_t>(p.rowCount()));
        // Four unused bytes that complete the 8-byte header; the packed length does not count the
        // header.
        w.u32(0);
        w.append(packed);
    }
}

// The sample frames, each sample's offset patched into its header (0x48 into it).
void writeSampleData(ByteWriter& w, const std::vector<Sample>& samples, const std::vector<std::size_t>& headerAt,
                     Layout& layout)
{
    // headerAt must come from writeSampleHeaders for the same sample list, as both are walked with
    // one index.
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const Sample& s = samples[i];
        const auto at = static_cast<std::uint32_t>(w.size());
        layout.sampleDataOffsets.push_back(at);
        // A sample without frames gets an offset too, but its header flag says there is no data
        // there.
        w.patch32(headerAt[i] + 0x48, at);
        if (s.sixteenBit) {
            // Signed values go out in two's complement, low byte first: -2 becomes FE FF. That
            // matches the "signed samples" flag in the header.
            for (const auto v : s.data16)
                w.u16(static_cast<std::uint16_t>(v));
        } else {
            for (const auto v : s.data8)
                w.u8(static_cast<std::uint8_t>(v));
        }
    }
}

}   // namespace

// Turns a three-character name into octave * 12 + semitone: "C-5" is 5 * 12 + 0 = 60 and "B-9" is
// 119, the highest. Letters must be upper case and there are no flats; anything else, null
// included, throws.
std::uint8_t noteNumber(const char* name)
{
    static const char* const names[12] = {"C-", "C#", "D-", "D#", "E-", "F-", "F#", "G-", "G#", "A-", "A#", "B-"};
    if (name && std::strlen(name) == 3 && name[2] >= '0' && name[2] <= '9') {
        for (int i = 0; i < 12; ++i)
            if (name[0] == names[i][0] && name[1] == names[i][1])
                return static_cast<std::uint8_t>((name[2] - '0') * 12 + i);
    }
    throw std::invalid_argument(std::string("not a note name: ") + (name ? name : "(null)"));
}

// The cells are allocated before the body checks the range. Raising a negative count to 0 keeps it
// from becoming a huge size, so the caller gets the out_of_range below. The upper limit is what
// the 16-bit row field can hold.
Pattern::Pattern(int rowCount) : rows(rowCount), cells(static_cast<std::size_t>(std::max(rowCount, 0)) * 64)
{
    if (rowCount < 1 || rowCount > 65535)
        throw std::out_of_range("pattern row count out of range");
}

Cell& Pattern::cell(int row, int channel)
{
    // Shares the const overload's bounds check. Casting const away is legal because this overload
    // is only called on a non-const Pattern.
    return const_cast<Cell&>(static_cast<const Pattern&>(*this).cell(row, channel));
}

const Cell& Pattern::cell(int row, int channel) const
{
    if (row < 0 || row >= rows || channel < 0 || channel >= 64)
        throw std::out_of_range("pattern cell out of range");
    // Cells are stored row by row, 64 to a row: row 2, channel 3 is index 131.
    return cells[static_cast<std::size_t>(row) * 64 + static_cast<std::size_t>(channel)];
}

Instrument::Instrument()
{
    // Each key plays its own note with sample number 0, which stands for no sample. An instrument
    // stays silent until its keyboard is given sample numbers, for example by mapAllNotesTo.
    for (std::size_t n = 0; n < keyboard.size(); ++n)
        keyboard[n] = {static_cast<std::uint8_t>(n), 0};
}

void Instrument::mapAllNotesTo(std::uint8_t sampleNumber)
{
    // Sample numbers count from 1 in the file, so the first entry of Song::samples is 1. Earlier
    // changes to the keyboard are overwritten, the notes included.
    for (std::size_t n = 0; n < keyboard.size(); ++n)
        keyboard[n] = {static_cast<std::uint8_t>(n), sampleNumber};
}

Song::Song()
{
    // Centre pan and full volume, on scales that run from 0 to 64.
    channelPan.fill(32);
    channelVolume.fill(64);
}

// Packs the rows one after another. Each non-empty cell becomes a channel byte, a mask byte if the
// mask changed, and the values that the mask announces. A reader keeps the same memory per
// channel, so what is remembered here must match what it would remember.
std::vector<std::uint8_t> packPattern(const Pattern& pattern, const PackOptions& options)
{
    // Per channel: the remembered mask and the last value of each field.
    struct Memory {
        std::uint8_t mask = 0;
        // Unset until the channel first uses the field, so a first value never counts as a repeat.
        std::optional<std::uint8_t> note, instrument, volume;
        std::optional<std::array<std::uint8_t, 2>> command;
    };
    // Lasts across the rows but starts afresh with each call, so every pattern can be unpacked
    // without the others.
    std::array<Memory, itformat::Channels> memory{};
    std::vector<std::uint8_t> out;
    for (int row = 0; row < pattern.rowCount(); ++row) {
        for (int ch = 0; ch < itformat::Channels; ++ch) {
            const Cell& cell = pattern.cell(row, ch);
            if (cell.empty())
                continue;
            Memory& m = memory[static_cast<std::size_t>(ch)];
            const bool reuse = options.useLastValueFlags;
            std::uint8_t mask = 0;
            // The comparisons must come before the memory is updated below, or every value would
            // look like a repeat. Note 60 after note 60 sets only the "last value" bit and writes
            // no note byte.
            if (cell.note)
                mask |= maskBit(CellNote, reuse && m.note == cell.note);
            if (cell.instrument)
                mask |= maskBit(CellInstrument, reuse && m.instrument == cell.instrument);
            if (cell.volume)
                mask |= maskBit(CellVolume, reuse && m.volume == cell.volume);
            if (cell.command) {
                // Command and parameter are remembered as a pair, so a change in either writes
                // both again.
                const std::array<std::uint8_t, 2> cmd{*cell.command, cell.commandValue};
                mask |= maskBit(CellCommand, reuse && m.command == cmd);
                m.command = cmd;
            }
            if (cell.note)
                m.note = cell.note;
            if (cell.instrument)
                m.instrument = cell.instrument;
            if (cell.volume)
                m.volume = cell.volume;

            // Channels are numbered from 1 here because a zero byte ends the row.
            const std::uint8_t channelByte = static_cast<std::uint8_t>(ch + 1);
            // An unchanged mask is left out. If channel 0 has only a note in two rows, and the
            // notes differ, the first row writes flagged channel byte, mask and note, the second
            // just 1 and the note.
            if (mask != m.mask) {
                out.push_back(channelByte | itformat::ChannelMaskFollows);
                out.push_back(mask);
                m.mask = mask;
            } else {
                out.push_back(channelByte);
            }
            // Tests only the unshifted bits, so a repeated field adds no bytes. The order note,
            // instrument, volume, command is fixed, as nothing in the data labels the values.
            if (mask & CellNote)
                out.push_back(*cell.note);
            if (mask & CellInstrument)
                out.push_back(*cell.instrument);
            if (mask & CellVolume)
                out.push_back(*cell.volume);
            if (mask & CellCommand) {
                out.push_back(*cell.command);
                out.push_back(cell.commandValue);
            }
        }
        // Empty rows get their end byte too, so 64 empty rows pack into 64 zero bytes.
        out.push_back(0);
    }
    return out;
}

// Builds the whole file in memory. The order of the calls matters: the header and tables reserve
// fields that the later steps patch, and the sample headers must exist before their data offsets
// can be filled in.
std::vector<std::uint8_t> Song::toBytes(Layout* layoutOut) const
{
    if (orders.size() > 65535 || instruments.size() > 65535 || samples.size() > 65535 || patterns.size() > 65535)
        throw std::length_error("too many orders, instruments, samples or patterns");
    std::vector<std::uint8_t> bytes;
    ByteWriter w(bytes);
    Layout layout;
    const std::size_t messageFields = writeFileHeader(w, *this);
    writeOrdersAndTables(w, *this, layout);
    if (!message.empty())
        writeMessage(w, message, messageFields, layout);
    writeInstruments(w, instruments, layout);
    const std::vector<std::size_t> headerAt = writeSampleHeaders(w, samples, layout);
    writePatterns(w, patterns, pack, layout);
    writeSampleData(w, samples, headerAt, layout);
    // The writer appends straight into this vector, so its size is the finished file's length.
    layout.fileSize = bytes.size();
    // Set only once everything has succeeded; if a step throws, the caller's layout is left as it
    // was.
    if (layoutOut)
        *layoutOut = std::move(layout);
    return bytes;
}

void Song::writeFile(const std::string& path) const
{
    // Built before the file is opened, so a song that cannot be laid out throws without truncating
    // a file already at the path.
    const std::vector<std::uint8_t> bytes = toBytes();
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out)
        throw std::runtime_error("cannot create " + path);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

}   // namespace itwriter
