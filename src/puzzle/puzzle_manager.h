#pragma once
// The puzzle scene's controller: one timed play from the moment the scene opens until the result
// screen takes over. It owns the clock, the affection gauge (whose filling releases bombs), the
// blocker timer, the happening markers, the score with its roll-up and the difference to the next
// high-score target, the pause, the tickets found and the hand-over to the result screen. It is
// the play's state (PlayState), which the board, chain, scoring, bomb and happening code reach
// through it.
#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/animation.h"
#include "platform/engine.h"
#include "platform/object.h"
#include "platform/routine.h"
#include "platform/ui.h"
#include "puzzle/happening_events.h"
#include "puzzle/puzzle_vanishing.h"
#include "tables/message_kind.h"
#include "tables/reword_setting.h"

class PuzzleDrag;
class PuzzleBoardTocuh;
class BomButton;
class PuzzleCharactorController;
class ResultManager;
class SendLeaderBoard;
class SceneChangeManager;
class AdventureMainManager;

class PuzzleManager : public platform::Component, public PlayState {
  public:
    // NOTE: the play state shared by the play's own classes is the PlayState this controller is
    // (score, startFlag, the chain, ...); the settings the preparation writes, the heroine and the
    // story are in the PlaySession; the result screen gets PlayFigures.
    PlayState& state() { return *this; }
    const PlayState& state() const { return *this; }

    // ---- the scene's fields, filled by the layout ----
    platform::Ref<platform::GameObject> rect;
    std::vector<platform::Template> puzzlePiece;
    platform::Ref<platform::GameObject> puzzleBoard;
    std::vector<platform::Ref<PuzzleBoardTocuh>> dragArea;
    platform::Template puzzleBlocker, puzzleBom, puzzleWild;
    float seconds = 0;
    float nowSeconds = 0;
    platform::Ref<platform::Image> puzzleTimer;
    platform::Ref<platform::Image> puzzleHeart;
    float heart = 0;
    platform::Ref<platform::Text> scoreText, highScoreText, nextHighScoreText, highScoreSabun;
    platform::Template GetScore;
    std::deque<std::array<Vec3, PuzzleConst::CHAIN_SLOTS>> piecePointQueue;
    bool isCreatePiece = false;
    int32_t formBonusCount = 0;
    int32_t scoreRollSpead = 42;
    int32_t wildGenerate = PuzzleConst::WILDCARD;
    bool firstAttack = true;
    int32_t twentyComboCount = 0, tenComboCount = 0;
    float formBonusFunction = 1;
    bool finishImageFlag = false;
    platform::Ref<platform::Text> chainText;
    platform::Ref<platform::Animator> chainAnimator;
    platform::Ref<platform::GameObject> manager;
    platform::Ref<SceneChangeManager> managerScript;
    platform::Ref<platform::GameObject> timerObject, pauseButton;
    platform::Ref<platform::GameObject> mainCanvas;
    std::vector<platform::Ref<PuzzleDrag>> PuzzleDragList;
    std::vector<platform::Ref<BomButton>> BomButtonList;
    platform::Template finishObject;
    int32_t lastCount = 5;
    platform::Ref<ResultManager> resultManager;
    platform::Ref<SendLeaderBoard> sendLeaderBoard;
    platform::Ref<PuzzleCharactorController> puzzleCharactor;
    double waitTextCount = 0;
    platform::Ref<platform::GameObject> favorityUpEffect;
    float blockerTime = PuzzleConst::BLOCK_SECOND;
    std::array<platform::Ref<platform::GameObject>, 3> happninngIcon;
    std::array<float, 3> happningTime{};
    platform::Ref<platform::GameObject> blockerEffect;
    platform::Ref<platform::Animator> HappningAnimator;
    platform::Ref<platform::Text> happeningText;
    int32_t happningScoreUp = 0;
    float happningComboUp = 0;
    std::shared_ptr<platform::Material> grayscaleMaterial;
    std::vector<platform::Ref<platform::GameObject>> happeningEventIcon;
    platform::Ref<platform::Text> getTicketText;
    int32_t tikectCount = 0;
    std::array<platform::RoutineHandle, 3> HappningAction;
    float HappningWaitTime = 0;
    platform::Ref<platform::Text> timerText;
    std::shared_ptr<platform::Material> heartMaterial;
    std::vector<RewordSetting> highScoreRewords;
    int32_t nextHighScoreValue = 0;
    platform::Ref<AdventureMainManager> adventureMain;
    bool storyFlag = false;
    /// Ticket drop weights in drawing order (count, weight); they add up to 100.
    std::vector<std::pair<int32_t, float>> ticketDropDict = {{0, 80},   {1, 7},    {2, 5},     {3, 3},
                                                             {4, 1.5f}, {5, 1},    {6, 0.75f}, {7, 0.5f},
                                                             {8, 0.5f}, {9, 0.5f}, {10, 0.25f}};

    // ---- operations ----
    void Start() override;
    void Update() override;
    platform::Routine loop();
    void GameStart();
    /// Empties the board and fills it anew.
    void PuzzleReset();
    platform::Routine PuzzleResetRoutine();
    /// Refills the positions of the chain slots (started after every clear and bomb).
    platform::Routine PuzzleGenerateRoutine();
    /// Scores the pieces in the chain state and starts the refill.
    void PuzzleGenerate();
    platform::Routine BomGenerate();
    platform::Routine BlockGenerate();
    /// The happenings (happening.cpp), handed over by the play scene.
    HappeningEvents happenings;
    void SetHappningEvent();
    /// Places the markers at these drawn levels (sorted largest first), dropping each one that
    /// lies within 0.1 of an earlier one.
    void PlaceHappeningMarkers(std::array<float, 3> drawn);
    platform::Routine HappninngEventAction();
    platform::Routine Finish();
    void OnTapMenuButton();
    void getTicketEvent(int ticketCount);
    int32_t getTicketCount();

    /// The current fill of the timer bar (nowSeconds / seconds, 0 to 1).
    float timerFill() const;
    /// Speaks a line through the heroine beside the board.
    void Speak(MessageKind::MessageType type);
    /// Frame (engine frame count) in which the scene started.
    int64_t sceneStartFrame() const { return sceneStartFrame_; }
    /// The shown score (what the roll-up has reached).
    int32_t shownScore() const;

    /// The controller of the running puzzle scene of the current engine, or null.
    static PuzzleManager* Current();
    void OnDestroy() override;

  private:
    platform::Routine PlaceSpecial(bool bom);
    void ShowScore(int32_t shown);
    int64_t sceneStartFrame_ = -1;
    int32_t shownScore_ = 0;
};
