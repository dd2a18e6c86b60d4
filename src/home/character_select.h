#pragma once
// A carousel of three heroine pictures: the pictures stand at three fixed places, the one at the
// first place is drawn in front, and the arrows rotate them through the places with a 0.3 s slide.
// It only moves pictures; the chosen heroine is the home screen's.
#include <array>
#include <vector>

#include "platform/math.h"
#include "platform/object.h"
#include "platform/routine.h"

class CharacterSelect : public platform::Component {
  public:
    static constexpr float SLIDE_SECONDS = 0.3f;

    int characterNum = 3;
    /// The pictures in place order (built at start from A, B, C).
    std::vector<platform::Ref<platform::GameObject>> characterList;
    platform::Ref<platform::GameObject> characterA;
    platform::Ref<platform::GameObject> characterB;
    platform::Ref<platform::GameObject> characterC;
    /// The three places (anchored positions).
    std::array<platform::Vec2, 3> characterPos{};
    /// Rotation requests, set by the arrows; done in the next update.
    bool leftButton = false;
    bool rightButton = false;

    void Start() override;
    void Update() override;
    /// Sends every picture to its place: place 0 in front, then place 1, place 2 at the back.
    void CharacterPosSetting();
    /// Slides one picture from `pre` to `post` over SLIDE_SECONDS of game time.
    platform::Routine CharaMove(platform::Ref<platform::GameObject> character, platform::Vec2 pre,
                                platform::Vec2 post);
};

/// The arrows' components: they find the object "CharacterSelect" on their first click and ask
/// its carousel to rotate.
class LeftButton : public platform::Component {
  public:
    platform::Ref<platform::GameObject> characterSelect;
    platform::Ref<CharacterSelect> script;
    void OnClick();
};

class RightButton : public platform::Component {
  public:
    platform::Ref<platform::GameObject> characterSelect;
    platform::Ref<CharacterSelect> script;
    void OnClick();
};

/// Brings its object in front of its siblings whenever it is shown.
class ImageSort : public platform::Component {
  public:
    void OnEnable() override;
};
