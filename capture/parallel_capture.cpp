// SPDX-License-Identifier: MIT
// parallel_capture.cpp -- workers started, watched and joined
#include "capture/parallel_capture.h"

#include "capture/capture_options.h"
#include "capture/child_process.h"
#include "capture/ffmpeg_command.h"
#include "capture/interrupt.h"
#include "capture/lockstep.h"
#include "capture/output_place.h"
#include "capture/progress.h"
#include "capture/segment_split.h"
#include "capture/video_sink.h"
#include "capture/wav_writer.h"
#include "platform/capabilities.h"   // processesAvailable
#include "platform/printable.h"
#include "platform/process.h"   // usableCores

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <set>
#include <thread>

#ifndef _WIN32
#include <atomic>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
extern char** environ;   // NOLINT(readability-redundant-declaration): POSIX has the program declare it
#endif

namespace fs = std::filesystem;

namespace {

constexpr int rate = 44100;

std::uint64_t availableMemory()
{
    std::ifstream info("/proc/meminfo");
    std::string key;
    std::uint64_t value = 0;
    std::string unit;
    while (info >> key >> value >> unit)
        if (key == "MemAvailable:")
            return value * 1024;
    return 0;   // not known
}

}   // namespace

std::uint64_t captureWorkerBytes(const CaptureOptions& options, int width, int height, int encoderThreads)
{
    const std::uint64_t frame = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) * 4;
    // The program and its GL (about 150 MB), the back and depth buffers, and
    // the frames waiting for the PNG encoders or the encoder's pipe.
    std::uint64_t bytes = (std::uint64_t(150) << 20) + 2 * frame + 12 * frame;
    if (options.capturesVideo()) {   // x264's lookahead, references and threads, by the pixels of 3840x2160
        const double at4k = encoderThreads > 0 ? 0.8 + 0.1 * encoderThreads : 3.5;
        bytes += static_cast<std::uint64_t>(at4k * double(1ull << 30) * double(width) * height / (3840.0 * 2160.0));
    }
    return bytes;
}

int defaultCaptureJobs(const CaptureOptions& options, int width, int height)
{
    return fittingCaptureJobs(options, width, height, static_cast<int>(platform::usableCores()), 0, availableMemory());
}

int fittingCaptureJobs(const CaptureOptions& options, int width, int height, int jobs, std::uint64_t musicBytes,
                       std::uint64_t available)
{
    const auto cores = static_cast<unsigned>(platform::usableCores());
    if (available == 0)
        return std::max(jobs, 1);
    // The most workers that fit, each with its share of the cores (as runParallelCapture gives them).
    for (auto n = static_cast<unsigned>(std::max(jobs, 1)); n > 1; --n) {
        const int share = std::max(1, static_cast<int>(cores / n));
        if (n * (captureWorkerBytes(options, width, height, share) + musicBytes) <= available * 8 / 10)
            return static_cast<int>(n);
    }
    return 1;
}

std::uint64_t captureMemoryAvailable() { return availableMemory(); }

double fastForwardCost(int width, int height, bool video)
{
    const double pixels = std::max(1.0, static_cast<double>(width) * height);
    return std::clamp((video ? 0.045 : 0.06) * std::sqrt(640.0 * 480.0 / pixels), 0.01, 0.5);
}

std::vector<std::uint64_t> segmentStarts(std::uint64_t frames, int jobs, double forwardCost)
{
    std::vector<std::uint64_t> starts{0};
    jobs = static_cast<int>(std::min<std::uint64_t>(static_cast<std::uint64_t>(std::max(jobs, 1)), frames));
    if (jobs <= 1)
        return starts;
    // Worker i takes c * s_i + len_i; all equal to L gives s_i = L (1 - (1-c)^i) / c.
    const double c = std::clamp(forwardCost, 1e-3, 1.0);
    const double L = static_cast<double>(frames) * c / (1 - std::pow(1 - c, jobs));
    for (int i = 1; i < jobs; ++i) {
        auto s = static_cast<std::uint64_t>(std::llround(L * (1 - std::pow(1 - c, i)) / c));
        s = std::clamp<std::uint64_t>(s, starts.back() + 1, frames - static_cast<std::uint64_t>(jobs - i));
        starts.push_back(s);
    }
    return starts;
}

