// SPDX-License-Identifier: MIT
// frame_pipeline.cpp -- the slots, the queue and the workers of a capture's output
#include "capture/frame_pipeline.h"

#include <algorithm>
#ifndef _WIN32   // Windows delivers Ctrl-C on a thread of its own
#include <csignal>
#include <pthread.h>   // pthread_sigmask
#endif

FramePipeline::FramePipeline(std::size_t frameBytes_, int workers, std::size_t slots, Job job_)
    : frameBytes(frameBytes_), job(std::move(job_))
{
    const std::size_t count = std::max<std::size_t>(slots, 1);
    buffers.resize(count);
    for (std::size_t i = 0; i < count; ++i)
        freeSlots.push_back(count - 1 - i);
#ifndef _WIN32
    // The workers leave SIGINT, SIGTERM and SIGHUP to the main thread: a
    // signal then never interrupts an encoder's write in the middle of a file.
    sigset_t blocked, previous;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGINT);
    sigaddset(&blocked, SIGTERM);
    sigaddset(&blocked, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &blocked, &previous);
#endif
    for (int i = 0; i < std::max(workers, 1); ++i)
        threads.emplace_back([this] { work(); });
#ifndef _WIN32
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
#endif
}

FramePipeline::~FramePipeline() { finish(); }

int FramePipeline::defaultWorkers()
{
    const unsigned cores = std::thread::hardware_concurrency();
    return cores > 1 ? static_cast<int>(cores) - 1 : 1;
}

std::uint8_t* FramePipeline::acquire()
{
    std::unique_lock<std::mutex> lock(mutex);
    if (!filling) {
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
    changed.notify_all();
    return !firstFailure;
}

void FramePipeline::work()
{
    std::string why;
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
        changed.wait(lock, [&] { return stopping || !queued.empty(); });
        if (queued.empty())
            return;   // stopping, and nothing left
        const auto [index, slot] = queued.front();
        queued.pop_front();
        lock.unlock();
        why.clear();
        const bool ok = job(index, buffers[slot].data(), why);
        lock.lock();
        if (!ok && (!firstFailure || index < *firstFailure)) {
            firstFailure = index;
            failure = why;
        }
        freeSlots.push_back(slot);
        changed.notify_all();
    }
}

std::optional<std::uint64_t> FramePipeline::finish()
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (stopped)
            return firstFailure;
        stopping = true;
        changed.notify_all();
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
