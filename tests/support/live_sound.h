// live_sound.h -- the real-time show played into a private sound server, its output recorded and checked
//
// A PulseAudio server of our own (a user process with a null sink, in a
// temporary runtime folder) stands in for a desktop's sound server; the
// sink's monitor is recorded while the demo plays in a window, optionally
// with other cores kept busy. Used by the live sound test (CI) and the live
// sound benchmark. Needs pulseaudio and pulseaudio-utils (parec, pactl) and a
// display (DISPLAY, e.g. under xvfb-run). Main thread only.
#pragma once

#include "tests/support/demo_process.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <sys/types.h>   // pid_t
#include <vector>

namespace live {

constexpr int sampleRate = 44100;   // what the sink runs at and the recording holds (stereo, 16-bit)

// Runs of exact digital silence (both channels 0) in a recording, counted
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

// The standard output of a short command (pactl), empty when it fails; its errors are not shown.
std::string commandOutput(const std::vector<std::string>& arguments, const std::vector<std::string>& environment);

// The private server: started by the constructor, ended by the destructor.
class SoundServer {
public:
    SoundServer();
    ~SoundServer();
    SoundServer(const SoundServer&) = delete;
    SoundServer& operator=(const SoundServer&) = delete;

    bool ok() const { return failure.empty(); }
    const std::string& error() const { return failure; }
    // What a client needs in its environment to reach this server.
    const std::vector<std::string>& clientEnvironment() const { return environment; }
    static constexpr const char* sinkName = "demo_sink";

    // The latency the server reports for the playing streams (pactl: buffer
    // plus sink latency), in ms; negative when no stream plays.
    double streamLatencyMs() const;

private:
    std::filesystem::path folder;
    std::vector<std::string> environment;
    std::string failure;
    std::unique_ptr<DemoProcess> daemon;
};

// Processes that keep `count` cores busy until destroyed (busy loops).
class BusyCores {
public:
    explicit BusyCores(int count);
    ~BusyCores();
    BusyCores(const BusyCores&) = delete;
    BusyCores& operator=(const BusyCores&) = delete;

private:
    std::vector<pid_t> children;
};

// How far the machine itself stopped running programs while it was
// watched: one thread per usable core, pinned there at the highest real-time
// priority, wakes every millisecond and notes how late it woke, and the
// kernel's count of time stolen by the hypervisor. A core that stopped for
// longer than the sound's queue, or many shorter stops together, make
// dropouts no program could prevent.
struct MachineStalls {
    bool realTime = false;    // the watch threads ran real-time (without it, lateness is only contention)
    double longestMs = 0;     // the longest late wake-up on any core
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
    std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
    bool stopped = false;
    MachineStalls seen;   // once stopped
};

struct ShowRun {
    std::vector<std::string> arguments;   // the demo and its options (e.g. --windowed)
    std::filesystem::path dataFolder;     // its working folder
    double seconds = 20;                  // how long the recording runs once the show sounds
    int busyCores = 0;
};

struct ShowResult {
    std::string error;   // set when the run itself failed
    Dropouts dropouts;
    std::vector<double> latencyMs;   // the server's reports, about once a second
    int exitCode = -1;               // the demo's, after SIGTERM at the end
    std::string demoErrors;          // what the demo wrote on stderr
    MachineStalls machine;           // while the recording ran
};

// Plays the show into the server, records the sink's monitor meanwhile and
// counts the dropouts. The recording stops before the demo is ended, so the
// end of the show never counts as a dropout.
ShowResult playShow(const SoundServer& server, const ShowRun& run);

// Dropouts in the first `seconds` of the module rendered offline by the
// player (a song with rests of its own cannot be checked this way).
Dropouts offlineDropouts(const std::filesystem::path& module, double seconds);

}   // namespace live
