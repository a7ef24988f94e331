// SPDX-License-Identifier: MIT
// worker_observer.h -- a parallel capture's worker's part in its capture: the coordinator kept informed
//
// A capture run as a worker (WorkerAssignment) is an ordinary capture of
// its segment, watched by a WorkerObserver: before each frame of its own it
// answers the coordinator's requests to split the segment and tells it the
// frame about to run (segment_split.h); at the end it notices a
// coordinator that has gone (a killed one: nobody will join the frames) and
// leaves beside a video segment the count of its frames.
#pragma once

#include "capture/worker_assignment.h"
#include "platform/spawned_process.h"

#include <cstdint>
#include <string>

class WorkerObserver {
public:
    explicit WorkerObserver(const WorkerAssignment& assignment);

    // Frame `next` is about to run, the segment ending before `end` as it
    // stands (0: not known): the requests answered. Returns the end a split
    // agreed to now, 0 when none was.
    std::uint64_t beforeFrame(std::uint64_t next, std::uint64_t end);
    // The coordinator that started this worker has gone.
    bool orphaned() const;
    // A video segment of `frames` frames is complete: said beside it for the coordinator.
    void segmentWritten(std::uint64_t frames) const;

private:
    void tell(const std::string& line, bool mustArrive);

    WorkerAssignment assignment;
    long parentAtStart;
    platform::PipeEnd requestsIn, reportsOut;   // the channel; both closed when either is not open
    std::string requests;                       // the coordinator's, not yet read to a line's end
};
