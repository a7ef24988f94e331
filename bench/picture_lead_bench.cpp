// SPDX-License-Identifier: MIT
// picture_lead_bench.cpp -- how far the live show's picture leads what is heard, measured against the recording
//
// Usage (needs a display): xvfb-run -a picture_lead_bench [seconds [pulseaudio|pipewire|pipewire-auto [busy cores]]]
// (default 120 s; PulseAudio and PipeWire, each unloaded and with half the cores busy).
// Plays demo640 --windowed into a private sound server (PulseAudio, or
// PipeWire with its PulseAudio server) beside the live test's plain player
// (into the same sink's rear pair), and records the sink's monitor with a
// recorder of its own (libpulse, 32-frame reads). A read that has to wait is
// answered by a new block from the sink, played into it when it arrived: the
// monotonic time of the read, less the latency libpulse reports for the
// stream, is when the block's first frame was heard (or later, when the
// recorder ran late). The 10th percentile of these, frame for frame, within
// half a second gives each recorded frame its time (the sink's clock runs a
// little off the nominal rate; "clock ms" is the mean spread above it).
// The demo runs with swap_probe preloaded: each presented frame notes its
// monotonic swap time, and each frame that begins at a new song row notes the
// row first. So each row has the time its picture was first presented.
// The song rendered offline by the player gives where each row's sound
// starts in the music; that render, cross-correlated with the show's channels
// of the recording around each row, gives where the row's sound starts in the
// recording (a dropout shifts everything after it). Then, per row:
//   lead = time its sound is heard - time its picture is first presented,
// positive when the picture comes first, negative when it trails the sound.
// Printed per load: the show's gaps, the control's and the show's own (as
// live_sound_bench judges them), then the lead's mean, 5th and 95th
// percentile (90 % of rows lie between), its largest value (the picture
// furthest ahead) and its smallest (the picture furthest behind).
// The first seconds after both players sound are left out: the sink's timing
// settles once both streams have joined it.
// "pipewire-auto" leaves SDL_AUDIODRIVER unset, as on a desktop, and prints
// which back end SDL chose by itself; the others ask for SDL's PulseAudio back end.
// "Heard" is when the null sink plays the sound (hands it to its monitor); a
// real device's own latency comes on top of it (printed: the null sink's
// latency as the server reports it). Beside each run: the show's presented
// frames per second and its longest frame, and the time the host stole.
#include "harness/demo_process.h"
#include "harness/live_sound.h"
#include "player/player.h"

#include <SDL.h>
#include <pulse/error.h>
#include <pulse/simple.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <time.h>   // clock_gettime
#include <vector>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

constexpr double rate = live::sampleRate;
constexpr double settleSeconds = 3;   // judged from this long after show and control both sound

std::int64_t monotonicNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return std::int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// The sink's monitor, all four channels, read 32 frames at a time on a thread of its own (the server sends 5 ms blocks).
class Recorder {
public:
    explicit Recorder(const std::vector<std::string>& environment)
    {
        for (const std::string& entry : environment) {
            const std::size_t eq = entry.find('=');
            setenv(entry.substr(0, eq).c_str(), entry.substr(eq + 1).c_str(), 1);
        }
        const pa_sample_spec format{PA_SAMPLE_S16LE, live::sampleRate, live::recordedChannels};
        pa_channel_map map;
        pa_channel_map_parse(&map, live::recordedChannelMap);
        pa_buffer_attr attr{};
        attr.maxlength = static_cast<std::uint32_t>(-1);
        attr.fragsize = static_cast<std::uint32_t>(pa_usec_to_bytes(5000, &format));
        int error = 0;
        const std::string monitor = std::string(live::SoundServer::sinkName) + ".monitor";
        stream = pa_simple_new(nullptr, "lead recorder", PA_STREAM_RECORD, monitor.c_str(), "monitor", &format, &map,
                               &attr, &error);
        if (!stream) {
            failure = std::string("cannot record the monitor: ") + pa_strerror(error);
            return;
        }
        thread = std::thread([this] { run(); });
    }
    ~Recorder()
    {
        stop();
        if (stream)
            pa_simple_free(stream);
    }
    void stop()
    {
        stopAsked = true;
        if (thread.joinable())
            thread.join();
    }
    const std::string& error() const { return failure; }

