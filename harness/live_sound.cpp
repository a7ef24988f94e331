// SPDX-License-Identifier: MIT
// live_sound.cpp -- private PulseAudio server, recorder, control player, busy cores and the gap judgement
#include "harness/live_sound.h"

#include "data/show_contract.h"
#include "harness/read_file.h"

#include "player/player.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <pthread.h>   // pthread_setaffinity_np, pthread_setschedparam
#include <sched.h>     // sched_getaffinity, SCHED_FIFO
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>   // waitpid, WIFEXITED, WEXITSTATUS
#include <thread>
#include <unistd.h>   // fork, sysconf

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace live {
namespace {

// Ends a child as a user would: SIGTERM, and its exit code (-1 when it had to be killed).
int terminate(DemoProcess& process)
{
    // The second argument is false here, where ~SoundServer passes true for PipeWire to reach the
    // bus and all it started: this signal is meant for the one process.
    process.signal(SIGTERM, false);
    return process.wait(5s);
}

// Reads the recording as it stands. playShow calls this while parec is still writing, so the file
// may end inside a frame; the division drops that tail. A frame is 8 bytes, so 8195 bytes give
// 1024 frames, or 4096 samples, and the last 3 bytes wait for the next read.
std::vector<std::int16_t> readSamples(const fs::path& file)
{
    const auto bytes = readFile<std::vector<char>>(file);
    const std::size_t frameBytes = 2 * recordedChannels;
    std::vector<std::int16_t> samples(bytes.size() / frameBytes * recordedChannels);
    // The bytes are taken over unconverted: parec writes s16le, which matches std::int16_t in
    // memory on a little-endian host.
    std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    return samples;
}

// The first recorded frame in which the channel pair at `channel` sounds (-1: none yet).
long firstSound(const std::vector<std::int16_t>& recording, int channel)
{
    // i steps through samples, a frame at a time, and the result is divided back to a frame index:
    // sound found at i = 4096 is frame 1024. The whole frame must fit, so an empty recording falls
    // through to -1.
    for (std::size_t i = 0; i + recordedChannels <= recording.size(); i += recordedChannels)
        if (recording[i + channel] != 0 || recording[i + channel + 1] != 0)
            return static_cast<long>(i / recordedChannels);
    return -1;
}

// The time stolen so far from the cores this process may use (the eighth
// figure of their /proc/stat lines, in clock ticks), in ms.
double stolenMsSoFar()
{
    cpu_set_t usable;
    if (sched_getaffinity(0, sizeof usable, &usable) != 0)
        return 0;
    std::ifstream in("/proc/stat");
    double ticks = 0;
    for (std::string line; std::getline(in, line);) {
        int cpu = -1;
        double figures[8] = {};
        if (std::sscanf(line.c_str(), "cpu%d %lf %lf %lf %lf %lf %lf %lf %lf", &cpu, &figures[0], &figures[1],
                        &figures[2], &figures[3], &figures[4], &figures[5], &figures[6], &figures[7]) == 9 &&
            cpu >= 0 && cpu < CPU_SETSIZE && CPU_ISSET(cpu, &usable))
            ticks += figures[7];
    }
    // A sum over cores, so it can grow faster than the wall clock. With 100 ticks a second, 7
    // ticks make 70 ms. The figure means little by itself; StallWatch takes the difference of two
    // readings.
    return ticks * 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
}

}   // namespace

Dropouts findDropouts(const std::vector<std::int16_t>& stereo, double minimumMs)
{
    Dropouts d;
    const std::size_t frames = stereo.size() / 2;
    std::size_t first = 0;
    // Silence before the first sound is the lead-in, not a dropout, so it is skipped and later
    // times count from `first`.
    while (first < frames && stereo[2 * first] == 0 && stereo[2 * first + 1] == 0)
        ++first;
    // Empty or wholly silent input returns the defaults: firstSoundSeconds stays -1 and the count
    // 0, so a count of 0 alone does not prove that anything sounded.
    if (first == frames)
        return d;
    d.firstSoundSeconds = double(first) / sampleRate;
    d.analysedSeconds = double(frames - first) / sampleRate;
    // Rounded down to whole frames: 2 ms at 44100 Hz is 88.2, so a run of 88 silent frames already
    // counts.
    const auto minimum = static_cast<std::size_t>(minimumMs * sampleRate / 1000.0);
    std::size_t run = 0;
    // Closes the silent run that stops just before frame `end`. It is also called for each
    // sounding frame, mostly with run at 0; the test for run > 0 keeps those calls from counting
    // as dropouts when the minimum rounds down to 0.
    auto endRun = [&](std::size_t end) {
        if (run >= minimum && run > 0) {
            ++d.count;
            // With first = 1000, end = 45100 and a run of 441 frames, the run begins at (45100 -
            // 441 - 1000) / 44100 = 0.99 s and lasts 10 ms.
            d.startSeconds.push_back(double(end - run - first) / sampleRate);
            const double ms = run * 1000.0 / sampleRate;
            d.silentMs += ms;
            d.longestMs = std::max(d.longestMs, ms);
        }
        run = 0;
    };
    for (std::size_t i = first; i < frames; ++i) {
        if (stereo[2 * i] == 0 && stereo[2 * i + 1] == 0)
            ++run;
        else
            endRun(i);
    }
    // The loop closes a run only at a sounding frame, so silence that lasts to the end of the
    // sound is closed here and counts too.
    endRun(frames);
    return d;
}

// Works like findDropouts, but on one channel pair of a wider frame and within a given span.
// `channel` + 1 must be below `channels`, as both samples of the pair are read. Silence already
// under way at `from` is measured from there.
std::vector<Gap> findGaps(const std::vector<std::int16_t>& recording, int channels, int channel, std::size_t from,
                          std::size_t to, double minimumMs)
{
    std::vector<Gap> gaps;
    const std::size_t frames = recording.size() / static_cast<std::size_t>(channels);
    // A `to` past the end is cut back to the recording. A `from` beyond `to` makes the loop below
    // run zero times, so the result is empty.
    to = std::min(to, frames);
    // At least one frame, since a minimum of 0 would report an empty gap at each sounding frame.
    const auto minimum = std::max<std::size_t>(1, static_cast<std::size_t>(minimumMs * sampleRate / 1000.0));
    auto msOf = [&](std::size_t frame) { return double(frame - from) * 1000.0 / sampleRate; };
    std::size_t run = 0;
    // i runs one step past the last frame so that a gap reaching `to` is closed as well. On that
    // step i < to fails first, and the recording is not read out of range.
    for (std::size_t i = from; i <= to; ++i) {
        const std::size_t at = i * static_cast<std::size_t>(channels) + static_cast<std::size_t>(channel);
        if (i < to && recording[at] == 0 && recording[at + 1] == 0) {
            ++run;
            continue;
        }
        // i is the first frame after the run. With from = 1000 and silence in frames 5410 to 5850,
        // i is 5851 and run 441: the gap starts at 100 ms and lasts 10 ms.
        if (run >= minimum)
            gaps.push_back({msOf(i - run), run * 1000.0 / sampleRate});
        run = 0;
    }
    return gaps;
}

// Both lists must count their times from the same frame, as playShow ensures by passing one `from`
// for both. The tolerance is applied once, to the show's gap. With 5 ms, a show gap from 100 to
// 110 ms is shared with a control gap starting at 114 ms, but not with one starting at 115 ms. One
// control gap can account for several show gaps.
std::vector<Gap> gapsNotShared(const std::vector<Gap>& show, const std::vector<Gap>& control, double toleranceMs)
{
    std::vector<Gap> alone;
    for (const Gap& g : show) {
        bool shared = false;
        for (const Gap& c : control)
            shared = shared || (g.startMs - toleranceMs < c.startMs + c.lengthMs &&
                                c.startMs < g.startMs + g.lengthMs + toleranceMs);
        if (!shared)
            alone.push_back(g);
    }
    return alone;
}

std::string describe(const std::vector<Gap>& gaps)
{
    // The total covers the whole list, including gaps after the tenth, which are not written out.
    double total = 0;
    for (const Gap& g : gaps)
        total += g.lengthMs;
    char text[128];
    std::snprintf(text, sizeof text, "%zu gaps, %.1f ms in all", gaps.size(), total);
    std::string out = text;
    for (std::size_t i = 0; i < gaps.size() && i < 10; ++i) {
        std::snprintf(text, sizeof text, "%s %.3f s (%.1f ms)", i == 0 ? ":" : ",", gaps[i].startMs / 1000,
                      gaps[i].lengthMs);
        out += text;
    }
    return gaps.size() > 10 ? out + ", ..." : out;
}

// A pactl command's output ("" when it failed), run with the server's environment.
std::string commandOutput(const std::vector<std::string>& arguments, const std::vector<std::string>& environment)
{
    // The first argument is the program and the rest are its arguments, so the list must not be
    // empty.
    return programOutput(arguments.front(), {arguments.begin() + 1, arguments.end()}, environment);
}

namespace {

// What a server that would not start said about why: its lines that name an
// error or a failure (a session bus or logind it could not reach), else its
// last lines; at most four.
std::string startFailureCause(const std::string& output)
{
    std::vector<std::string> lines, causes;
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);) {
        if (line.empty())
            continue;
        lines.push_back(line);
        // Only the copy is lowered for the search; the line is reported as the server wrote it.
        // The cast to unsigned char matters because std::tolower is undefined for other negative
        // values than EOF.
        std::string lower = line;
        for (char& c : lower)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        for (const char* word : {"error", "fail", "dbus", "logind", "denied", "cannot", "can't"})
            if (lower.find(word) != std::string::npos) {
                causes.push_back(line);
                // One match is enough: a line holding both "dbus" and "failed" would otherwise be
                // listed twice.
                break;
            }
    }
    // With no telling line, the end of the output is used: of seven lines, the fourth to the
    // seventh.
    if (causes.empty())
        causes.assign(lines.size() > 4 ? lines.end() - 4 : lines.begin(), lines.end());
    // When there are more causes than four, the earliest are kept, as later errors often follow
    // from the first.
    if (causes.size() > 4)
        causes.resize(4);
    std::string text;
    for (const std::string& line : causes)
        text += (text.empty() ? "" : " | ") + line;
    return text.empty() ? "it said nothing" : text;
}

}   // namespace

