#pragma once
// The logo shown at launch; after the logo time the resident scene-change manager moves on.
#include <string>

#include "platform/engine.h"
#include "platform/object.h"

class SceneChangeManager;
class SoundManager;

class LogoScene : public platform::Component {
  public:
    std::string nextSceneName = "Title";
    float waitTime = 2;  // kept for the layout; the move uses the manager's own waitTime
    platform::Ref<platform::GameObject> manager;
    platform::Ref<SceneChangeManager> sceneChangeManager;
    platform::Ref<SoundManager> soundManager;

    void Start() override;
};

void RegisterLogoScene(platform::Engine& engine);
