// SPDX-License-Identifier: MIT
// capture_outcome_test.cpp -- the closing lines and exit codes of a capture, as scripts and tests read them
#include "capture/capture_outcome.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>

namespace {

// Checks the closing lines a CaptureOutcome prints to stderr and its exit code against one table
// of cases. Two builders give a plain folder or video outcome, and the test copies these and
// changes the fields that set one ending apart from another. Each row then goes through the
// capturing helper, which compares the text to the last newline, and through exitCode(). The
// outcomes are plain values, so a case derived from another also inherits the changes made to that
// one before the copy.
std::string said(const CaptureOutcome& outcome)
{
    testing::internal::CaptureStderr();
    outcome.report();
    return testing::internal::GetCapturedStderr();
}

// A folder capture's outcome with frames kept in out.partial.
CaptureOutcome folder(std::uint64_t kept)
{
    CaptureOutcome o;
    o.drawn = o.kept = kept;
    // At 60 frames a second, 90 kept frames give the 1.50 s and 120 the 2.00 s in the expected
    // lines.
    o.seconds = static_cast<double>(kept) / 60;
    o.musicKept = true;
    o.place = "/t/out.partial";
    o.written = "/t/out";
    o.left = CaptureOutcome::Left::frames;
    return o;
}

CaptureOutcome video(std::uint64_t kept)
{
    // Starts from the folder outcome, so the frame counts and seconds are already set and only
    // what differs for a video is replaced.
    CaptureOutcome o = folder(kept);
    o.video = true;
    o.musicKept = false;
    o.place = "/t/show.partial.mp4";
    o.written = "/t/show.mp4";
    o.left = CaptureOutcome::Left::noVideo;
    return o;
}

}   // namespace

TEST(CaptureOutcome, EachEndIsSaidInItsOwnWordsWithItsExitCode)
{
    struct Case {
        const char* name;
        CaptureOutcome outcome;
        const char* lines;
        int exitCode;
    };
    CaptureOutcome failedFolder = folder(90);
    failedFolder.failure = "the disk is full";
    CaptureOutcome interruptedFolder = folder(120);
    interruptedFolder.signal = SIGINT;
    CaptureOutcome both = failedFolder;   // an encoder that gave up when told to end
    both.signal = SIGTERM;
    // Drawn and kept differ here so that the line shows which count goes where: "after 95 frames"
    // is drawn, while "kept 90" and 1.50 s follow kept.
    both.drawn = 95;
    // Joins the interrupt and the failure in one sentence; without it they come as separate lines,
    // as in failedAndInterrupted.
    both.oneAccount = true;
    CaptureOutcome failedVideo = video(0);
    failedVideo.failure = "ffmpeg could not encode the music (exit code 1)";
    CaptureOutcome bothVideo = failedVideo;
    bothVideo.signal = SIGINT;
    bothVideo.oneAccount = true;
    // Leaves the frame count out: the expected line goes from SIGINT straight to the failure's
    // reason.
    bothVideo.drawnSaid = false;
    CaptureOutcome interruptedVideo = video(30);
    interruptedVideo.signal = SIGHUP;
    CaptureOutcome beforeAnything;
    beforeAnything.signal = SIGINT;
    // Gives "nothing was written", where failedAndInterrupted, which leaves this field alone, ends
    // with "no frame was written".
    beforeAnything.madeOutput = false;
    CaptureOutcome failedAndInterrupted = folder(0);   // a failure's lines, then the interrupt's
    failedAndInterrupted.failure = "the song ends before the first frame";
    failedAndInterrupted.signal = SIGTERM;
    failedAndInterrupted.left = CaptureOutcome::Left::noFrame;
    CaptureOutcome failureSaysAll = failedAndInterrupted;
    // Drops the interrupt's own line but not its effect on the exit code, which stays 143.
    failureSaysAll.interruptAfterFailure = false;
    CaptureOutcome worker = folder(10);
    // Silences the success line, so the report is empty and the exit code still 0.
    worker.writtenSaid = false;

    for (const Case& c : {
             Case{"complete", folder(120), "capture: 120 frames written to /t/out\n", 0},
             Case{"failed", failedFolder,
                  "capture failed: the disk is full\n"
                  "capture: kept 90 complete frames (1.50 s of show) and music.wav of the same length in "
                  "/t/out.partial\n",
                  1},
             Case{"interrupted", interruptedFolder,
                  "capture interrupted by SIGINT after 120 frames (2.00 s of show): the frames and their music are "
                  "in /t/out.partial\n",
                  130},
             Case{"one account", both,
                  "capture interrupted by SIGTERM after 95 frames, and the disk is full: kept 90 complete frames "
                  "(1.50 s of show) and music.wav of the same length in /t/out.partial\n",
                  143},
             Case{"video failed", failedVideo,
                  "capture failed: ffmpeg could not encode the music (exit code 1)\ncapture: no video was written\n",
                  1},
             Case{"video: one account", bothVideo,
                  "capture interrupted by SIGINT, and ffmpeg could not encode the music (exit code 1): no video was "
                  "written\n",
                  130},
             Case{"video interrupted", interruptedVideo,
                  "capture interrupted by SIGHUP after 30 frames (0.50 s of show): the partial video is in "
                  "/t/show.partial.mp4\n",
                  129},
             Case{"before anything", beforeAnything,
                  "capture interrupted by SIGINT before the first frame: nothing was written\n", 130},
             Case{"failed, then interrupted", failedAndInterrupted,
                  "capture failed: the song ends before the first frame\ncapture: no frame was kept\n"
                  "capture interrupted by SIGTERM before the first frame: no frame was written\n",
                  143},
             Case{"the failure says all", failureSaysAll,
                  "capture failed: the song ends before the first frame\ncapture: no frame was kept\n", 143},
             Case{"a worker's", worker, "", 0},
         }) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(said(c.outcome), c.lines);
        // A signal decides the code even when there is a failure too: 128 plus its number, so
        // SIGHUP (1) gives 129, SIGINT (2) 130 and SIGTERM (15) 143. A failure alone gives 1.
        EXPECT_EQ(c.outcome.exitCode(), c.exitCode);
    }
}
