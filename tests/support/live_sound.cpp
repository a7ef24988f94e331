// live_sound.cpp -- private PulseAudio server, recorder, busy cores and the dropout count
#include "tests/support/live_sound.h"

#include "player/player.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>   // O_WRONLY, O_CLOEXEC, O_CREAT
#include <fstream>
#include <iterator>
#include <memory>
#include <pthread.h>   // pthread_setaffinity_np, pthread_setschedparam
#include <sched.h>     // sched_getaffinity, SCHED_FIFO
#include <spawn.h>     // posix_spawnp
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>   // waitpid, WIFEXITED, WEXITSTATUS
#include <thread>
#include <unistd.h>   // getpid, close, read, pipe2

// Measures how often a program's sound breaks up while it really plays. SoundServer starts a
// private PulseAudio daemon with a null sink, and playShow records that sink's monitor while the
// program runs, optionally beside processes that keep cores busy. findDropouts then counts the
// silent runs in the recording, and StallWatch reports over the same span how late the machine
// itself woke its threads. offlineDropouts applies the same count to a module rendered without a
// server, which shows the silence that belongs to the music.
extern char** environ;

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace live {
namespace {

// The process's environment with the given entries put over it, for posix_spawn.
std::vector<std::string> mergedEnvironment(const std::vector<std::string>& extra)
{
    // Inherited entries whose name appears in the extra list are dropped before the extras are
    // appended, so a child never sees an old and a new value side by side. An inherited "HOME=/a"
    // gives way to an extra "HOME=/b".
    std::vector<std::string> merged;
    auto nameOf = [](const std::string& entry) { return entry.substr(0, entry.find('=')); };
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        bool replaced = false;
        for (const std::string& x : extra)
            replaced = replaced || nameOf(x) == nameOf(entry);
        if (!replaced)
            merged.push_back(entry);
    }
    merged.insert(merged.end(), extra.begin(), extra.end());
    return merged;
}

std::vector<char*> pointers(std::vector<std::string>& strings)
{
    // The result borrows the strings' buffers, so they must stay alive and unchanged until the
    // spawn. The closing null ends the array, as argv and envp require.
    std::vector<char*> out;
    for (std::string& s : strings)
        out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

// Ends a child as a user would: SIGTERM, and its exit code (-1 when it had to be killed).
int terminate(DemoProcess& process)
{
    process.signal(SIGTERM, false);
    return process.wait(5s);
}

std::vector<std::int16_t> readSamples(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    const std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // Rounds down to whole stereo frames of four bytes, because the file may be read while the
    // recorder is still writing: 10 bytes give 2 frames, or 4 samples. A file that does not exist
    // yet gives an empty vector.
    std::vector<std::int16_t> samples(bytes.size() / 4 * 2);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    return samples;
}

bool hasSound(const fs::path& file)
{
    // Rereads the recording from the start at each call; a missing or empty file counts as silent,
    // so the caller simply keeps polling.
    const std::vector<std::int16_t> samples = readSamples(file);
    for (const std::int16_t v : samples)
        if (v != 0)
            return true;
    return false;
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
        // The range checks on cpu come before CPU_ISSET, which must not be asked about a number
        // beyond the set.
        if (std::sscanf(line.c_str(), "cpu%d %lf %lf %lf %lf %lf %lf %lf %lf", &cpu, &figures[0], &figures[1],
                        &figures[2], &figures[3], &figures[4], &figures[5], &figures[6], &figures[7]) == 9 &&
            cpu >= 0 && cpu < CPU_SETSIZE && CPU_ISSET(cpu, &usable))
            ticks += figures[7];
    }
    // At 100 ticks a second, 5 stolen ticks make 50 ms.
    return ticks * 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
}

fs::path freshFolder(const char* prefix)
{
    static int counter = 0;
    // The process id separates concurrent runs and the counter separates folders within one run.
    // Ids are reused, so a leftover folder of the same name is cleared first.
    const fs::path folder =
        fs::temp_directory_path() / (std::string(prefix) + std::to_string(getpid()) + "_" + std::to_string(counter++));
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder;
}

}   // namespace