// Returns once the server answers or has failed to start; failure is reported through ok() and
// error(), so a caller must check ok() before using the server. The folders and the environment
// come first because the daemon and each pactl call below depend on them.
SoundServer::SoundServer(Kind kind_) : kind(kind_), folder("live_sound_")
{
    const fs::path runtime = folder / "runtime";
    fs::create_directories(runtime);
    // A runtime folder is expected to be open to its owner alone (mode 0700), whatever the umask
    // made of it.
    fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
    // No remixing: each stream sounds only on the channels its map names.
    fs::create_directories(folder / "home" / ".config" / "pulse");
    std::ofstream(folder / "home" / ".config" / "pulse" / "daemon.conf") << "enable-remixing = no\n";
    // HOME leads the daemon to the daemon.conf written above, and PULSE_SERVER names this server's
    // own socket, so that clients do not end up on the desktop's sound server.
    environment = {"XDG_RUNTIME_DIR=" + runtime.string(), "HOME=" + (folder / "home").string(),
                   "PULSE_SERVER=unix:" + (runtime / "pulse" / "native").string()};
    const fs::path log = folder / "server.log";
    // Used in two ways: as a line of the PulseAudio script, and split at spaces into pactl
    // arguments for PipeWire. No value in it may therefore contain a space.
    const std::string sink = "module-null-sink sink_name=" + std::string(sinkName) +
                             " rate=" + std::to_string(sampleRate) + " channels=" + std::to_string(recordedChannels) +
                             " channel_map=" + recordedChannelMap;
    if (kind == Kind::PulseAudio) {
        const fs::path script = folder / "null.pa";
        std::ofstream(script) << "load-module module-native-protocol-unix\n"
                              << "load-module " << sink << "\n"
                              << "set-default-sink " << sinkName << "\n";
        // -n with -F loads this script in place of the default one, and --exit-idle-time=-1 keeps
        // the server up while no client is connected, as between two pactl calls.
        daemon = std::make_unique<DemoProcess>(
            "pulseaudio", DemoLaunch{folder.path(),
                                     {"--daemonize=no", "--use-pid-file=no", "-n", "-F", script.string(),
                                      "--exit-idle-time=-1", "--log-target=file:" + log.string()},
                                     true,
                                     0,
                                     environment});
    } else {
        // PipeWire as on a desktop: the daemon, its session manager and its
        // PulseAudio server, on a session bus of their own.
        const fs::path script = folder / "pipewire.sh";
        // The final wait keeps the shell alive. Without it the script would end at once, and
        // dbus-run-session would end the bus with it. The sleep gives pipewire a moment to open
        // its socket before its clients look for it.
        std::ofstream(script) << "pipewire &\nsleep 0.3\nwireplumber &\npipewire-pulse &\nwait\n";
        daemon = std::make_unique<DemoProcess>(
            "dbus-run-session", DemoLaunch{folder.path(), {"--", "sh", script.string()}, true, 0, environment});
    }
    const auto until = std::chrono::steady_clock::now() + 15s;
    bool sinkLoaded = false;
    // One poll of the start-up, repeated every 100 ms below. No output from pactl info means that
    // the server does not answer yet.
    auto started = [&] {
        if (commandOutput({"pactl", "info"}, environment).empty())
            return false;
        // PipeWire gets its sink over pactl, once the server answers. sinkLoaded carries over from
        // poll to poll, so a load that succeeded is not repeated and no second sink appears.
        if (kind == Kind::PipeWire && !sinkLoaded) {
            std::vector<std::string> load = {"pactl", "load-module"};
            std::istringstream words(sink);
            for (std::string w; words >> w;)
                load.push_back(w);
            sinkLoaded = !commandOutput(load, environment).empty();
            commandOutput({"pactl", "set-default-sink", sinkName}, environment);
        }
        // PulseAudio's script has already set the default sink. For PipeWire, the wait goes on
        // until the server itself names our sink as the default, since a stream started earlier
        // could go elsewhere.
        return kind == Kind::PulseAudio ||
               commandOutput({"pactl", "get-default-sink"}, environment).find(sinkName) != std::string::npos;
    };
    while (!started()) {
        // A daemon that has ended cannot come up any more, so the wait stops then without using up
        // the 15 s.
        if (!daemon->running() || std::chrono::steady_clock::now() > until) {
            failure = kind == Kind::PulseAudio
                          ? "the sound server did not start (see " + log.string() +
                                "; it needs pulseaudio, and pactl from pulseaudio-utils): " + daemon->errorOutput()
                          : "PipeWire did not start: " + startFailureCause(daemon->errorOutput());
            return;
        }
        std::this_thread::sleep_for(100ms);
    }
}

