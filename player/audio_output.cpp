// audio_output.cpp -- SDL2 audio device set-up and release
#include "player/audio_output.h"

#include "player/player_types.h"

#include <cstdio>
#include <string>

namespace {

// The failure text outlives the exception: it stays until the next failing open.
char failureText[512];

[[noreturn]] void failOpen(const char* reason) {
    std::snprintf(failureText, sizeof failureText, "Failed opening directsound object : %s",
                  reason && *reason ? reason : "undetermined error");
    throw MikModException{failureText};
}

SDL_AudioDeviceID tryOpen(const AudioOutput::Format& f, AudioOutput::Callback callback, void* userData) {
    SDL_AudioSpec want{};
    SDL_AudioSpec have{};
    want.freq = f.rate;
    want.format = f.sixteenBit ? AUDIO_S16SYS : AUDIO_U8;
    want.channels = static_cast<Uint8>(f.channels);
    want.samples = static_cast<Uint16>(f.bufferFrames);
    want.callback = callback;
    want.userdata = userData;
    // No changes allowed: SDL converts to whatever the hardware plays.
    return SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
}

} // namespace

AudioOutput::AudioOutput(Format& format, Callback callback, void* userData) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) throw MikModException{"No directsound drivers present"};
    if (SDL_GetNumAudioDevices(0) == 0) {       // -1 means "cannot list", the default may still work
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        throw MikModException{"No directsound drivers present"};
    }
    const Format asked = format;
    const Format tries[] = {
        asked,
        {asked.rate, 1, asked.sixteenBit, asked.bufferFrames},
        {asked.rate, asked.channels, false, asked.bufferFrames},
        {asked.rate, 1, false, asked.bufferFrames},
    };
    for (const Format& f : tries) {
        device = tryOpen(f, callback, userData);
        if (device != 0) {
            format = f;
            return;
        }
    }
    const std::string reason = SDL_GetError();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    failOpen(reason.c_str());
}

AudioOutput::~AudioOutput() {
    SDL_CloseAudioDevice(device);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void AudioOutput::resume() { SDL_PauseAudioDevice(device, 0); }
