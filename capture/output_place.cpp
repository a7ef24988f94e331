// SPDX-License-Identifier: MIT
// output_place.cpp -- hidden names beside the output, the output's lock, the partial folder's swap
#include "capture/output_place.h"

#include "platform/files.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <regex>

namespace fs = std::filesystem;

namespace output_place {

namespace {

constexpr std::size_t nameMax = 255;        // bytes in one name (ext4, xfs, btrfs, tmpfs)
constexpr std::size_t longestSuffix = 15;   // ".capture-XXXXXX"
int heldDescriptor = -1;

std::uint64_t fnv1a(const std::string& text)
{
    std::uint64_t h = 1469598103934665603ull;
    for (const unsigned char c : text)
        h = (h ^ c) * 1099511628211ull;
    return h;
}

// The files a capture makes in its folder: an earlier capture's, replaced by the next.
bool captureFile(const std::string& name)
{
    static const std::regex own("\\.?frame_[0-9]{6,}\\.png(\\.part)?|music\\.wav");
    return std::regex_match(name, own);
}

}   // namespace

Place placeOf(const std::string& output)
{
    fs::path p = fs::path(output).lexically_normal();
    if (p.filename().empty())
        p = p.parent_path();   // "frames/"
    if (p.empty() || p.filename() == "." || p.filename() == "..")
        p = fs::absolute(p).lexically_normal();
    if (p.filename().empty())
        p = p.parent_path();
    Place place{p.parent_path().string(), p.filename().string()};
    if (place.parent.empty())
        place.parent = ".";
    return place;
}

std::string hiddenStem(const std::string& name)
{
    if (1 + name.size() + longestSuffix <= nameMax)
        return "." + name;
    char hash[20];
    std::snprintf(hash, sizeof hash, "~%016llx", static_cast<unsigned long long>(fnv1a(name)));
    return "." + name.substr(0, 200) + hash;   // within the bytes of a UTF-8 name: a cut character stays a byte string
}

std::string temporaryPattern(const std::string& output)
{
    const Place place = placeOf(output);
    return (fs::path(place.parent) / (hiddenStem(place.name) + ".capture-XXXXXX")).string();
}

std::string partialFolder(const std::string& folder)
{
    const Place place = placeOf(folder);
    return (fs::path(place.parent) / (place.name + ".partial")).string();
}

std::string partialVideo(const std::string& video)
{
    const fs::path output(video);
    return (output.parent_path() / (output.stem().string() + ".partial" + output.extension().string())).string();
}

bool namesFit(const std::string& output, bool video, std::string& error)
{
    const Place place = placeOf(output);
    const std::string partial = fs::path(video ? partialVideo(output) : partialFolder(output)).filename().string();
    if (place.name.size() > nameMax) {
        error = "the name " + place.name.substr(0, 40) + "... is longer than a file name may be (" +
                std::to_string(nameMax) + " bytes)";
        return false;
    }
    if (partial.size() > nameMax) {
        error = "the name " + place.name.substr(0, 40) + "... is too long: an interrupted capture is kept as " +
                (video ? "NAME.partial.EXT" : "NAME.partial") + ", which must fit in " + std::to_string(nameMax) +
                " bytes";
        return false;
    }
    return true;
}

void removeLeftovers(const std::string& output)
{
    const Place place = placeOf(output);
    const std::string prefix = hiddenStem(place.name) + ".capture-";
    std::error_code ec;
    for (const fs::directory_entry& entry : fs::directory_iterator(place.parent, ec)) {
        const std::string name = entry.path().filename().string();
        // Only our own private folders: a link of that name is removed, never followed.
        if (name.size() == prefix.size() + 6 && name.compare(0, prefix.size(), prefix) == 0 && entry.is_directory(ec) &&
            !entry.is_symlink(ec))
            fs::remove_all(entry.path(), ec);
    }
}

int heldLockDescriptor() { return heldDescriptor; }

namespace {

// The output's missing parent folders, made for its lock file; the deepest first.
std::vector<std::string> makeParents(const std::string& parent)
{
    std::vector<std::string> made;
    std::vector<fs::path> missing;
    std::error_code ec;
    for (fs::path p = parent; !p.empty() && !fs::exists(fs::symlink_status(p, ec)); p = p.parent_path()) {
        missing.push_back(p);
        if (p == p.parent_path())
            break;
    }
    std::reverse(missing.begin(), missing.end());   // the outermost first
    for (const fs::path& folder : missing) {
        if (!fs::create_directory(folder, ec))
            break;
        made.insert(made.begin(), folder.string());   // the deepest first, to be removed in order
    }
    return made;
}

// Removes the folders in order while they are empty.
void removeEmpty(const std::vector<std::string>& folders)
{
    std::error_code ec;
    for (const std::string& folder : folders)
        if (!fs::is_directory(fs::symlink_status(folder, ec)) || !fs::remove(folder, ec))
            break;
}

}   // namespace

std::unique_ptr<Lock> Lock::take(const std::string& output, std::string& error, bool makeFolders)
{
    if (!platform::fileLocksAvailable())   // captures are not kept apart there (see doc/capture.md)
        return std::unique_ptr<Lock>(new Lock("", -1));
    const Place place = placeOf(output);
    const std::string path = (fs::path(place.parent) / (hiddenStem(place.name) + ".lock")).string();
    const std::vector<std::string> made = makeFolders ? makeParents(place.parent) : std::vector<std::string>();
    int fd = -1;
    using platform::FileLockResult;
    switch (platform::lockFile(path, fd)) {
    case FileLockResult::Taken: {
        heldDescriptor = fd;
        std::unique_ptr<Lock> lock(new Lock(path, fd));
        lock->made = made;
        return lock;
    }
    case FileLockResult::Busy:
        removeEmpty(made);
        error = "another capture is writing " + output + " now (it holds " + path +
                "): wait until it ends, or capture under another name";
        return nullptr;
    case FileLockResult::CannotOpen:
        error = "cannot make the lock file " + path + ": " + std::strerror(errno);
        removeEmpty(made);
        return nullptr;
    case FileLockResult::CannotKeep:
        error = "cannot keep the lock file " + path + " open: " + std::strerror(errno);
        return nullptr;
    case FileLockResult::CannotLock:
        error = "cannot lock " + path + ": " + std::strerror(errno);
        removeEmpty(made);
        return nullptr;
    case FileLockResult::NotAFile:
        error = path + " is not a lock file";
        return nullptr;
    case FileLockResult::KeepsChanging:
        break;
    }
    error = "cannot lock " + path + ": it keeps changing";
    return nullptr;
}

Lock::~Lock()
{
    if (fd < 0)
        return;
    platform::unlockFile(path, fd);   // removed while still held: a capture waiting to open it then finds a new file
    if (heldDescriptor == fd)
        heldDescriptor = -1;
    removeEmpty(made);   // folders made for the lock alone: a capture that wrote nothing leaves none behind
}

bool promotePartial(const std::string& partial, const std::string& folder, std::string& error)
{
    const Place place = placeOf(folder);
    const fs::path target = fs::path(place.parent) / place.name;
    std::error_code ec;
    const fs::file_status earlier = fs::symlink_status(target, ec);   // a link is replaced, never followed
    if (!fs::exists(earlier)) {
        if (std::rename(partial.c_str(), target.string().c_str()) == 0)
            return true;
        error = "cannot rename " + partial + " to " + target.string() + ": " + std::strerror(errno);
        return false;
    }
    // The earlier one goes into a private folder beside (a dead capture's
    // leftover if we are killed now), the new one takes its name.
    std::string aside = temporaryPattern(folder);
    if (!platform::makePrivateFolder(aside)) {
        error = "cannot make a temporary folder beside " + target.string() + ": " + std::strerror(errno);
        return false;
    }
    const fs::path previous = fs::path(aside) / "previous";
    if (std::rename(target.string().c_str(), previous.string().c_str()) != 0) {
        error = "cannot move the earlier " + target.string() + " aside: " + std::strerror(errno);
        fs::remove_all(aside, ec);
        return false;
    }
    if (std::rename(partial.c_str(), target.string().c_str()) != 0) {
        error = "cannot rename " + partial + " to " + target.string() + ": " + std::strerror(errno);
        std::rename(previous.string().c_str(), target.string().c_str());
        fs::remove_all(aside, ec);
        return false;
    }
    // What was in the earlier folder and is not a capture's stays the user's: moved across.
    bool allMoved = true;
    if (fs::is_directory(earlier))
        for (const fs::directory_entry& entry : fs::directory_iterator(previous, ec)) {
            const std::string name = entry.path().filename().string();
            if (captureFile(name) && !entry.is_directory(ec))
                continue;
            std::error_code moved;
            fs::rename(entry.path(), target / name, moved);
            allMoved = allMoved && !moved;
        }
    if (allMoved)
        fs::remove_all(aside, ec);
    else   // the capture is in place; what could not follow it is kept, and said where
        std::fprintf(stderr,
                     "capture: some files of the earlier %s could not be moved into the new one: they are in %s\n",
                     target.string().c_str(), aside.c_str());
    return true;
}

}   // namespace output_place
