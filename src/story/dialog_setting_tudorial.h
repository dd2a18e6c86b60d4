#pragma once
// The tutorial dialog "Common/Dialog/TutorialDialog": a small illustrated manual. A table of
// contents opens pages (pictures from the game's own art with their explanations), the return
// button goes back to the contents at the place they were scrolled to, and four buttons play the
// four tutorial stories (scenarios 1001 to 1004) in the story scene.
#include <functional>
#include <string>
#include <vector>

#include "platform/animation.h"
#include "platform/engine.h"
#include "platform/object.h"
#include "platform/ui.h"

class SoundManager;
class SceneChangeManager;

class DialogSettingTudorial : public platform::Component {
  public:
    platform::Ref<SoundManager> soundManager;
    platform::Ref<SceneChangeManager> managerScript;
    /// Stored by SetPlayActionEvent; the dialog does not run it.
    std::function<void()> closeActionEvent;
    platform::Ref<platform::Button> returnButton;
    platform::Ref<platform::GameObject> tableContents;
    platform::Ref<platform::GameObject> nowViewContents;
    /// The scrolled content area.
    platform::Ref<platform::GameObject> contentsView;
    platform::Vec2 contentsViewVector{0, 0};

    // The template's own parts: the pages, and the content height each one needs.
    std::vector<platform::Ref<platform::GameObject>> pages;
    std::vector<float> pageHeights;
    float contentsHeight = 0;
    platform::Ref<platform::Canvas> canvas;
    platform::Ref<platform::GameObject> window;
    /// Opening and closing, as every dialog has them.
    platform::Ref<platform::Animator> animator;

    /// Keeps the sound manager, takes the resident scene-change manager from "Manager", and makes
    /// the return button not interactable.
    void SetInitialize(SoundManager* manager);
    /// Opens a page: it starts at its top, and the contents' scroll position is kept for the return.
    void OnTapContentsButton(platform::GameObject* content);
    /// Back to the contents, at the position they had.
    void OnTapReturnButton();
    void OnTapCloseButton();
    void OnTapTutorial1Button() { PlayTutorial(1); }
    void OnTapTutorial2Button() { PlayTutorial(2); }
    void OnTapTutorial3Button() { PlayTutorial(3); }
    void OnTapTutorial4Button() { PlayTutorial(4); }
    void SetPlayActionEvent(std::function<void()> closeAction) { closeActionEvent = std::move(closeAction); }
    /// True once the close button was tapped: the dialog plays its closing and then goes.
    bool closing() const { return closing_; }
    void Awake() override;

  private:
    void PlayTutorial(int n);
    void PlaySe(const char* name);
    void SetContentHeight(float height);
    bool closing_ = false;
};

/// Registers "Common/Dialog/TutorialDialog".
void RegisterTutorialDialog(platform::Engine& engine);
