#pragma once
// The story player. It reads a scenario ("Scenarios/" + its name) line by line and carries out
// each command: backgrounds, music and effects, the heroines' figures, lines typed out character
// by character with the speaker's mouth moving (in step with the line's voice when it has one),
// choices and jumps, waits, colour fades and wipes of its overlay, and stage effects.
//
// It runs in the story scene "Adventure" (taps advance, choices are offered, a skip button goes
// home, the end goes home) and beside the board during a play (puzzleEvent: taps are ignored,
// lines advance by themselves, choices are not offered, the end of the play stops it).
#include <array>
#include <string>
#include <vector>

#include "platform/animation.h"
#include "platform/object.h"
#include "platform/random.h"
#include "platform/routine.h"
#include "platform/ui.h"
#include "story/scenario_reader.h"
#include "tables/const.h"

class SoundManager;
class SceneChangeManager;

/// A numbered scenario of the list.
struct ScenarioSetting {
    int scenarioNumber = 0;
    /// The scenario's resource name under "Scenarios/".
    std::string file;
    /// Its title (the scenario list's third column).
    std::string title;
};

class AdventureMainManager : public platform::Component {
  public:
    /// Name of the prologue's scenario (set in the scene).
    std::string prlogeFile = "Prologue";
    std::vector<ScenarioSetting> scenarioFileNames;
    /// Delay after each typed character, in seconds.
    float textSpeed = 0.2f;
    /// Pause characters: "、", "…", "。".
    std::vector<std::string> WaitChartext{"、", "…", "。"};
    platform::Ref<platform::Image> backGraundImage;
    platform::Ref<platform::GameObject> charactor1, charactor2, charactor3;
    /// Speaker name; its parent's parent is the name plate.
    platform::Ref<platform::Text> nameText;
    platform::Ref<platform::Text> messageText;
    /// Choice labels; each one's parent is its button (animator with bool "End", trigger "Choice").
    platform::Ref<platform::Text> choice1, choice2, choice3;
    platform::Ref<platform::Image> imageEffect;
    std::string readFileName;
    std::vector<std::string> scenarioListText;
    bool clickCheck = false;
    bool clickAllText = false;
    std::string choiceSelect;
    platform::Ref<SoundManager> soundManager;
    platform::Ref<SceneChangeManager> managerScript;
    platform::RoutineHandle novelTextPipRoutine;
    bool noTapFlag = false;
    std::vector<platform::Ref<platform::GameObject>> stageEffects;
    /// A story play beside the board (set by the play).
    bool puzzleEvent = false;
    /// The play's time is over: reading stops at the next line.
    bool puzzleFinish = false;
    platform::RoutineHandle readingScenarioCortin;

    /// Seconds a finished line stays in a story play before the next one.
    float autoAdvanceSeconds = 2.5f;
    /// Shown while choices are offered: it takes the taps around the buttons.
    platform::Ref<platform::GameObject> choiceBlocker;

    void Start() override;

    /// The tap on the text window.
    void TapNext();
    /// The tap on a choice button; `textObject` is that choice's label.
    void TapChoiceSelectNext(platform::Text* textObject);
    /// The story scene's skip button.
    void OnTapSkipButton();
    /// Pause and resume from the play's menu: both routines (and a running fade) stand still.
    void StopAdventureEvent();
    void StartAdventureEvent();

    platform::Routine NovelTextPip(std::string message);
    void SetBackGraundImage(const std::string& imageName);
    static Const::SCENE_CHANGE GetFeedType(const std::string& type);
    void feedEffect(Const::SCENE_CHANGE feedType, float color_r, float color_g, float color_b, float color_a,
                    float effectTime, bool feedIn);

    /// The scenario for `index` (0: the prologue), or "" when the list has no such number.
    std::string FileFor(int index) const;
    /// True once reading has stopped (end of file, time up, or no file).
    bool finished() const { return finished_; }
    /// Lines carried out so far (1-based numbers, in order; tests and the dump).
    const std::vector<int>& linesRead() const { return linesRead_; }
    /// True when a typed line waits for the tap that advances.
    bool WaitingForTap() const {
        return waitFor_ == WaitFor::Click && !noTapFlag && !clickCheck && !puzzleEvent;
    }
    /// True while the reading is paused from the play's menu.
    bool paused() const { return paused_; }
    /// Logged when the selected scenario cannot be read.
    static constexpr const char* kNotFound = "シナリオファイルが見つかりません。";

  private:
    platform::Routine ReadingScenario();
    platform::Routine FeedRoutine(Const::SCENE_CHANGE feedType, platform::Color color, float effectTime,
                                  bool feedIn, uint64_t serial);
    void Carry(const std::vector<std::string>& f, int lineNumber);
    void EndOfStory();
    void FocusSpeaker(int figure);
    platform::GameObject* Figure(int number) const;
    platform::Animator* FigureParameters(int number) const;
    platform::Animator* MouthAnimator() const;
    void SetMouth(int mouthId);
    platform::GameObject* NamePlate() const;
    platform::GameObject* ChoiceButton(int number) const;
    float VoiceLoudness() const;
    bool VoicePlaying() const;
    bool IsPauseCharacter(const std::string& ch) const;

    /// What the reading routine waits for after carrying out a line.
    enum class WaitFor { None, Click, Choice, Frames };
    WaitFor waitFor_ = WaitFor::None;
    int waitFrames_ = 0;

    std::vector<bool> badLines_;
    std::vector<int> linesRead_;
    std::string voiceName_;
    platform::RoutineHandle feedRoutine_;
    uint64_t feedSerial_ = 0;
    platform::RandomSource random_;
    bool finished_ = false;
    bool paused_ = false;
    bool started_ = false;
};

/// Reads the scenario list (resources/Scenarios/ScenarioList.tsv): entry 0 names the prologue.
/// A malformed row is logged with its line and left out.
void LoadScenarioList(AdventureMainManager& adv);

/// Registers the story scene "Adventure" and the tutorial dialog's template.
void RegisterStoryContent(platform::Engine& engine);

/// Builds the story player's view beside the board into `window` (the heroine's frame of the play)
/// and `messageParent` (where the play's message box sits): background, figures, name and line,
/// overlay and stage effects, and fills the player's fields. The play calls it for a story play.
void BuildStoryBesideBoard(AdventureMainManager& adv, platform::GameObject* window,
                           platform::GameObject* messageParent);