Dropouts findDropouts(const std::vector<std::int16_t>& stereo, double minimumMs)
{
    Dropouts d;
    const std::size_t frames = stereo.size() / 2;
    std::size_t first = 0;
    // A frame is silent only when both channels are exactly zero. Silence before the first sound
    // is start-up time and is not counted as a dropout.
    while (first < frames && stereo[2 * first] == 0 && stereo[2 * first + 1] == 0)
        ++first;
    if (first == frames)
        return d;
    d.firstSoundSeconds = double(first) / sampleRate;
    d.analysedSeconds = double(frames - first) / sampleRate;
    const auto minimum = static_cast<std::size_t>(minimumMs * sampleRate / 1000.0);
    std::size_t run = 0;
    auto endRun = [&](std::size_t end) {
        // The test for run > 0 matters when the minimum rounds down to 0 frames; otherwise each
        // sounding frame would count as an empty dropout.
        if (run >= minimum && run > 0) {
            ++d.count;
            // Start times count from the first sound, not from the start of the recording. With
            // the first sound at frame 100 and silence from 300 to 349, end is 350 and run is 50,
            // so the dropout starts 200 frames in.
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
    // Closes a run that lasts to the end of the data, which no sounding frame has ended.
    endRun(frames);
    return d;
}

std::string commandOutput(const std::vector<std::string>& arguments, const std::vector<std::string>& environment)
{
    int fds[2];
    // Close-on-exec keeps the pipe's original descriptors out of the child; the copy made onto its
    // standard output stays open.
    if (pipe2(fds, O_CLOEXEC) != 0)
        return {};
    std::vector<std::string> args = arguments;
    std::vector<std::string> env = mergedEnvironment(environment);
    std::vector<char*> argv = pointers(args);
    std::vector<char*> envp = pointers(env);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // The parent must give up its write end before reading, or read would never report the end of
    // the output.
    close(fds[1]);
    std::string out;
    char chunk[4096];
    ssize_t n;
    // The pipe is drained before waitpid, since a child blocked on a full pipe would never exit.
    while (rc == 0 && (n = read(fds[0], chunk, sizeof chunk)) > 0)
        out.append(chunk, static_cast<std::size_t>(n));
    close(fds[0]);
    int status = 0;
    if (rc == 0)
        waitpid(pid, &status, 0);
    // A failed spawn, a signal and a non-zero exit all give an empty string, which the server's
    // start-up loop reads as not ready yet.
    return rc == 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0 ? out : std::string();
}

SoundServer::SoundServer() : folder(freshFolder("live_sound_"))
{
    const fs::path runtime = folder / "runtime";
    fs::create_directories(runtime);
    // A runtime directory is expected to be accessible to its owner alone.
    fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
    fs::create_directories(folder / "home");
    // These entries point clients at the private socket and home, away from the sound server of
    // the user's session.
    environment = {"XDG_RUNTIME_DIR=" + runtime.string(), "HOME=" + (folder / "home").string(),
                   "PULSE_SERVER=unix:" + (runtime / "pulse" / "native").string()};

    const fs::path script = folder / "null.pa";
    // The temporary stream closes at the end of this statement, so the script is complete on disk
    // before the daemon reads it.
    std::ofstream(script) << "load-module module-native-protocol-unix\n"
                          << "load-module module-null-sink sink_name=" << sinkName << " rate=" << sampleRate
                          << " channels=2\n"
                          << "set-default-sink " << sinkName << "\n";
    // The default start-up script is left out in favour of the one above, and a negative idle time
    // keeps the daemon alive while no client is connected.
    daemon = std::make_unique<DemoProcess>(
        "pulseaudio", DemoLaunch{folder,
                                 {"--daemonize=no", "--use-pid-file=no", "-n", "-F", script.string(),
                                  "--exit-idle-time=-1", "--log-target=file:" + (folder / "pulse.log").string()},
                                 true,
                                 0,
                                 environment});
    const auto until = std::chrono::steady_clock::now() + 10s;
    // The daemon is ready once pactl gets an answer. A daemon that has exited ends the wait at
    // once instead of using up the ten seconds.
    while (commandOutput({"pactl", "info"}, environment).empty()) {
        if (!daemon->running() || std::chrono::steady_clock::now() > until) {
            failure = "the sound server did not start (see " + (folder / "pulse.log").string() +
                      "; it needs pulseaudio, and pactl from pulseaudio-utils): " + daemon->errorOutput();
            return;
        }
        std::this_thread::sleep_for(50ms);
    }
}

SoundServer::~SoundServer()
{
    // The daemon goes first, so it no longer writes into the folder being removed.
    if (daemon)
        terminate(*daemon);
    std::error_code ec;
    // After a failed start the folder stays, because the failure message names the log inside it.
    // The error code keeps a failed removal from throwing out of the destructor.
    if (ok())
        fs::remove_all(folder, ec);
}

double SoundServer::streamLatencyMs() const
{
    std::istringstream in(commandOutput({"pactl", "list", "sink-inputs"}, environment));
    // Stays -1 when no stream is listed, which differs from a true latency of 0.
    double total = -1;
    for (std::string line; std::getline(in, line);) {
        for (const char* key : {"Buffer Latency:", "Sink Latency:"}) {
            const std::size_t at = line.find(key);
            if (at == std::string::npos)
                continue;
            // Both latencies of every listed stream are added up, and max turns the initial -1
            // into 0 at the first match. The figures are in microseconds, so 20000 and 5000 give
            // 25 ms.
            total = std::max(total, 0.0) + std::atof(line.c_str() + at + std::strlen(key)) / 1000.0;
        }
    }
    return total;
}

// Each one is held by unique_ptr, so the reference its thread captured stays valid when the vector
// grows.
struct StallWatch::Core {
    std::thread thread;
    std::atomic<bool> running{true};
    std::atomic<bool> realTime{false};
    double longestMs = 0;   // written by the thread, read after it is joined
};

StallWatch::StallWatch() : stolenAtStart(stolenMsSoFar())
{
    cpu_set_t usable;
    // Without a set of usable cores no thread starts, and stop then reports no real-time watch and
    // a share of 0.
    if (sched_getaffinity(0, sizeof usable, &usable) != 0)
        return;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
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
            // Real-time priority usually needs a privilege, so refusal is recorded instead of
            // treated as an error. Without it a late wake-up may only mean that other programs had
            // their turn.
            c.realTime = pthread_setschedparam(pthread_self(), SCHED_FIFO, &highest) == 0;
            using Clock = std::chrono::steady_clock;
            for (Clock::time_point last = Clock::now(); c.running.load(std::memory_order_relaxed);) {
                std::this_thread::sleep_for(1ms);
                const Clock::time_point now = Clock::now();
                // Records how far a wake-up overran the 1 ms sleep: waking 4.2 ms after the last
                // one counts as 3.2 ms.
                c.longestMs = std::max(c.longestMs, std::chrono::duration<double, std::milli>(now - last).count() - 1);
                last = now;
            }
        });
        cores.push_back(std::move(core));
    }
}