std::vector<std::uint64_t> segmentStarts(std::uint64_t frames, int jobs, double forwardCost,
                                         const std::vector<CostSpan>& drawCost)
{
    jobs = static_cast<int>(std::min<std::uint64_t>(static_cast<std::uint64_t>(std::max(jobs, 1)), frames));
    if (jobs <= 1 || drawCost.empty())
        return segmentStarts(frames, jobs, forwardCost);
    const double c = std::clamp(forwardCost, 1e-3, 1.0);
    // The drawing cost of the frames before f: the spans' costs, the last one's to the end.
    const auto drawn = [&](double f) {
        double sum = 0;
        for (std::size_t k = 0; k < drawCost.size(); ++k) {
            const double from = static_cast<double>(drawCost[k].first);
            const double to = k + 1 < drawCost.size() ? static_cast<double>(drawCost[k + 1].first) : f;
            if (f <= from)
                break;
            sum += (std::min(f, to) - from) * std::clamp(drawCost[k].cost, 0.05, 20.0);
        }
        return sum;
    };
    const auto n = static_cast<double>(frames);
    // The frame at which a worker starting at s has spent `budget`: c * s + drawn(end) - drawn(s) = budget.
    const auto endFor = [&](double s, double budget) {
        double low = s, high = n;
        if (c * s + drawn(n) - drawn(s) <= budget)
            return n + 1;   // past the end: the budget is more than the rest needs
        for (int it = 0; it < 60; ++it) {
            const double mid = (low + high) / 2;
            (c * s + drawn(mid) - drawn(s) < budget ? low : high) = mid;
        }
        return high;
    };
    // The smallest budget each worker may take for `jobs` workers to reach the end.
    double low = 0, high = c * n + drawn(n);
    for (int it = 0; it < 60; ++it) {
        const double budget = (low + high) / 2;
        double s = 0;
        for (int i = 0; i < jobs && s < n; ++i)
            s = endFor(s, budget);
        (s >= n ? high : low) = budget;
    }
    std::vector<std::uint64_t> starts{0};
    double s = 0;
    for (int i = 1; i < jobs; ++i) {
        s = std::min(endFor(s, high), n);
        auto at = static_cast<std::uint64_t>(std::llround(s));
        at = std::clamp<std::uint64_t>(at, starts.back() + 1, frames - static_cast<std::uint64_t>(jobs - i));
        starts.push_back(at);
    }
    return starts;
}

std::vector<CostSpan> showDrawCost(int fps)
{
    // Fitted to the workers' CPU time in two 1920x1080 video captures of the
    // whole show (7 workers, cut differently), against a drawn frame's on
    // average, by show time in seconds: the first 98 s are light, the scenes
    // at 98-114 s, 193-214 s, 239-255 s and 284-291 s heavy.
    struct Span {
        double from;
        double cost;
    };
    static constexpr Span spans[] = {{0, 0.79},     {49.5, 0.85},  {62.9, 0.85},  {98.1, 1.63},  {113.6, 1.0},
                                     {145.9, 0.71}, {157.6, 0.73}, {192.9, 1.31}, {214.4, 0.79}, {239.0, 1.59},
                                     {255.1, 1.1},  {284.4, 2.4},  {290.7, 0.96}};
    std::vector<CostSpan> out;
    for (const Span& span : spans)
        out.push_back({static_cast<std::uint64_t>(std::llround(span.from * std::max(fps, 1))), span.cost});
    return out;
}

#ifdef _WIN32

bool parallelCaptureSupported() { return false; }

int runParallelCapture(const CaptureOptions&, int, int, int, const std::vector<std::string>&, std::uint64_t,
                       const std::function<void(std::vector<std::int16_t>&)>&)
{
    return 1;
}

#else

bool parallelCaptureSupported() { return platform::processesAvailable(); }

namespace {

struct Worker {
    std::uint64_t first = 0, end = 0;   // end 0: the capture's end
    std::string music;
    std::string frames;   // where a later worker of a PNG capture writes its frames
    pid_t pid = -1;
    int status = 0;   // exit code, or 128 + the signal
    bool running = false;
    bool told = false;   // stopped: a worker before it failed

    // Its standard output and error: a pipe the coordinator reads (a worker never touches the terminal).
    int said = -1;
    int printed = -1;           // its standard output: the first worker's is the program's, the others' go nowhere
    std::string unread;         // what it said, not yet read to a line's end
    std::string unprinted;      // what it printed, not yet read to a line's end
    std::string lastProgress;   // its last progress line ("frame ...")
    std::string failureLine;    // its last "capture failed: ..." line, without the prefix

