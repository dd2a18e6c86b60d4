#pragma once
// The engine's own do-nothing audio device, used until a backend sets one: no sound card, but every
// channel's clock runs with the frame time, so play state, clip lengths and the output taps behave
// as with sound.
#include "platform/audio.h"

namespace platform {

class SilentAudioDevice : public AudioDevice {
  public:
    explicit SilentAudioDevice(AudioMixer mixer = AudioMixer()) : mixer_(std::move(mixer)) {}

    AudioMixer mixer() const override { return mixer_; }
    /// Advances the mixer by the frame's length.
    void Update(double frameSeconds) override;
    bool audible() const override { return false; }

  private:
    AudioMixer mixer_;
};

}  // namespace platform
