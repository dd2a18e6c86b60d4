#pragma once
// The home screen's controller: the chosen heroine with her base score and combo rate, the five
// hearts and their recovery, the tickets, the name plate, the rank badge, and the buttons that open
// everything else. It also owns the game's notion of the current time: each start and each resume
// asks the server for its clock, and until the answer has arrived the screen stands still (time
// scale 0). Server now = the device's local time + timeGap.
//
// The same component sits, disabled, on the result screen, which only calls SetManager on it; a
// disabled instance does nothing on its own.
#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/animation.h"
#include "platform/date_time.h"
#include "platform/object.h"
#include "platform/resources.h"
#include "platform/routine.h"
#include "platform/ui.h"
#include "protocol/server_records.h"
#include "protocol/wrapper.h"
#include "record/hearts.h"
#include "store/dialog_setting_shop.h"

class SoundManager;
class SceneChangeManager;
class ServerConnection;
class CharacterSelect;
class PuzzleCharactorController;
class VideoAdController;
class EventBunner;

class CharactorSelectManager : public platform::Component, public ShopHost {
  public:
    platform::Ref<platform::Animator> charactorsAnimator;
    platform::Ref<platform::Animator> frontCanvusAnimator;
    std::vector<platform::Ref<platform::GameObject>> hearts;
    platform::Ref<platform::Text> heartAtTimeText;
    platform::Ref<platform::Text> ticketCount;
    platform::Sprite ticketImage;
    platform::Ref<platform::Text> scoreText;
    platform::Ref<platform::Image> scoreSliderImage;
    platform::Ref<platform::Text> comboText;
    platform::Ref<platform::Image> comboSliderImage;
    static constexpr int MAX_POINT = Hearts::MAX;
    /// Seconds to the next heart, as of the last update.
    double restRecoveryTime = 0;
    /// Seconds per heart: 360, or 300 while icon 18 is equipped.
    int RecoverySeconds = Hearts::RECOVERY_UNIT_SECONDS;
    platform::Ref<SoundManager> soundManager;
    platform::Ref<SceneChangeManager> managerScript;
    platform::Ref<VideoAdController> videoAdController;
    /// Pointer position when the press in progress on the flick area began (see touchPressed).
    platform::Vec2 touchStartPos{0, 0};
    platform::Vec2 touchEndPos{0, 0};
    /// True while a press on the flick area is in progress. NOTE: a flag of its own, since every
    /// position, (0, 0) included, is a place the player can press.
    bool touchPressed = false;
    /// Horizontal travel in screen pixels a release must exceed to count as a flick.
    float flickDirection = 120;
    /// True for 0.25 s after a heroine switch.
    bool processWait = false;
    /// True while the per-frame work is suspended.
    bool updateWait = false;
    /// The home screen's own controls (its canvas): they take no tap until the screen is live
    /// (the server clock is in and the first-play set-up has run), nor while it waits again.
    platform::Ref<platform::CanvasGroup> inputGroup;
    /// Whether the home screen is live: the clock arrived and the start-up checks ran.
    bool isLive() const { return live_; }
    /// The last server time received; MaxValue() stands for not received.
    platform::DateTime serverTime = platform::DateTime::MaxValue();
    /// The server clock's offset to the device's.
    std::chrono::seconds timeGap{0};
    platform::Ref<ServerConnection> serverScript;
    /// The play preparation dialog opened last, or none.
    platform::Ref<platform::GameObject> dialogSettingPuzzle;
    platform::Ref<platform::GameObject> charactor_rupina;
    platform::Ref<platform::GameObject> charactor_nerika;
    platform::Ref<platform::GameObject> charactor_yunon;
    platform::Ref<platform::InputField> namePlate;
    /// The player's overall rank; absent in scenes without a rank badge.
    platform::Ref<platform::Text> rankingText;
    platform::Ref<platform::Image> rankImage;
    /// 0 none, 1 to 3 the first three places, 4 places 4 to 100, 5 101 to 300, 6 301 to 500.
    std::vector<platform::Sprite> rankImageSprites;
    /// The event banner; may be absent.
    platform::Ref<EventBunner> eventBunner;
    /// The carousel that shows the heroines (it follows the chosen one).
    platform::Ref<CharacterSelect> charactorCarousel;

    // Class-level values. The chosen heroine and the event are kept in the stored preferences
    // and mirrored into the running game's play session, which the play and the result screen read.
    /// The chosen heroine, 1 rupina, 2 nerika, 3 yunon ("PP_SELECT_CHARACTOR"; a stored 0, never
    /// chosen, is written back as 1).
    static int selectCharactorIndex();
    static void SetSelectCharactorIndex(int index);
    /// The running event's id and kind ("PP_GAME_EVENT_ID", "PP_GAME_EVENT_KIND").
    static int32_t gameEventID();
    static void SetGameEventID(int32_t id);
    static int32_t gameEventKind();
    static void SetGameEventKind(int32_t kind);
    /// The event special-reward marker ("PP_GAME_EVENT_SPECIAL_REWORD").
    static int32_t gameEventUserReword();
    static void SetGameEventUserReword(int32_t marker);
    /// True while an event is in progress (written by the event banner, read when a play ends).
    static bool gameEventPlayingFlag();
    static void SetGameEventPlayingFlag(bool playing);
    /// Fills the play session from the stored preferences (the home screen does it as it opens).
    static void LoadSessionFromPrefs();