    // When a block of frames the server sent in one piece reached the
    // server's side of the stream (the time it was read, less the latency
    // libpulse reports): the time its first frame was played into the sink,
    // or later when the recorder ran late.
    struct Stamp {
        std::size_t frame;
        std::int64_t arrivedNs;
    };
    std::size_t frames() const
    {
        std::lock_guard<std::mutex> lock(guard);
        return recorded.size() / live::recordedChannels;
    }
    // The first frame from `after` on with sound on a channel pair, -1 while none.
    long firstSound(int channel, std::size_t after) const
    {
        std::lock_guard<std::mutex> lock(guard);
        for (std::size_t i = after * live::recordedChannels; i < recorded.size(); i += live::recordedChannels)
            if (recorded[i + std::size_t(channel)] != 0 || recorded[i + std::size_t(channel) + 1] != 0)
                return long(i / live::recordedChannels);
        return -1;
    }
    // Copies of what was recorded so far.
    std::vector<std::int16_t> samples() const
    {
        std::lock_guard<std::mutex> lock(guard);
        return recorded;
    }
    std::vector<Stamp> stamps() const
    {
        std::lock_guard<std::mutex> lock(guard);
        return stamped;
    }

private:
    void run()
    {
        std::vector<std::int16_t> block(std::size_t(blockFrames) * live::recordedChannels);
        while (!stopAsked) {
            int error = 0;
            const std::int64_t asked = monotonicNs();
            if (pa_simple_read(stream, block.data(), block.size() * 2, &error) < 0) {
                failure = std::string("recording failed: ") + pa_strerror(error);
                return;
            }
            const std::int64_t now = monotonicNs();
            const pa_usec_t latency = pa_simple_get_latency(stream, &error);
            std::lock_guard<std::mutex> lock(guard);
            const std::size_t start = recorded.size() / live::recordedChannels;
            // A read that had to wait was answered by a new block from the
            // server, whose first frame is the first one read here.
            if (now - asked > 150000)
                stamped.push_back({start, now - std::int64_t(latency) * 1000});
            recorded.insert(recorded.end(), block.begin(), block.end());
        }
    }

    static constexpr int blockFrames = 32;
    pa_simple* stream = nullptr;
    std::string failure;
    std::thread thread;
    std::atomic<bool> stopAsked{false};
    mutable std::mutex guard;
    std::vector<std::int16_t> recorded;
    std::vector<Stamp> stamped;
};

// A row of the song as the show's picture sees it: a new row number.
struct RowStart {
    int position, row;
    std::size_t frame;   // where its first tick's sound begins in the offline render
};

// The song rendered offline (mono, left plus right), with where each row begins.
struct OfflineSong {
    std::vector<std::int16_t> stereo;
    std::vector<float> mono;
    std::vector<RowStart> rows;
};

OfflineSong renderSong(const char* module, double seconds)
{
    OfflineSong song;
    Player player;
    loadToPlayOnce(player, module);
    player.startOffline();
    int lastRow = 0;   // the show's music state starts at row 0
    while (song.stereo.size() < std::size_t(seconds * rate) * 2 && !player.module()->isFinished()) {
        const std::size_t frame = song.stereo.size() / 2;
        if (player.renderTick(song.stereo) == 0)
            break;
        const int row = player.module()->currentRow();
        if (row != lastRow)
            song.rows.push_back({player.module()->currentPosition(), row, frame});
        lastRow = row;
    }
    song.mono.resize(song.stereo.size() / 2);
    for (std::size_t i = 0; i < song.mono.size(); ++i)
        song.mono[i] = float(song.stereo[2 * i]) + float(song.stereo[2 * i + 1]);
    return song;
}

