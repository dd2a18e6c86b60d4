#pragma once
// The score-reward list "Common/Dialog/RewordDialog": for the shown heroine, her cumulative-score
// rewards (with the voice lines that her cumulative score unlocks, interleaved by threshold) or her
// high-score rewards. Rows are locked below their threshold, stamped once received, and claimed with
// a button: hearts, tickets and icons here, stories by going to the story scene; base-score and
// combo-rate rewards are granted by the result screen.
//
// The heroines' lines come from the lines tables (tables/message_set.h), or as values given at
// registration.
#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/animation.h"
#include "platform/engine.h"
#include "platform/object.h"
#include "platform/resources.h"
#include "platform/ui.h"
#include "tables/reword_setting.h"

class SoundManager;

/// A heroine's line as the reward list shows it.
struct RewordVoice {
    std::string message;
    std::string voiceFileName;
    /// The cumulative score that unlocks it; 0 = always said, never listed.
    int lovePointFlag = 0;
};

/// Every line of heroine 1 to 3 (index 0 unused), all situations in their fixed order.
using RewordVoiceLines = std::array<std::vector<RewordVoice>, 4>;
/// The heroines' lines of the lines tables.
RewordVoiceLines RewordVoicesOfTables();

/// One row: a reward entry or a voice line.
class RewordItem : public platform::Component {
  public:
    platform::Ref<platform::Text> score;
    platform::Ref<platform::Image> image;
    platform::Ref<platform::Text> discript;
    platform::Ref<platform::Text> buttonText;
    /// The "received" stamp.
    platform::Ref<platform::GameObject> getObject;
    /// The "locked" cover.
    platform::Ref<platform::GameObject> LockObject;
    platform::Ref<platform::Button> GetButton;
    platform::Ref<platform::Button> ViewButton;
    platform::Ref<SoundManager> soundManager;
    /// Runs after a claim changed what the home screen shows (hearts, tickets, base values).
    std::function<void()> charactorSelectManager;
    /// The entry of a reward row.
    EventStatus eventData;
    /// The line of a voice row.
    RewordVoice messageKind;
    /// The heroine whose list the row is in.
    int charactorIndex = 1;

    /// Fills a reward row from its entry, compared with `Score`.
    void SetRewordItemData(const EventStatus& entry, int Score);
    /// Fills a voice row from its line, compared with `Score`, with the heroine's voice icon.
    void SetRewordItemData(const RewordVoice& line, int Score, const platform::Sprite& sprite);
    /// Both buttons of a reward row: the claim of its entry.
    void OnTapReword();
    /// The button of a voice row: plays the line.
    void OnTapVoice();

  private:
    void PlaySe(const char* name);
    void MarkReceived();
    class DialogSetting* Notice(const std::string& text, const platform::Sprite& sprite);
};

class RewordManager : public platform::Component {
  public:
    struct rewordClass {
        int charactorNumber = 1;
        RewardTableKind rewordType = RewardTableKind::Sum;
        RewordSetting rewordData;
    };
    struct rewordVoiceClass {
        int charactorNumber = 1;
        std::vector<RewordVoice> messageSet;
    };

    int selectCharactorIndex = 1;
    std::vector<platform::Ref<RewordItem>> _objectPool;
    std::vector<platform::Ref<RewordItem>> _objectVoicePool;
    std::vector<rewordClass> rewordDatas;
    /// Entry heroine - 1 belongs to heroine h.
    std::vector<rewordVoiceClass> rewordVoiceDatas;
    platform::Ref<platform::GameObject> rewordContentObject;
    platform::Template RewordItemObject, RewordVoiceObject;
    platform::Ref<SoundManager> soundManager;
    std::function<void()> charactorSelectManager;
    platform::Ref<platform::Text> Score;
    platform::Ref<platform::GameObject> SumScoreButtonDisp, HighScoreButtonDisp;
    platform::Sprite Heart, ScoreUp, ComboUp, Ticket, Story, Cg;
    platform::Sprite VoiceRupina, VoiceNerika, VoiceYunon;
    /// The heroines' lines; read from the lines tables when the list first needs them if unset.
    std::optional<RewordVoiceLines> voiceLines;

    // The layout's own parts.
    /// Opening and closing, as every dialog.
    platform::Ref<platform::Animator> animator;
    platform::Ref<platform::Text> titleText;
    /// Height of a row in canvas units.
    float rowHeight = 72;
    /// Runs when the list is closed.
    std::function<void()> onClose;

    /// Gives the rows the sound manager and the home screen's refresh, and creates the voice rows.
    void SetManager(SoundManager* sound, std::function<void()> charactorSelect);
    /// Shows heroine `charactorId`'s list of that kind.
    void SetRewordDatas(int charactorId, RewardTableKind rewordType);
    /// The heroine's cumulative (Sum) or high (High) score; 0 for a number outside 1 to 3.
    static int GetScore(int selectCharactorIndex, RewardTableKind rewordType);
    void OnTapSumButton();
    void OnTapHighButton();
    void OnTapReturnButton();

    RewardTableKind shownType() const { return shownType_; }

    void Awake() override;
    void Start() override;

  private:
    void SetDefaultImage(EventStatus& entry) const;
    void Relayout();
    bool managed_ = false;
    bool closing_ = false;
    RewardTableKind shownType_ = RewardTableKind::Sum;
};

/// Opens "Common/Dialog/RewordDialog" over the current scene with heroine `heroine`'s cumulative
/// list (the home screen's reward button); `refresh` runs after each claim, `onClose` when the
/// player leaves it. Null when the template is missing.
RewordManager* OpenRewordDialog(SoundManager* sound, int heroine, std::function<void()> refresh = {},
                                std::function<void()> onClose = {});

/// Registers "Common/Dialog/RewordDialog" with the heroines' lines and rewards of the tables, its
/// rows "Common/Dialog/RewordItem" and "Common/Dialog/RewordVoiceItem", and the development scene
/// "RewordGallery" (the list alone over the home background).
void RegisterRewardDialog(platform::Engine& engine);
/// The same with the lines and the reward tables given, by heroine number (index 0 unused).
void RegisterRewardDialog(platform::Engine& engine, RewordVoiceLines voices, std::vector<RewordSetting> sum,
                          std::vector<RewordSetting> high);
