// SPDX-License-Identifier: MIT
// live_sound.h -- the real-time show played into a private sound server beside a plain player, both recorded and compared
//
// A PulseAudio server of our own (a user process with a null sink, in a
// temporary runtime folder) stands in for a desktop's sound server. The show
// plays into the sink's front channels while a plain player of ours, the
// control (live_control_player: libpulse, the same song, the same queue, no
// raised priority), plays into the two rear channels of the same sink; the sink's
// monitor records all four on one clock. A gap the control shares is the
// machine's or the server's; a gap only the show has is the show's. Used by
// the live sound test (CI) and the live sound benchmark. Needs pulseaudio and
// pulseaudio-utils (parec, pactl) and a display (DISPLAY, e.g. under
// xvfb-run). Main thread only.
#pragma once

#include "harness/demo_process.h"
#include "harness/temp_folder.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <sys/types.h>   // pid_t
#include <vector>

namespace live {

constexpr int sampleRate = 44100;                    // what the sink runs at and the recording holds (16-bit)
constexpr int recordedChannels = 4;                  // the show's left and right, then the control's
constexpr int showChannel = 0, controlChannel = 2;   // the first of each pair in a recorded frame
constexpr const char* recordedChannelMap = "front-left,front-right,rear-left,rear-right";

// Runs of exact digital silence (both channels 0) in a stereo sound, counted
// from the first sound on: what a listener hears as the sound dropping out.
struct Dropouts {
    double firstSoundSeconds = -1;   // -1: nothing but silence
    double analysedSeconds = 0;      // from the first sound to the end
    int count = 0;                   // runs of at least minimumMs
    double silentMs = 0;             // their total length
    double longestMs = 0;
    std::vector<double> startSeconds;   // where each run begins, counted from the first sound
};
Dropouts findDropouts(const std::vector<std::int16_t>& stereo, double minimumMs = 2.0);

// A dropout in a recording, in ms from the start of the span judged.
struct Gap {
    double startMs = 0;
    double lengthMs = 0;
};
// Runs of at least minimumMs of digital silence on the channel pair that
// starts at `channel`, in frames [from, to) of a recording with `channels`
// samples a frame.
std::vector<Gap> findGaps(const std::vector<std::int16_t>& recording, int channels, int channel, std::size_t from,
                          std::size_t to, double minimumMs = 2.0);
// The gaps of `show` that no gap of `control` overlaps once both are widened
// by toleranceMs on each side: the ones the machine and the server do not explain.
std::vector<Gap> gapsNotShared(const std::vector<Gap>& show, const std::vector<Gap>& control, double toleranceMs);
// "3 gaps, 12.0 ms in all: 1.234 s (4.0 ms), ..." (at most the first ten).
std::string describe(const std::vector<Gap>& gaps);

// The standard output of a short command (pactl), empty when it fails; its errors are not shown.
std::string commandOutput(const std::vector<std::string>& arguments, const std::vector<std::string>& environment);

// The private server: started by the constructor, ended by the destructor.
// Its one sink has four channels (front left and right, rear left and right)
// and the server does not remix: a stereo stream sounds on the channels its
// map names. PipeWire runs with its session manager and its PulseAudio
// server on a private session bus (pipewire, wireplumber, pipewire-pulse,
// dbus-run-session), as on a desktop.
class SoundServer {
public:
    enum class Kind { PulseAudio, PipeWire };
    explicit SoundServer(Kind kind = Kind::PulseAudio);
    ~SoundServer();
    SoundServer(const SoundServer&) = delete;
    SoundServer& operator=(const SoundServer&) = delete;

    bool ok() const { return failure.empty(); }
    const std::string& error() const { return failure; }
    // What a client needs in its environment to reach this server.
    const std::vector<std::string>& clientEnvironment() const { return environment; }
    static constexpr const char* sinkName = "demo_sink";

