#pragma once
// The silent audio backend: no sound card, but every channel's clock runs with the frame time, so
// play state, clip lengths and the output taps behave as with sound.
#include "platform/audio.h"

namespace platform {

class HeadlessAudioDevice : public AudioDevice {
  public:
    explicit HeadlessAudioDevice(AudioMixer mixer = AudioMixer()) : mixer_(std::move(mixer)) {}

    AudioMixer mixer() const override { return mixer_; }
    /// Advances the mixer by the frame's length.
    void Update(double frameSeconds) override;
    bool audible() const override { return false; }

  private:
    AudioMixer mixer_;
};

}  // namespace platform
