#pragma once
// The result screen: a panel inside the puzzle scene, hidden during the play. The play controller
// hands it the play's figures (SetData); it tallies them into the saved record (high score,
// cumulative score, cumulative-score bonuses, the day's clear count), shows them, lets the heroine
// react, enters the score in today's ranking when it beats the best one sent today, and offers the
// ranking and home buttons.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "flow/play_session.h"
#include "platform/animation.h"
#include "platform/audio.h"
#include "platform/object.h"
#include "platform/routine.h"
#include "platform/ui.h"
#include "tables/animation_setting.h"
#include "tables/reword_setting.h"

class SceneChangeManager;
class SendLeaderBoard;
class SoundManager;

/// A heroine's reaction on the result screen: the parameters set in list order.
struct Reactions {
    std::string characterName;  // a label for the layout's reader
    std::vector<AnimationSetting> reactions;
};

class ResultManager : public platform::Component {
  public:
    platform::Ref<SoundManager> soundManager;
    platform::Ref<SceneChangeManager> sceneChangeManager;
    /// Kept for the scene's controls; not used here.
    platform::Ref<SendLeaderBoard> sendLeaderBoard;
    /// The panel's own animator (the result animation), looked up in SetManager.
    platform::Ref<platform::Animator> resultAnimetor;
    platform::Ref<platform::GameObject> RupinaCharacter, NerikaCharacter, YunonCharacter;
    /// Cumulative-score reward table per heroine number (entry 0 unused).
    std::vector<RewordSetting> sumRewordSettings;
    /// Reaction data per heroine number (entry 0 unused).
    std::vector<Reactions> niceReaction, goodReaction;
    bool reactionOfGood = false;
    /// Parameter animator of the heroine figure shown.
    platform::Ref<platform::Animator> reactionAnimator;
    platform::Ref<platform::Text> getScoreText, sumScoreText, maxChainText, clearPieceText, useBombCountText;
    platform::Ref<platform::GameObject> newObject;
    platform::Ref<platform::Image> scoreUpIcon, comboUpIcon, timePlusIcon, wildPlusIcon, blockLessIcon;
    platform::Color unselectedColor{0.5f, 0.5f, 0.5f, 1};
    bool newScoreFlag = false;
    int32_t rankingScore = 0;
    /// Bonus labels; each sits in a parent object hidden until a gain is shown.
    platform::Ref<platform::Text> scoreUpText, comboUpText;

    /// The home-screen controller that shares this panel takes the sound and scene managers
    /// through this hook when it is set (SetManager calls it).
    // NOTE: the home-screen controller does not sit on the panel yet; its SetManager plugs in here.
    std::function<void(SoundManager*, SceneChangeManager*)> homeControllerSetManager;
    /// Called when the result animation reaches the new-score check (the heroine speaks then).
    std::function<void()> onResultShown;

    /// The best score sent to today's ranking (stored preference "PP_TODAY_HIGH_SCORE", default 0).
    static int32_t todayHighScore();
    static void setTodayHighScore(int32_t value);

    /// Keeps the managers, looks up the panel's animator, shows the current heroine's figure and
    /// takes its animator for the reaction. Called while the play starts.
    void SetManager(SoundManager* sound, SceneChangeManager* scene, SendLeaderBoard* leaderBoard);
    /// The tally of the finished play into the saved record and the labels; saves the record.
    void SetData(const PlayFigures& play);
    /// The same for these figures, with the heroine and boosters of the current play session and
    /// the saved record's icon.
    void SetData(int32_t score, int32_t bomb, int32_t maxChain, int32_t clearPiece);
    /// Grants the current heroine's base-score and combo-rate rewards that `checkScore` reaches and
    /// that were not granted before, and shows the gains.
    void ScoreUpCheck(int32_t checkScore);
    /// Shows the new-record marker when this play set one (from the result animation).
    void NewScoreCheck();
    /// Plays the effect named like the clip, at pitch 1 (from the result animation).
    void PlaySound(const platform::AudioClip& audioClicp);

    void OnTapRankingButton();
    void OnTapHomeButton();

    /// The start step, once, when the panel first shows.
    void Start() override;

    platform::Routine GoodReaction();
    platform::Routine NiceReaction();

    /// The play as SetData received it, and its main figures (the ranking sends these, not the
    /// labels).
    PlayFigures figures;
    int32_t score = 0, bomb = 0, maxChain = 0, clearPiece = 0;
    /// The heroine's cumulative score after the tally (0 for no heroine).
    int32_t sumScore = 0;
    bool dataSet = false;

  private:
    platform::Routine React(const std::vector<Reactions>& table);
    void OpenCloseDialog(const std::string& text);
    /// Sends this play's entry once: `done(ok)` runs when it is answered. While the entry is out,
    /// a second call waits for the same answer; once it is taken, a call answers at once without
    /// sending (a play's record and its seed are good for one entry); after a failure the next
    /// call sends again.
    void SubmitRanking(std::function<void(bool)> done);

    enum class RankingPost { NotSent, Sending, Sent };
    RankingPost rankingPost_ = RankingPost::NotSent;
    int rankingPlay_ = 0;  ///< counts the plays SetData took, so that an answer names its play
    /// Who waits for the answer of the entry out (the one sent last).
    std::shared_ptr<std::vector<std::function<void(bool)>>> rankingWaiters_;
};