    // Its channel (segment_split.h): the coordinator's ends, and what it heard.
    int requests = -1, reports = -1;
    std::string heard;               // reports not yet read to a line's end
    double startedAt = 0;            // when it was started
    bool spoke = false;              // it has reported at least once
    std::uint64_t at = 0;            // the frame it runs next, as last reported
    double drawingAt = 0;            // when it reported its first drawn frame (0: not yet)
    std::uint64_t drawingFrom = 0;   // and which frame that was
    bool asked = false;              // a split asked for, not yet answered
    bool declined = false;           // it kept its end when asked: not asked again
};

double now()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

void closeChannel(Worker& w)
{
    for (int* fd : {&w.requests, &w.reports, &w.said, &w.printed})
        if (*fd >= 0) {
            close(*fd);
            *fd = -1;
        }
}

// A pipe whose two ends are numbered above the descriptors a worker is
// given (0 to 3), so that placing them there never overwrites one; both
// close on exec until placed.
bool highPipe(int ends[2])
{
    int raw[2];
    if (pipe2(raw, O_CLOEXEC) != 0)
        return false;
    for (int k = 0; k < 2; ++k) {
        ends[k] = fcntl(raw[k], F_DUPFD_CLOEXEC, 10);
        close(raw[k]);
    }
    if (ends[0] >= 0 && ends[1] >= 0)
        return true;
    for (int k = 0; k < 2; ++k)
        if (ends[k] >= 0)
            close(ends[k]);
    return false;
}

// The workers running now, for the job-control handler: it stops and
// continues them with the coordinator (Ctrl-Z, fg, bg, and a background
// write to a terminal with `stty tostop`). Their process groups are their
// own, so the terminal's signals reach the coordinator alone.
constexpr int maxRunning = 512;
std::atomic<int> runningWorkers[maxRunning];

void noteRunning(pid_t pid, bool running)
{
    for (std::atomic<int>& slot : runningWorkers) {
        int expected = running ? 0 : static_cast<int>(pid);
        if (slot.compare_exchange_strong(expected, running ? static_cast<int>(pid) : 0))
            return;
    }
}

void signalWorkers(int signal)
{
    for (std::atomic<int>& slot : runningWorkers)
        if (const int pid = slot.load(); pid > 0)
            kill(pid, signal);
}

extern "C" void onJobStop(int signal)
{
    const int saved = errno;
    signalWorkers(SIGSTOP);
    // Stopped by the same signal in the default way, then on from here when continued.
    struct sigaction defaults {
    }, previous{};
    defaults.sa_handler = SIG_DFL;
    sigemptyset(&defaults.sa_mask);
    sigaction(signal, &defaults, &previous);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    sigprocmask(SIG_UNBLOCK, &only, nullptr);
    raise(signal);
    sigaction(signal, &previous, nullptr);
    signalWorkers(SIGCONT);
    errno = saved;
}

extern "C" void onJobContinue(int)
{
    const int saved = errno;
    signalWorkers(SIGCONT);   // continued after a SIGSTOP that only the coordinator got
    errno = saved;
}

// The coordinator's job control handlers, while its workers run; the previous ones put back when dropped.
class JobControl {
public:
    JobControl()
    {
        struct sigaction action {};
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        for (std::size_t k = 0; k < std::size(signals); ++k) {
            action.sa_handler = signals[k] == SIGCONT ? onJobContinue : onJobStop;
            sigaction(signals[k], &action, &previous[k]);
        }
    }
    ~JobControl()
    {
        for (std::size_t k = 0; k < std::size(signals); ++k)
            sigaction(signals[k], &previous[k], nullptr);
    }
    JobControl(const JobControl&) = delete;
    JobControl& operator=(const JobControl&) = delete;

private:
    static constexpr int signals[] = {SIGTSTP, SIGTTIN, SIGTTOU, SIGCONT};
    struct sigaction previous[std::size(signals)]{};
};

std::string programPath()
{
    std::vector<char> path(4096);
    const ssize_t n = readlink("/proc/self/exe", path.data(), path.size() - 1);
    return n > 0 ? std::string(path.data(), static_cast<std::size_t>(n)) : std::string();
}

// Starts the worker on its segment: `arguments` and --capture-worker, the
// coordinator's requests on its standard input and its reports on descriptor 3.
bool spawnWorker(Worker& w, const std::string& program, std::vector<std::string> arguments, int share,
                 const std::vector<std::string>& environment, std::string& error)
{
    int requests[2], reports[2], said[2], printed[2] = {-1, -1};
    if (!highPipe(requests)) {
        error = std::string("cannot make a pipe to a capture worker: ") + std::strerror(errno);
        return false;
    }
    if (!highPipe(reports)) {
        error = std::string("cannot make a pipe to a capture worker: ") + std::strerror(errno);
        close(requests[0]);
        close(requests[1]);
        return false;
    }
    if (!highPipe(said)) {
        error = std::string("cannot make a pipe to a capture worker: ") + std::strerror(errno);
        for (const int fd : {requests[0], requests[1], reports[0], reports[1]})
            close(fd);
        return false;
    }
    if (w.first == 0 && !highPipe(printed)) {
        error = std::string("cannot make a pipe to a capture worker: ") + std::strerror(errno);
        for (const int fd : {requests[0], requests[1], reports[0], reports[1], said[0], said[1]})
            close(fd);
        return false;
    }
    w.requests = requests[1];
    w.reports = reports[0];
    w.said = said[0];
    w.printed = printed[0];
    if (w.printed >= 0)
        fcntl(w.printed, F_SETFL, fcntl(w.printed, F_GETFL) | O_NONBLOCK);
    fcntl(w.reports, F_SETFL, fcntl(w.reports, F_GETFL) | O_NONBLOCK);
    fcntl(w.said, F_SETFL, fcntl(w.said, F_GETFL) | O_NONBLOCK);
    if (!w.frames.empty())
        arguments.push_back("--capture=" + w.frames);
    arguments.push_back("--capture-worker=" + std::to_string(w.first) + ":" + std::to_string(w.end) + ":" +
                        std::to_string(share) + ":0,3:" + w.music);

    std::vector<char*> argv, envp;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : arguments)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (const std::string& e : environment)
        envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, requests[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, reports[1], 3);
    // What it says goes to the coordinator, which speaks for all: a worker
    // never writes to the terminal (with `stty tostop` that would stop it).
    if (printed[1] >= 0)
        posix_spawn_file_actions_adddup2(&actions, printed[1], STDOUT_FILENO);
    else
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, said[1], STDERR_FILENO);
    // The output's lock, held by the worker too: an orphan still finishing keeps the next capture out.
    if (const int lock = output_place::heldLockDescriptor(); lock >= 0)
        posix_spawn_file_actions_adddup2(&actions, lock, output_place::workerLockDescriptor);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // A process group of its own: the terminal's Ctrl-C reaches the
    // coordinator, which passes it on, so every worker ends the same way.
    sigset_t defaults, none;
    sigemptyset(&defaults);
    for (int s : {SIGINT, SIGTERM, SIGHUP})
        sigaddset(&defaults, s);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    const int result = posix_spawn(&w.pid, program.c_str(), &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    close(requests[0]);
    close(reports[1]);
    close(said[1]);
    if (printed[1] >= 0)
        close(printed[1]);
    if (result != 0) {
        error = "cannot start a capture worker (" + program + "): " + std::strerror(result);
        w.pid = -1;
        closeChannel(w);
        return false;
    }
    w.startedAt = now();
    noteRunning(w.pid, true);
    // Not watched for an immediate exit (interrupt.h): a worker ends with
    // its coordinator by the signal it asked for at its start, and a worker
    // told twice ends its own encoder before it goes.
    w.running = true;
    return true;
}