// The threads must be joined before they are destroyed, since destroying a joinable std::thread
// ends the program.
StallWatch::~StallWatch() { stop(); }

MachineStalls StallWatch::stop()
{
    // A second call, such as the destructor's, returns the stored result, because a thread cannot
    // be joined twice.
    if (stopped)
        return seen;
    stopped = true;
    // Stolen time is summed over cores, so the time watched is too: 10 s on 4 cores is 40000 ms,
    // and 400 ms stolen is a share of 0.01.
    const double watchedMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count() *
        static_cast<double>(cores.size());
    seen.realTime = !cores.empty();
    for (const std::unique_ptr<Core>& c : cores) {
        c->running = false;
        c->thread.join();
        seen.realTime = seen.realTime && c->realTime;
        seen.longestMs = std::max(seen.longestMs, c->longestMs);
    }
    seen.stolenMs = stolenMsSoFar() - stolenAtStart;
    seen.stolenShare = watchedMs > 0 ? seen.stolenMs / watchedMs : 0;
    return seen;
}

BusyCores::BusyCores(int count)
{
    for (int i = 0; i < count; ++i) {
        const pid_t pid = fork();
        if (pid == 0) {
            // The volatile counter keeps the compiler from removing the loop. The child never
            // leaves it and ends only when the destructor kills it.
            volatile unsigned spin = 0;
            for (;;)
                spin = spin + 1;
        }
        // A failed fork returns -1 and must not be stored, because kill with -1 signals every
        // process the user may signal.
        if (pid > 0)
            children.push_back(pid);
    }
}

