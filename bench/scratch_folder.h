// SPDX-License-Identifier: MIT
// scratch_folder.h -- a private temporary folder for a benchmark's files, removed with the object
//
// Made with mkdtemp under $TMPDIR (or /tmp): a fresh folder only its owner
// can enter, so no other user can plant a file or a link at a name the
// benchmark writes. Throws std::runtime_error when it cannot be made.
#pragma once

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

class ScratchFolder {
public:
    explicit ScratchFolder(const std::string& prefix)
    {
        std::string pattern = (std::filesystem::temp_directory_path() / (prefix + ".XXXXXX")).string();
        if (!::mkdtemp(pattern.data()))
            throw std::runtime_error("cannot make a temporary folder " + pattern + ": " + std::strerror(errno));
        folder = pattern;
    }
    ~ScratchFolder()
    {
        std::error_code ec;
        if (!kept)
            std::filesystem::remove_all(folder, ec);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::filesystem::path& path() const { return folder; }
    std::filesystem::path operator/(const std::string& name) const { return folder / name; }
    void keep() { kept = true; }   // left in place (e.g. with the logs of a failure)

private:
    std::filesystem::path folder;
    bool kept = false;
};
