// SPDX-License-Identifier: MIT
// it_export.h -- turns the composed song into an itwriter::Song (IT file layout)
#pragma once

#include "tools/itwriter/it_writer.h"
#include "tools/songgen/song_model.h"

namespace songgen {

// Instrument mode, linear slides, stereo; each instrument's key zones become
// its keyboard table, its filter envelope the pitch envelope in filter mode;
// channels past song.channelCount are disabled. The order list is
// song.orders followed by the end marker.
itwriter::Song toItSong(const SongData& song);

}   // namespace songgen
