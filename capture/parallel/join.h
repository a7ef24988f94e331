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
#include <functional>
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

// Appends the capture's music from its start to its end; returns why it
// could not, empty when it could.
using MusicRender = std::function<std::string(std::vector<std::int16_t>&)>;

// A video's music, rendered and encoded by the coordinator while the workers draw.
struct VideoMusic {
    std::vector<std::int16_t> samples;
    int audioCode = -1;    // ffmpeg's exit code for the whole capture's music; -1: not encoded
    std::string failure;   // why it could not be rendered; empty: it was
};
VideoMusic renderVideoMusic(const ParallelPlan& plan, const MusicRender& render, const std::string& work);

// The video from the segments and the music: a music that could not be
// rendered fails the capture (it is never padded with silence).
int joinVideo(const JoinInput& input, const VideoMusic& music);
// The folder from the frames in `partial` and the later workers' folders.
int joinFolder(const JoinInput& input, const std::string& partial);
