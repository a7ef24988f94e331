// SPDX-License-Identifier: MIT
// data_files.h -- finding a program's data files from wherever it was started, and opening them safely
//
// A file name is looked for in four folders, in this order:
//   1. the working directory;
//   2. <executable's folder>/../share/<shareFolder>/, where an installation
//      puts the data (bin/ and share/ under one prefix);
//   3. the executable's own folder (a program copied together with its data);
//   4. <executable's folder>/../data/, where the build puts it (a program
//      run from its build tree, from any folder).
// The executable's folder is the one the system reports (/proc/self/exe on
// Linux, symbolic links resolved; the module file name on Windows),
// so a link to the program elsewhere still finds the files installed with it.
// Data files are opened with openDataFile, which takes regular files only: a
// FIFO, a device (/dev/zero) or a folder is refused before anything is read,
// so reading a data file always ends and never blocks.
// Any thread; reads the file system on every call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

struct DataFileSearch {
    std::string path;                   // the file to open: the name itself when found in the
                                        // working directory or nowhere, else an absolute path
    bool found = false;                 // a regular file (or a link to one) was found
    std::vector<std::string> folders;   // the folders looked in, in order, absolute where known
    // Entries of that name that were passed over because they are no regular
    // file, before the file was found or in place of it, each as
    // "\"<path>\" is a directory" (or "is not a regular file ...").
    std::vector<std::string> passedOver;
};

// name: a plain file name ("song.it"). shareFolder: the folder under share/
// the installation uses; empty skips that step.
DataFileSearch findDataFile(const std::string& name, const std::string& shareFolder);

// The running executable's folder, absolute; empty when the system does not tell.
std::string executableFolder();

// The folders of a search joined for a message: "/a, /b or /c".
std::string listFolders(const std::vector<std::string>& folders);

// An open file descriptor, closed with the object.
class FileHandle {
public:
    FileHandle() = default;
    explicit FileHandle(int descriptor) : fd(descriptor) {}
    ~FileHandle();
    FileHandle(FileHandle&& other) noexcept : fd(other.release()) {}
    FileHandle& operator=(FileHandle&& other) noexcept;
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;

    explicit operator bool() const { return fd >= 0; }
    int get() const { return fd; }
    int release();   // the descriptor, now the caller's to close; the handle is empty

private:
    int fd = -1;
};

// Opens path for reading when it is a regular file (a link to one is
// followed), never waiting: a FIFO or a device is opened without blocking,
// seen for what it is and closed again. On success size holds the file's
// length in bytes. On failure the handle is empty and why holds the reason:
// the system's text ("No such file or directory", "Permission denied"), "it
// is a directory" or "it is not a regular file (a FIFO, a device or a
// socket)".
FileHandle openDataFile(const std::string& path, std::string& why, std::uint64_t* size = nullptr);

// Why openDataFile would refuse path; empty when it would open it.
std::string dataFileProblem(const std::string& path);

// Reads up to `length` bytes into `into`, retrying after signals; fewer only at the end of the file.
// Returns the bytes read, or -1 (errno set) on a read error.
long long readFully(int fd, void* into, std::size_t length);

}   // namespace platform
