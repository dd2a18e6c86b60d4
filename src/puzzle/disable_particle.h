#pragma once
// Removes a finished particle effect (the pieces' vanish effects): once its particles and those of
// its children have died, the object is hidden (activeFalseSwitch) or destroyed.
#include "platform/animation.h"
#include "platform/object.h"

class DisableParticle : public platform::Component {
  public:
    platform::Ref<platform::ParticleSystem> particleObject;
    bool activeFalseSwitch = false;

    void OnEnable() override;

  private:
    platform::Routine WaitForEnd();
    bool Alive() const;
};
