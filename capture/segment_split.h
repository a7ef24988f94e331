// SPDX-License-Identifier: MIT
// segment_split.h -- a running worker of a parallel capture gives the end of its segment to a new one
//
// The segments of a parallel capture are cut before any frame is drawn, but
// the show's scenes do not cost alike at every size, and a busy machine
// slows some workers more than others. So when a worker finishes early, the
// coordinator asks the worker with the most time left to split: that worker
// picks the frame at which it would finish together with a new worker
// started on the rest, ends its own segment there, and answers with it; the
// coordinator then starts the new worker from that frame to the old end.
//
// The worker picks the frame itself, from the frame it is about to draw, so
// the split can never fall on a frame it has drawn already. The two talk in
// lines through a pair of pipes (the worker's channel):
//   worker -> coordinator   "at F"        the next frame it runs (each frame it draws, now and then before)
//                           "cut X"       its segment now ends before frame X; "cut 0": it keeps its end
//   coordinator -> worker   "split S C"   split for a new worker that takes S drawn frames' time to
//                                         start and C of a drawn frame's to run a frame undrawn
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace segmentSplit {

// The frame at which a worker about to draw frame `next`, its segment ending
// before `end`, and a new worker that starts (startCost) and runs every frame
// from the capture's first undrawn (forwardCost each) before it draws from
// there to `end`, both finish at once. 0 when no frame of the segment would
// go to the new worker (the worker then keeps its end).
std::uint64_t point(std::uint64_t next, std::uint64_t end, double startCost, double forwardCost);

struct Message {
    enum Kind { at, cut, split } kind;
    std::uint64_t frame = 0;   // at, cut
    double startCost = 0;      // split
    double forwardCost = 0;    // split
};

std::string atLine(std::uint64_t frame);
std::string cutLine(std::uint64_t frame);
std::string splitLine(double startCost, double forwardCost);

// The next whole line in `buffer` (taken out of it), parsed; lines that do
// not parse are skipped. Nothing when no whole line is left.
std::optional<Message> take(std::string& buffer);

}   // namespace segmentSplit
