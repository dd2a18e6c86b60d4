#pragma once
// The draw animation's sound cues: each cue names an effect, played through the resident sound
// manager.
#include <string>

#include "platform/object.h"

class SoundManager;

class GachaScript : public platform::Component {
  public:
    platform::Ref<SoundManager> soundManager;
    /// Plays the effect of that name at pitch 1.
    void PlaySound(const std::string& audioClicp);
    void Awake() override;
};
