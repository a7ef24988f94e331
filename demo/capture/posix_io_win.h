// posix_io_win.h -- the two POSIX file calls the capture's writers use, on
// the Windows C runtime. (Files there open in binary mode by default: the
// programs link cmake/windows/binary_mode.c.)
#pragma once

#include <cerrno>
#include <fcntl.h>
#include <io.h>   // _lseeki64, _write
#include <sys/types.h>

#ifndef O_CLOEXEC
#define O_CLOEXEC O_NOINHERIT   // no child inherits the descriptor
#endif
#ifndef O_NOFOLLOW
#define O_NOFOLLOW 0   // the C runtime does not follow symbolic links of its own accord
#endif

// Writes at an offset. Unlike POSIX pwrite it moves the file position,
// which the writers never rely on.
inline ssize_t pwrite(int fd, const void* data, size_t size, off_t offset)
{
    if (_lseeki64(fd, offset, SEEK_SET) < 0)
        return -1;
    const unsigned chunk = size > (1u << 30) ? (1u << 30) : static_cast<unsigned>(size);
    return _write(fd, data, chunk);
}
