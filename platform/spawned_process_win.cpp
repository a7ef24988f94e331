// SPDX-License-Identifier: MIT
// spawned_process_win.cpp -- no programs started with pipes handed down on Windows: start() says so
//
// The parallel capture, the only user, runs in one process there
// (parallelCaptureSupported() is false), so nothing here is ever reached in
// the program; it only keeps the interface whole.
#include "platform/spawned_process.h"

#include <utility>

namespace platform {

bool spawningAvailable() { return false; }

PipeEnd PipeEnd::adopt(int) { return {}; }
PipeEnd::~PipeEnd() = default;
PipeEnd::PipeEnd(PipeEnd&& other) noexcept : fd(std::exchange(other.fd, -1)) {}
PipeEnd& PipeEnd::operator=(PipeEnd&& other) noexcept
{
    fd = std::exchange(other.fd, -1);
    return *this;
}
void PipeEnd::close() { fd = -1; }
void PipeEnd::readAvailable(std::string&) {}
PipeEnd::Written PipeEnd::write(std::string_view) { return Written::failed; }

SpawnedProcess::~SpawnedProcess() = default;
SpawnedProcess::SpawnedProcess(SpawnedProcess&& other) noexcept
    : pid(std::exchange(other.pid, -1)), status(other.status), pipes(std::move(other.pipes))
{
}
SpawnedProcess& SpawnedProcess::operator=(SpawnedProcess&& other) noexcept
{
    pid = std::exchange(other.pid, -1);
    status = other.status;
    pipes = std::move(other.pipes);
    return *this;
}

SpawnedProcess::Started SpawnedProcess::start(const Request&, std::string& reason)
{
    reason = "not available on Windows";
    return Started::noProcess;
}

std::optional<int> SpawnedProcess::reap() { return status; }
void SpawnedProcess::signal(int) const {}
void SpawnedProcess::resume() const {}

PipeEnd& SpawnedProcess::pipe(int)
{
    static PipeEnd none;
    return none;
}

void SpawnedProcess::closePipes() { pipes.clear(); }

FollowJobControl::FollowJobControl() = default;
FollowJobControl::~FollowJobControl() = default;

}   // namespace platform
