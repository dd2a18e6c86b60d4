#pragma once
// The heroine who comments on the play (and, on the home screen, answers a tap): she says a line
// of the situation, chosen among those allowed on this stage and at her cumulative score, the text
// types into her message box in step with the voice, and her mouth follows its loudness.
//
// The play calls voiceText(situation); the home screen calls SetSelectMenuVoiceText(other).
#include <cstdint>
#include <vector>

#include "platform/animation.h"
#include "platform/object.h"
#include "platform/random.h"
#include "platform/routine.h"
#include "platform/ui.h"
#include "tables/message_kind.h"

class SoundManager;

/// A stage the play may be drawn on: its background and an optional effect object.
struct BackgraundImages {
    StageType stageType = StageType::All;
    platform::Sprite image;
    platform::Ref<platform::GameObject> stageEffect;
};

class PuzzleCharactorController : public platform::Component {
  public:
    platform::Ref<platform::GameObject> messageBox;
    platform::Ref<platform::Text> messageText;
    platform::Ref<platform::GameObject> charactorRupina;
    MessageSet rupinaMessageSet;
    platform::Ref<platform::GameObject> charactorNerika;
    MessageSet nerikaMessageSet;
    platform::Ref<platform::GameObject> charactorYunon;
    MessageSet yunonMessageSet;
    platform::RoutineHandle NovelTextPipAction;
    int randomTextRate = 0;
    platform::Ref<platform::Image> backGraund;
    std::vector<BackgraundImages> backgraundImages;
    platform::Ref<platform::Animator> charactorAnimator;
    int sumScore = 0;
    StageType playStageType = StageType::All;
    bool finishFlag = false;
    platform::Ref<SoundManager> soundManager;

    /// The heroine speaking (1 to 3; any other number has no lines), set by the layout.
    int chara = 1;
    /// True in the play (the start picks the stage and says the start line); false on the home screen.
    bool puzzleScene = true;

    void Start() override;
    void voiceText(MessageKind::MessageType messageType);
    /// The home screen's line: with `other` a line of the other list, else one of the play's lists.
    void SetSelectMenuVoiceText(bool other);
    /// The result screen's line: one of her closing lines (any stage).
    void SayClosingLine();
    /// True while a line is being typed.
    bool CheckDispMessage() const { return NovelTextPipAction.running(); }
    /// The largest number of lines of the three heroines' sets (the reward list's voice rows).
    int GetRewordVoiceMaxCount() const;

    /// The lines of `list` allowed on this stage at this cumulative score.
    std::vector<MessageKind> getMessageKinds(const std::vector<MessageKind>& list) const;
    /// The set of the speaking heroine (empty for a number outside 1 to 3).
    const MessageSet& CurrentSet() const;
    /// The sum of squares below which the voice counts as silent (the mouth takes its pause shape).
    static constexpr float kSilence = 0.01f;
    /// The situations asked for so far, oldest first (tests, the dump).
    const std::vector<MessageKind::MessageType>& spoken() const { return spoken_; }
    /// The line started last, or null.
    const MessageKind* lastLine() const { return hasLast_ ? &last_ : nullptr; }

  private:
    /// Types one line; `typing` numbers it, and a newer line ends it.
    platform::Routine NovelTextPip(std::string message, uint64_t typing);
    /// Plays the line's voice and starts typing it (the gate has let it through); with `pose` the
    /// figure takes a new pose and the line's face first.
    void Say(const MessageKind& line, bool pose);
    platform::GameObject* Figure() const;
    SoundManager* Sound();
    bool StoryRunning() const;
    /// The loudness of the voice's last 1024 output samples (sum of squares).
    float VoiceLoudness() const;

    platform::RandomSource random_;
    std::vector<MessageKind::MessageType> spoken_;
    uint64_t typing_ = 0;
    MessageKind last_;
    bool hasLast_ = false;
};