    // Properties over the preferences and the saved record.
    std::string userId() const;
    void setUserId(const std::string& id);
    void setTodayHighScore(int score);
    int heartPoint() const;
    void setHeartPoint(int hearts);
    int ticketPoint() const;
    void setTicketPoint(int tickets);
    platform::DateTime lastRcoveryTime() const;
    void setLastRcoveryTime(platform::DateTime t);
    platform::DateTime premiumTicketTime() const;
    void setPremiumTicketTime(platform::DateTime t);
    platform::DateTime rankingRewordTime() const;
    void setRankingRewordTime(platform::DateTime t);
    int puzzleScore() const { return PuzzleScoreFunction(); }
    float puzzleCombo() const { return PuzzleComboFunction(); }
    /// Base score of the next play: the icon's base plus the heroine's score rewards.
    static int PuzzleScoreFunction();
    /// Combo rate of the next play: the heroine's combo rewards plus 0.1 plus the icon's.
    static float PuzzleComboFunction();

    void Awake() override;
    void Start() override;
    void Update() override;
    void OnDestroy() override;
    void OnApplicationPause(bool pauseStatus) override;

    // Bound to the controls of the home scene.
    /// isLeft true goes to the next heroine (1 -> 2 -> 3 -> 1), false to the previous one.
    void OnTapCharactorChangeButton(bool isLeft);
    void StartFlick();
    void EndFlick();
    void CharactorTap();
    void CharactorBastTap(int CharactorId);
    void OnTapPuzzleButton();
    void OnTapTicketButton();
    void OnTapMovieButton() override;
    void OnTapPrologeButton();
    void OnTapTutorialButton();
    void OnTapRewordButton();
    void OnTapIconButton();
    void OnTapRankingButton();
    void OnTapReturnButton();
    void OnTapMenuButton();
    void ChangePlayerName();

    // Called by other parts of the game.
    void UpdateScoreCombo();
    /// The first-play set-up and the daily grants; runs once the server clock has arrived.
    void FirstPlayCheck() override;
    /// The play action of the preparation dialog: pays (the tickets left after the choices, and a
    /// heart unless the play is paid with tickets), counts the play and changes scene to the play.
    void PuzzlePlayAction(int ticketChangeCount, bool ticketPlayFlag);
    /// Uses one heart if there is one.
    bool UseActionPoint();
    /// Adds the hearts that have come back since lastRcoveryTime and computes restRecoveryTime.
    void UpdateActionPointStatus();
    /// The countdown to the next heart, "mm:ss" ("00:00" with full hearts).
    std::string GetRestRecoveryTimeLabel() const;
    void SetManager(SoundManager* sound, SceneChangeManager* sceneChange);
    /// Waits `waitTime` seconds of game time, then runs `action`.
    platform::Routine DelayMethod(float waitTime, std::function<void()> action);
    void SetCharactorAnimation();
    void getMyRank();

    /// Server now: the device's local time plus timeGap.
    platform::DateTime ServerNow() const;
    /// The offset from the time of day alone: the dates are ignored, so it lies strictly between
    /// -24 and +24 hours.
    static std::chrono::seconds TimeGapOf(platform::DateTime server, platform::DateTime device);
    /// The badge picture for a rank text; nothing when the text is not an integer.
    static std::optional<int> RankBadgeIndex(std::string_view rankText);
    /// The countdown text of a remaining time: its minutes and seconds components, "{0:00}:{1:00}".
    static std::string FormatRestTime(double seconds);

    /// The record of one ranking row, and the list reader.
    template <typename T>
    using Wrapper = json_list::Wrapper<T>;
    static std::vector<RankingItemData> ListFromJson(std::string_view json, bool* ok = nullptr) {
        return json_list::ListFromJson<RankingItemData>(json, ok);
    }

    /// The line controller on the same object (the heroine's voiced lines).
    PuzzleCharactorController* charactorController() const;

  private:
    platform::Routine StartUp();
    platform::Routine PauseRoutine(bool pauseStatus);
    /// Asks the server for its clock and waits until the request has ended.
    platform::Routine ReceiveServerTime();
    void ShowConnectionError();
    /// Draws the hearts and the countdown after an update.
    void DrawHearts();
    /// Opens the named dialog template, or logs that it is not there yet; the sound plays either way.
    platform::GameObject* OpenDialog(const std::string& path, const char* sound);
    void SetRecoverySecondsFromIcon();
    bool frozeTime_ = false;
    bool live_ = false;
    bool startUpDone_ = false;
    void SetLive(bool live);
};

void RegisterHomeScene(platform::Engine& engine);