SoundServer::~SoundServer()
{
    if (daemon) {
        daemon->signal(SIGTERM, kind == Kind::PipeWire);   // PipeWire: the bus and all it started
        // Waits here because the folder the server runs in is a member too, and is destroyed after
        // this body.
        daemon->wait(5s);
    }
    if (!ok())
        folder.keep();   // with the server's log
}

// Reads pactl's listing line by line: a "Sink Input #" line opens an entry and the lines after it
// fill that entry. A failed pactl gives an empty list.
std::vector<SoundServer::StreamLatency> SoundServer::streamLatencies() const
{
    std::istringstream in(commandOutput({"pactl", "list", "sink-inputs"}, environment));
    std::vector<StreamLatency> out;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("Sink Input #", 0) == 0) {
            out.push_back({});
            continue;
        }
        // Text before the first entry is passed over; out.back() needs an element.
        if (out.empty())
            continue;
        for (const char* key : {"Buffer Latency:", "Sink Latency:"})
            if (const std::size_t at = line.find(key); at != std::string::npos)
                out.back().ms += std::atof(line.c_str() + at + std::strlen(key)) / 1000.0;
        const std::string name = "application.name = \"";
        // The name lies between the quote that ends the search text and the last quote of the
        // line, so a quote inside the name does not cut it short.
        if (const std::size_t at = line.find(name); at != std::string::npos)
            out.back().application = line.substr(at + name.size(), line.rfind('"') - at - name.size());
    }
    return out;
}

