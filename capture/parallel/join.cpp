// SPDX-License-Identifier: MIT
// join.cpp -- the frames moved in, the music cut to them, the segments muxed, and the closing lines
#include "capture/parallel/join.h"

#include "capture/capture_outcome.h"
#include "capture/ffmpeg_command.h"
#include "capture/lockstep.h"
#include "capture/output_place.h"
#include "capture/parallel/voices.h"
#include "capture/parallel/worker_set.h"
#include "capture/video_sink.h"
#include "capture/wav_writer.h"
#include "platform/child_process.h"
#include "platform/printable.h"
#include "platform/signals.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>

namespace fs = std::filesystem;

namespace {

constexpr int rate = 44100;

// The music of `frames` video frames (cut, or padded with silence) encoded
// for the output's container into `work`: ffmpeg's exit code, -1 when it could not run.
int encodeAudio(const ParallelPlan& plan, const std::vector<std::int16_t>& music, std::uint64_t frames,
                const std::string& work)
{
    platform::ChildProcess encoder;
    std::string why;
    const std::string path = work + "/" + encodedAudioName(plan.output);
    std::remove(path.c_str());
    if (!encoder.start(ffmpegAudioArguments(rate, plan.output, path), true, why))
        return -1;
    const std::size_t wanted = static_cast<std::size_t>(frameSampleTime(frames, plan.fps, rate)) * 2;
    const std::size_t have = std::min(wanted, music.size());
    bool ok = encoder.write(music.data(), have * sizeof(std::int16_t));
    if (ok && wanted > have) {
        const std::vector<std::int16_t> silence(wanted - have, 0);
        ok = encoder.write(silence.data(), silence.size() * sizeof(std::int16_t));
    }
    const int code = encoder.wait();
    return ok ? code : (code != 0 ? code : -1);
}

// music.wav of exactly `frames` video frames, copied from a worker's WAV (which holds at least that much).
bool writeMusic(const std::string& from, const std::string& to, std::uint64_t frames, int fps, std::string& error)
{
    std::ifstream in(from, std::ios::binary);
    if (!in || !in.seekg(WavWriter::headerBytes)) {
        error = "cannot read the music of the capture's workers (" + from + ")";
        return false;
    }
    WavWriter wav;
    if (!wav.open(to, rate, 2)) {
        error = wav.error();
        return false;
    }
    const std::uint64_t wanted = frameSampleTime(frames, fps, rate);
    std::vector<std::int16_t> block(2 * 65536);
    for (std::uint64_t copied = 0; copied < wanted && in;) {
        const std::uint64_t count = std::min<std::uint64_t>(65536, wanted - copied);
        in.read(reinterpret_cast<char*>(block.data()), static_cast<std::streamsize>(count * 4));
        const auto got = static_cast<std::uint64_t>(in.gcount()) / 4;
        if (got == 0)
            break;
        if (!wav.append(block.data(), static_cast<std::size_t>(got))) {
            error = wav.error();
            return false;
        }
        copied += got;
    }
    if (!wav.finish(wanted)) {
        error = wav.error();
        return false;
    }
    return true;
}

// How many frames a video worker's segment holds: 0 when it left none.
std::uint64_t segmentFrames(const Worker& w)
{
    std::ifstream count(w.files.music + ".frames");
    std::uint64_t frames = 0;
    if (!(count >> frames) || !fs::exists(w.files.music))
        return 0;
    return frames;
}

// Why the frames from `kept` on are missing: the worker that was to draw them and what ended it.
// folder: where a folder capture's workers wrote them (empty for a video).
std::string missingPart(const std::vector<Worker>& workers, std::uint64_t kept, std::uint64_t total,
                        const std::string& folder = {})
{
    const Worker* w = nullptr;
    for (const Worker& candidate : workers)
        if (candidate.first <= kept)
            w = &candidate;
    std::string why;
    const std::string who = w ? "the capture worker drawing them (process " + std::to_string(w->pid) + ")" : "";
    if (!w || w->pid <= 0)
        why = "no capture worker was started for them";
    else if (w->status > 128)
        why = who + " was ended by " + platform::signalName(w->status - 128) + " from outside the capture";
    else if (w->status != 0)
        why = who + " failed (exit code " + std::to_string(w->status) + ")" +
              (w->failureLine.empty() ? "" : ": " + w->failureLine);
    else if (!folder.empty())   // it wrote them all and said so: something else took them
        why = "frame " + std::to_string(kept) + " was removed from " + folder + " during the capture";
    else
        why = who + " ended without them";
    return "frames " + std::to_string(kept) + "-" + std::to_string(total - 1) + " of " + std::to_string(total) +
           " are missing: " + why;
}

// The first of the `count` first workers' own failure, if the capture has none yet.
void noteWorkerFailure(const std::vector<Worker>& workers, std::size_t count, std::string& failure)
{
    for (std::size_t i = 0; i < std::min(count, workers.size()); ++i)
        if (failure.empty() && workers[i].status != 0 && workers[i].status < 128)
            failure = workers[i].failure();
}

double showSeconds(std::uint64_t frames, int fps)
{
    return static_cast<double>(frameSampleTime(frames, fps, rate)) / rate;
}

// The segments that join on from the first, listed for the concat demuxer.
struct Segments {
    std::uint64_t kept = 0;       // the frames they hold
    std::size_t considered = 0;   // the workers looked at: up to the first whose segment does not join on
};

Segments listSegments(const std::vector<Worker>& workers, const std::string& listPath)
{
    Segments out;
    std::ofstream list(listPath);
    for (const Worker& w : workers) {
        ++out.considered;
        const std::uint64_t frames = segmentFrames(w);
        if (frames == 0)
            break;
        list << "file '" << fs::path(w.files.music).filename().string() << "'\n";
        out.kept += frames;
        const std::uint64_t planned = out.considered < workers.size() ? workers[out.considered].first - w.first : 0;
        if (planned > 0 && frames < planned)
            break;   // cut short: what follows cannot join on
    }
    return out;
}

// Why a video of `kept` frames cannot be made before it is muxed; empty when it can.
std::string videoFailure(const JoinInput& input, const std::string& musicFailure, const Segments& segments, int signal)
{
    const std::uint64_t kept = segments.kept;
    std::string failure = input.failure.empty() ? musicFailure : input.failure;
    noteWorkerFailure(input.workers, segments.considered, failure);
    if (failure.empty() && !signal && kept < input.plan.total)
        failure = missingPart(input.workers, kept, input.plan.total);
    if (failure.empty() && !signal && kept == 0)
        failure = "the show ended before its first frame";
    if (failure.empty() && kept == 0)   // interrupted: what the workers met on the way out, if anything
        for (const Worker& w : input.workers)
            if (failure.empty() && !w.failureLine.empty())
                failure = w.failureLine;
    if (failure.empty() && kept == 0)
        failure = "no frame was captured";
    return failure;
}

// The segments and the encoded music muxed into `finalName`; why not, or empty.
std::string muxVideo(const ParallelPlan& plan, const std::string& work, const std::string& finalName)
{
    const std::string muxed = work + "/muxed" + fs::path(plan.output).extension().string();
    platform::ChildProcess joiner;
    std::string why;
    if (!joiner.start(ffmpegConcatArguments(work + "/segments.txt", work + "/" + encodedAudioName(plan.output),
                                            plan.output, muxed),
                      false, why))
        return why;
    if (const int code = joiner.wait(); code != 0)
        return "ffmpeg could not join the segments into " + finalName + " (exit code " + std::to_string(code) + ")";
    if (std::rename(muxed.c_str(), finalName.c_str()) != 0)
        return "cannot move the video to " + finalName + ": " + std::strerror(errno);
    return {};
}

// A video's end: one account of a failure and a signal; the partial video when interrupted.
CaptureOutcome videoOutcome(const ParallelPlan& plan, const std::string& failure, std::uint64_t kept, int signal,
                            const std::string& finalName)
{
    CaptureOutcome outcome;
    outcome.failure = failure;
    outcome.signal = signal;
    outcome.drawn = outcome.kept = kept;
    outcome.seconds = showSeconds(kept, plan.fps);
    outcome.video = true;
    outcome.place = outcome.written = finalName;
    outcome.left = CaptureOutcome::Left::noVideo;
    outcome.oneAccount = true;
    outcome.drawnSaid = false;
    return outcome;
}

// The later workers' frames moved into `partial`, in order, up to the first
// one missing; the frames past that removed. The frames kept: from 0 on.
std::uint64_t gatherFrames(const std::vector<Worker>& workers, const std::string& partial)
{
    const fs::path folder(partial);
    std::uint64_t kept = 0;
    while (fs::exists(folder / DirectorySink::frameName(kept)))
        ++kept;
    for (std::size_t i = 1; i < workers.size() && kept >= workers[i].first; ++i)
        for (const fs::path frames = workers[i].files.frames;; ++kept) {
            const std::string name = DirectorySink::frameName(kept);
            std::error_code moved;
            fs::rename(frames / name, folder / name, moved);
            if (moved)
                break;
        }
    kept = 0;
    while (fs::exists(folder / DirectorySink::frameName(kept)))
        ++kept;
    std::error_code ec;
    static const std::regex frameFile("frame_([0-9]{6,})\\.png");
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, ec)) {
        std::smatch m;
        const std::string name = entry.path().filename().string();
        if (std::regex_match(name, m, frameFile) && std::stoull(m[1].str()) >= kept)
            fs::remove(entry.path(), ec);
    }
    return kept;
}

