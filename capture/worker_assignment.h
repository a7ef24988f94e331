// SPDX-License-Identifier: MIT
// worker_assignment.h -- what a parallel capture's coordinator gives a worker, written and read in one place
//
// The coordinator starts each worker as this program again with the user's
// command line and these hidden options after it:
//   --capture=FRAMES                   a later PNG worker's own folder (the first writes the capture's)
//   --capture-worker=FIRST:END:THREADS:CHANNEL:MUSIC
//                                      its segment (END 0: the capture's end), its output threads,
//                                      its channel "IN,OUT" (two open descriptors) or "-", and where
//                                      its music goes (the rest of the value: it may hold colons)
//   --capture-song=START:LENGTH        the song as the coordinator measured it (SongMeasure)
// The frames before FIRST are run without being drawn or written (the
// music, the clocks and the GL state move on as in a whole capture); the
// frames from there keep their numbers; the music from the capture's start
// goes to MUSIC.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Where the song's start position begins and how long the capture's music
// runs: what the music's first, silent pass over the song finds.
struct SongMeasure {
    std::uint64_t samplesBeforeStart = 0;   // sample frames of the song before the start position's first tick
    std::uint64_t length = 0;               // sample frames from there to the music's end
};

struct WorkerAssignment {
    std::uint64_t first = 0;   // the first frame written
    std::uint64_t end = 0;     // the frame it stops before; 0: where the whole capture would end
    int outputThreads = 0;     // PNG encoding threads; 0: FramePipeline::defaultWorkers()
    // The coordinator's requests and this worker's reports (segment_split.h); -1: none.
    int channelIn = -1, channelOut = -1;
    std::string musicPath;
    std::string framesFolder;   // a PNG worker's folder when it is not the capture's own; empty: none given

    // The options that say it, in order.
    std::vector<std::string> toArguments() const;
    // The value of --capture-worker; nothing when it does not parse.
    static std::optional<WorkerAssignment> parse(const std::string& text);
};

std::string songArgument(const SongMeasure& song);
// The value of --capture-song; nothing when it does not parse.
std::optional<SongMeasure> parseSongMeasure(const std::string& text);