// The lines a worker says about the capture itself: the coordinator says its own.
bool capturesOwnLine(const std::string& line)
{
    for (const char* prefix :
         {"capture: preparing the music", "capture failed: ", "capture: kept ", "capture interrupted by ",
          "capture: no video was written", "capture: nothing was written", "capture: stopping"})
        if (line.rfind(prefix, 0) == 0)
            return true;
    return false;
}

// Reads what a worker said; its progress and failure lines are kept, any
// other line is handed to `relay` (the show's own messages, an encoder's).
void hear(Worker& w, const std::function<void(const std::string&)>& relay)
{
    char block[4096];
    // Its standard output as it comes, whole lines at a time.
    for (ssize_t n; w.printed >= 0 && (n = read(w.printed, block, sizeof block)) > 0;)
        w.unprinted.append(block, static_cast<std::size_t>(n));
    if (const std::size_t end = w.unprinted.rfind('\n'); end != std::string::npos) {
        std::fwrite(w.unprinted.data(), 1, end + 1, stdout);
        std::fflush(stdout);
        w.unprinted.erase(0, end + 1);
    }
    for (ssize_t n; w.said >= 0 && (n = read(w.said, block, sizeof block)) > 0;)
        w.unread.append(block, static_cast<std::size_t>(n));
    for (std::size_t end; (end = w.unread.find_first_of("\r\n")) != std::string::npos;) {
        std::string line = w.unread.substr(0, end);
        w.unread.erase(0, end + 1);
        while (!line.empty() && line.back() == ' ')
            line.pop_back();   // the progress line's padding
        if (line.empty())
            continue;
        if (line.rfind("frame ", 0) == 0)
            w.lastProgress = line;
        else if (line.rfind("capture failed: ", 0) == 0)
            w.failureLine = line.substr(16);
        else if (!capturesOwnLine(line))
            relay(line);
    }
}

