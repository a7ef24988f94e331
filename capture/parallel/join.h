// SPDX-License-Identifier: MIT
// join.h -- a parallel capture's workers' output made one: the frames and their music, or the video
//
// A folder keeps the frames from 0 up to the first one missing and
// music.wav exactly their length, from the worker that wrote the last of
// them: byte for byte what a capture in one process makes. A video's
// segments are joined by ffmpeg's concat demuxer with every stream copied
// (each segment begins with a keyframe), with the music encoded by the
// coordinator. Each says how the capture ended and gives its exit code.
#pragma once

#include "capture/parallel/plan.h"

#include <cstdint>
#include <string>
#include <vector>

struct Worker;
class WorkerVoices;

// What the join starts from: the workers as they ended and the capture's own failure, if any.
struct JoinInput {
    const ParallelPlan& plan;
    const std::vector<Worker>& workers;
    std::string work;      // the private folder of the workers' music and later frames
    std::string failure;   // why the capture failed before the join; empty: it did not
    WorkerVoices& voices;
};

// The music of `frames` video frames (cut, or padded with silence) encoded
// for the output's container into `work`: ffmpeg's exit code, -1 when it could not run.
int encodeAudio(const ParallelPlan& plan, const std::vector<std::int16_t>& music, std::uint64_t frames,
                const std::string& work);

// The video from the segments (audioCode: encodeAudio's for the whole capture's music).
int joinVideo(const JoinInput& input, const std::vector<std::int16_t>& music, int audioCode);
// The folder from the frames in `partial` and the later workers' folders.
int joinFolder(const JoinInput& input, const std::string& partial);
