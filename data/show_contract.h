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
// A section runs from its first position to the next section's first.
constexpr int introStart = 0;        // the titles: four words rising out of nothing, pads and a heartbeat
constexpr int buildStart = 4;        // the dinosaur comes out of the fog (4, 5), kick to four on the floor
constexpr int beatStart = 7;         // the credits, helicopters, wave rings and the first channel circles
constexpr int breakdownStart = 26;   // thanks and greetings over a soft heartbeat
constexpr int rebuildStart = 34;     // the kick comes back, one stage a position, to B minor at its last
constexpr int finaleStart = 38;      // B minor: channel circles, rings and the swelling dinosaur
constexpr int endingStart = 47;      // "the end": last hits and the fade to silence
static_assert(endingStart == lastPosition, "the ending is the song's last position");

// The scenes the show picks out by number inside a shared drawing.
constexpr int fogScene = 4;                 // the dinosaur rises out of the fog over this and the next position
constexpr int widenedRingsScene = 15;       // the three wave rings widen with the row, a flower grows
constexpr int flatCircleScene = 17;         // the first channel circle: its shapes move along x only
constexpr int flatCircleReturn = 42;        // the flat channel circle again, in the finale
constexpr int swellingDinosaurScene = 43;   // the dinosaur swells with every stroke on channelSnare
constexpr int flowerCircleScene = 44;       // the channel circle drawn with the third flower
constexpr int waveCircleScene = 46;         // the channel circle of small wave rings behind "wobbly bobbly"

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
