#pragma once
// "Common/Dialog/ServerLoading": the full-screen waiting overlay shown while the player waits for the
// server. It dims the screen, turns its indicator and takes every tap, so nothing below it can be
// pressed; the caller creates it before a request and destroys it when the request reports back.
#include "platform/engine.h"
#include "platform/object.h"
#include "platform/ui.h"

class ServerLoading : public platform::Component {
  public:
    platform::Ref<platform::GameObject> indicator;
    platform::Ref<platform::Image> shade;
    /// The indicator turns one step (clockwise) this often, in real seconds.
    float stepSeconds = 0.1f;
    float stepDegrees = 45;
    float shadeAlpha = 0.45f;
    float fadeSeconds = 0.2f;

    void Awake() override;
    void Update() override;

  private:
    float elapsed_ = 0;
    float sinceStep_ = 0;
};

/// Registers the template "Common/Dialog/ServerLoading".
void RegisterServerLoading(platform::Engine& engine);
