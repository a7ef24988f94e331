// SPDX-License-Identifier: MIT
// player.cpp -- module loading, settings, the tick loop and its two drivers (device, offline)
#include "player/player.h"

#include "platform/data_files.h"
#include "player/audio_output.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

namespace {

// The module's bytes. The header is read and its signature checked first,
// so a file that is no module (a huge one included) is refused after reading
// a few bytes; then the length is checked against the largest module the
// player takes. Only regular files are read: a FIFO or a device (which might
// never end) is refused unread.
std::vector<std::uint8_t> readModuleFile(const char* fileName)
{
    std::string why;
    std::uint64_t size = 0;
    const platform::FileHandle file = platform::openDataFile(fileName ? fileName : "", why, &size);
    if (!file)
        throw MikModException{"Can't open file"};
    std::vector<std::uint8_t> bytes(itHeaderBytes);
    const long long head = platform::readFully(file.get(), bytes.data(), bytes.size());
    if (head < 0)
        throw MikModException{"Can't open file"};
    bytes.resize(static_cast<std::size_t>(head));
    checkItSignature(bytes);
    if (size > Player::maxModuleBytes)
        throw MikModException{Player::tooLargeMessage};
    // The file may still grow while it is read: no more than the limit, and one byte to notice.
    std::uint8_t chunk[65536];
    bytes.reserve(static_cast<std::size_t>(std::max<std::uint64_t>(size, bytes.size())));
    for (;;) {
        const long long n = platform::readFully(file.get(), chunk, sizeof chunk);
        if (n < 0)
            throw MikModException{"Can't open file"};
        if (n == 0)
            break;
        if (bytes.size() + static_cast<std::uint64_t>(n) > Player::maxModuleBytes)
            throw MikModException{Player::tooLargeMessage};
        bytes.insert(bytes.end(), chunk, chunk + n);
    }
    return bytes;
}

// Device buffer in frames: the power of two nearest to the wanted duration.
int bufferFrames(int rate, int milliseconds)
{
    const long wanted = std::max(1L, static_cast<long>(rate) * milliseconds / 1000);
    int frames = 256;
    while (frames < 8192 && frames * 3 / 2 < wanted)
        frames *= 2;
    return frames;
}

}   // namespace

Player::Player() = default;

int Player::deviceBufferFrames(int rate) { return bufferFrames(rate, 6); }

long Player::mixerThreadId() const { return output ? output->mixerThreadId() : 0; }

int Player::askedServerQueueMs() const { return output ? output->serverQueueMs() : 0; }

Player::~Player()
{
    stop();
    song.reset();
}

bool Player::loadModule(const char* fileName)
{
    stop();
    song.reset();
    const std::vector<std::uint8_t> bytes = readModuleFile(fileName);
    ItStructure structure = readItStructure(bytes);

    XmpHandle xmp(xmp_create_context());
    if (!xmp)
        throw MikModException{"Out of memory"};
    switch (xmp_load_module_from_memory(xmp.get(), bytes.data(), static_cast<long>(bytes.size()))) {
    case 0:
        break;
    case -XMP_ERROR_SYSTEM:
        throw MikModException{"Out of memory"};
    default:
        throw MikModException{"Damaged module, the player can't load it"};
    }
    song = std::make_unique<Module>(Module::Key{}, std::move(structure), std::move(xmp), bytes);
    return true;
}

void loadToPlayOnce(Player& player, const char* fileName)
{
    player.loadModule(fileName);
    PlayerSettings settings;
    player.getSettings(settings);
    settings.loop = 0;
    player.setSettings(settings);
}

bool Player::getSettings(PlayerSettings& out) const
{
    out = settings;
    return true;
}

bool Player::setSettings(const PlayerSettings& in)
{
    settings = in;
    volumePercent.store(in.volume & 0xFFFF, std::memory_order_relaxed);
    return true;
}

Module::Options Player::moduleOptions(int channels) const
{
    Module::Options o;
    o.rate = settings.mixingRate;
    o.stereo = channels == 2;
    o.interpolate = settings.interpolation != 0 || settings.volumeRamping != 0;
    o.voices = std::clamp(settings.voices & 0xFFFF, 1, 128);
    o.loop = settings.loop != 0;
    return o;
}

