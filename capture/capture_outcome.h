// SPDX-License-Identifier: MIT
// capture_outcome.h -- how a capture ended: its closing lines on standard error and its exit code
//
// A capture in one process, a parallel capture's coordinator and a capture
// that could not start all end by filling in a CaptureOutcome: report()
// says it in the words scripts and tests read ("capture failed: ...",
// "capture interrupted by ... after ... frames", "... frames written to
// ..."), exitCode() gives 0, 1 on a failure, or 128 + the signal that
// interrupted it.
#pragma once

#include <cstdint>
#include <string>

struct CaptureOutcome {
    // What the output holds after a failure, said on the line after it.
    enum class Left {
        unsaid,    // no line
        frames,    // "capture: kept N complete frames (...) in PLACE"
        noVideo,   // "capture: no video was written"
        noFrame,   // "capture: no frame was kept"
        nothing,   // "capture: nothing was written"
    };

    std::string failure;       // why it failed; empty: it did not
    int signal = 0;            // the signal that interrupted it; 0: none
    std::uint64_t drawn = 0;   // frames drawn and handed to the output
    std::uint64_t kept = 0;    // frames kept
    double seconds = 0;        // the show time of the frames kept
    bool musicKept = false;    // a folder's music.wav is as long as its frames
    bool video = false;        // interrupted, the output is a partial video (not a folder of frames)
    bool madeOutput = true;    // the output was made (before it: "nothing was written")
    std::string place;         // where what was kept is
    std::string written;       // where a complete capture is
    Left left = Left::unsaid;

    // A failure that met a signal is one line: "capture interrupted by S[
    // after F frames], and FAILURE: ..."; F said when drawnSaid.
    bool oneAccount = false;
    bool drawnSaid = true;
    // The interrupt's own line: said (after a failure's lines, when interruptAfterFailure).
    bool interruptSaid = true;
    bool interruptAfterFailure = true;
    bool writtenSaid = true;   // the "frames written to" line of a complete capture

    // The closing lines, on standard error.
    void report() const;
    int exitCode() const { return signal ? 128 + signal : failure.empty() ? 0 : 1; }
};
