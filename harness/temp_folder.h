// SPDX-License-Identifier: MIT
// temp_folder.h -- a fresh private folder for one test's or benchmark's files, removed with the object
//
// Made under $TMPDIR (or /tmp) with a name no one else holds
// (platform::makePrivateFolder: on POSIX a folder only its owner can enter,
// so no other user can plant a file or a link at a name the test writes).
// The destructor removes it, also when an ASSERT leaves the test early. Throws std::runtime_error when it cannot be made.
#pragma once

#include "platform/files.h"

#include <cerrno>
#include <cstring>   // strerror
#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

class TempFolder {
public:
    // prefix names the folder for a reader of /tmp: "capture_", "e2e_show_"...
    explicit TempFolder(const std::string& prefix = "demo_test_")
    {
        const std::filesystem::path base = std::filesystem::temp_directory_path();
        std::string pattern = (base / (prefix + "XXXXXX")).string();
        if (!platform::makePrivateFolder(pattern))
            throw std::runtime_error("cannot make a temporary folder " + pattern + ": " + std::strerror(errno));
        folder = pattern;
    }
    ~TempFolder()
    {
        std::error_code ec;
        if (!kept)
            std::filesystem::remove_all(folder, ec);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return folder; }
    std::filesystem::path operator/(const std::string& name) const { return folder / name; }
    void keep() { kept = true; }   // left in place (e.g. with the logs of a failure)

private:
    std::filesystem::path folder;
    bool kept = false;
};
