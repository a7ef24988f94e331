// SPDX-License-Identifier: MIT
// child_process_owner.cpp -- owning a helper program, the same on every system: waited for when dropped, moved with its pipe
#include "platform/child_process.h"

namespace platform {

ChildProcess::~ChildProcess() { wait(); }

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid(other.pid), input(other.input), abandoned(other.abandoned), endStatus(other.endStatus),
      ownGroup(other.ownGroup)
{
    other.pid = -1;
    other.input = -1;
}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept
{
    if (this != &other) {
        wait();
        pid = other.pid;
        input = other.input;
        abandoned = other.abandoned;
        endStatus = other.endStatus;
        ownGroup = other.ownGroup;
        other.pid = -1;
        other.input = -1;
    }
    return *this;
}

}   // namespace platform