std::string failureOf(const Worker& w) { return w.failureLine; }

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
    std::uint64_t copied = 0;
    while (copied < wanted && in) {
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

// The music of `frames` video frames (cut, or padded with silence) encoded for the output's container.
int encodeAudio(const CaptureOptions& options, const std::vector<std::int16_t>& music, std::uint64_t frames,
                const std::string& work)
{
    ChildProcess encoder;
    std::string why;
    const std::string path = work + "/" + encodedAudioName(options.capturePath);
    std::remove(path.c_str());
    if (!encoder.start(ffmpegAudioArguments(rate, options.capturePath, path), true, why))
        return -1;
    const std::size_t wanted = static_cast<std::size_t>(frameSampleTime(frames, options.fps, rate)) * 2;
    const std::size_t have = std::min(wanted, music.size());
    bool ok = encoder.write(music.data(), have * sizeof(std::int16_t));
    if (ok && wanted > have) {
        const std::vector<std::int16_t> silence(wanted - have, 0);
        ok = encoder.write(silence.data(), silence.size() * sizeof(std::int16_t));
    }
    const int code = encoder.wait();
    return ok ? code : (code != 0 ? code : -1);
}

// How many frames a video worker's segment holds: 0 when it left none.
std::uint64_t segmentFrames(const Worker& w)
{
    std::ifstream count(w.music + ".frames");
    std::uint64_t frames = 0;
    if (!(count >> frames) || !fs::exists(w.music))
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
        why = who + " was ended by " + signalName(w->status - 128) + " from outside the capture";
    else if (w->status != 0)
        why = who + " failed (exit code " + std::to_string(w->status) + ")" +
              (failureOf(*w).empty() ? "" : ": " + failureOf(*w));
    else if (!folder.empty())   // it wrote them all and said so: something else took them
        why = "frame " + std::to_string(kept) + " was removed from " + folder + " during the capture";
    else
        why = who + " ended without them";
    return "frames " + std::to_string(kept) + "-" + std::to_string(total - 1) + " of " + std::to_string(total) +
           " are missing: " + why;
}

// The segments joined by ffmpeg's concat demuxer, streams copied (each
// segment begins with a keyframe), with the music encoded meanwhile.
int joinVideo(const CaptureOptions& options, const std::vector<Worker>& workers, const std::vector<std::int16_t>& music,
              int audioCode, std::uint64_t total, const std::string& work, std::string failure,
              const std::function<void(std::uint64_t)>& closeProgress)
{
    const int signal = interruptSignal();
    std::uint64_t kept = 0;
    std::ofstream list(work + "/segments.txt");
    for (std::size_t i = 0; i < workers.size(); ++i) {
        const Worker& w = workers[i];
        if (failure.empty() && w.status != 0 && w.status < 128)
            failure = failureOf(w).empty() ? "a capture worker failed (exit code " + std::to_string(w.status) + ")"
                                           : failureOf(w);
        const std::uint64_t frames = segmentFrames(w);
        if (frames == 0)
            break;
        list << "file '" << fs::path(w.music).filename().string() << "'\n";
        kept += frames;
        const std::uint64_t planned = i + 1 < workers.size() ? workers[i + 1].first - w.first : 0;
        if (planned > 0 && frames < planned)
            break;   // cut short: what follows cannot join on
    }
    list.close();
    closeProgress(kept);
    if (failure.empty() && !signal && kept < total)
        failure = missingPart(workers, kept, total);
    if (failure.empty() && !signal && kept == 0)
        failure = "the show ended before its first frame";
    if (failure.empty() && kept == 0)   // interrupted: what the workers met on the way out, if anything
        for (const Worker& w : workers)
            if (failure.empty() && !w.failureLine.empty())
                failure = w.failureLine;
    if (failure.empty() && kept == 0)
        failure = "no frame was captured";
    std::string why;
    if (failure.empty() && (kept != total || audioCode != 0))
        audioCode = encodeAudio(options, music, kept, work);
    if (failure.empty() && audioCode != 0)
        failure = "ffmpeg could not encode the music (exit code " + std::to_string(audioCode) + ")";
    const fs::path output(options.capturePath);
    const std::string finalName = signal ? output_place::partialVideo(options.capturePath) : options.capturePath;
    if (failure.empty()) {
        const std::string muxed = work + "/muxed" + output.extension().string();
        ChildProcess joiner;
        if (!joiner.start(ffmpegConcatArguments(work + "/segments.txt",
                                                work + "/" + encodedAudioName(options.capturePath), options.capturePath,
                                                muxed),
                          false, why))
            failure = why;
        else if (const int code = joiner.wait(); code != 0)
            failure =
                "ffmpeg could not join the segments into " + finalName + " (exit code " + std::to_string(code) + ")";
        else if (std::rename(muxed.c_str(), finalName.c_str()) != 0)
            failure = "cannot move the video to " + finalName + ": " + std::strerror(errno);
    }
    if (!failure.empty()) {
        if (signal)   // one account of both
            std::fprintf(stderr, "capture interrupted by %s, and %s: no video was written\n", signalName(signal),
                         platform::printable(failure).c_str());
        else
            std::fprintf(stderr, "capture failed: %s\ncapture: no video was written\n",
                         platform::printable(failure).c_str());
        return signal ? 128 + signal : 1;
    }
    const double seconds = static_cast<double>(frameSampleTime(kept, options.fps, rate)) / rate;
    if (signal) {
        std::fprintf(stderr,
                     "capture interrupted by %s after %llu frames (%.2f s of show): the partial video is in %s\n",
                     signalName(signal), static_cast<unsigned long long>(kept), seconds, finalName.c_str());
        return 128 + signal;
    }
    std::fprintf(stderr, "capture: %llu frames written to %s\n", static_cast<unsigned long long>(kept),
                 finalName.c_str());
    return 0;
}

// DEMO_CAPTURE_SPLIT_SECONDS, for tuning and tests: the time in seconds a
// new worker is reckoned to take to start, and the least a split must save
// (0: any worker left alone splits); -1 when not set (or not a number).
double splitSavingSetting()
{
    const char* text = std::getenv("DEMO_CAPTURE_SPLIT_SECONDS");
    if (!text || !*text)
        return -1;
    char* end = nullptr;
    const double value = std::strtod(text, &end);
    return *end == '\0' && std::isfinite(value) && value >= 0 ? value : -1;
}

// The whole capture's progress from what the workers last reported: the
// frames drawn, and the time left from the share of all the work done (a
// frame run undrawn costs forwardCost of one drawn).
ProgressInfo wholeProgress(const std::vector<Worker>& workers, std::uint64_t total, double forwardCost)
{
    static const double started = now();
    ProgressInfo info;
    info.totalFrames = total;
    info.position = -1;
    double done = 0, all = 0;
    for (const Worker& w : workers) {
        const std::uint64_t end = w.end != 0 ? w.end : total;
        const std::uint64_t at = !w.running && w.status == 0 ? end : std::min(w.at, end);
        info.frame += at > w.first ? at - w.first : 0;
        done += forwardCost * static_cast<double>(std::min(at, w.first)) +
                static_cast<double>(at > w.first ? at - w.first : 0);
        all += forwardCost * static_cast<double>(w.first) + static_cast<double>(end - std::min(end, w.first));
    }
    const double elapsed = now() - started;
    if (done > 0 && all > 0 && elapsed > 1)
        info.secondsLeft = elapsed * std::max(0.0, all - done) / done;
    return info;
}

void sleepBriefly()
{
    const timespec pause{0, 20 * 1000 * 1000};
    nanosleep(&pause, nullptr);
}

}   // namespace