// Held through a unique_ptr because the thread keeps a reference to its Core, which must stay in
// place while the vector grows.
struct StallWatch::Core {
    std::thread thread;
    std::atomic<bool> running{true};
    std::atomic<bool> realTime{false};
    double longestMs = 0;   // written by the thread, read after it is joined
};

StallWatch::StallWatch() : stolenAtStart(stolenMsSoFar())
{
    cpu_set_t usable;
    // Without the affinity mask no thread is started and usableCores stays 0; stop() then reports
    // realTime false and a stolen share of 0.
    if (sched_getaffinity(0, sizeof usable, &usable) != 0)
        return;
    usableCores = CPU_COUNT(&usable);
    // Two cores are enough to see the machine stop; a watch on every core
    // would itself cost the others' time.
    for (int cpu = 0; cpu < CPU_SETSIZE && cores.size() < 2; ++cpu) {
        if (!CPU_ISSET(cpu, &usable))
            continue;
        auto core = std::make_unique<Core>();
        Core& c = *core;
        c.thread = std::thread([&c, cpu] {
            cpu_set_t one;
            CPU_ZERO(&one);
            CPU_SET(cpu, &one);
            pthread_setaffinity_np(pthread_self(), sizeof one, &one);
            sched_param highest{};
            highest.sched_priority = sched_get_priority_max(SCHED_FIFO);
            // Real-time priority may be refused to an ordinary user. The thread then watches at
            // normal priority, and realTime stays false to say so.
            c.realTime = pthread_setschedparam(pthread_self(), SCHED_FIFO, &highest) == 0;
            using Clock = std::chrono::steady_clock;
            for (Clock::time_point last = Clock::now(); c.running.load(std::memory_order_relaxed);) {
                std::this_thread::sleep_for(1ms);
                const Clock::time_point now = Clock::now();
                // The 1 ms asked for is taken off: waking 4.2 ms after the last wake-up counts as
                // 3.2 ms late. `last` moves on each time, so lateness does not add up over the
                // wake-ups.
                c.longestMs = std::max(c.longestMs, std::chrono::duration<double, std::milli>(now - last).count() - 1);
                last = now;
            }
        });
        cores.push_back(std::move(core));
    }
}