bool Player::start()
{
    stop();
    if (settings.device != DeviceWave && settings.device != DeviceDirect && settings.device != DeviceNone)
        throw MikModException{"Illegal device"};
    if (!song)
        throw MikModException{"No module loaded"};

    AudioOutput::Format format;
    format.rate = settings.mixingRate;
    format.channels = settings.stereo ? 2 : 1;
    format.sixteenBit = settings.bits == 16;
    // The show's device hands over about 6 ms at a time (256 frames at
    // 44.1 kHz) into a sound server asked to keep 100 ms queued: the small
    // blocks keep that queue as full as a plain player keeps its own, the
    // queue rides out the stalls of a machine whose every core renders and
    // gives PipeWire a graph quantum of 1024 frames (at 48 kHz) instead of
    // 256. The picture, which would show each tick from the moment its
    // samples go to the device, waits for the queue (demo/music_link.h,
    // doc/sound.md). Device 0 hands over larger buffers, a quarter of
    // bufferLength each.
    format.bufferFrames = settings.device == DeviceWave
                              ? bufferFrames(settings.mixingRate, (settings.bufferLength & 0xFFFF) / 4)
                              : deviceBufferFrames(settings.mixingRate);
    format.serverQueueMs = settings.device == DeviceWave ? 0 : serverQueueMs;
    format.device = settings.device != DeviceNone;
    auto opened = std::make_unique<AudioOutput>(format, &Player::audioCallback, this);

    deviceChannels = format.channels;
    deviceEightBit = !format.sixteenBit;
    ditherOn = settings.dither != 0;
    pending = {nullptr, 0};
    pendingUsed = 0;
    postTickDeferred = false;
    mixerRunning.store(false);
    song->setVolume(volumePercent.load(std::memory_order_relaxed));
    song->begin(moduleOptions(format.channels));   // throws before the device runs
    output = std::move(opened);
    output->resume();

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (!mixerRunning.load()) {
        if (std::chrono::steady_clock::now() > deadline) {
            stop();
            throw MikModException{"Couldn't create mixer thread"};
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

bool Player::stop()
{
    if (offline) {
        offline = false;
        song->end();
        return true;
    }
    if (!output)
        return true;
    output.reset();   // closes the device: the callback thread has ended when this returns
    if (song)
        song->end();
    return true;
}

void Player::startOffline()
{
    stop();
    if (!song)
        throw MikModException{"No module loaded"};
    song->setVolume(volumePercent.load(std::memory_order_relaxed));
    song->begin(moduleOptions(settings.stereo ? 2 : 1));
    offline = true;
}

std::uint32_t Player::nextTickFrames() const { return song ? song->nextTickFrames() : 0; }

Module::TickAudio Player::runTick()
{
    const Module::TickAudio audio = runTickBeforePostHook();
    if (postTickHook)
        postTickHook(postTickData);
    return audio;
}

Module::TickAudio Player::runTickBeforePostHook()
{
    if (preTickHook)
        preTickHook(preTickData);
    const Module::TickAudio audio = song->tick();
    song->setVolume(volumePercent.load(std::memory_order_relaxed));   // acts from the next tick
    return audio;
}

std::size_t Player::renderTick(std::vector<std::int16_t>& appendTo)
{
    if (!offline)
        return 0;
    const Module::TickAudio audio = runTick();
    appendTo.insert(appendTo.end(), audio.samples, audio.samples + audio.frames * song->channelCount());
    return audio.frames;
}

void Player::audioCallback(void* userData, std::uint8_t* stream, int bytes)
{
    static_cast<Player*>(userData)->fillDevice(stream, bytes);
}

// The post-tick hook hands a tick's music state to the show. It runs when the
// tick's samples go to the device: right after the tick, except for a tick
// that starts in the second half of the buffer and so sounds mostly with the
// next one. Its hook waits for the next call, before any other tick runs (so
// the module still stands where that tick left it): the picture then leads or
// trails a tick's sound by at most half a buffer instead of leading by up to
// a whole one.
void Player::fillDevice(std::uint8_t* stream, int bytes)
{
    if (!mixerRunning.load(std::memory_order_relaxed))
        mixerRunning.store(true);
    if (postTickDeferred) {
        postTickDeferred = false;
        if (postTickHook)
            postTickHook(postTickData);
    }
    const int channels = deviceChannels;
    const std::size_t frameBytes = static_cast<std::size_t>(channels) * (deviceEightBit ? 1 : 2);
    const std::size_t bufferFrames = static_cast<std::size_t>(bytes) / frameBytes;
    std::size_t framesLeft = bufferFrames;
    while (framesLeft > 0) {
        if (pendingUsed >= pending.frames) {
            pending = runTickBeforePostHook();
            pendingUsed = 0;
            const std::size_t startsAt = bufferFrames - framesLeft;
            const bool endsBeyond = pending.frames > framesLeft;
            if (endsBeyond && startsAt > bufferFrames / 2)
                postTickDeferred = true;
            else if (postTickHook)
                postTickHook(postTickData);
            if (pending.frames == 0)
                break;
        }
        const std::size_t n = std::min(framesLeft, pending.frames - pendingUsed);
        const std::int16_t* src = pending.samples + pendingUsed * channels;
        const std::size_t samples = n * channels;
        if (!deviceEightBit) {
            std::memcpy(stream, src, samples * 2);
            stream += samples * 2;
        } else {
            for (std::size_t i = 0; i < samples; ++i) {
                int noise = 0;
                if (ditherOn) {   // white noise within half an 8-bit step
                    noiseState = noiseState * 1664525u + 1013904223u;
                    noise = static_cast<int>(noiseState >> 24) - 128;
                }
                const int v = (src[i] + 128 + noise) >> 8;
                *stream++ = static_cast<std::uint8_t>(std::clamp(v, -128, 127) + 128);
            }
        }
        pendingUsed += n;
        framesLeft -= n;
    }
    if (framesLeft > 0)
        std::memset(stream, deviceEightBit ? 0x80 : 0, framesLeft * frameBytes);
}