int runParallelCapture(const CaptureOptions& options, int width, int height, int jobs,
                       const std::vector<std::string>& arguments, std::uint64_t musicFrames,
                       const std::function<void(std::vector<std::int16_t>&)>& renderMusic)
{
    const std::string& folder = options.capturePath;
    const bool video = options.capturesVideo();
    std::uint64_t total = musicFrames;
    if (options.durationSeconds > 0)
        total = std::min(total, framesForDuration(options.durationSeconds, options.fps));
    // A video of the whole show is cut by what its scenes cost to draw and encode.
    const std::vector<CostSpan> drawCost =
        video && options.startPosition == 0 ? showDrawCost(options.fps) : std::vector<CostSpan>{};
    const std::vector<std::uint64_t> starts =
        segmentStarts(total, jobs, fastForwardCost(width, height, video), drawCost);

    // The frames go into NAME.partial as a capture in one process writes
    // them: made, earlier frames gone; it takes the folder's place when complete.
    const std::string partial = video ? std::string() : output_place::partialFolder(folder);
    if (!video) {
        DirectorySink clear(partial, width, height, 1);
        if (clear.failed()) {
            std::fprintf(stderr, "capture failed: %s\ncapture: nothing was written\n",
                         platform::printable(clear.error()).c_str());
            return 1;
        }
    }
    // The workers' music and later frames live in a private folder beside the output (mode 0700, removed at the end).
    std::string work = output_place::temporaryPattern(folder);
    if (!mkdtemp(work.data())) {
        std::fprintf(stderr, "capture failed: cannot make a temporary folder beside %s: %s\n",
                     platform::printable(folder).c_str(), std::strerror(errno));
        return 1;
    }
    const std::string program = programPath();
    std::vector<std::string> environment;
    for (char** e = environ; *e; ++e)
        environment.emplace_back(*e);
    // Each worker's share of the cores for the GL's threads and the PNG encoders.
    const auto cores = static_cast<unsigned>(platform::usableCores());
    const int share = std::max(1, static_cast<int>(cores) / static_cast<int>(starts.size()));
    if (!std::getenv("LP_NUM_THREADS"))
        environment.push_back("LP_NUM_THREADS=" + std::to_string(share));

    std::fprintf(stderr, "capture: %dx%d at %d fps into %s: %llu frames in %zu processes\n", width, height, options.fps,
                 platform::printable(folder).c_str(), static_cast<unsigned long long>(total), starts.size());
    std::vector<Worker> workers;
    int named = 0;   // workers named so far: each one's files have a number of their own
    const auto planWorker = [&](std::uint64_t first, std::uint64_t end) {
        Worker w;
        w.first = first;
        w.end = end;
        const std::string n = std::to_string(named++);
        // The first worker's music goes straight to music.wav: true to its
        // frames at any moment, even if the coordinator is killed.
        w.music = video        ? work + "/segment" + n + ".mkv"
                  : first == 0 ? (fs::path(partial) / "music.wav").string()
                               : work + "/music" + n + ".wav";
        // Later workers write their frames into the private folder: the
        // partial folder only ever holds an unbroken run from the first frame
        // (even after a SIGKILL), and the coordinator moves them in when it joins.
        if (!video)
            w.frames = first == 0 ? partial : work + "/frames" + n;
        return w;
    };
    std::string failure;
    // The first frame of the first segment that failed: those after it are stopped.
    std::optional<std::uint64_t> failedFrom;
    const JobControl jobControl;   // Ctrl-Z and fg stop and continue the workers too
    for (std::size_t i = 0; i < starts.size(); ++i) {
        workers.push_back(planWorker(starts[i], i + 1 < starts.size() ? starts[i + 1] : 0));
        if (!spawnWorker(workers.back(), program, arguments, share, environment, failure)) {
            failedFrom = workers.back().first;
            break;
        }
    }

    // A video's music, rendered and encoded here meanwhile.
    std::vector<std::int16_t> music;
    int audioCode = -1;
    std::thread audio;
    if (video)
        audio = std::thread([&] {
            renderMusic(music);
            audioCode = encodeAudio(options, music, total, work);
        });

    // DEMO_CAPTURE_SPLIT_SECONDS sets what a split must save and has each one said.
    const double forward = fastForwardCost(width, height, video);
    const double leastSaving = splitSavingSetting();
    const bool splitTrace = leastSaving >= 0;

    // Reads what a worker has reported; a split it agreed to starts the
    // worker that takes the rest of its segment, right after it.
    std::vector<double> startTimes;   // from start to a worker's first report, in seconds
    // The whole capture's progress, on one line; what the workers say besides, once.
    ProgressMeter meter;
    std::set<std::string> relayed;
    const auto relay = [&](const std::string& line) {
        if (!relayed.insert(line).second)
            return;
        meter.breakLine();
        std::fprintf(stderr, "%s\n", line.c_str());
    };
    const auto listen = [&](std::size_t i) {
        hear(workers[i], relay);
        char block[512];
        for (ssize_t n; workers[i].reports >= 0 && (n = read(workers[i].reports, block, sizeof block)) > 0;)
            workers[i].heard.append(block, static_cast<std::size_t>(n));
        while (const std::optional<segmentSplit::Message> message = segmentSplit::take(workers[i].heard)) {
            Worker& w = workers[i];
            const double t = now();
            if (!w.spoke) {
                w.spoke = true;
                startTimes.push_back(t - w.startedAt);
            }
            if (message->kind == segmentSplit::Message::at) {
                w.at = std::max(w.at, message->frame);
                if (w.drawingAt == 0 && w.at >= w.first) {
                    w.drawingAt = t;
                    w.drawingFrom = w.at;
                }
            } else if (message->kind == segmentSplit::Message::cut) {
                w.asked = false;
                w.declined = message->frame == 0;
                if (message->frame == 0 || message->frame <= w.first || (w.end != 0 && message->frame >= w.end))
                    continue;
                // Its frames from the cut on are no longer its own: they must be
                // drawn, unless the capture is being given up (a signal; a
                // failure before them stops them anyway).
                if (splitTrace)
                    std::fprintf(stderr, "capture: frames %llu-%llu split at %llu\n",
                                 static_cast<unsigned long long>(w.first),
                                 static_cast<unsigned long long>(w.end != 0 ? w.end : total),
                                 static_cast<unsigned long long>(message->frame));
                Worker rest = planWorker(message->frame, w.end);
                w.end = message->frame;
                if (interruptSignal() || (failedFrom && *failedFrom < rest.first))
                    continue;
                workers.insert(workers.begin() + static_cast<std::ptrdiff_t>(i) + 1, std::move(rest));
                if (!spawnWorker(workers[i + 1], program, arguments, share, environment, failure))
                    failedFrom = std::min(failedFrom.value_or(workers[i + 1].first), workers[i + 1].first);
            }
        }
    };
    // When a worker is done early, the one with the most time left is asked
    // to give the end of its segment to a new worker: worth it when that
    // saves more than a second and more than a new worker takes to start.
    const auto askForSplit = [&] {
        std::size_t running = 0;
        for (const Worker& w : workers) {
            if (w.asked)
                return;   // one at a time
            running += w.running ? 1 : 0;
        }
        if (running >= starts.size() || workers.size() >= 4 * starts.size() + 16)
            return;
        std::vector<double> sorted = startTimes;
        std::sort(sorted.begin(), sorted.end());
        const double startSeconds = leastSaving >= 0 ? leastSaving : sorted.empty() ? 1.0 : sorted[sorted.size() / 2];
        const double t = now();
        Worker* victim = nullptr;
        double bestSaving = leastSaving >= 0 ? leastSaving : std::max(1.0, startSeconds);
        double victimStart = 0;
        for (Worker& w : workers) {
            if (!w.running || w.declined || w.drawingAt == 0 || w.requests < 0 || w.at < w.drawingFrom + 2)
                continue;
            const double perFrame = (t - w.drawingAt) / static_cast<double>(w.at - w.drawingFrom);
            const std::uint64_t end = w.end != 0 ? w.end : total;
            const double startCost = startSeconds / std::max(perFrame, 1e-6);
            const std::uint64_t cut = segmentSplit::point(w.at, end, startCost, forward);
            const double saving = cut > 0 ? static_cast<double>(end - cut) * perFrame : 0;
            if (saving > bestSaving) {
                bestSaving = saving;
                victim = &w;
                victimStart = startCost;
            }
        }
        if (!victim)
            return;
        const std::string line = segmentSplit::splitLine(victimStart, forward);
        if (write(victim->requests, line.data(), line.size()) == static_cast<ssize_t>(line.size()))
            victim->asked = true;
        else
            victim->declined = true;
    };

    // Wait for all. A signal is passed on to every worker, once. A failing
    // worker stops those after it (their frames could not be kept), while
    // those before it finish: the frames kept are those one process would keep.
    int forwarded = 0;
    for (;;) {
        bool any = false;
        for (Worker& w : workers) {
            if (!w.running)
                continue;
            int status = 0;
            const pid_t done = waitpid(w.pid, &status, WNOHANG);
            if (done == w.pid || (done < 0 && errno != EINTR)) {
                w.running = false;
                noteRunning(w.pid, false);
                w.status = done < 0 ? 1 : WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                if (w.status != 0 && !(w.told && w.status == 128 + SIGTERM))
                    failedFrom = std::min(failedFrom.value_or(w.first), w.first);
                continue;
            }
            any = true;
        }
        // What they said, those that have just ended too (a split answered before the end).
        for (std::size_t i = 0; i < workers.size(); ++i) {
            listen(i);
            if (!workers[i].running) {
                workers[i].asked = false;
                closeChannel(workers[i]);
            }
            any = any || workers[i].running;
        }
        if (!any)
            break;
        if (const int signal = interruptSignal(); signal && !forwarded) {
            forwarded = signal;
            for (Worker& w : workers)
                if (w.running) {
                    kill(w.pid, signal);
                    kill(w.pid, SIGCONT);   // a stopped one too
                }
            meter.breakLine();
            if (video)
                std::fprintf(stderr, "capture: stopping (%s): the frames drawn so far go to %s\n", signalName(signal),
                             platform::printable(output_place::partialVideo(folder)).c_str());
            else
                std::fprintf(stderr,
                             "capture: stopping (%s): the frames from the first up to the first one missing "
                             "and their music stay in %s\n",
                             signalName(signal), platform::printable(partial).c_str());
        }
        for (Worker& w : workers)
            if (!forwarded && failedFrom && w.first > *failedFrom && w.running && !w.told) {
                w.told = true;
                kill(w.pid, SIGTERM);
            }
        if (!forwarded && !failedFrom)
            askForSplit();
        if (!forwarded)
            meter.update(wholeProgress(workers, total, forward));
        sleepBriefly();
    }

    for (Worker& w : workers)   // what they said last, their encoders' words included
        hear(w, relay);
    meter.breakLine();
    // The closing progress line: the whole capture's frames kept, at the last one's position.
    const auto closeProgress = [&](std::uint64_t kept) {
        if (kept == 0)
            return;
        std::size_t last = 0;
        while (last + 1 < workers.size() && workers[last + 1].first < kept)
            ++last;
        ProgressInfo info{kept, total, 0, 0};
        std::sscanf(workers[last].lastProgress.c_str(), "frame %*s pos %d row %d", &info.position, &info.row);
        meter.finish(info);
    };
    if (video) {
        audio.join();
        const int code = joinVideo(options, workers, music, audioCode, total, work, failure, closeProgress);
        std::error_code ec;
        fs::remove_all(work, ec);
        return code;
    }

    // The later workers' frames moved in, in order, up to the first one missing.
    const bool folderGone = !fs::is_directory(partial);
    std::uint64_t kept = 0;
    while (fs::exists(fs::path(partial) / DirectorySink::frameName(kept)))
        ++kept;
    for (std::size_t i = 1; i < workers.size() && kept >= workers[i].first; ++i) {
        const fs::path frames = workers[i].frames;
        for (;; ++kept) {
            const std::string name = DirectorySink::frameName(kept);
            std::error_code moved;
            fs::rename(frames / name, fs::path(partial) / name, moved);
            if (moved)
                break;
        }
    }
    // The frames kept: from 0 up to the first one missing.
    kept = 0;
    while (fs::exists(fs::path(partial) / DirectorySink::frameName(kept)))
        ++kept;
    std::error_code ec;
    static const std::regex frameFile("frame_([0-9]{6,})\\.png");
    for (const fs::directory_entry& entry : fs::directory_iterator(partial, ec)) {
        std::smatch m;
        const std::string name = entry.path().filename().string();
        if (std::regex_match(name, m, frameFile) && std::stoull(m[1].str()) >= kept)
            fs::remove(entry.path(), ec);
    }

    // Why it ended: the first worker's own failure, else a signal.
    const int signal = interruptSignal();
    for (const Worker& w : workers) {
        if (!failure.empty())
            break;
        if (w.status != 0 && w.status < 128)
            failure = failureOf(w).empty() ? "a capture worker failed (exit code " + std::to_string(w.status) + ")"
                                           : failureOf(w);
    }
    if (folderGone)   // the cause of every worker's failure to write, said once
        failure = "the folder " + partial + " was removed during the capture";
    else if (failure.empty() && !signal && kept < total)
        failure = missingPart(workers, kept, total, partial);
    // The music of the frames kept, from the worker that wrote the last of them.
    bool musicKept = false;
    std::size_t from = 0;
    while (from + 1 < workers.size() && workers[from + 1].first < kept)
        ++from;
    if (kept > 0 && from == 0) {
        musicKept = fs::exists(workers[0].music);   // the first worker finished it for its frames
    } else if (kept > 0) {
        // Written beside, then renamed over the first worker's.
        std::string why;
        const std::string musicBeside = work + "/music.wav";
        musicKept = writeMusic(workers[from].music, musicBeside, kept, options.fps, why);
        if (musicKept && std::rename(musicBeside.c_str(), workers[0].music.c_str()) != 0) {
            why = "cannot move the music to " + workers[0].music + ": " + std::strerror(errno);
            musicKept = false;
        }
        if (!musicKept && failure.empty())
            failure = why;
    }
    if (kept == 0) {
        fs::remove(workers[0].music, ec);
        fs::remove(partial, ec);   // only if empty: nothing of the user's goes
    }
    closeProgress(kept);
    if (failure.empty() && !signal && kept > 0 && !output_place::promotePartial(partial, folder, failure))
        failure = "the frames are complete in " + partial + ", but " + failure;
    fs::remove_all(work, ec);

    const double seconds = static_cast<double>(frameSampleTime(kept, options.fps, rate)) / rate;
    if (!failure.empty()) {
        std::fprintf(stderr, "capture failed: %s\n", platform::printable(failure).c_str());
        if (folderGone || kept == 0)
            std::fprintf(stderr, "capture: no frame was kept\n");
        else
            std::fprintf(stderr, "capture: kept %llu complete frames (%.2f s of show)%s in %s\n",
                         static_cast<unsigned long long>(kept), seconds,
                         musicKept ? " and music.wav of the same length" : " and no music.wav",
                         platform::printable(partial).c_str());
        return signal ? 128 + signal : 1;
    }
    if (signal) {
        if (kept == 0)
            std::fprintf(stderr, "capture interrupted by %s before the first frame: no frame was written\n",
                         signalName(signal));
        else
            std::fprintf(stderr,
                         "capture interrupted by %s after %llu frames (%.2f s of show): the frames and their music "
                         "are in %s\n",
                         signalName(signal), static_cast<unsigned long long>(kept), seconds,
                         platform::printable(partial).c_str());
        return 128 + signal;
    }
    if (kept == 0) {
        std::fprintf(stderr, "capture failed: the show ended before its first frame\n");
        return 1;
    }
    std::fprintf(stderr, "capture: %llu frames written to %s\n", static_cast<unsigned long long>(kept),
                 platform::printable(folder).c_str());
    return 0;
}

#endif
