#include "platform/sdl/sdl_audio.h"

#include <SDL.h>

#include <mutex>
#include <string>

#include "platform/log.h"

namespace platform {
namespace {

bool g_reportedNoDevice = false;

void SayNoDevice(const std::string& why) {
    if (g_reportedNoDevice) return;
    g_reportedNoDevice = true;
    Log("Audio: no sound device opened (" + why + "); the game plays on silently");
}

// NOTE: SDL's audio is set up with SDL_AudioInit and SDL_AudioQuit, counted here, rather than as
// a subsystem: the subsystem counts are shared with the video and not safe to change from two
// threads at once, and the workers open and close while the main thread runs the window. Every
// SDL audio call of the workers holds this lock.
std::mutex g_audioMutex;
int g_audioUsers = 0;

void FillStream(void* userdata, Uint8* stream, int bytes) {
    auto* mixer = static_cast<AudioMixer*>(userdata);
    // One frame is a float for each channel: 8192 bytes in stereo make 1024 frames.
    const int frames = bytes / static_cast<int>(sizeof(float) * mixer->channels());
    mixer->Render(reinterpret_cast<float*>(stream), frames);
}

}  // namespace

SdlAudioDevice::SdlAudioDevice(AudioMixer mixer) : mixer_(std::move(mixer)) {
    worker_ = std::thread([this] { Open(); });
}

void SdlAudioDevice::Open() {
    {
        std::lock_guard lock(g_audioMutex);
        if (g_audioUsers == 0 && SDL_AudioInit(nullptr) != 0) {
            why_ = SDL_GetError();
        } else {
            ++g_audioUsers;
            audioInit_ = true;
            SDL_AudioSpec want{};
            want.freq = mixer_.sampleRate();
            want.format = AUDIO_F32SYS;
            want.channels = static_cast<Uint8>(mixer_.channels());
            want.samples = 1024;
            want.callback = FillStream;
            want.userdata = &mixer_;
            SDL_AudioSpec have{};
            // Opened paused: the main thread starts it (Update), and until then the silent clock runs.
            device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
            if (device_ == 0) {
                why_ = SDL_GetError();
                if (--g_audioUsers == 0) SDL_AudioQuit();
                audioInit_ = false;
            }
        }
    }
    // NOTE: SDL keeps its error text per thread; a thread SDL did not make frees it itself.
    SDL_TLSCleanup();
    opened_.store(true, std::memory_order_release);
}

void SdlAudioDevice::TakeOpened() {
    if (worker_.joinable()) worker_.join();
    taken_ = true;
    if (device_ != 0) {
        SDL_PauseAudioDevice(device_, 0);
        playing_ = true;
    } else {
        SayNoDevice(why_);
    }
}

void SdlAudioDevice::Update(double frameSeconds) {
    if (!taken_ && !closing_ && opened_.load(std::memory_order_acquire)) {
        TakeOpened();
        if (playing_) return;  // the device's thread drives the mixer from now
    }
    if (!playing_) mixer_.Advance(frameSeconds);
}

void SdlAudioDevice::WaitForOpen() {
    if (!taken_ && !closing_) TakeOpened();
}

void SdlAudioDevice::BeginClose() {
    if (closing_) return;
    closing_ = true;
    if (playing_) {
        // Stopped here, so that the silent clock alone moves the mixer from now on.
        SDL_PauseAudioDevice(device_, 1);
        playing_ = false;
    }
    std::thread open = std::move(worker_);
    worker_ = std::thread([this, open = std::move(open)]() mutable {
        if (open.joinable()) open.join();
        std::lock_guard lock(g_audioMutex);
        if (device_ != 0) SDL_CloseAudioDevice(device_);
        device_ = 0;
        if (audioInit_ && --g_audioUsers == 0) SDL_AudioQuit();
        audioInit_ = false;
        SDL_TLSCleanup();
    });
}

SdlAudioDevice::~SdlAudioDevice() {
    BeginClose();
    worker_.join();
    if (!taken_ && !why_.empty()) SayNoDevice(why_);
}

}  // namespace platform
