// SPDX-License-Identifier: MIT
// parallel_capture.h -- a capture split into segments rendered by several processes at once
//
// The coordinating process draws nothing: it measures the music, clears the
// partial folder, starts `jobs` workers (this program again, with the hidden
// --capture-worker option: worker_assignment.h) and waits. Worker i runs
// the capture from its start, the frames before its segment run but not
// drawn, and writes the frames of its segment under their own
// numbers into the one folder, and the music from the capture's start into
// a WAV of its own (the first worker straight into music.wav). The
// coordinator then keeps the frames from 0 up to the first one missing and
// makes music.wav exactly their length from the worker that wrote the last
// of them: the folder is byte for byte what a capture in one process makes.
//
// A video works the same way: each worker encodes its segment alone (its
// first frame a keyframe), the coordinator renders and encodes the music
// meanwhile, and ffmpeg's concat demuxer joins the segments and the music
// with every stream copied: the same frame count, sound and duration as one
// process gives, each segment's pictures encoded afresh from its keyframe
// (so they differ from one process's within x264's error at -crf 18).
//
// A worker runs every frame before its segment at a fraction of a drawn
// frame's cost (fastForwardCost), so the segments shrink from the first to
// the last and each worker takes about as long (parallel/plan.h). The
// show's scenes do not cost alike, and no cut made in advance holds at
// every size and start, nor on a machine whose other work slows some
// workers more than others: when a worker is done early, the one
// with the most time left gives the end of its segment to a new worker
// (segment_split.h, parallel/split_policy.h), so the cores stay busy to the
// end. The segments then are more than `jobs`, never more than `jobs` at once.
//
// The parts: parallel/plan.h (segments, costs, memory), parallel/worker_set.h
// (the processes), parallel/voices.h (what they say), parallel/join.h (the
// output made one).
//
// SIGINT, SIGTERM and SIGHUP reach the coordinator (the workers run in a
// process group of their own) and are passed on to every worker, which
// finishes its frames; the output then keeps the frames up to the first
// missing one and their music, as an interrupted capture does. A failing
// worker stops those after it; a worker that ends early, whatever ended it,
// fails the capture, and the message names the frames missing. Workers end
// with the coordinator (Linux's parent-death signal); one whose coordinator
// was killed removes its frames unless it is the first. Ctrl-Z (SIGTSTP,
// SIGTTIN, SIGTTOU) stops the workers with the coordinator, SIGCONT
// continues them.
//
// A worker never touches the terminal: its standard error (and the first
// one's standard output) is a pipe the coordinator reads, which prints one
// progress line for the whole capture and each of the workers' other
// messages once. A folder's frames go into NAME.partial (output_place.h),
// which takes the folder's place when the capture is complete. The workers
// inherit the output's lock.
//
// Workers are processes started with platform::SpawnedProcess: where that
// is not available (Windows, the web) parallelCaptureSupported() is false
// and a capture runs in one process.
#pragma once

#include "capture/parallel/join.h"   // MusicRender
#include "capture/parallel/plan.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct CaptureOptions;

bool parallelCaptureSupported();

// The workers a capture of width x height gets by default: one per core,
// as many as the memory available holds (captureWorkerBytes each, with the
// encoder on the worker's share of the cores), at least one.
int defaultCaptureJobs(const CaptureOptions& options, int width, int height);

// Runs the capture in `jobs` processes. arguments: the program's command
// line (argv[1..]), given again to every worker. musicFrames: frames before
// the music ends (measured by the caller). renderMusic (a
// video's only) appends the capture's music from its start to its end, or
// says why it cannot; it runs on a thread of its own while the workers
// draw. Returns the exit code, as a capture in one process would.
int runParallelCapture(const CaptureOptions& options, int width, int height, int jobs,
                       const std::vector<std::string>& arguments, std::uint64_t musicFrames,
                       const MusicRender& renderMusic);
