// SPDX-License-Identifier: MIT
// files.h -- the file system calls of the capture's output: new files written in place, renames that replace, private folders
//
// Every file the capture writes is made new (nothing found at the name, a
// link least of all, is ever opened) and is not inherited by the helper
// processes it starts. Failures leave errno set, for the caller's message.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace platform {

// The characters that end a folder's name in a path: '/', and on Windows '\\' too.
#ifdef _WIN32
inline constexpr char folderSeparators[] = "/\\";
#else
inline constexpr char folderSeparators[] = "/";
#endif

// A file created for writing, closed with the object.
class NewFile {
public:
    NewFile() = default;
    ~NewFile();
    NewFile(const NewFile&) = delete;
    NewFile& operator=(const NewFile&) = delete;

    // Creates the file, refusing whatever already has the name (EEXIST:
    // a file, a link, which is never followed). False with errno.
    bool create(const std::string& path);
    bool isOpen() const { return descriptor >= 0; }
    // Writes the bytes at `offset`, a signal's interruptions retried; how many
    // reached the file. Fewer than size: errno says why (ENOSPC where the
    // system took nothing without saying why). The file position is not kept.
    std::size_t writeAt(const void* data, std::size_t size, std::uint64_t offset);
    bool truncate(std::uint64_t size);   // false with errno
    bool close();                        // false with errno (the file is closed all the same)

private:
    int descriptor = -1;
};

// Removes the file or link at path (a link itself, never what it points to;
// never a folder). True also when nothing has the name; false with errno.
bool removeFileIfThere(const std::string& path);

// Renames `from` to `to`, replacing whatever has that name (a file, or a link,
// which is replaced and never followed), as POSIX rename does. False with errno.
bool renameReplacing(const std::string& from, const std::string& to);

// Makes a new folder from a pattern ending in XXXXXX, which becomes the name
// made (mkdtemp: a fresh name, a folder only its owner may enter where the
// system has owners). False with errno.
bool makePrivateFolder(std::string& pattern);

// The descriptor (one this process was handed open) is closed in the helper
// processes it starts. Nothing where descriptors are not handed down (Windows).
void keepFromChildren(int descriptor);

// What is at a path (a link is followed).
enum class PathKind { Folder, Other };

// What is at the path; nothing with errno (ENOENT: nothing there) when it cannot be told.
std::optional<PathKind> kindOf(const std::string& path);

// Whether this process may make, rename and remove files in the folder.
// False with errno.
bool mayWriteInto(const std::string& folder);

// Whether the file or folder at path (a link is not followed) is immutable or
// append-only (Linux's chattr +i, +a): it could not be replaced. False where
// the system has no such marks.
bool isUnreplaceable(const std::string& path);

// An exclusive lock on a file, held by the descriptor (flock: released by
// the system when the last process holding the descriptor ends, however it
// ends). Windows has none here: captures are not kept apart there.
bool fileLocksAvailable();
enum class FileLockResult {
    Taken,
    Busy,            // another process holds it
    CannotOpen,      // errno
    CannotKeep,      // the descriptor could not be moved up: errno
    CannotLock,      // errno
    NotAFile,        // something else has the name
    KeepsChanging,   // removed and made again under us, time after time
};
// Opens (or creates: mode 0600, a link never followed) the file at path and
// locks it at once, checked to be still the file of that name after the lock
// (its holder removes it when done, maybe between our open and our lock).
// The descriptor is close-on-exec and numbered 10 or above, so that placing a
// helper's standard descriptors never overwrites it; -1 unless Taken.
FileLockResult lockFile(const std::string& path, int& descriptor);
// Removes the file if it still is the one the descriptor holds (a process
// waiting to open it then finds a new one), then closes the descriptor.
void unlockFile(const std::string& path, int descriptor);

}   // namespace platform