    struct StreamLatency {
        std::string application;   // the stream's application.name
        double ms = 0;             // buffer plus sink latency
    };
    // The latency the server reports for each playing stream (pactl).
    std::vector<StreamLatency> streamLatencies() const;

private:
    Kind kind;
    TempFolder folder;   // kept when the server failed, with its log
    std::vector<std::string> environment;
    std::string failure;
    std::unique_ptr<DemoProcess> daemon;
};

// Processes that keep `count` cores busy until destroyed (busy loops, each
// ended by its PID), and that end themselves after `boundSeconds` in any case.
class BusyCores {
public:
    BusyCores(int count, int boundSeconds);
    ~BusyCores();
    BusyCores(const BusyCores&) = delete;
    BusyCores& operator=(const BusyCores&) = delete;

private:
    std::vector<pid_t> children;
};

// How far the machine itself stopped running programs while it was watched:
// a thread on each of two cores, pinned there at the highest real-time
// priority, wakes every millisecond and notes how late it woke; and the
// kernel's count of time stolen by the hypervisor from all usable cores. Only
// a note beside a result: it judges nothing.
struct MachineStalls {
    bool realTime = false;    // the watch threads ran real-time (without it, lateness is only contention)
    double longestMs = 0;     // the longest late wake-up on the watched cores
    double stolenMs = 0;      // time stolen from the usable cores together
    double stolenShare = 0;   // that, as a share of the cores' time while watched
};

class StallWatch {
public:
    StallWatch();    // starts watching
    ~StallWatch();   // stops
    StallWatch(const StallWatch&) = delete;
    StallWatch& operator=(const StallWatch&) = delete;
    MachineStalls stop();   // ends the watch; what it saw

private:
    struct Core;
    std::vector<std::unique_ptr<Core>> cores;
    double stolenAtStart = 0;
    int usableCores = 0;
    std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
    bool stopped = false;
    MachineStalls seen;   // once stopped
};

struct ShowRun {
    std::vector<std::string> arguments;    // the demo and its options (e.g. --windowed)
    std::filesystem::path dataFolder;      // its working folder (the song is read from there)
    std::filesystem::path controlPlayer;   // live_control_player
    double seconds = 20;                   // how long the recording runs once show and control sound
    int busyCores = 0;
    int queueMs = 35;                                // what the control asks the server to keep queued
    int blockMs = 12;                                // and hands over at a time
    std::vector<std::string> demoEnvironment = {};   // more for the demo (e.g. SDL_AUDIODRIVER)
    // Called about every 5 s while the run goes on, with a line saying how far it is.
    std::function<void(const std::string&)> progress = {};
};

struct ShowResult {
    std::string error;   // set when the run itself failed
    double judgedSeconds = 0;
    std::vector<Gap> showGaps, controlGaps;
    std::vector<Gap> showOnly;                         // the show's gaps the control does not share
    std::vector<double> latencyMs, controlLatencyMs;   // the server's reports, about once a second
    std::string streams;   // the server's description of the playing streams, half way through
    // The control's playback latency as libpulse reported it to the control
    // after each block (hand-over to hearing), mean and most; < 0: none.
    double controlPlayedMs = -1, controlPlayedMaxMs = -1;
    int exitCode = -1;        // the demo's, after SIGTERM at the end
    std::string demoErrors;   // what the demo wrote on stderr
    MachineStalls machine;    // while the recording ran
};

// Within this much of a control gap a show gap counts as shared.
constexpr double sharedToleranceMs = 5;

// Renders the song offline, plays the show into the server and, once it
// sounds, the control beside it; records the sink's monitor meanwhile and
// judges the span in which both play. The recording stops before the
// players are ended, so their ends never count as gaps.
ShowResult playShow(const SoundServer& server, const ShowRun& run);

// Dropouts in the first `seconds` of the module rendered offline by the
// player (a song with rests of its own cannot be checked this way).
Dropouts offlineDropouts(const std::filesystem::path& module, double seconds);

}   // namespace live