// The show's pair of the recording, mono.
std::vector<float> showChannels(const std::vector<std::int16_t>& recording)
{
    std::vector<float> mono(recording.size() / live::recordedChannels);
    for (std::size_t i = 0; i < mono.size(); ++i)
        mono[i] = float(recording[i * live::recordedChannels + live::showChannel]) +
                  float(recording[i * live::recordedChannels + live::showChannel + 1]);
    return mono;
}

// The best normalised correlation of song[from, from + window) with the
// recording shifted by shift - reach .. shift + reach frames; its shift.
struct Match {
    long shift = 0;
    double score = -1;
};
Match bestShift(const std::vector<float>& song, const std::vector<float>& recording, std::size_t from,
                std::size_t window, long shift, long reach)
{
    Match best;
    if (from + window > song.size())
        return best;
    double songEnergy = 0;
    for (std::size_t i = from; i < from + window; ++i)
        songEnergy += double(song[i]) * song[i];
    if (songEnergy < 1e4 * double(window))   // too quiet to place (a rest)
        return best;
    for (long s = shift - reach; s <= shift + reach; ++s) {
        const long start = long(from) + s;
        if (start < 0 || std::size_t(start) + window > recording.size())
            continue;
        double dot = 0, energy = 0;
        const float* r = recording.data() + start;
        const float* a = song.data() + from;
        for (std::size_t i = 0; i < window; ++i) {
            dot += double(a[i]) * r[i];
            energy += double(r[i]) * r[i];
        }
        const double score = energy > 0 ? dot / std::sqrt(songEnergy * energy) : 0;
        if (score > best.score)
            best = {s, score};
    }
    return best;
}

struct Stats {
    std::size_t count = 0;
    double mean = 0, low = 0, high = 0, least = 0, most = 0;   // low, high: 5th and 95th percentiles
};
Stats statsOf(std::vector<double> v)
{
    Stats s;
    if (v.empty())
        return s;
    std::sort(v.begin(), v.end());
    s.count = v.size();
    for (double x : v)
        s.mean += x;
    s.mean /= double(v.size());
    s.low = v[std::size_t(0.05 * double(v.size() - 1))];
    s.high = v[std::size_t(std::ceil(0.95 * double(v.size() - 1)))];
    s.least = v.front();
    s.most = v.back();
    return s;
}

int terminate(DemoProcess& process)
{
    process.signal(SIGTERM, false);
    const int code = process.wait(10s);
    return code;
}

struct LeadRun {
    std::string error;
    std::vector<live::Gap> showGaps, controlGaps, showOnly;
    Stats lead;                 // ms
    double clockSpreadMs = 0;   // how far the blocks' arrivals scatter above the offset taken, mean over rows
    std::size_t rowsSeen = 0, rowsPlaced = 0;
    std::string streams;   // what the server says of the playing streams, half way through
    std::string sinkLatency;
    double stolenShare = 0;
    double framesPerSecond = 0, frameP95Ms = 0, longestFrameMs = 0;   // the show's presented frames
};

