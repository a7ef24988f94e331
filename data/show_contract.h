// SPDX-License-Identifier: MIT
// show_contract.h -- what the show's data files and the show agree on
//
// Our own tools make mz-lu.it, heli.obj and dino.obj (tools/), the show reads
// them (demo/): every fact the show takes from a file by number is written
// here once, with its meaning, and both sides use it. The row-cell mask bits
// of the module's patterns belong to the player's row cells (RowCellMask in
// player/it_format.h, with the format's other numbers).
#pragma once

#include "player/player_types.h"   // RowCellMask, which the song's cells and the show's snapshot carry

namespace show {

// --- the files, found as show_files.h describes ------------------------------

constexpr const char* moduleFile = "mz-lu.it";
constexpr const char* helicopterFile = "heli.obj";
constexpr const char* dinosaurFile = "dino.obj";

// --- the song (mz-lu.it) ----------------------------------------------------

constexpr int positions = 48;                 // song positions with a scene: 0..47, one pattern each
constexpr int lastPosition = positions - 1;   // the show ends when the song moves past it

// Where the song's sections and the show's scenes meet, by position.

// Channels the pictures read by number; each carries only its drum's strokes,
// so every event on it is a hit to flash with.
enum Channel : int {
    channelKick = 0,    // the kick: the first wave ring pulses with it
    channelSnare = 1,   // snare, clap, rim: the second ring, the dinosaur's pupils, its swelling at 43
    channelHats = 3,    // the hats: the third ring
};

// --- the helicopter (heli.obj): its parts, in the order of the file's g lines ---

enum HelicopterPart : int {
    heliNothing = 0,    // empty (the vertices before the first g line): never drawn
    heliFuselage = 1,   // dark grey
    heliRotor = 2,      // the main rotor blades: drawn three times, blended and turning, a blur
    heliTailBoom = 3,   // dark grey
    heliSkids = 4,      // skids and struts, dark grey
    heliCowling = 5,    // engine cowling, tail fins and stabiliser, dark grey
    heliCanopy = 6,     // the canopy glass, black and shiny
    heliMast = 7,       // rotor mast, hub and tail rotor, grey
};
constexpr int helicopterParts = 8;

// --- the dinosaur (dino.obj) -------------------------------------------------

// The vertices (0-based, in file order) at the centres of its eyes, a little
// inside the head: the show puts its eyeballs there. The higher one last.
constexpr int dinosaurRightEye = 73;
constexpr int dinosaurLeftEye = 534;

}   // namespace show
