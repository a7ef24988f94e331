// SPDX-License-Identifier: MIT
// live_control_player.cpp -- the live sound test's control: a plain libpulse player of raw stereo sound
//
// Usage: live_control_player QUEUE_MS BLOCK_MS FILE
// Plays FILE (interleaved 16-bit little-endian stereo at 44.1 kHz) into the
// default sink of the server in PULSE_SERVER, on its rear left and right channels,
// asking the server to keep QUEUE_MS queued and handing it BLOCK_MS at a
// time, at ordinary priority: what any simple player does. Played beside the
// show into the same server, its recording tells the machine's and the
// server's dropouts from the show's own. Ends at the end of the file, or on
// SIGTERM. Exit 0, or 1 with a line on stderr. At the end it writes on
// stderr the playback latency libpulse reported after each block once
// playing (the time from handing a sample over to hearing it), as
// "latency mean MEAN max MAX ms".
#include <pulse/error.h>
#include <pulse/simple.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {
volatile std::sig_atomic_t stopAsked = 0;
void askStop(int) { stopAsked = 1; }
}   // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: live_control_player QUEUE_MS BLOCK_MS FILE\n");
        return 1;
    }
    const int queueMs = std::atoi(argv[1]);
    const int blockMs = std::atoi(argv[2]);
    std::FILE* in = std::fopen(argv[3], "rb");
    if (!in || queueMs <= 0 || blockMs <= 0) {
        std::fprintf(stderr, "live_control_player: cannot play %s\n", argv[3]);
        return 1;
    }
    // The queue is the one asked for here, whatever the environment says.
    unsetenv("PULSE_LATENCY_MSEC");
    std::signal(SIGTERM, askStop);
    std::signal(SIGINT, askStop);

    const pa_sample_spec format{PA_SAMPLE_S16LE, 44100, 2};
    pa_channel_map map;
    pa_channel_map_init(&map);
    map.channels = 2;
    map.map[0] = PA_CHANNEL_POSITION_REAR_LEFT;
    map.map[1] = PA_CHANNEL_POSITION_REAR_RIGHT;
    pa_buffer_attr attr;
    attr.maxlength = static_cast<uint32_t>(-1);
    attr.tlength = static_cast<uint32_t>(pa_usec_to_bytes(static_cast<pa_usec_t>(queueMs) * 1000, &format));
    attr.prebuf = static_cast<uint32_t>(-1);
    attr.minreq = static_cast<uint32_t>(pa_usec_to_bytes(static_cast<pa_usec_t>(blockMs) * 1000, &format));
    attr.fragsize = static_cast<uint32_t>(-1);
    int error = 0;
    pa_simple* out =
        pa_simple_new(nullptr, "live control", PA_STREAM_PLAYBACK, nullptr, "control", &format, &map, &attr, &error);
    if (!out) {
        std::fprintf(stderr, "live_control_player: %s\n", pa_strerror(error));
        return 1;
    }
    std::vector<char> block(pa_usec_to_bytes(static_cast<pa_usec_t>(blockMs) * 1000, &format));
    std::size_t n = 0;
    double latencySum = 0, latencyMax = 0;
    long latencies = 0, blocks = 0;
    const long settled = 1000 / blockMs;   // a second in: the stream plays
    while (!stopAsked && (n = std::fread(block.data(), 1, block.size(), in)) > 0) {
        if (pa_simple_write(out, block.data(), n, &error) < 0) {
            if (stopAsked)
                break;
            std::fprintf(stderr, "live_control_player: %s\n", pa_strerror(error));
            pa_simple_free(out);
            return 1;
        }
        if (++blocks < settled)
            continue;
        const pa_usec_t latency = pa_simple_get_latency(out, &error);
        if (latency != static_cast<pa_usec_t>(-1)) {
            latencySum += static_cast<double>(latency) / 1000;
            latencyMax = std::max(latencyMax, static_cast<double>(latency) / 1000);
            ++latencies;
        }
    }
    if (latencies > 0)
        std::fprintf(stderr, "latency mean %.1f max %.1f ms\n", latencySum / static_cast<double>(latencies),
                     latencyMax);
    if (!stopAsked)
        pa_simple_drain(out, &error);
    pa_simple_free(out);
    std::fclose(in);
    return 0;
}