// music.wav of the frames kept, from the worker that wrote the last of them; false with `why` when not.
bool keepMusic(const JoinInput& input, std::uint64_t kept, std::string& why)
{
    const std::vector<Worker>& workers = input.workers;
    std::size_t from = 0;
    while (from + 1 < workers.size() && workers[from + 1].first < kept)
        ++from;
    if (from == 0)
        return fs::exists(workers[0].files.music);   // the first worker finished it for its frames
    // Written beside, then renamed over the first worker's.
    const std::string musicBeside = input.work + "/music.wav";
    if (!writeMusic(workers[from].files.music, musicBeside, kept, input.plan.fps, why))
        return false;
    if (std::rename(musicBeside.c_str(), workers[0].files.music.c_str()) != 0) {
        why = "cannot move the music to " + workers[0].files.music + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

}   // namespace

VideoMusic renderVideoMusic(const ParallelPlan& plan, const MusicRender& render, const std::string& work)
{
    VideoMusic music;
    music.failure = render(music.samples);
    if (music.failure.empty())
        music.audioCode = encodeAudio(plan, music.samples, plan.total, work);
    return music;
}

int joinVideo(const JoinInput& input, const VideoMusic& music)
{
    const ParallelPlan& plan = input.plan;
    const int signal = platform::interruptSignal();
    const Segments segments = listSegments(input.workers, input.work + "/segments.txt");
    const std::uint64_t kept = segments.kept;
    input.voices.finish(input.workers, kept, plan.total);
    std::string failure = videoFailure(input, music.failure, segments, signal);
    int audioCode = music.audioCode;
    if (failure.empty() && (kept != plan.total || audioCode != 0))
        audioCode = encodeAudio(plan, music.samples, kept, input.work);
    if (failure.empty() && audioCode != 0)
        failure = "ffmpeg could not encode the music (exit code " + std::to_string(audioCode) + ")";
    const std::string finalName = signal ? output_place::partialVideo(plan.output) : plan.output;
    if (failure.empty())
        failure = muxVideo(plan, input.work, finalName);
    const CaptureOutcome outcome = videoOutcome(plan, failure, kept, signal, finalName);
    outcome.report();
    return outcome.exitCode();
}

int joinFolder(const JoinInput& input, const std::string& partial)
{
    CaptureOutcome end;
    const bool folderGone = !fs::is_directory(partial);
    end.kept = end.drawn = gatherFrames(input.workers, partial);
    end.seconds = showSeconds(end.kept, input.plan.fps);
    end.place = partial;
    end.written = input.plan.output;
    // Why it ended: the first worker's own failure, else a signal.
    end.signal = platform::interruptSignal();
    end.failure = input.failure;
    noteWorkerFailure(input.workers, input.workers.size(), end.failure);
    if (folderGone)   // the cause of every worker's failure to write, said once
        end.failure = "the folder " + partial + " was removed during the capture";
    else if (end.failure.empty() && !end.signal && end.kept < input.plan.total)
        end.failure = missingPart(input.workers, end.kept, input.plan.total, partial);
    std::error_code ec;
    if (end.kept > 0) {
        std::string why;
        end.musicKept = keepMusic(input, end.kept, why);
        if (!end.musicKept && end.failure.empty())
            end.failure = why;
    } else {
        fs::remove(input.workers[0].files.music, ec);
        fs::remove(partial, ec);   // only if empty: nothing of the user's goes
    }
    input.voices.finish(input.workers, end.kept, input.plan.total);
    if (end.failure.empty() && !end.signal && end.kept > 0 &&
        !output_place::promotePartial(partial, input.plan.output, end.failure))
        end.failure = "the frames are complete in " + partial + ", but " + end.failure;
    end.left = folderGone || end.kept == 0 ? CaptureOutcome::Left::noFrame : CaptureOutcome::Left::frames;
    if (end.failure.empty() && !end.signal && end.kept == 0) {
        end.failure = "the show ended before its first frame";
        end.left = CaptureOutcome::Left::unsaid;
    }
    end.interruptAfterFailure = false;   // the failure's lines say what was kept
    end.report();
    return end.exitCode();
}
