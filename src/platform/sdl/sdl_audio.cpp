/*
 * Plays a mixer through an SDL callback, or keeps it moving by frame time when no device opened.
 * The constructor ends either with a playing device or with the subsystem shut again, so later
 * calls need test only device_. SDL's audio thread and the object share mixer_.
 */
#include "platform/sdl/sdl_audio.h"

#include <SDL.h>

#include <string>

#include "platform/log.h"

namespace platform {
namespace {

bool g_reportedNoDevice = false;

void FillStream(void* userdata, Uint8* stream, int bytes) {
    auto* mixer = static_cast<AudioMixer*>(userdata);
    // One frame is a float for each channel: 8192 bytes in stereo make 1024 frames.
    const int frames = bytes / static_cast<int>(sizeof(float) * mixer->channels());
    mixer->Render(reinterpret_cast<float*>(stream), frames);
}

}  // namespace

SdlAudioDevice::SdlAudioDevice(AudioMixer mixer) : mixer_(std::move(mixer)) {
    std::string why;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        why = SDL_GetError();
    } else {
        subsystem_ = true;
        SDL_AudioSpec want{};
        want.freq = mixer_.sampleRate();
        want.format = AUDIO_F32SYS;
        want.channels = static_cast<Uint8>(mixer_.channels());
        want.samples = 1024;
        want.callback = FillStream;
        // SDL keeps this pointer while the device is open, so mixer_ must not move.
        want.userdata = &mixer_;
        SDL_AudioSpec have{};
        device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
        if (device_ == 0) {
            why = SDL_GetError();
        } else {
            SDL_PauseAudioDevice(device_, 0);
        }
    }
    if (device_ == 0) {
        if (subsystem_) {
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
            subsystem_ = false;
        }
        if (!g_reportedNoDevice) {
            g_reportedNoDevice = true;
            Log("Audio: no sound device opened (" + why + "); the game plays on silently");
        }
    }
}

SdlAudioDevice::~SdlAudioDevice() {
    // Closing first ends the callbacks before mixer_ is destroyed.
    if (device_ != 0) SDL_CloseAudioDevice(device_);
    if (subsystem_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void SdlAudioDevice::Update(double frameSeconds) {
    if (device_ == 0) mixer_.Advance(frameSeconds);
}

}  // namespace platform