BusyCores::~BusyCores()
{
    for (const pid_t pid : children)
        kill(pid, SIGKILL);
    // Reaps the children after all have been signalled, so none is left as a zombie.
    for (const pid_t pid : children)
        waitpid(pid, nullptr, 0);
}

ShowResult playShow(const SoundServer& server, const ShowRun& run)
{
    ShowResult result;
    const fs::path folder = freshFolder("live_show_");
    const fs::path recording = folder / "monitor.raw";
    // Declared before the recorder and the demo, so the load is running when they start and ends
    // only after both are gone.
    const BusyCores busy(run.busyCores);

    std::vector<std::string> demoEnvironment = server.clientEnvironment();
    demoEnvironment.push_back("SDL_AUDIODRIVER=pulseaudio");
    // The recorder starts before the demo, so the first sound cannot be missed.
    DemoProcess recorder("parec", {folder,
                                   {"-d", std::string(SoundServer::sinkName) + ".monitor", "--raw", "--format=s16le",
                                    "--rate=" + std::to_string(sampleRate), "--channels=2", recording.string()},
                                   true,
                                   0,
                                   server.clientEnvironment()});
    if (run.arguments.empty()) {
        result.error = "no program to run";
        return result;
    }
    DemoProcess demo(run.arguments.front(),
                     {run.dataFolder, {run.arguments.begin() + 1, run.arguments.end()}, true, 0, demoEnvironment});

    // Wait for the show to sound, then record the span asked for.
    const auto startBy = std::chrono::steady_clock::now() + 30s;
    while (!hasSound(recording)) {
        if (!demo.running() || std::chrono::steady_clock::now() > startBy) {
            result.error = demo.running() ? "the show made no sound within 30 s" : "the demo ended before it sounded";
            return result;
        }
        std::this_thread::sleep_for(100ms);
    }
    // The watch begins once sound is heard, which leaves loading time out of the machine's
    // figures.
    StallWatch watch;
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                                            std::chrono::duration<double>(run.seconds));
    while (std::chrono::steady_clock::now() < end) {
        // Sleeps at most a second at a time, so latency is sampled about once a second and the
        // last sleep stops at the end of the span.
        std::this_thread::sleep_for(
            std::min<std::chrono::steady_clock::duration>(1s, end - std::chrono::steady_clock::now()));
        if (const double latency = server.streamLatencyMs(); latency >= 0)
            result.latencyMs.push_back(latency);
        if (!demo.running()) {
            // Only the loop ends here; what was recorded up to now is still analysed below.
            result.error = "the demo ended while it was recorded";
            break;
        }
    }
    result.machine = watch.stop();
    // The recorder stops before the demo does, so the silence after the demo's end is not taken
    // for a dropout.
    terminate(recorder);
    result.exitCode = terminate(demo);
    result.demoErrors = demo.errorOutput();
    result.dropouts = findDropouts(readSamples(recording));
    std::error_code ec;
    fs::remove_all(folder, ec);
    return result;
}

Dropouts offlineDropouts(const fs::path& module, double seconds)
{
    Player player;
    loadToPlayOnce(player, module.c_str());
    player.startOffline();
    std::vector<std::int16_t> samples;
    // The samples are interleaved, hence the factor of 2: 2 s at 48000 Hz would need 192000
    // values. The last tick may run past that length, and a module that ends sooner gives fewer.
    while (samples.size() < static_cast<std::size_t>(seconds * sampleRate) * 2 && !player.module()->isFinished())
        if (player.renderTick(samples) == 0)
            break;
    return findDropouts(samples);
}

}   // namespace live
