// SPDX-License-Identifier: MIT
// temp_folder.h -- a fresh private folder for one test's or benchmark's files, removed with the object
//
// Made under $TMPDIR (or /tmp) with a name no one else holds: mkdtemp on
// POSIX (a folder only its owner can enter, so no other user can plant a
// file or a link at a name the test writes), a random name that must not
// exist yet on Windows. The destructor removes it, also when an ASSERT
// leaves the test early. Throws std::runtime_error when it cannot be made.
#pragma once

#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>
#include <system_error>

#ifndef _WIN32
#include <cerrno>
#include <cstdlib>   // mkdtemp
#include <cstring>   // strerror
#endif

class TempFolder {
public:
    // prefix names the folder for a reader of /tmp: "capture_", "e2e_show_"...
    explicit TempFolder(const std::string& prefix = "demo_test_")
    {
        const std::filesystem::path base = std::filesystem::temp_directory_path();
#ifndef _WIN32
        std::string pattern = (base / (prefix + "XXXXXX")).string();
        if (!::mkdtemp(pattern.data()))
            throw std::runtime_error("cannot make a temporary folder " + pattern + ": " + std::strerror(errno));
        folder = pattern;
#else
        std::random_device random;
        for (int attempt = 0; attempt < 100 && folder.empty(); ++attempt) {
            const std::filesystem::path candidate = base / (prefix + std::to_string(random()));
            std::error_code ec;
            if (std::filesystem::create_directory(candidate, ec))
                folder = candidate;
        }
        if (folder.empty())
            throw std::runtime_error("cannot make a temporary folder under " + base.string());
#endif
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
