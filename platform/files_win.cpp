// SPDX-License-Identifier: MIT
// files_win.cpp -- the capture's file system calls on the Windows C runtime
//
// (Files there open in binary mode by default: the programs link
// cmake/windows/binary_mode.c.) The runtime follows no symbolic links of its
// own accord, knows no execute permission, and its rename refuses to replace
// a file: MoveFileExW does.
#include "platform/files.h"

#include "platform/utf16_win.h"

#include <windows.h>

#include <cerrno>
#include <direct.h>   // _mkdir
#include <fcntl.h>
#include <io.h>   // _open, _lseeki64, _write, _chsize_s, _close, _unlink, _access
#include <random>
#include <sys/stat.h>

namespace platform {

NewFile::~NewFile() { close(); }

bool NewFile::create(const std::string& path)
{
    close();
    // O_NOINHERIT: no child inherits the descriptor.
    descriptor = ::_open(path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
    return descriptor >= 0;
}

std::size_t NewFile::writeAt(const void* data, std::size_t size, std::uint64_t offset)
{
    if (_lseeki64(descriptor, static_cast<__int64>(offset), SEEK_SET) < 0)
        return 0;
    const auto* bytes = static_cast<const char*>(data);
    std::size_t done = 0;
    while (done < size) {
        const unsigned chunk = size - done > (1u << 30) ? (1u << 30) : static_cast<unsigned>(size - done);
        const int n = ::_write(descriptor, bytes + done, chunk);
        if (n <= 0) {
            if (n == 0)
                errno = ENOSPC;
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    return done;
}

bool NewFile::truncate(std::uint64_t size)
{
    const errno_t failed = _chsize_s(descriptor, static_cast<__int64>(size));
    if (failed)
        errno = failed;
    return failed == 0;
}

bool NewFile::close()
{
    if (descriptor < 0)
        return true;
    const bool closed = ::_close(descriptor) == 0;
    descriptor = -1;
    return closed;
}

bool removeFileIfThere(const std::string& path) { return ::_unlink(path.c_str()) == 0 || errno == ENOENT; }

bool renameReplacing(const std::string& from, const std::string& to)
{
    if (MoveFileExW(utf16(from).c_str(), utf16(to).c_str(), MOVEFILE_REPLACE_EXISTING))
        return true;
    const DWORD code = GetLastError();
    errno = code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND     ? ENOENT
            : code == ERROR_ACCESS_DENIED || code == ERROR_SHARING_VIOLATION ? EACCES
            : code == ERROR_DISK_FULL                                        ? ENOSPC
                                                                             : EIO;
    return false;
}

// _mkdir fails when the name exists, so the folder is always a fresh one.
bool makePrivateFolder(std::string& pattern)
{
    const std::size_t length = pattern.size();
    if (length < 6) {
        errno = EINVAL;
        return false;
    }
    static const char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device entropy;
    for (int attempt = 0; attempt < 100; ++attempt) {
        for (std::size_t i = length - 6; i < length; ++i)
            pattern[i] = letters[entropy() % (sizeof letters - 1)];
        if (_mkdir(pattern.c_str()) == 0)
            return true;
        if (errno != EEXIST)
            return false;
    }
    errno = EEXIST;
    return false;
}

void keepFromChildren(int) {}

// A folder one may write into is one that may be entered.
std::optional<PathKind> kindOf(const std::string& path)
{
    struct stat info {};
    if (stat(path.c_str(), &info) != 0)
        return std::nullopt;
    return S_ISDIR(info.st_mode) ? PathKind::Folder : PathKind::Other;
}

bool mayWriteInto(const std::string& folder) { return ::_access(folder.c_str(), 2) == 0; }

bool isUnreplaceable(const std::string&) { return false; }

bool fileLocksAvailable() { return false; }

FileLockResult lockFile(const std::string&, int& descriptor)
{
    descriptor = -1;
    errno = ENOSYS;
    return FileLockResult::CannotLock;
}

void unlockFile(const std::string&, int) {}

}   // namespace platform
