// SPDX-License-Identifier: MIT
// standard_streams.h -- the program's standard input, output and error: kept open, and error quieted for a while
#pragma once

namespace platform {

// A program started with a standard stream closed (2>&-) would hand that
// number to the first file it opens (music.wav), and the progress text would
// land in the music. Each closed one reads or writes the null device instead.
// Call first, before anything is opened. (Windows gives a program no such
// numbers to hand on: nothing to do there.)
void keepStandardStreamsOpen();

// Standard error goes to the null device while the object lives (POSIX;
// elsewhere it changes nothing).
class QuietStandardError {
public:
    QuietStandardError();
    ~QuietStandardError();
    QuietStandardError(const QuietStandardError&) = delete;
    QuietStandardError& operator=(const QuietStandardError&) = delete;

private:
    int saved = -1;
};

}   // namespace platform