StallWatch::~StallWatch() { stop(); }

// May be called again, as the destructor does after an explicit call: the later calls return the
// stored result and do not join the threads twice.
MachineStalls StallWatch::stop()
{
    if (stopped)
        return seen;
    stopped = true;
    // Core time, not wall time: 20 s on 4 usable cores is 80000 ms, so 400 ms stolen is a share of
    // 0.005.
    const double watchedMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count() *
        static_cast<double>(usableCores);
    // Becomes true only if there is a watch thread and every one of them got real-time priority.
    seen.realTime = !cores.empty();
    for (const std::unique_ptr<Core>& c : cores) {
        c->running = false;
        // The join must come before longestMs is read, since that is a plain double which the
        // thread writes until it ends.
        c->thread.join();
        seen.realTime = seen.realTime && c->realTime;
        seen.longestMs = std::max(seen.longestMs, c->longestMs);
    }
    seen.stolenMs = stolenMsSoFar() - stolenAtStart;
    seen.stolenShare = watchedMs > 0 ? seen.stolenMs / watchedMs : 0;
    return seen;
}

BusyCores::BusyCores(int count, int boundSeconds)
{
    for (int i = 0; i < count; ++i) {
        // The child stays in the loop below and does not return from the constructor. If fork
        // fails, there is simply one busy process fewer.
        const pid_t pid = fork();
        if (pid == 0) {
            // Should the test itself die, the loop still ends (SIGALRM's default).
            signal(SIGALRM, SIG_DFL);
            // At least 1, because alarm(0) would set no alarm at all.
            alarm(static_cast<unsigned>(std::max(1, boundSeconds)));
            // volatile keeps the compiler from dropping the work in the loop.
            volatile unsigned spin = 0;
            for (;;)
                spin = spin + 1;
        }
        if (pid > 0)
            children.push_back(pid);
    }
}

BusyCores::~BusyCores()
{
    // All are killed before the first is waited for, so the load ends at once. A child whose alarm
    // has already ended it keeps its PID until it is reaped below, so the signal cannot reach an
    // unrelated process.
    for (const pid_t pid : children)
        kill(pid, SIGKILL);
    for (const pid_t pid : children)
        waitpid(pid, nullptr, 0);
}

