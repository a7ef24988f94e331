// SPDX-License-Identifier: MIT
// standard_streams.cpp -- the standard streams on POSIX systems: /dev/null in place of a closed one, or of standard error for a while
#include "platform/standard_streams.h"

#include <cstdio>
#include <fcntl.h>    // open, fcntl
#include <unistd.h>   // STDIN_FILENO .. STDERR_FILENO, dup, dup2, _exit

namespace platform {

void keepStandardStreamsOpen()
{
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd)
        if (fcntl(fd, F_GETFD) == -1 && open("/dev/null", O_RDWR) == -1)
            _exit(127);   // not even /dev/null: nothing sensible can be done
}

QuietStandardError::QuietStandardError()
{
    std::fflush(stderr);
    saved = dup(STDERR_FILENO);
    const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved >= 0 && null >= 0)
        dup2(null, STDERR_FILENO);
    if (null >= 0)
        close(null);
}

QuietStandardError::~QuietStandardError()
{
    std::fflush(stderr);
    if (saved >= 0) {
        dup2(saved, STDERR_FILENO);
        close(saved);
    }
}

}   // namespace platform
