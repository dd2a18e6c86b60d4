#pragma once
// "Common/Dialog/MenuDialog": the menu of the home screen and the pause menu of a play. Three
// volume sliders with their speaker pictures, the play music and the chain-and-clear sound pair
// with a preview of each, the backup and restore, the four documents, and, during a play, continue
// and abandon. Volumes and choices go to the stored preferences at each change.
//
// The backup and restore talk to the game server, which lives in a layer above this one: the game
// hands the menu both flows with SetMenuBackupActions when it registers its content.
#include <functional>

#include "platform/engine.h"
#include "platform/object.h"
#include "platform/routine.h"
#include "platform/ui.h"
#include "sound/sound_manager.h"

class CharactorSelectManager;

class DialogSettingMenu : public platform::Component {
  public:
    using Action = std::function<void()>;

    platform::Ref<SoundManager> soundManager;
    /// The home screen's controller when opened from it; none when opened from a play.
    platform::Ref<CharactorSelectManager> charactorSelectManager;
    platform::Ref<platform::Slider> BGM_Slider;
    platform::Ref<platform::Slider> SE_Slider;
    platform::Ref<platform::Slider> Voice_Slider;
    /// The music choice and the sound-pair choice, as their index (0-based).
    platform::Ref<platform::Text> BGMSetNumber;
    platform::Ref<platform::Text> SESetNumber;
    Action closeAction;
    Action interruptAction;
    platform::Ref<platform::GameObject> HomeMenuButton;
    platform::Ref<platform::GameObject> PuzzleMenuButton;
    platform::Ref<platform::GameObject> PuzzleBack;
    platform::Ref<platform::Image> BGMSliderButtonImage;
    platform::Ref<platform::Image> SESliderButtonImage;
    platform::Ref<platform::Image> VoiceSliderButtonImage;
    platform::Sprite MusicPlaySprite;
    platform::Sprite MusicStopSprite;

    // The layout's own parts: the name of the chosen music and sound pair under their numbers.
    platform::Ref<platform::Text> BGMSetName;
    platform::Ref<platform::Text> SESetName;
    platform::Ref<platform::Canvas> canvas;

    static constexpr const char* INTERRUPT_TITLE = "中断";
    static constexpr const char* INTERRUPT_TEXT = "パズルモードを中断して、ホーム画面に戻りますか？";
    /// Seconds between two chain sounds of the preview, until the clear sound, and before it.
    static constexpr float PREVIEW_CHAIN_STEP = 0.2f;
    static constexpr float PREVIEW_CHAIN_TIME = 1.7f;
    static constexpr float PREVIEW_CLEAR_DELAY = 0.2f;
    static constexpr float PREVIEW_PITCH_STEP = 0.02f;

    /// Keeps the sound manager and the home screen's controller (none from a play), sets each
    /// slider to its stored volume and applies it, and shows both choices.
    void SetInitialize(SoundManager* manager, platform::Ref<CharactorSelectManager> charactor = {});
    /// The play's menu: continue (closeAction) and abandon (interruptAction) instead of the home
    /// screen's close button, over a backdrop that hides the board.
    void SetAction(Action closeAction, Action interruptAction);

    void ChangeBGMVolume();
    void ChangeSEVolume();
    void ChangeVoiceVolume();
    /// Next and previous music, wrapping round the loaded clips; PlayBGMButton plays the chosen one.
    void ChangeBGMRightButton();
    void ChangeBGMLeftButton();
    void PlayBGMButton();
    /// Next and previous chain-and-clear pair, wrapping round; PlaySEButton previews the chosen
    /// pair: the chain sound about nine times with a rising pitch, then the clear sound.
    void ChangeSERightButton();
    void ChangeSELeftButton();
    void PlaySEButton();

    /// Runs closeAction (a play continues) and closes the menu.
    void OnTapCloseButton();
    /// Asks with a yes/no dialog; "yes" runs interruptAction and closes the menu, "no" leaves the
    /// menu open and the play paused.
    void OnTapIntterruptButton();
    void OnTapBackupSaveButton();
    void OnTapBackupLoadButton();
    void OnTapCreditButton();
    void OnTapKiyakuButton();
    void OnTapPolicyButton();
    void OnTapHoureiButton();

    /// True once the menu was closed (or left for the home screen); it takes no more taps.
    bool closing() const { return done_; }

  private:
    platform::Routine PreviewChain(int pairIndex);
    platform::Routine PreviewStop(platform::RoutineHandle chain, int pairIndex);
    void ShowChoices();
    void ShowDocument(const char* resource, const char* title, platform::TextAnchor anchor);
    void PlaySe(const char* name);
    void Close();

    bool done_ = false;
};

/// The backup flows the menu's two backup buttons start (each given the menu's sound manager and
/// the sorting order a dialog over the menu takes).
struct MenuBackupActions {
    std::function<void(SoundManager*, int sortingOrder)> backup;
    std::function<void(SoundManager*, int sortingOrder)> restore;
};
void SetMenuBackupActions(platform::Engine& engine, MenuBackupActions actions);

/// Registers the template "Common/Dialog/MenuDialog" unless one is registered already.
void RegisterMenuDialog(platform::Engine& engine);
