#pragma once
// The desktop audio backend: the mixer plays through SDL's default sound device. When no device
// opens (no sound card, no audio driver) it says so once in the log and runs as the silent clock.
#include <cstdint>

#include "platform/audio.h"

namespace platform {

class SdlAudioDevice : public AudioDevice {
  public:
    /// Opens the sound device for `mixer` (SDL converts to the device's own format and rate).
    explicit SdlAudioDevice(AudioMixer mixer = AudioMixer());
    ~SdlAudioDevice() override;
    SdlAudioDevice(const SdlAudioDevice&) = delete;
    SdlAudioDevice& operator=(const SdlAudioDevice&) = delete;

    AudioMixer mixer() const override { return mixer_; }
    /// Nothing while a device plays (its thread drives the mixer); otherwise advances the clock.
    void Update(double frameSeconds) override;
    bool audible() const override { return device_ != 0; }

  private:
    AudioMixer mixer_;
    uint32_t device_ = 0;
    bool subsystem_ = false;
};

}  // namespace platform
