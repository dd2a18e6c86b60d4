#pragma once
// The press, flick and tap area over the heroines of the home screen: a press starts a flick, the
// release ends it, and a tap (a release near the press) on a heroine's bust or elsewhere on her is
// handed to the home screen's controller.
#include <vector>

#include "platform/engine.h"
#include "platform/object.h"

class CharactorSelectManager;

class HomeTouchArea : public platform::Component {
  public:
    struct Bust {
        platform::Ref<platform::GameObject> area;
        int chara = 0;
    };
    platform::Ref<CharactorSelectManager> manager;
    /// The bust areas of the figures, each with its heroine's number.
    std::vector<Bust> busts;
    /// A release farther than this from the press is a flick or a slide, not a tap.
    float tapSlop = 16;

    uint32_t PointerEventMask() const override {
        return platform::kPointerDown | platform::kPointerUp | platform::kPointerClick;
    }
    void OnPointerDown(platform::PointerEventData& e) override;
    void OnPointerUp(platform::PointerEventData& e) override;
    void OnPointerClick(platform::PointerEventData& e) override;
};
