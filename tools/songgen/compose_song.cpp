// SPDX-License-Identifier: MIT
// compose_song.cpp -- writes the show's module: compose_song <out.it>
#include "tools/songgen/composition.h"
#include "tools/songgen/it_export.h"

#include <cstdio>
#include <exception>

// Composes the song, converts it and only then writes it to the given path; exits 1 if any step
// throws a std::exception.
int main(int argc, char** argv)
{
    // argc counts the program name, so 2 means exactly one argument.
    if (argc != 2) {
        std::fprintf(stderr, "usage: compose_song <out.it>\n");
        return 2;
    }
    try {
        songgen::toItSong(songgen::composeSong()).writeFile(argv[1]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "compose_song: %s\n", e.what());
        return 1;
    }
    return 0;
}
