#pragma once
// The desktop audio backend: the mixer plays through SDL's default sound device. Opening a device
// takes from a few to tens of milliseconds (the driver is loaded, a sound server asked), and closing
// one as long, so both happen on a worker thread, off the start and the end of the game: until the
// device plays, and when none opens (no sound card, no audio driver, which is said once in the log),
// the mixer runs on its silent clock.
//
// Threads: the constructor, Update, WaitForOpen, BeginClose and the destructor are called from the
// main thread; the worker only opens or closes the device; SDL's audio thread calls the mixer's
// Render.
#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

#include "platform/audio.h"

namespace platform {

class SdlAudioDevice : public AudioDevice {
  public:
    /// Starts opening the sound device for `mixer` on a worker thread (SDL converts to the device's
    /// own format and rate). Made once the window is up: the main thread's SDL set-up is done then.
    explicit SdlAudioDevice(AudioMixer mixer = AudioMixer());
    /// Closes the device (or waits for the close BeginClose started).
    ~SdlAudioDevice() override;
    SdlAudioDevice(const SdlAudioDevice&) = delete;
    SdlAudioDevice& operator=(const SdlAudioDevice&) = delete;

    AudioMixer mixer() const override { return mixer_; }
    /// Once a frame: advances the silent clock while no device plays; the first frame after the
    /// worker opened the device starts it, and from then its thread drives the mixer.
    void Update(double frameSeconds) override;
    /// True while the device plays the mixer.
    bool audible() const override { return playing_; }
    /// Waits until the open has ended and takes in its outcome as Update would (the device plays,
    /// or the silent fallback is logged).
    void WaitForOpen();
    /// Starts closing the device on a worker thread, so that the rest of the game's end runs
    /// meanwhile; from then the mixer is on its silent clock again.
    void BeginClose();

  private:
    void Open();
    void TakeOpened();
    AudioMixer mixer_;
    std::thread worker_;
    std::atomic<bool> opened_{false};  // the worker's open has ended
    uint32_t device_ = 0;              // written by the worker before opened_, read after
    bool audioInit_ = false;
    std::string why_;
    bool taken_ = false;
    bool playing_ = false;
    bool closing_ = false;
};

}  // namespace platform
