// SPDX-License-Identifier: MIT
// frame_pipeline.cpp -- the slots, the queue and the workers of a capture's output
#include "capture/frame_pipeline.h"

#include "platform/capabilities.h"   // threadsRunBeside
#include "platform/idle_thread.h"
#include "platform/process.h"   // usableCores
#include "platform/signals.h"

#include <algorithm>
#include <new>

FramePipeline::FramePipeline(std::size_t frameBytes_, int workers, std::size_t slots, Job job_)
    : frameBytes(frameBytes_), job(std::move(job_))
{
    const std::size_t count = std::max<std::size_t>(slots, 1);
    buffers.resize(count);
    for (std::size_t i = 0; i < count; ++i)
        freeSlots.push_back(count - 1 - i);
    // Several workers are there to use the cores the drawing leaves; a
    // single one feeds an encoder in order and keeps the normal priority.
    // Where a started thread would run at once instead of beside this one
    // (a web page), there are no workers: submit runs each frame's job.
    const int threadCount = platform::threadsRunBeside() ? std::max(workers, 1) : 0;
    background = threadCount > 1;
    // The workers leave SIGINT, SIGTERM and SIGHUP to the main thread: a
    // signal then never interrupts an encoder's write in the middle of a file.
    platform::startThreadsWithoutSignals([&] {
        for (int i = 0; i < threadCount; ++i)
            threads.emplace_back([this] {
                if (background)
                    yieldToDrawing();
                work();
            });
    });
}

FramePipeline::~FramePipeline() { finish(); }

int FramePipeline::defaultWorkers() { return platform::usableCores(); }

void FramePipeline::yieldToDrawing()
{
    // A waking GL thread (the drawing thread or one of llvmpipe's) then takes
    // a core at once instead of queueing behind an encoder. The workers still
    // get every cycle the drawing leaves, and when they fall behind, the
    // slots run out and acquire waits, which leaves them the cores: nothing
    // starves.
    platform::runThisThreadWhenIdle();
}

std::uint8_t* FramePipeline::acquire()
{
    std::unique_lock<std::mutex> lock(mutex);
    if (!filling) {
        // Background workers that fall behind get the capture's own thread
        // too: rather than wait for a slot it runs the oldest queued frame's
        // job at its own priority, so the frames keep coming on a machine
        // whose other work leaves the workers nothing.
        while (background && freeSlots.empty() && !queued.empty())
            runQueued(lock);
        changed.wait(lock, [&] { return !freeSlots.empty(); });
        filling = freeSlots.back();
        freeSlots.pop_back();
    }
    std::vector<std::uint8_t>& buffer = buffers[*filling];
    buffer.resize(frameBytes);   // allocated on first use only
    return buffer.data();
}

bool FramePipeline::submit()
{
    std::unique_lock<std::mutex> lock(mutex);
    if (!filling || stopping)
        return false;
    queued.emplace_back(next++, *filling);
    filling.reset();
    if (threads.empty())
        runQueued(lock);   // no workers: the job runs here, in frame order
    changed.notify_all();
    return !firstFailure;
}

void FramePipeline::runQueued(std::unique_lock<std::mutex>& lock)
{
    const auto [index, slot] = queued.front();
    queued.pop_front();
    lock.unlock();
    std::string why;
    bool ok = false;
    try {
        ok = job(index, buffers[slot].data(), why);
    } catch (const std::bad_alloc&) {   // a memory limit (ulimit -v) fails the frame, not the program
        why = "out of memory";
    }
    lock.lock();
    if (!ok && (!firstFailure || index < *firstFailure)) {
        firstFailure = index;
        failure = why;
    }
    freeSlots.push_back(slot);
    changed.notify_all();
}

void FramePipeline::work()
{
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
        changed.wait(lock, [&] { return stopping || !queued.empty(); });
        if (queued.empty())
            return;   // stopping, and nothing left
        runQueued(lock);
    }
}

std::optional<std::uint64_t> FramePipeline::finish()
{
    {
        std::unique_lock<std::mutex> lock(mutex);
        if (stopped)
            return firstFailure;
        stopping = true;
        changed.notify_all();
        // Background workers may get no time on a busy machine: what is
        // still queued runs here, at this thread's priority, so the end of a
        // capture (or its Ctrl-C) waits only for the frames they have begun.
        while (background && !queued.empty())
            runQueued(lock);
    }
    for (std::thread& t : threads)
        t.join();
    std::lock_guard<std::mutex> lock(mutex);
    stopped = true;
    return firstFailure;
}

bool FramePipeline::failed() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return firstFailure.has_value();
}

std::string FramePipeline::error() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return failure;
}
