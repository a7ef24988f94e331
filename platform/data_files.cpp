// SPDX-License-Identifier: MIT
// data_files.cpp -- data file lookup (working directory, installed share folder, executable's folder) and safe opening
#include "platform/data_files.h"

#include <fcntl.h>      // open, fcntl
#include <sys/stat.h>   // fstat, S_ISREG
#include <unistd.h>     // close, read
#ifdef _WIN32
#include <SDL.h>   // SDL_GetBasePath
#endif

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace platform {

namespace {

// Bytes as they are, without waiting, no terminal taken, not inherited (where the system has the flag).
constexpr int openFlags = 0
#ifdef O_BINARY
                          | O_BINARY
#endif
#ifdef O_NONBLOCK
                          | O_NONBLOCK
#endif
#ifdef O_NOCTTY
                          | O_NOCTTY
#endif
#ifdef O_CLOEXEC
                          | O_CLOEXEC
#endif
    ;

constexpr const char* isDirectory = "it is a directory";
constexpr const char* notRegular = "it is not a regular file (a FIFO, a device or a socket)";

// Whether an entry of that name is a regular file (true). When it is
// something else, note describes it for a message; when there is none, note
// stays empty. shownAs: the path as the message names it.
bool isRegularFile(const fs::path& path, const fs::path& shownAs, std::string& note)
{
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    if (fs::is_regular_file(status))
        return true;
    if (fs::is_directory(status))
        note = "\"" + shownAs.string() + "\" is a directory";
    else if (fs::exists(status))
        note = "\"" + shownAs.string() + "\" is not a regular file";
    return false;
}

}   // namespace

FileHandle::~FileHandle()
{
    if (fd >= 0)
        ::close(fd);
}

FileHandle& FileHandle::operator=(FileHandle&& other) noexcept
{
    if (this != &other) {
        if (fd >= 0)
            ::close(fd);
        fd = other.release();
    }
    return *this;
}

int FileHandle::release()
{
    const int d = fd;
    fd = -1;
    return d;
}

FileHandle openDataFile(const std::string& path, std::string& why, std::uint64_t* size)
{
    why.clear();
#ifdef _WIN32
    // The C runtime refuses to open a folder with "Permission denied": say
    // what it is instead.
    std::error_code error;
    if (fs::is_directory(fs::u8path(path), error)) {
        why = isDirectory;
        return {};
    }
#endif
    // O_NONBLOCK: opening a FIFO without a writer (or a device that would
    // wait for one) returns at once; no controlling terminal is taken.
    FileHandle file(::open(path.c_str(), O_RDONLY | openFlags));
    if (!file) {
        why = std::strerror(errno);
        return {};
    }
    struct stat info {};
    if (::fstat(file.get(), &info) != 0) {
        why = std::strerror(errno);
        return {};
    }
    if (S_ISDIR(info.st_mode)) {
        why = isDirectory;
        return {};
    }
    if (!S_ISREG(info.st_mode)) {
        why = notRegular;
        return {};
    }
#ifdef F_GETFL
    // Reads from a regular file block as they always do.
    const int flags = ::fcntl(file.get(), F_GETFL);
    if (flags != -1)
        ::fcntl(file.get(), F_SETFL, flags & ~O_NONBLOCK);
#endif
    if (size)
        *size = static_cast<std::uint64_t>(info.st_size);
    return file;
}

std::string dataFileProblem(const std::string& path)
{
    std::string why;
    openDataFile(path, why);
    return why;
}

long long readFully(int fd, void* into, std::size_t length)
{
    auto* at = static_cast<unsigned char*>(into);
    std::size_t done = 0;
    while (done < length) {
        const ssize_t n = ::read(fd, at + done, length - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    return static_cast<long long>(done);
}

std::string executableFolder()
{
#ifdef _WIN32
    // SDL asks Windows for the module's file name; the answer ends in a
    // separator.
    char* base = SDL_GetBasePath();
    if (!base)
        return {};
    const fs::path folder = fs::path(base).parent_path();
    SDL_free(base);
    if (!folder.is_absolute())
        return {};
    return folder.string();
#else
    std::error_code error;
    const fs::path self = fs::read_symlink("/proc/self/exe", error);
    if (error || !self.is_absolute())
        return {};
    return self.parent_path().string();
#endif
}

DataFileSearch findDataFile(const std::string& name, const std::string& shareFolder)
{
    DataFileSearch search;
    search.path = name;

    std::error_code error;
    const fs::path workingDirectory = fs::current_path(error);
    const std::string here = error ? std::string(".") : workingDirectory.string();
    search.folders.push_back(here);
    std::string note;
    if (isRegularFile(name, fs::path(here) / name, note)) {
        search.found = true;
        return search;
    }
    if (!note.empty())
        search.passedOver.push_back(note);

    const std::string exeFolder = executableFolder();
    if (exeFolder.empty())
        return search;
    std::vector<fs::path> candidates;
    if (!shareFolder.empty())
        candidates.push_back((fs::path(exeFolder) / ".." / "share" / shareFolder).lexically_normal());
    candidates.emplace_back(exeFolder);
    // The build tree: the programs in <build>/demo/, the data the build makes in <build>/data/.
    candidates.push_back((fs::path(exeFolder) / ".." / "data").lexically_normal());
    for (const fs::path& folder : candidates) {
        // A folder already searched (the program started from its own folder) is not listed twice.
        if (std::find(search.folders.begin(), search.folders.end(), folder.string()) != search.folders.end())
            continue;
        search.folders.push_back(folder.string());
        const fs::path file = folder / name;
        note.clear();
        if (isRegularFile(file, file, note)) {
            search.path = file.string();
            search.found = true;
            return search;
        }
        if (!note.empty())
            search.passedOver.push_back(note);
    }
    return search;
}

std::string listFolders(const std::vector<std::string>& folders)
{
    std::string text;
    for (std::size_t i = 0; i < folders.size(); ++i) {
        if (i > 0)
            text += i + 1 == folders.size() ? " or " : ", ";
        text += folders[i];
    }
    return text;
}

}   // namespace platform
