// SPDX-License-Identifier: MIT
// make_fuzz_seeds.cpp -- writes small Impulse Tracker modules as fuzz seeds
//
// make_fuzz_seeds <dir>: one file per feature the loaders must handle (sample
// and instrument mode, 8/16-bit and looped samples, envelopes, flow commands,
// skip and end markers, repeated-value packing, empty and odd-sized
// patterns, a song message, a compressed sample), each kept small so the
// fuzzer mutates structure rather than sample data.
#include "tools/itwriter/it_writer.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <numbers>
#include <string>

using namespace itwriter;

namespace {

Sample tone(bool sixteenBit, int frames, int period)
{
    Sample s;
    s.name = "tone";
    s.sixteenBit = sixteenBit;
    for (int i = 0; i < frames; ++i) {
        const double v = std::sin(2 * std::numbers::pi * i / period);
        if (sixteenBit)
            s.data16.push_back(static_cast<std::int16_t>(v * 20000));
        else
            s.data8.push_back(static_cast<std::int8_t>(v * 100));
    }
    s.loopBegin = 0;
    s.loopEnd = static_cast<std::uint32_t>(frames);
    return s;
}

Cell note(const char* name, std::uint8_t instrument)
{
    Cell c;
    c.note = noteNumber(name);
    c.instrument = instrument;
    return c;
}

Cell command(std::uint8_t cmd, std::uint8_t value)
{
    Cell c;
    c.command = cmd;
    c.commandValue = value;
    return c;
}

Song basic()
{
    Song song;
    song.name = "seed basic";
    song.samples.push_back(tone(false, 64, 16));
    song.samples.back().loop = true;
    Pattern p(32);
    p.cell(0, 0) = note("C-5", 1);
    p.cell(8, 1) = note("E-5", 1);
    p.cell(16, 0).note = NoteOff;
    p.cell(24, 1).note = NoteCut;
    song.patterns.push_back(p);
    song.orders = {0, OrderEnd};
    return song;
}

// Flow commands: speed, tempo, jump, break, pattern loop and delay; skip markers.
Song flow()
{
    Song song;
    song.name = "seed flow";
    song.initialSpeed = 2;
    song.samples.push_back(tone(true, 48, 12));
    song.samples.back().pingPongLoop = true;
    song.samples.back().loop = true;
    song.samples.push_back(tone(false, 40, 10));
    song.samples.back().sustainLoop = true;
    song.samples.back().sustainEnd = 40;
    for (int i = 0; i < 4; ++i)
        song.patterns.emplace_back(i == 3 ? 200 : 32);
    Pattern& a = song.patterns[0];
    a.cell(0, 0) = note("C-4", 1);
    a.cell(0, 1) = command(Cmd::A, 1);
    a.cell(1, 2) = command(Cmd::T, 40);
    a.cell(2, 3) = command(Cmd::S, 0xB0);   // loop start
    a.cell(3, 3) = command(Cmd::S, 0xB2);   // loop twice
    a.cell(4, 4) = command(Cmd::S, 0xE2);   // pattern delay
    a.cell(6, 5) = command(Cmd::C, 4);      // break to row 4 of the next
    Pattern& b = song.patterns[1];
    b.cell(4, 0) = note("G-5", 2);
    b.cell(4, 0).volume = 100;           // volume slide down
    b.cell(5, 1) = command(Cmd::B, 3);   // jump to order 3
    b.cell(6, 2) = command(Cmd::T, 255);
    Pattern& d = song.patterns[3];
    d.cell(0, 63) = note("B-9", 2);
    d.cell(199, 0) = command(Cmd::B, 0);
    song.orders = {0, OrderSkip, 1, 2, 3, OrderEnd, 1};
    return song;
}

// Instrument mode with envelopes and new-note actions.
Song instruments()
{
    Song song;
    song.name = "seed instruments";
    song.useInstruments = true;
    song.samples.push_back(tone(true, 32, 8));
    song.samples.back().loop = true;
    song.samples.push_back(tone(false, 32, 16));
    for (int k = 0; k < 2; ++k) {
        Instrument ins;
        ins.name = "ins";
        ins.mapAllNotesTo(static_cast<std::uint8_t>(k + 1));
        ins.newNoteAction = static_cast<std::uint8_t>(k == 0 ? 3 : 1);
        ins.fadeOut = 256;
        ins.volumeEnvelope.enabled = true;
        ins.volumeEnvelope.loop = true;
        ins.volumeEnvelope.sustain = true;
        ins.volumeEnvelope.loopEnd = 2;
        ins.volumeEnvelope.sustainBegin = 1;
        ins.volumeEnvelope.sustainEnd = 1;
        ins.volumeEnvelope.nodes = {{64, 0}, {32, 4}, {0, 10}};
        ins.panEnvelope.enabled = true;
        ins.panEnvelope.nodes = {{-32, 0}, {32, 6}};
        ins.pitchEnvelope.enabled = k == 1;
        ins.pitchEnvelope.filter = true;
        ins.pitchEnvelope.nodes = {{0, 0}, {16, 3}};
        ins.filterCutoff = 0x80 | 60;
        ins.filterResonance = 0x80 | 20;
        song.instruments.push_back(ins);
    }
    Pattern p(48);
    for (int r = 0; r < 48; r += 3) {
        p.cell(r, r % 8) = note(r % 2 ? "A-3" : "D-6", static_cast<std::uint8_t>(1 + r % 2));
        p.cell(r, r % 8).volume = static_cast<std::uint8_t>(r * 4);
    }
    p.cell(20, 0).note = static_cast<std::uint8_t>(NoteFade);
    p.cell(21, 1) = command(Cmd::G, 8);
    p.cell(22, 2) = command(Cmd::H, 0x44);
    p.cell(23, 3) = command(Cmd::Q, 0x13);
    p.cell(24, 4) = command(Cmd::O, 2);
    p.cell(25, 5) = command(Cmd::V, 64);
    p.cell(26, 6) = command(Cmd::X, 200);
    p.cell(27, 7) = command(Cmd::J, 0x37);
    p.cell(28, 0) = command(Cmd::S, 0xC2);
    p.cell(29, 1) = note("C-5", 2);
    p.cell(29, 1).command = Cmd::S;
    p.cell(29, 1).commandValue = 0xD2;
    song.patterns.push_back(p);
    song.orders = {0, 0, OrderEnd};
    return song;
}

// Repeated-value packing, an empty pattern given as offset 0, a song message.
Song packing()
{
    Song song;
    song.name = "seed packing";
    song.pack.useLastValueFlags = true;
    song.pack.emptyPatternsAsZeroOffset = true;
    song.message = "fuzz seed\rsecond line";
    song.samples.push_back(tone(false, 16, 4));
    Pattern p(64);
    for (int r = 0; r < 64; ++r)
        for (int c = 0; c < 4; ++c) {
            p.cell(r, c) = note("C-5", 1);
            p.cell(r, c).volume = 32;
            p.cell(r, c).command = Cmd::D;
            p.cell(r, c).commandValue = 0x0F;
        }
    song.patterns.push_back(p);
    song.patterns.emplace_back(64);   // empty: offset 0
    song.orders = {1, 0, 1, OrderEnd};
    return song;
}

// All 64 channels busy on one row, more than any voice limit.
Song crowded()
{
    Song song;
    song.name = "seed crowded";
    song.samples.push_back(tone(true, 24, 6));
    song.samples.back().loop = true;
    Pattern p(32);
    for (int c = 0; c < 64; ++c)
        p.cell(0, c) = note("C-5", 1);
    p.cell(31, 0) = command(Cmd::B, 1);
    song.patterns.push_back(p);
    song.patterns.emplace_back(32);
    song.orders = {0, 1, 0};   // no end marker: runs off the end
    return song;
}

void write(const std::string& dir, const char* name, const std::vector<std::uint8_t>& bytes)
{
    std::ofstream out(dir + "/" + name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        std::fprintf(stderr, "make_fuzz_seeds: cannot write %s/%s\n", dir.c_str(), name);
        std::exit(1);
    }
}

// The basic song with its sample marked IT214-compressed (8-bit) and
// IT215-compressed (16-bit, delta) over a short block of made-up data.
std::vector<std::uint8_t> compressed(bool sixteenBit)
{
    Song song = basic();
    song.samples[0] = tone(sixteenBit, 64, 16);
    Layout layout;
    std::vector<std::uint8_t> bytes = song.toBytes(&layout);
    const std::size_t header = layout.sampleOffsets[0];
    bytes[header + 0x12] |= 0x08;
    if (sixteenBit)
        bytes[header + 0x2E] |= 0x04;
    const std::size_t data = layout.sampleDataOffsets[0];
    bytes.resize(data);
    const std::uint8_t block[] = {14,   0,    0x81, 0x42, 0x18, 0xF0, 0x0F, 0x33,
                                  0xC3, 0x5A, 0xA5, 0x01, 0x80, 0x7E, 0x00, 0xFF};
    bytes.insert(bytes.end(), block, block + sizeof block);
    return bytes;
}

// Two sample table entries naming one sample header and its data: refused,
// as they claim more data together than the file holds.
std::vector<std::uint8_t> sharedSample()
{
    Song song = basic();
    song.samples[0] = tone(true, 4000, 50);   // most of the file
    song.samples.push_back(Sample{});         // its header is passed over
    Layout layout;
    std::vector<std::uint8_t> bytes = song.toBytes(&layout);
    for (int i = 0; i < 4; ++i)
        bytes[layout.sampleTableOffset + 4 + i] = bytes[layout.sampleTableOffset + i];
    return bytes;
}

}   // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_fuzz_seeds <dir>\n");
        return 2;
    }
    const std::string dir = argv[1];
    write(dir, "basic.it", basic().toBytes());
    write(dir, "flow.it", flow().toBytes());
    write(dir, "instruments.it", instruments().toBytes());
    write(dir, "packing.it", packing().toBytes());
    write(dir, "crowded.it", crowded().toBytes());
    write(dir, "compressed8.it", compressed(false));
    write(dir, "compressed16.it", compressed(true));
    write(dir, "shared_sample.it", sharedSample());
    return 0;
}
