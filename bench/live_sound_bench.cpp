// SPDX-License-Identifier: MIT
// live_sound_bench.cpp -- the show's gaps beside a plain player's, and the picture's lead, live, with 0, half and all cores busy
//
// Usage (needs a display): xvfb-run -a live_sound_bench [seconds [queue ms]]   (default 40, the show's queue)
// Plays demo640 --windowed into a private PulseAudio server and, beside it
// into the same sink, the plain player of the live test (live_control_player:
// libpulse, the same song, the same queue, no raised priority), and records
// both; three times: with no other load, with half the cores kept busy by
// other processes, and with all of them busy. Prints per load the show's gaps
// (runs of at least 2 ms of digital silence), the control's, and the show's
// gaps the control does not share (within 5 ms): the ones that are the show's
// own. Then the queue the server reports for each stream and the estimated
// lead of the picture over the sound:
//   the picture shows each player tick from the moment the mixer thread hands
//   its samples to the device, so a tick is seen that long before it is heard:
//   what the server still has queued ahead of it plus its sink's latency (the
//   server's report, sampled once a second), give or take half a device
//   buffer (a tick starting in the buffer's second half is shown with the
//   next buffer), less what the show holds the picture back. PipeWire's
//   server reports no latency for a stream (0); there the control's own
//   latency as libpulse tells it (a few ms below the show's on PulseAudio,
//   whose smaller blocks keep its queue fuller) stands in for the show's.
//   An estimate only: picture_lead_bench measures the lead row by row, from
//   the presented frames' swap times against a timed recording.
// Beside each run, the machine's own stalls (two watched cores) and the time
// the host stole: notes only.
// Then the pace of the show without a sound device: the time at which the
// player, paced by the clock, reaches position 7, against the offline render.
#include "data/show_contract.h"   // show::moduleFile
#include "harness/live_sound.h"
#include "player/player.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <numeric>
#include <string>
#include <thread>

namespace {

// The device buffer the show's request gets from this server: the same request, opened here.
int grantedBufferFrames(const live::SoundServer& server)
{
    for (const std::string& entry : server.clientEnvironment()) {
        const std::size_t eq = entry.find('=');
        setenv(entry.substr(0, eq).c_str(), entry.substr(eq + 1).c_str(), 1);
    }
    setenv("SDL_AUDIODRIVER", "pulseaudio", 1);
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
        return 0;
    SDL_AudioSpec want{}, have{};
    want.freq = live::sampleRate;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = static_cast<Uint16>(Player::deviceBufferFrames(live::sampleRate));
    want.callback = [](void*, Uint8* stream, int bytes) { SDL_memset(stream, 0, bytes); };
    const SDL_AudioDeviceID id = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_SAMPLES_CHANGE);
    const int granted = id ? have.samples : 0;
    if (id)
        SDL_CloseAudioDevice(id);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return granted;
}

// Seconds of music before the song first stands at `position`, rendered offline; < 0 if never.
double offlineSecondsTo(const char* module, int position)
{
    Player player;
    loadToPlayOnce(player, module);
    player.startOffline();
    std::vector<std::int16_t> scratch;
    std::uint64_t frames = 0;
    while (!player.module()->isFinished()) {
        scratch.clear();
        const std::size_t n = player.renderTick(scratch);
        if (player.module()->currentPosition() == position)
            return double(frames) / live::sampleRate;
        if (n == 0)
            break;
        frames += n;
    }
    return -1;
}

// The same with the player running without a device, paced by the clock (what --no-sound plays).
double clockedSecondsTo(const char* module, int position)
{
    struct Watch {
        Player* player;
        int position;
        std::chrono::steady_clock::time_point start;
        std::atomic<double> reached{-1};
    };
    Player player;
    loadToPlayOnce(player, module);
    PlayerSettings s;
    player.getSettings(s);
    s.device = DeviceNone;
    player.setSettings(s);
    Watch watch{&player, position, std::chrono::steady_clock::now()};
    player.postTickData = &watch;
    player.postTickHook = [](void* data) {
        auto& w = *static_cast<Watch*>(data);
        if (w.reached.load() < 0 && w.player->module()->currentPosition() == w.position)
            w.reached.store(std::chrono::duration<double>(std::chrono::steady_clock::now() - w.start).count());
    };
    watch.start = std::chrono::steady_clock::now();
    player.start();
    while (watch.reached.load() < 0 && !player.module()->isFinished() &&
           std::chrono::steady_clock::now() - watch.start < std::chrono::minutes(3))
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    player.stop();
    return watch.reached.load();
}

}   // namespace

