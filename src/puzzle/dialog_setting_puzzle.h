#pragma once
// The play preparation dialog "Common/Dialog/PuzzleDialog": before every play the player picks
// boosters (one ticket each), pays with a heart or with three tickets, and picks what the play
// shows beside the board (the heroine's lines or a story unlocked by her high score). It shows the
// tickets left after the choices and the base score and combo rate the play starts with. Start
// writes the choices into the play's state and hands over to the opener's play action, which pays
// and changes scene.
#include <functional>
#include <string>
#include <vector>

#include "platform/animation.h"
#include "platform/engine.h"
#include "platform/object.h"
#include "platform/resources.h"
#include "platform/ui.h"
#include "sound/sound_manager.h"
#include "tables/reword_setting.h"

/// One entry of the story choice.
struct StoryData {
    /// Scenario number; 0 = no story.
    int StoryId = 0;
    std::string StoryText;
    platform::Sprite StoryIcon;
};

class DialogSettingPuzzle : public platform::Component {
  public:
    using Action = std::function<void()>;

    /// Colours of the figures: a negative ticket balance, and a figure raised by a booster.
    static constexpr platform::Color MINUS_COLOR = platform::Color::Hex(0xFF5A5F);
    static constexpr platform::Color BOOST_COLOR = platform::Color::Hex(0x4BE08A);
    static constexpr platform::Color PLAIN_COLOR = platform::Color::White();
    /// Tickets a play paid with tickets costs.
    static constexpr int TICKET_PLAY_COST = 3;

    platform::Ref<platform::Text> ticketNowCountText, ticketChangeCountText;
    platform::Ref<platform::Text> beforeScoreComboText;
    platform::Ref<platform::Text> scoreText, comboText;
    /// Tickets after the current choices (may be negative).
    int ticketChangeCount = 0;
    bool sumUpFlag = false;
    platform::Ref<platform::Image> sumUpImageObject;
    bool sumDoubleFlag = false;
    platform::Ref<platform::Image> sumDoubleObject;
    bool timeUpFlag = false;
    platform::Ref<platform::Image> timeUpObject;
    bool wildUpFlag = false;
    platform::Ref<platform::Image> wildUpObject;
    bool removeDistractionFlag = false;
    platform::Ref<platform::Image> removeDistractionObject;
    /// True: the play is paid with three tickets; false: with one heart.
    bool ticketPlayFlag = false;
    platform::Ref<platform::Image> ticketPlayObject, heartPlayObject;
    /// From the opener: pays for the play and starts it (runs before the dialog closes, so it can
    /// read ticketChangeCount and ticketPlayFlag).
    Action playActionEvent;
    /// From the opener: the offer of a rewarded video for one ticket.
    Action nonTicketAction;
    platform::Color unselectedColor{0.35f, 0.35f, 0.35f, 1};
    platform::Ref<SoundManager> soundManager;
    /// Base-score gain of the sum-up booster and combo gain of the double-up booster.
    int scoreUp = 100;
    float comboUp = 0.1f;
    platform::Ref<platform::Text> StoryName;
    platform::Ref<platform::Image> StoryImageIcon;
    /// The heroines' high-score reward tables by heroine number (entry 0 unused).
    std::vector<RewordSetting> characterHighScoreRewords;
    std::vector<StoryData> StoryList;
    int StorySelectIndex = 0;
    /// Picture of the "デフォルト" entry by heroine number.
    std::vector<platform::Sprite> DefaultIconSprites;

    // The layout's own parts.
    platform::Ref<platform::GameObject> window;
    platform::Ref<platform::Animator> animator;

    /// Keeps the sound manager and builds the story list.
    void SetInitialize(SoundManager* manager);
    /// Recomputes and redraws every figure.
    void UpdateTicketCount();
    void SetPlayActionEvent(Action playAction, Action nonTicket);

    void onTapSumUpButton();
    void onTapDoubleUpButton();
    void onTapPlusTimeButton();
    void onTapPlusWildButton();
    void onTapRemoveDistractionButton();
    void onTapTicketButton();
    void onTapHeartButton();
    void OnTapStoryRightBottun();
    void OnTapStoryLeftBottun();
    void OnTapStartButton();
    void OnTapNoButton();

    void ChoiceStoryListCreate();
    void SetStoryText();

    /// The chosen heroine's base score and combo rate for the next play, from the equipped icon and
    /// the heroine's own pluses (the home screen shows the same figures).
    static int PuzzleScoreFunction();
    static float PuzzleComboFunction();
    /// "10.00％" for a rate of 0.1.
    static std::string RateText(float rate);

    /// True once start or cancel closed the dialog (it goes when its closing animation ends).
    bool closing() const { return closing_; }

    void Awake() override;
    void Update() override;

  private:
    void Tint(const platform::Ref<platform::Image>& button, bool chosen);
    void Flip(bool& flag, const platform::Ref<platform::Image>& button);
    void PlaySe(const char* name);
    /// The refusal notice above this dialog; closing it runs `onClose`.
    void Refuse(const std::string& text, Action onClose);
    void Close();

    bool closing_ = false;
    float fitScale_ = 1;
};

/// Registers "Common/Dialog/PuzzleDialog".
void RegisterPuzzleDialog(platform::Engine& engine);