LeadRun measure(const live::SoundServer& server, const char* module, double seconds, int busyCores, bool autoDriver)
{
    LeadRun result;
    const fs::path folder = fs::temp_directory_path() / ("picture_lead_" + std::to_string(getpid()));
    fs::create_directories(folder);
    const OfflineSong song = renderSong(module, seconds + 60);
    const fs::path songFile = folder / "song.raw";
    std::ofstream(songFile, std::ios::binary)
        .write(reinterpret_cast<const char*>(song.stereo.data()), std::streamsize(song.stereo.size() * 2));
    const fs::path probeFile = folder / "frames.txt";

    const live::BusyCores busy(busyCores, int(seconds) + 120);
    Recorder recorder(server.clientEnvironment());
    if (!recorder.error().empty()) {
        result.error = recorder.error();
        return result;
    }
    std::vector<std::string> env;
    if (autoDriver) {
        // As on a desktop: the servers found at their places in the runtime folder.
        unsetenv("SDL_AUDIODRIVER");
        unsetenv("PULSE_SERVER");
        for (const std::string& entry : server.clientEnvironment())
            if (entry.rfind("PULSE_SERVER=", 0) != 0)
                env.push_back(entry);
    } else {
        env = server.clientEnvironment();
        env.push_back("SDL_AUDIODRIVER=pulseaudio");
    }
    env.push_back("LD_PRELOAD=" SWAP_PROBE);
    env.push_back("SWAP_PROBE_FILE=" + probeFile.string());
    // Sound is looked for only from each player's start on.
    std::this_thread::sleep_for(200ms);
    const std::size_t demoStart = recorder.frames();
    std::size_t controlStart = 0;
    DemoProcess demo(DEMO_PROGRAM, {DEMO_DATA_DIR, {"--windowed"}, true, 0, env});
    auto waitFor = [&](int channel, std::size_t after, const char* what) {
        const auto startBy = std::chrono::steady_clock::now() + 30s;
        while (recorder.firstSound(channel, after) < 0) {
            if (!demo.running() || std::chrono::steady_clock::now() > startBy) {
                result.error = !demo.running() ? "the demo ended before it sounded: " + demo.errorOutput()
                                               : std::string(what) + " made no sound within 30 s";
                return false;
            }
            std::this_thread::sleep_for(50ms);
        }
        return true;
    };
    if (!waitFor(live::showChannel, demoStart, "the show"))
        return result;
    controlStart = recorder.frames();
    DemoProcess control(CONTROL_PLAYER, {folder,
                                         {std::to_string(Player::serverQueueMs), "12", songFile.string()},
                                         false,
                                         0,
                                         server.clientEnvironment()});
    if (!waitFor(live::controlChannel, controlStart, "the control player"))
        return result;
    live::StallWatch watch;
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    bool halfWay = false;
    for (auto last = std::chrono::steady_clock::now(); std::chrono::steady_clock::now() < end;) {
        std::this_thread::sleep_for(1s);
        if (!demo.running()) {
            result.error = "the demo ended while it was recorded";
            break;
        }
        if (!halfWay && end - std::chrono::steady_clock::now() < std::chrono::duration<double>(seconds / 2)) {
            halfWay = true;
            const std::string sinks = live::commandOutput({"pactl", "list", "sinks"}, server.clientEnvironment());
            if (const std::size_t at = sinks.find("Latency:"); at != std::string::npos)
                result.sinkLatency = sinks.substr(at, sinks.find('\n', at) - at);
            // How each stream reaches the server: libpulse, or PipeWire's own client library.
            std::istringstream inputs(
                live::commandOutput({"pactl", "list", "sink-inputs"}, server.clientEnvironment()));
            for (std::string line; std::getline(inputs, line);)
                if (line.find("application.name") != std::string::npos ||
                    line.find("client.api") != std::string::npos || line.find("node.latency") != std::string::npos)
                    result.streams += "\n                 " + line.substr(line.find_first_not_of(" \t"));
        }
        if (std::chrono::steady_clock::now() - last >= 10s) {
            last = std::chrono::steady_clock::now();
            std::fprintf(stderr, "  %.0f s to go\n",
                         std::chrono::duration<double>(end - std::chrono::steady_clock::now()).count());
        }
    }
    result.stolenShare = watch.stop().stolenShare;
    recorder.stop();
    terminate(control);
    terminate(demo);
    if (!result.error.empty())
        return result;

    const std::vector<std::int16_t> recording = recorder.samples();
    const std::vector<Recorder::Stamp> stamps = recorder.stamps();
    const std::size_t frames = recording.size() / live::recordedChannels;
    const long showFirst = recorder.firstSound(live::showChannel, demoStart);
    const auto from = std::size_t(recorder.firstSound(live::controlChannel, controlStart));
    result.showGaps = live::findGaps(recording, live::recordedChannels, live::showChannel, from, frames);
    result.controlGaps = live::findGaps(recording, live::recordedChannels, live::controlChannel, from, frames);
    result.showOnly = live::gapsNotShared(result.showGaps, result.controlGaps, live::sharedToleranceMs);

    // The recording's clock, from a few seconds after both play (the sink's
    // timing settles once the streams have joined it): the play time of frame
    // f is f / rate plus an offset that wanders slowly (PulseAudio's null sink
    // runs a few hundred ppm fast and now and then catches up). Each block the
    // server sent gives it: arrival - first frame / rate, or more when the
    // recorder ran late. So near frame f the offset is the 10th percentile of
    // those within half a second (the spread above it, the 50th less the 10th
    // percentile, is printed as a mean over the rows).
    std::vector<double> frameAt, offsetAt;
    for (const Recorder::Stamp& st : stamps)
        if (double(st.frame) > double(from) + settleSeconds * rate) {
            frameAt.push_back(double(st.frame));
            offsetAt.push_back(double(st.arrivedNs) - double(st.frame) * 1e9 / rate);
        }
    std::vector<double> jitters;
    auto heardNsOfFrame = [&](double frame) {
        return frameAt.empty()
                   ? 0.0
                   : offsetAt[std::size_t(std::lower_bound(frameAt.begin(), frameAt.end(), frame) - frameAt.begin()) %
                              frameAt.size()] +
                         frame * 1e9 / rate;
    };
    auto offsetNear = [&](double frame, double* jitter) {
        const auto lo = std::lower_bound(frameAt.begin(), frameAt.end(), frame - rate / 2) - frameAt.begin();
        const auto hi = std::upper_bound(frameAt.begin(), frameAt.end(), frame + rate / 2) - frameAt.begin();
        if (hi - lo < 5)
            return std::nan("");
        std::vector<double> near(offsetAt.begin() + lo, offsetAt.begin() + hi);
        std::sort(near.begin(), near.end());
        const double low = near[near.size() / 10];
        *jitter = near[near.size() / 2] - low;
        return low;
    };

    // The presented frames: each row line, then its frame's swap.
    struct Shown {
        int position, row;
        std::int64_t swapNs;
    };
    std::vector<Shown> shown;
    std::vector<long long> swaps;
    {
        std::ifstream in(probeFile);
        std::string word;
        int position = -1, row = -1;
        bool pending = false;
        while (in >> word) {
            if (word == "row") {
                in >> position >> row;
                pending = true;
            } else if (word == "swap") {
                long long ns = 0;
                in >> ns;
                swaps.push_back(ns);
                if (pending)
                    shown.push_back({position, row, ns});
                pending = false;
            }
        }
    }
    result.rowsSeen = shown.size();
    // The frame rate while judged: frames presented, and the longest wait for one.
    {
        const double fromNs = heardNsOfFrame(double(from) + settleSeconds * rate);
        std::vector<double> intervals;
        for (std::size_t i = 1; i < swaps.size(); ++i)
            if (double(swaps[i - 1]) >= fromNs)
                intervals.push_back(double(swaps[i] - swaps[i - 1]) / 1e6);
        const Stats frame = statsOf(intervals);
        result.framesPerSecond = frame.mean > 0 ? 1000 / frame.mean : 0;
        result.frameP95Ms = frame.high;
        result.longestFrameMs = frame.most;
    }

    // Each shown row against its place in the song, then in the recording.
    const std::vector<float>& songMono = song.mono;
    const std::vector<float> heard = showChannels(recording);
    long firstInSong = 0;
    while (std::size_t(firstInSong) < song.stereo.size() / 2 && song.stereo[2 * std::size_t(firstInSong)] == 0 &&
           song.stereo[2 * std::size_t(firstInSong) + 1] == 0)
        ++firstInSong;
    long shift = showFirst - firstInSong;
    bool locked = false;
    double lastPlaced = 0;
    std::vector<double> leads;
    struct Placed {
        int position, row;
        double frame, score, songFrame, swapNs;
    };
    std::vector<Placed> placed;
    std::size_t next = 0;
    const std::size_t window = 2048;
    for (const Shown& s : shown) {
        std::size_t k = next;
        while (k < song.rows.size() && k < next + 64 &&
               (song.rows[k].position != s.position || song.rows[k].row != s.row))
            ++k;
        if (k >= song.rows.size() || k >= next + 64)
            continue;   // a row the song does not hold there (the show's first frame)
        next = k + 1;
        const std::size_t at = song.rows[k].frame;
        Match m = bestShift(songMono, heard, at, window, shift, locked ? 132 : 44100);
        // The music repeats itself, so a wider search runs only where a
        // dropout may have moved the rest of the sound further.
        if (m.score < 0.9 && locked) {
            const double lastMs = (lastPlaced - double(from)) * 1000 / rate,
                         nowMs = (double(at) + double(shift) + double(window) - double(from)) * 1000 / rate;
            for (const live::Gap& g : result.showGaps)
                if (g.startMs + g.lengthMs >= lastMs - 5 && g.startMs <= nowMs) {
                    m = bestShift(songMono, heard, at, window, shift, 22050);
                    break;
                }
        }
        if (m.score < (locked && std::abs(m.shift - shift) <= 88 ? 0.9 : 0.98))
            continue;   // a rest, or not found: this row is not placed
        shift = m.shift;
        locked = true;
        lastPlaced = double(at) + double(shift);
        const double heardFrame = double(at) + double(shift);
        if (heardFrame >= double(frames))
            break;
        if (heardFrame < double(from) + settleSeconds * rate)
            continue;
        double jitter = 0;
        const double offset = offsetNear(heardFrame, &jitter);
        if (std::isnan(offset))
            continue;
        jitters.push_back(jitter / 1e6);
        leads.push_back((offset + heardFrame * 1e9 / rate - double(s.swapNs)) / 1e6);
        placed.push_back({s.position, s.row, heardFrame, m.score, double(at), double(s.swapNs)});
    }
    if (const char* dump = std::getenv("PICTURE_LEAD_DUMP")) {
        std::ofstream out(dump);
        for (const Recorder::Stamp& st : stamps)
            out << "stamp " << st.frame << ' ' << st.arrivedNs << '\n';
        out << "from " << from << ' ' << showFirst << '\n';
        for (std::size_t i = 0; i < leads.size(); ++i)
            out << "lead " << placed[i].position << ' ' << placed[i].row << ' ' << placed[i].frame << ' '
                << placed[i].score << ' ' << leads[i] << ' ' << placed[i].songFrame << ' '
                << std::int64_t(placed[i].swapNs) << '\n';
    }
    result.rowsPlaced = leads.size();
    result.clockSpreadMs = statsOf(jitters).mean;
    result.lead = statsOf(leads);
    std::error_code ec;
    fs::remove_all(folder, ec);
    return result;
}