int main(int argc, char** argv)
{
    const double seconds = argc > 1 ? std::atof(argv[1]) : 40;
    // A queue other than the show's own is asked of both players through PULSE_LATENCY_MSEC.
    const int queueMs = argc > 2 ? std::atoi(argv[2]) : Player::serverQueueMs;
    const bool pipewire = argc > 3 && std::string(argv[3]) == "pipewire";
    // The show holds its picture back by what the queue holds beyond 35 ms (demo/demo.cpp).
    const double pictureDelayMs = std::max(0, queueMs - 35);
    const std::string module = std::string(DEMO_DATA_DIR) + "/" + show::moduleFile;
    const live::Dropouts song = live::offlineDropouts(module, seconds + 10);
    if (song.count > 0)
        std::printf("warning: the song itself has %d silent runs in this span; they count as dropouts below\n",
                    song.count);

    const live::SoundServer server(pipewire ? live::SoundServer::Kind::PipeWire : live::SoundServer::Kind::PulseAudio);
    if (!server.ok()) {
        std::fprintf(stderr, "live_sound_bench: %s\n", server.error().c_str());
        return 1;
    }
    const int buffer = grantedBufferFrames(server);
    const double bufferMs = buffer * 1000.0 / live::sampleRate;
    const int cores = static_cast<int>(std::thread::hardware_concurrency());
    std::printf("%s; queue asked %d ms, picture held back %.0f ms; device buffer as granted: %d frames (%.1f ms); "
                "%d cores; %.0f s of the show each\n\n",
                pipewire ? "PipeWire" : "PulseAudio", queueMs, pictureDelayMs, buffer, bufferMs, cores, seconds);
    std::printf("%-10s %9s %9s %9s %10s %10s %10s %10s %10s %10s\n", "busy", "show gaps", "control", "show only",
                "show ms", "ctl ms", "lead mean", "lead max", "stall ms", "stolen %");
    auto meanOf = [](const std::vector<double>& v) {
        return v.empty() ? 0 : std::accumulate(v.begin(), v.end(), 0.0) / static_cast<double>(v.size());
    };
    for (const int busy : {0, cores / 2, cores}) {
        live::ShowRun run{{DEMO_PROGRAM, "--windowed"}, DEMO_DATA_DIR, CONTROL_PLAYER, seconds, busy};
        run.queueMs = queueMs;
        if (queueMs != Player::serverQueueMs)
            run.demoEnvironment.push_back("PULSE_LATENCY_MSEC=" + std::to_string(queueMs));
        run.progress = [](const std::string& line) { std::fprintf(stderr, "  %s\n", line.c_str()); };
        const live::ShowResult r = live::playShow(server, run);
        if (!r.error.empty()) {
            std::printf("%-10d run failed: %s\n", busy, r.error.c_str());
            continue;
        }
        const bool reported = meanOf(r.latencyMs) > 0;
        const double mean = reported ? meanOf(r.latencyMs) : r.controlPlayedMs;
        const double worst = !reported             ? r.controlPlayedMaxMs
                             : r.latencyMs.empty() ? 0
                                                   : *std::max_element(r.latencyMs.begin(), r.latencyMs.end());
        std::printf("%-10d %9zu %9zu %9zu %10.1f %10.1f %10.1f %10.1f %10.1f %10.1f\n", busy, r.showGaps.size(),
                    r.controlGaps.size(), r.showOnly.size(), meanOf(r.latencyMs), meanOf(r.controlLatencyMs),
                    mean - pictureDelayMs, worst + bufferMs / 2 - pictureDelayMs, r.machine.longestMs,
                    100 * r.machine.stolenShare);
        std::printf("           control, as libpulse tells it: latency %.1f ms on average, %.1f ms at most\n",
                    r.controlPlayedMs, r.controlPlayedMaxMs);
        for (std::size_t at = r.streams.find("node.latency"); at != std::string::npos;
             at = r.streams.find("node.latency", at + 1))
            std::printf("           %s\n", r.streams.substr(at, r.streams.find('\n', at) - at).c_str());
        if (!r.showOnly.empty())
            std::printf("           show only: %s\n", live::describe(r.showOnly).c_str());
        std::fflush(stdout);
    }

    const double offline = offlineSecondsTo(module.c_str(), 7);
    const double clocked = clockedSecondsTo(module.c_str(), 7);
    std::printf("\nwithout a sound device: position 7 after %.3f s, offline render %.3f s, difference %+.3f s\n",
                clocked, offline, clocked - offline);
    return 0;
}
