// SPDX-License-Identifier: MIT
// test_songs.h -- small modules built with the IT writer, for the tests of the player, the capture, the music link and the programs
#pragma once

#include "harness/temp_folder.h"
#include "tools/itwriter/it_writer.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

namespace testsongs {

// A looped 16-bit tone, loud enough to be heard in every tick.
inline itwriter::Sample tone()
{
    itwriter::Sample s;
    s.name = "tone";
    for (int i = 0; i < 2000; ++i)
        s.data16.push_back(static_cast<std::int16_t>(12000 * std::sin(i * 2 * std::numbers::pi / 50)));
    s.loop = true;
    s.loopBegin = 0;
    s.loopEnd = 2000;
    s.c5Speed = 22050;
    return s;
}

// Sample mode, one tone sample, `patternCount` patterns of `rows` rows with a
// note on channels 0 and 1 at every fourth row, orders 0..n-1 then 255.
inline itwriter::Song basic(int patternCount = 2, int rows = 32, int speed = 3, int tempo = 125)
{
    itwriter::Song song;
    song.name = "test";
    song.initialSpeed = static_cast<std::uint8_t>(speed);
    song.initialTempo = static_cast<std::uint8_t>(tempo);
    song.samples.push_back(tone());
    for (int p = 0; p < patternCount; ++p) {
        itwriter::Pattern pat(rows);
        for (int r = 0; r < rows; r += 4)
            for (int ch = 0; ch < 2; ++ch) {
                auto& c = pat.cell(r, ch);
                c.note = static_cast<std::uint8_t>(48 + ch * 7 + p);
                c.instrument = 1;
            }
        song.patterns.push_back(pat);
        song.orders.push_back(static_cast<std::uint8_t>(p));
    }
    song.orders.push_back(255);
    return song;
}

// A module's bytes in a file of a private folder, both removed with the object.
class TempFile {
public:
    explicit TempFile(const std::vector<std::uint8_t>& bytes)
    {
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    explicit TempFile(const itwriter::Song& song) : TempFile(song.toBytes()) {}
    const char* c_str() const { return path.c_str(); }

private:
    TempFolder folder{"player_test_"};
    std::string path = (folder / "song.it").string();
};

}   // namespace testsongs
