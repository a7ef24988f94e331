// SPDX-License-Identifier: MIT
// output_place.h -- the names a capture makes beside its output, the lock that keeps a second capture out, and the partial folder's swap
//
// A capture into NAME (a folder or a video) owns, beside it in the same
// folder: the lock file .NAME.lock, its private temporaries .NAME.capture-*
// and, for a folder, NAME.partial/, where the frames are written until the
// capture is complete. The hidden names are shortened (a prefix and a hash
// of the whole name) when they would pass the file system's 255 bytes, so
// that any name that may be an output also has its temporaries.
//
// The lock is an flock on .NAME.lock held for the whole capture (released by
// the kernel when the last process holding the descriptor ends, even by
// SIGKILL). A parallel capture's workers inherit the descriptor: they are
// never refused by their own coordinator, and an orphaned worker still
// finishing keeps the next capture out until it has gone. Whoever holds the
// lock knows that every .NAME.capture-* beside it is a dead capture's.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace output_place {

// The output's folder and its last name (a trailing slash, "." and ".." resolved).
struct Place {
    std::string parent;   // never empty: "." for a bare name
    std::string name;
};
Place placeOf(const std::string& output);

// ".NAME" + suffix-ready: the stem of every hidden name beside the output (at most 239 bytes).
std::string hiddenStem(const std::string& name);
// The temporaries' folder pattern for mkdtemp: PARENT/.NAME.capture-XXXXXX.
std::string temporaryPattern(const std::string& output);
// A folder capture's partial folder: PARENT/NAME.partial.
std::string partialFolder(const std::string& folder);
// A video's partial file: PARENT/STEM.partial.EXT.
std::string partialVideo(const std::string& video);
// Whether every name the capture will make beside the output fits the file
// system (the output's own name and its partial name); error says which does not.
bool namesFit(const std::string& output, bool video, std::string& error);

// Removes the .NAME.capture-* folders beside the output (only while holding its lock).
void removeLeftovers(const std::string& output);

class Lock {
public:
    // Takes the output's lock at once, or fails with the reason (another
    // capture holds it). makeFolders: the output's missing parent folders are
    // made for the lock file, and removed with it if they are still empty then.
    static std::unique_ptr<Lock> take(const std::string& output, std::string& error, bool makeFolders = false);
    ~Lock();   // removes the lock file and releases it
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

    int descriptor() const { return fd; }   // close-on-exec; a worker is given it on purpose

private:
    Lock(std::string path_, int fd_) : path(std::move(path_)), fd(fd_) {}
    std::string path;
    int fd;
    std::vector<std::string> made;   // the folders made for it, the deepest first
};

// The descriptor of the lock this process holds, for its workers; -1 when none.
int heldLockDescriptor();
// Where a parallel capture's worker finds its coordinator's lock.
constexpr int workerLockDescriptor = 4;

// A complete capture in `partial` becomes `folder`: an earlier capture there
// is replaced, files in it that are not a capture's (frame_*.png, music.wav)
// are moved into the new folder; a link at the name is replaced, never
// followed. False with the reason when it could not be done (the partial
// folder then stays as it was).
bool promotePartial(const std::string& partial, const std::string& folder, std::string& error);

}   // namespace output_place
