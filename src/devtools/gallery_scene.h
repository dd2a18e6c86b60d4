#pragma once
// "Gallery": a development scene (`game --scene Gallery`) with every kind of widget the game draws
// (images, fills, the gauge material, the grey material, sliced frames, Japanese text, buttons, a
// slider, an input field, a scroll list, a line, particles, canvases in sorting order), to check the
// drawing by eye and in tests.
#include <memory>
#include <vector>

#include "platform/animation.h"
#include "platform/engine.h"
#include "platform/ui.h"

class GalleryScene : public platform::Component {
  public:
    /// Fill samples whose amount sweeps from 0 to 1 and back, each a little behind the one before.
    std::vector<platform::Ref<platform::Image>> fillSamples;
    /// The gauge drawn through its material's "_FillAmount".
    std::shared_ptr<platform::Material> gaugeMaterial;
    platform::Ref<platform::ParticleSystem> burst;
    platform::Ref<platform::Slider> slider;
    platform::Ref<platform::Image> timerBar;  // a horizontal fill that follows the slider
    platform::Ref<platform::Text> sliderLabel;
    platform::Ref<platform::Text> clickLabel;
    platform::Ref<platform::Text> directionLabel;
    platform::Ref<platform::Text> inputLabel;
    /// Seconds per sweep of the fill samples and the gauge (0: they stand still).
    float sweepSeconds = 3;
    float burstInterval = 1.5f;

    int clicks = 0;
    void Start() override;
    void Update() override;
    /// Turns the radial samples the other way.
    void ToggleDirection();
    void CountClick();

  private:
    float time_ = 0;
    float nextBurst_ = 0;
};

void RegisterGalleryScene(platform::Engine& engine);
