#pragma once
// The score pop-up of a clear: "+" and the clear's points, rising over the pieces and fading out;
// destroyed 3 seconds after it appears. A newer pop-up makes the older ones fade at once, so that
// quick clears never pile their numbers on each other.
#include <cstdint>

#include "platform/object.h"

class PuzzleManager;

class GetScoreText : public platform::Component {
  public:
    /// Seconds fully shown, then seconds of the fade.
    static constexpr float SHOWN_SECONDS = 0.9f;
    static constexpr float FADE_SECONDS = 0.6f;
    /// Seconds of the fade of a pop-up that a newer one replaces.
    static constexpr float REPLACED_FADE_SECONDS = 0.15f;

    void Start() override;
    void Update() override;
    /// How much of the pop-up shows now (1 opaque, 0 gone).
    float alpha() const { return alpha_; }

  private:
    platform::Routine DestroyLater();
    platform::Ref<PuzzleManager> play_;
    int64_t order_ = 0;
    float age_ = 0;
    float alpha_ = 1;
};
