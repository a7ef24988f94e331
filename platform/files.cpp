// SPDX-License-Identifier: MIT
// files.cpp -- the capture's file system calls on POSIX systems
#include "platform/files.h"

#include <cerrno>
#include <cstdio>       // rename
#include <cstdlib>      // mkdtemp
#include <fcntl.h>      // open, O_CREAT, O_EXCL, O_NOFOLLOW, O_CLOEXEC
#include <sys/file.h>   // flock
#include <sys/stat.h>
#include <unistd.h>   // pwrite, ftruncate, close, unlink, access
#ifdef __linux__
#include <linux/fs.h>    // FS_IOC_GETFLAGS, FS_IMMUTABLE_FL
#include <sys/ioctl.h>   // ioctl
#endif

namespace platform {

NewFile::~NewFile() { close(); }

bool NewFile::create(const std::string& path)
{
    // A second create on the same object gives up the first file. The result of that close is
    // dropped, so a caller who needs it calls close() first.
    close();
    descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    return descriptor >= 0;
}

std::size_t NewFile::writeAt(const void* data, std::size_t size, std::uint64_t offset)
{
    const auto* bytes = static_cast<const char*>(data);
    std::size_t done = 0;
    while (done < size) {
        // pwrite may take fewer bytes than asked, so each turn goes on where the last one ended.
        // Of 10 bytes for offset 100, a first call that takes 4 leaves 6 for offset 104.
        const ssize_t n = ::pwrite(descriptor, bytes + done, size - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = ENOSPC;
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    return done;
}

bool NewFile::truncate(std::uint64_t size) { return ::ftruncate(descriptor, static_cast<off_t>(size)) == 0; }

bool NewFile::close()
{
    if (descriptor < 0)
        return true;
    const bool closed = ::close(descriptor) == 0;
    // The number is forgotten even when close failed: it may soon belong to another file, which a
    // second close would hit.
    descriptor = -1;
    return closed;
}

bool removeFileIfThere(const std::string& path) { return ::unlink(path.c_str()) == 0 || errno == ENOENT; }

bool renameReplacing(const std::string& from, const std::string& to)
{
    return std::rename(from.c_str(), to.c_str()) == 0;
}

bool makePrivateFolder(std::string& pattern) { return ::mkdtemp(pattern.data()) != nullptr; }

void keepFromChildren(int descriptor) { ::fcntl(descriptor, F_SETFD, FD_CLOEXEC); }

std::optional<PathKind> kindOf(const std::string& path)
{
    struct stat info {};
    if (stat(path.c_str(), &info) != 0)
        return std::nullopt;
    return S_ISDIR(info.st_mode) ? PathKind::Folder : PathKind::Other;
}

bool mayWriteInto(const std::string& folder) { return ::access(folder.c_str(), W_OK | X_OK) == 0; }

bool isUnreplaceable(const std::string& path)
{
#ifdef __linux__
    struct stat info {};
    // Only regular files and folders are opened, as opening a device or a pipe can itself have an
    // effect.
    if (lstat(path.c_str(), &info) != 0 || !(S_ISREG(info.st_mode) || S_ISDIR(info.st_mode)))
        return false;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    int flags = 0;
    // A file system without these flags fails the call, and the answer is then false.
    const bool got = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    ::close(fd);
    return got && (flags & (FS_IMMUTABLE_FL | FS_APPEND_FL)) != 0;
#else
    (void)path;
    return false;
#endif
}

bool fileLocksAvailable() { return true; }

namespace {

// Whether the descriptor holds the file that now has the name (a link not followed).
bool holdsName(int descriptor, const std::string& path, struct stat& held)
{
    // Device and inode together identify a file, so equal pairs mean the name still leads to the
    // open one. `held` also gives lockFile the type to check.
    struct stat named {};
    return fstat(descriptor, &held) == 0 && lstat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
           held.st_ino == named.st_ino;
}

}   // namespace

FileLockResult lockFile(const std::string& path, int& descriptor)
{
    descriptor = -1;
    for (int attempt = 0; attempt < 20; ++attempt) {
        // Something other than a file may have the name. O_NONBLOCK keeps the open from waiting on
        // it before its type is checked below.
        const int raw = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600);
        if (raw < 0)
            return FileLockResult::CannotOpen;
        // This takes the lowest free number from 10 up, so a raw descriptor 3 may become 10. The
        // lock is taken on the copy.
        const int fd = ::fcntl(raw, F_DUPFD_CLOEXEC, 10);
        ::close(raw);
        if (fd < 0)
            return FileLockResult::CannotKeep;
        if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int why = errno;
            ::close(fd);
            // close may overwrite errno, and the caller's message needs the reason flock gave.
            errno = why;
            return why == EWOULDBLOCK ? FileLockResult::Busy : FileLockResult::CannotLock;
        }
        struct stat held {};
        // If the last holder removed the file between our open and our lock, we hold a file
        // without a name, which keeps nobody out. Then it is closed and the next turn opens the
        // name afresh.
        if (holdsName(fd, path, held)) {
            if (!S_ISREG(held.st_mode)) {
                ::close(fd);
                return FileLockResult::NotAFile;
            }
            descriptor = fd;
            return FileLockResult::Taken;
        }
        ::close(fd);
    }
    return FileLockResult::KeepsChanging;
}

void unlockFile(const std::string& path, int descriptor)
{
    if (descriptor < 0)
        return;
    // The name goes while the lock is still held. With the close first, another process could lock
    // this same file and then lose its name.
    if (struct stat held{}; holdsName(descriptor, path, held))
        ::unlink(path.c_str());
    ::close(descriptor);
}

}   // namespace platform
