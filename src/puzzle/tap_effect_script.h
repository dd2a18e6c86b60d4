#pragma once
// The tap effect: a short effect where the finger goes down, and one that follows a held finger.
#include "platform/engine.h"
#include "platform/object.h"

class TapEffectScript : public platform::Component {
  public:
    platform::Ref<platform::GameObject> canvas;
    float countTime = 0;
    platform::Template tapEffect;
    platform::Ref<platform::GameObject> tapKeepEffect;
    platform::Ref<platform::GameObject> tapInstance;
    platform::Vec2 position{0, 0};

    void Start() override;
    void Update() override;

  private:
    static platform::Routine DestroyAfter(platform::Ref<platform::GameObject> o, float s);
    bool wasPressed_ = false;
};
