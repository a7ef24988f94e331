// SPDX-License-Identifier: MIT
// worker_observer.cpp -- the worker's channel served between frames
#include "capture/worker_observer.h"

#include "capture/segment_split.h"
#include "platform/process.h"   // parentProcessId

#include <algorithm>
#include <chrono>
#include <fstream>
#include <optional>
#include <thread>

WorkerObserver::WorkerObserver(const WorkerAssignment& assignment_)
    : assignment(assignment_), parentAtStart(platform::parentProcessId()),
      // Polled between frames: neither end may block the drawing, and the
      // encoders this worker starts do not inherit them.
      requestsIn(platform::PipeEnd::adopt(assignment.channelIn)),
      reportsOut(platform::PipeEnd::adopt(assignment.channelOut))
{
    if (!requestsIn.valid() || !reportsOut.valid()) {
        requestsIn.close();
        reportsOut.close();
    }
}

void WorkerObserver::tell(const std::string& line, bool mustArrive)
{
    // A line is far shorter than PIPE_BUF: it goes whole or not at all. A
    // progress line may be dropped when the pipe is full; an answer to a
    // split waits for room (the coordinator reads all the time).
    for (int tries = 0; tries < 200; ++tries) {
        if (reportsOut.write(line) != platform::PipeEnd::Written::full || !mustArrive)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

std::uint64_t WorkerObserver::beforeFrame(std::uint64_t next, std::uint64_t end)
{
    if (!requestsIn.valid())
        return 0;
    std::uint64_t agreed = 0;
    requestsIn.readAvailable(requests);
    while (const std::optional<segmentSplit::Message> message = segmentSplit::take(requests)) {
        if (message->kind != segmentSplit::Message::split)
            continue;
        // The split point from the frame about to run, never one before the segment.
        const std::uint64_t cut = end > 0 ? segmentSplit::point(std::max(next, assignment.first), end,
                                                                message->startCost, message->forwardCost)
                                          : 0;
        if (cut > 0)
            agreed = cut;
        tell(segmentSplit::cutLine(cut), true);
    }
    if (next >= assignment.first || next % 64 == 0)
        tell(segmentSplit::atLine(next), false);
    return agreed;
}

bool WorkerObserver::orphaned() const { return platform::parentProcessId() != parentAtStart; }

void WorkerObserver::segmentWritten(std::uint64_t frames) const
{
    std::ofstream(assignment.musicPath + ".frames") << frames << "\n";
}