// A failed run comes back with result.error set, and the fields hold what was gathered up to then.
// The song is rendered before the cores are made busy, and the recorder is started before either
// player.
ShowResult playShow(const SoundServer& server, const ShowRun& run)
{
    ShowResult result;
    if (run.arguments.empty()) {
        result.error = "no program to run";
        return result;
    }
    // Declared ahead of the processes, and so destroyed after them: they use it as their working
    // folder and for their files.
    const TempFolder folder("live_show_");
    const fs::path recording = folder / "monitor.raw";
    const fs::path song = folder / "song.raw";
    {
        // What the control plays: the show's song as the player renders it,
        // with time to spare for the show's start.
        std::vector<std::int16_t> samples;
        Player player;
        loadToPlayOnce(player, (run.dataFolder / show::moduleFile).c_str());
        player.startOffline();
        // Stops at the end of the song or at the limit, whichever comes first. For a run of 20 s
        // the limit is 80 s, or 80 * 44100 * 2 = 7056000 samples. A tick that renders nothing also
        // ends the loop, which could otherwise go on forever.
        while (samples.size() < static_cast<std::size_t>((run.seconds + 60) * sampleRate) * 2 &&
               !player.module()->isFinished())
            if (player.renderTick(samples) == 0)
                break;
        std::ofstream(song, std::ios::binary)
            .write(reinterpret_cast<const char*>(samples.data()), static_cast<std::streamsize>(samples.size() * 2));
    }
    // The time limit has to outlast the run, including two waits of up to 30 s for sound: 20 s of
    // recording gives 140 s. Normally the destructor ends the load on leaving this function.
    const BusyCores busy(run.busyCores, static_cast<int>(run.seconds) + 120);

    std::vector<std::string> demoEnvironment = server.clientEnvironment();
    demoEnvironment.push_back("SDL_AUDIODRIVER=pulseaudio");
    demoEnvironment.insert(demoEnvironment.end(), run.demoEnvironment.begin(), run.demoEnvironment.end());
    // Rate, channel count and channel map equal the sink's, so each recorded channel is one
    // channel of the sink, and showChannel and controlChannel hold as frame offsets.
    DemoProcess recorder("parec",
                         {folder.path(),
                          {"-d", std::string(SoundServer::sinkName) + ".monitor", "--raw", "--format=s16le",
                           "--rate=" + std::to_string(sampleRate), "--channels=" + std::to_string(recordedChannels),
                           "--channel-map=" + std::string(recordedChannelMap), recording.string()},
                          true,
                          0,
                          server.clientEnvironment()});
    DemoProcess demo(run.arguments.front(),
                     {run.dataFolder, {run.arguments.begin() + 1, run.arguments.end()}, true, 0, demoEnvironment});
    auto say = [&](const std::string& line) {
        // progress may be left empty, and calling an empty std::function throws.
        if (run.progress)
            run.progress(line);
    };
    say("waiting for the show to sound (" + std::to_string(run.busyCores) + " cores busy)");

    // Wait for the show to sound, start the control, wait for it to sound.
    auto waitFor = [&](int channel, const char* what) {
        // Each call gets its own 30 s. The recording is read anew on every poll, and the demo has
        // to keep running in both waits.
        const auto startBy = std::chrono::steady_clock::now() + 30s;
        auto nextWord = std::chrono::steady_clock::now() + 5s;
        while (firstSound(readSamples(recording), channel) < 0) {
            if (std::chrono::steady_clock::now() > nextWord) {
                nextWord += 5s;
                say(std::string("still waiting for ") + what + " to sound");
            }
            if (!demo.running() || std::chrono::steady_clock::now() > startBy) {
                result.error = !demo.running() ? "the demo ended before it sounded"
                                               : std::string(what) + " made no sound within 30 s";
                return false;
            }
            std::this_thread::sleep_for(50ms);
        }
        return true;
    };
    if (!waitFor(showChannel, "the show"))
        return result;
    DemoProcess control(run.controlPlayer.string(),
                        {folder.path(),
                         {std::to_string(run.queueMs), std::to_string(run.blockMs), song.string()},
                         false,
                         0,
                         server.clientEnvironment()});
    if (!waitFor(controlChannel, "the control player")) {
        // waitFor checks the demo and the clock but not the control, so a control that failed to
        // start shows as a timeout; its error output tells the reason.
        result.error += ": " + control.errorOutput();
        return result;
    }
    // Started only now, so that stalls while the programs were loading are not noted beside the
    // result.
    StallWatch watch;
    const auto started = std::chrono::steady_clock::now();
    const auto end = started + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                   std::chrono::duration<double>(run.seconds));
    auto lastSaid = started;
    while (std::chrono::steady_clock::now() < end) {
        // Sleeps to the end of the run at most, so the last step may be shorter than a second. If
        // the end passes in between, the time is negative and sleep_for returns at once.
        std::this_thread::sleep_for(
            std::min<std::chrono::steady_clock::duration>(1s, end - std::chrono::steady_clock::now()));
        // True once more time has passed than is left, so after 10 s of a 20 s run. The listing is
        // taken once, but an empty answer is tried again a second later.
        if (result.streams.empty() &&
            std::chrono::steady_clock::now() - started > end - std::chrono::steady_clock::now())
            result.streams = commandOutput({"pactl", "list", "sink-inputs"}, server.clientEnvironment());
        for (const SoundServer::StreamLatency& s : server.streamLatencies())
            (s.application == "live control" ? result.controlLatencyMs : result.latencyMs).push_back(s.ms);
        if (!demo.running() || !control.running()) {
            result.error = !demo.running() ? "the demo ended while it was recorded"
                                           : "the control player ended while it was recorded: " + control.errorOutput();
            // Leaves the loop without returning, so what was recorded up to then is still judged.
            break;
        }
        if (const auto now = std::chrono::steady_clock::now(); now - lastSaid >= 5s) {
            lastSaid = now;
            const std::vector<std::int16_t> sofar = readSamples(recording);
            const std::size_t frames = sofar.size() / recordedChannels;
            // The later of the two first sounds, as a gap can be compared only where both play.
            // The whole recording is judged again for each progress line, and these figures do not
            // enter the result.
            const auto from =
                static_cast<std::size_t>(std::max(firstSound(sofar, showChannel), firstSound(sofar, controlChannel)));
            const std::vector<Gap> show = findGaps(sofar, recordedChannels, showChannel, from, frames);
            const std::vector<Gap> ctl = findGaps(sofar, recordedChannels, controlChannel, from, frames);
            char line[160];
            std::snprintf(line, sizeof line, "%.0f of %.0f s recorded: show %zu gaps, control %zu, show only %zu",
                          std::chrono::duration<double>(now - started).count(), run.seconds, show.size(), ctl.size(),
                          gapsNotShared(show, ctl, sharedToleranceMs).size());
            say(line);
        }
    }
    result.machine = watch.stop();
    terminate(recorder);
    terminate(control);
    const std::string controlSaid = control.errorOutput();
    // If the control wrote no such line, both figures keep their -1.
    if (const std::size_t at = controlSaid.find("latency mean "); at != std::string::npos)
        std::sscanf(controlSaid.c_str() + at, "latency mean %lf max %lf", &result.controlPlayedMs,
                    &result.controlPlayedMaxMs);
    result.exitCode = terminate(demo);
    result.demoErrors = demo.errorOutput();

    // Read again now that terminate has waited for the recorder, so this is the finished
    // recording.
    const std::vector<std::int16_t> samples = readSamples(recording);
    const std::size_t frames = samples.size() / recordedChannels;
    const auto from =
        static_cast<std::size_t>(std::max(firstSound(samples, showChannel), firstSound(samples, controlChannel)));
    // Limiting `from` to frames keeps the unsigned subtraction from wrapping; the judged time is
    // then 0.
    result.judgedSeconds = double(frames - std::min(frames, from)) / sampleRate;
    result.showGaps = findGaps(samples, recordedChannels, showChannel, from, frames);
    result.controlGaps = findGaps(samples, recordedChannels, controlChannel, from, frames);
    result.showOnly = gapsNotShared(result.showGaps, result.controlGaps, sharedToleranceMs);
    return result;
}

Dropouts offlineDropouts(const fs::path& module, double seconds)
{
    Player player;
    loadToPlayOnce(player, module.c_str());
    player.startOffline();
    std::vector<std::int16_t> samples;
    // A song shorter than `seconds` ends the loop early, and the last tick may run a little past
    // the limit. Silence at the end of what was rendered counts as a dropout in findDropouts, here
    // with its default minimum of 2 ms.
    while (samples.size() < static_cast<std::size_t>(seconds * sampleRate) * 2 && !player.module()->isFinished())
        if (player.renderTick(samples) == 0)
            break;
    return findDropouts(samples);
}

}   // namespace live