// The audio back end SDL picks by itself (SDL_AUDIODRIVER unset) with this
// server's environment less PULSE_SERVER, as on a desktop, where each server
// is found at its place in the runtime folder.
std::string sdlChoice(const live::SoundServer& server)
{
    for (const std::string& entry : server.clientEnvironment()) {
        const std::size_t eq = entry.find('=');
        setenv(entry.substr(0, eq).c_str(), entry.substr(eq + 1).c_str(), 1);
    }
    unsetenv("SDL_AUDIODRIVER");
    unsetenv("PULSE_SERVER");
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
        return std::string("none (") + SDL_GetError() + ")";
    const char* driver = SDL_GetCurrentAudioDriver();
    const std::string chosen = driver ? driver : "none";
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return chosen;
}

}   // namespace

int main(int argc, char** argv)
{
    const double seconds = argc > 1 ? std::atof(argv[1]) : 120;
    const std::string only = argc > 2 ? argv[2] : "";
    const int cores = static_cast<int>(std::thread::hardware_concurrency());
    std::vector<int> loads = {0, cores / 2};
    if (argc > 3)
        loads = {std::atoi(argv[3])};
    const char* module = DEMO_DATA_DIR "/mz-lu.it";
    std::printf("picture lead over the sound, %.0f s of the show a run; %d cores; show queue %d ms\n", seconds, cores,
                Player::serverQueueMs);
    std::printf("lead = sound heard - picture presented, per song row (ms; > 0: the picture comes first, < 0: it "
                "trails); 90 %% of rows within [p5, p95]\n\n");
    std::printf("%-14s %5s %5s %5s %5s %6s %7s %7s %7s %7s %7s %9s %8s\n", "server", "busy", "show", "ctl", "own",
                "rows", "mean", "p5", "p95", "most", "least", "clock ms", "stolen%");
    struct Case {
        const char* name;
        live::SoundServer::Kind kind;
        bool autoDriver;
    };
    const Case cases[] = {{"pulseaudio", live::SoundServer::Kind::PulseAudio, false},
                          {"pipewire", live::SoundServer::Kind::PipeWire, false},
                          {"pipewire-auto", live::SoundServer::Kind::PipeWire, true}};
    for (const Case& c : cases) {
        if (!only.empty() ? only != c.name : c.autoDriver)
            continue;
        const live::SoundServer server(c.kind);
        if (!server.ok()) {
            std::printf("%-14s %s\n", c.name, server.error().c_str());
            continue;
        }
        SDL_version linked;
        SDL_GetVersion(&linked);
        std::string drivers;
        for (int i = 0; i < SDL_GetNumAudioDrivers(); ++i)
            drivers += std::string(i ? ", " : "") + SDL_GetAudioDriver(i);
        std::printf("%-14s SDL %d.%d.%d (back ends in its order: %s)\n", c.name, linked.major, linked.minor,
                    linked.patch, drivers.c_str());
        std::printf("%-14s SDL picks the \"%s\" back end by itself%s\n", c.name, sdlChoice(server).c_str(),
                    c.autoDriver ? "; the demo runs so" : "; the demo is given \"pulseaudio\"");
        for (int busy : loads) {
            std::fprintf(stderr, "%s, %d cores busy\n", c.name, busy);
            const LeadRun r = measure(server, module, seconds, busy, c.autoDriver);
            if (!r.error.empty()) {
                std::printf("%-14s %5d run failed: %s\n", c.name, busy, r.error.c_str());
                continue;
            }
            std::printf("%-14s %5d %5zu %5zu %5zu %6zu %7.1f %7.1f %7.1f %7.1f %7.1f %9.2f %8.1f\n", c.name, busy,
                        r.showGaps.size(), r.controlGaps.size(), r.showOnly.size(), r.rowsPlaced, r.lead.mean,
                        r.lead.low, r.lead.high, r.lead.most, r.lead.least, r.clockSpreadMs, 100 * r.stolenShare);
            std::printf(
                "               %zu rows shown, %zu placed in the recording; %.0f frames/s, 95 %% within %.1f ms, "
                "longest %.0f ms; %s%s\n",
                r.rowsSeen, r.rowsPlaced, r.framesPerSecond, r.frameP95Ms, r.longestFrameMs,
                r.sinkLatency.empty() ? "sink latency not reported" : ("sink " + r.sinkLatency).c_str(),
                r.streams.c_str());
            if (!r.showOnly.empty())
                std::printf("               show only: %s\n", live::describe(r.showOnly).c_str());
            std::fflush(stdout);
        }
    }
    return 0;
}
