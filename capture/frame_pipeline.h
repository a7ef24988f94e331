// SPDX-License-Identifier: MIT
// frame_pipeline.h -- captured frames handed to worker threads through a bounded queue
//
// The main thread fills a free slot (acquire) and queues it (submit); worker
// threads take the queued frames in order and run the job on each. With one
// worker the jobs run strictly in frame order (a pipe to an encoder); with
// several they overlap (one PNG file per frame), and since a job's result
// depends only on its frame, the output is the same in any case. At most
// `slots` frames are in memory at once: acquire waits for a slot when the
// workers fall behind. Errors: the first failing frame (the lowest index)
// is remembered with its message; later frames still run. Several workers
// run at the lowest priority, beside the drawing rather than in its way;
// when they fall behind, acquire runs a queued job itself instead of waiting.
// Where threads cannot run beside the capture's (platform/capabilities.h)
// there are no workers and submit runs each job itself.
// acquire, submit and finish belong to one thread (the capture's).
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

class FramePipeline {
public:
    // Runs on a worker thread: frame `index`, its bytes; false with a reason in error.
    using Job = std::function<bool(std::uint64_t index, const std::uint8_t* frame, std::string& error)>;

    FramePipeline(std::size_t frameBytes, int workers, std::size_t slots, Job job);
    ~FramePipeline();   // finish()
    FramePipeline(const FramePipeline&) = delete;
    FramePipeline& operator=(const FramePipeline&) = delete;

    std::uint8_t* acquire();   // a free buffer of frameBytes for the next frame
    bool submit();             // queues it; false once some frame has failed
    // Waits until every queued frame has run (background workers' frames not
    // yet begun run on the calling thread) and stops the workers. Returns
    // the index of the first frame that failed, or nothing.
    std::optional<std::uint64_t> finish();

    std::uint64_t submitted() const { return next; }
    bool failed() const;
    std::string error() const;   // the first failure's reason

    // Workers for a job that uses one core each: one for each core this
    // process may use. Several run at the lowest priority, so the drawing
    // keeps its cores and they soak up what it leaves, all of them in the
    // gaps between its frames.
    static int defaultWorkers();

private:
    static void yieldToDrawing();   // the calling worker gives way to every other thread
    void work();
    void runQueued(std::unique_lock<std::mutex>& lock);   // the oldest queued frame's job; lock held on entry and exit

    const std::size_t frameBytes;
    Job job;
    std::vector<std::vector<std::uint8_t>> buffers;
    std::vector<std::thread> threads;

    mutable std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::size_t> freeSlots;
    std::deque<std::pair<std::uint64_t, std::size_t>> queued;   // frame index, slot
    std::optional<std::size_t> filling;                         // the slot acquire handed out
    std::uint64_t next = 0;                                     // the next frame's index
    std::optional<std::uint64_t> firstFailure;
    std::string failure;
    bool stopping = false;
    bool stopped = false;
    bool background = false;   // several workers at the lowest priority; acquire helps them
};
