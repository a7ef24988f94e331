// SPDX-License-Identifier: MIT
// fuzz_input_file.cpp -- the in-memory file behind FuzzInputFile
#include "tests/fuzz/fuzz_input_file.h"

#include <sys/mman.h>   // memfd_create
#include <unistd.h>     // close, write, ftruncate

#include <cstdio>
#include <cstdlib>

// Keeps one memfd open for the object's life and names it through /proc/self/fd, so a loader
// opening that name reads the latest input.
FuzzInputFile::FuzzInputFile() : fd_(memfd_create("fuzz-input", 0))
{
    if (fd_ < 0) {
        std::perror("memfd_create");
        std::abort();
    }
    std::snprintf(path_, sizeof path_, "/proc/self/fd/%d", fd_);
}

FuzzInputFile::~FuzzInputFile() { close(fd_); }

void FuzzInputFile::write(const std::uint8_t* data, std::size_t size)
{
    // Without emptying it first, a shorter input would keep the tail of a longer one.
    if (ftruncate(fd_, 0) != 0)
        std::abort();
    std::size_t done = 0;
    while (done < size) {
        // pwrite may take only part of the bytes, so go on from done.
        const ssize_t n = pwrite(fd_, data + done, size - done, static_cast<off_t>(done));
        if (n <= 0)
            std::abort();
        done += static_cast<std::size_t>(n);
    }
}
