// audio_output.h -- the SDL2 audio device the mixer thread plays through
//
// Opening initialises SDL's audio subsystem and opens the default output
// device, paused; the device's callback thread is the player's mixer thread.
// Destruction closes the device, which waits for a running callback to return
// and ends the thread, then releases the subsystem.
#pragma once

#include <SDL.h>

#include <cstdint>

class AudioOutput {
public:
    using Callback = void (*)(void* userData, std::uint8_t* stream, int bytes);

    struct Format {
        int rate = 44100;
        int channels = 2;        // 1 or 2
        bool sixteenBit = true;  // else unsigned 8-bit
        int bufferFrames = 512;  // device buffer, a power of two
    };

    // Throws MikModException ("No directsound drivers present", or
    // "Failed opening directsound object : <reason>"). Falls back to mono,
    // then to 8-bit, when the requested format cannot be opened; `format`
    // then holds what was opened.
    AudioOutput(Format& format, Callback callback, void* userData);
    ~AudioOutput();
    AudioOutput(const AudioOutput&) = delete;
    AudioOutput& operator=(const AudioOutput&) = delete;

    void resume();               // starts the callbacks

private:
    SDL_AudioDeviceID device = 0;
};
