// SPDX-License-Identifier: MIT
// posix_io_win.h -- the POSIX file calls and flags the capture's writers and
// checks use, on the Windows C runtime. (Files there open in binary mode by default: the
// programs link cmake/windows/binary_mode.c.)
#pragma once

#include <cerrno>
#include <direct.h>   // _mkdir
#include <fcntl.h>
#include <io.h>   // _lseeki64, _write, _access
#include <random>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>
#include <windows.h>   // MoveFileExW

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

// The runtime's access() knows no execute permission (and refuses the bit):
// a folder one may write into is one that may be entered.
#undef X_OK
#define X_OK 0

// The runtime's stat() follows no links of its own accord.
inline int lstat(const char* path, struct stat* info) { return stat(path, info); }

// Makes a new folder from a pattern ending in XXXXXX, as POSIX mkdtemp:
// _mkdir fails when the name exists, so the folder is always a fresh one.
inline char* mkdtemp(char* pattern)
{
    const size_t length = std::char_traits<char>::length(pattern);
    if (length < 6) {
        errno = EINVAL;
        return nullptr;
    }
    static const char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device entropy;
    for (int attempt = 0; attempt < 100; ++attempt) {
        for (size_t i = length - 6; i < length; ++i)
            pattern[i] = letters[entropy() % (sizeof letters - 1)];
        if (_mkdir(pattern) == 0)
            return pattern;
        if (errno != EEXIST)
            return nullptr;
    }
    errno = EEXIST;
    return nullptr;
}

// rename() that replaces a file already at `to`, as POSIX rename does (the
// runtime's refuses to). 0, or -1 with errno set.
inline int renameReplacing(const char* from, const char* to)
{
    auto wide = [](const char* text) {
        const std::string narrow(text);
        std::wstring out(narrow.size() + 1, L'\0');
        const int n = MultiByteToWideChar(CP_UTF8, 0, narrow.c_str(), -1, out.data(), static_cast<int>(out.size()));
        out.resize(n > 0 ? static_cast<size_t>(n - 1) : 0);
        return out;
    };
    if (MoveFileExW(wide(from).c_str(), wide(to).c_str(), MOVEFILE_REPLACE_EXISTING))
        return 0;
    const DWORD code = GetLastError();
    errno = code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND     ? ENOENT
            : code == ERROR_ACCESS_DENIED || code == ERROR_SHARING_VIOLATION ? EACCES
            : code == ERROR_DISK_FULL                                        ? ENOSPC
                                                                             : EIO;
    return -1;
}
