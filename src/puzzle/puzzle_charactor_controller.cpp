/*
 * Picks a line for the speaking heroine, plays its voice, poses her figure and types the text
 * while the voice lasts. voiceText, SetSelectMenuVoiceText and SayClosingLine each filter message
 * lists through getMessageKinds, which reads playStageType and sumScore, so both must be set
 * before a choice is made. Each then starts a NovelTextPip routine with a new number from typing_;
 * an older routine compares its own number after its waits and stops without touching the shared
 * message box, text or mouth.
 */
#include "puzzle/puzzle_charactor_controller.h"

#include <algorithm>
#include <array>

#include "flow/play_session.h"
#include "heroine/heroine_figure.h"
#include "platform/engine.h"
#include "record/save_data.h"
#include "sound/sound_manager.h"
#include "tables/message_set.h"

namespace {

using MT = MessageKind::MessageType;

// Callers copy the result into sumScore, so a score that changes in the save data does not open
// new lines until the next Start, menu line or closing line.
int SumScoreOf(int chara) {
    const SaveData& s = SaveData::Instance();
    switch (chara) {
        case 1:
            return s.rupinaSumScore;
        case 2:
            return s.nerikaSumScore;
        case 3:
            return s.yunonSumScore;
        default:
            return 0;
    }
}

/// The figure's parameter animator (on its first child), or null.
platform::Animator* ParameterAnimator(platform::GameObject* figure) {
    if (figure == nullptr) return nullptr;
    // The figure's own parameterAnimator takes precedence; otherwise an Animator on the figure
    // object itself is used. The result can be null, so callers keep their previous
    // charactorAnimator in that case.
    if (auto* f = figure->GetComponent<HeroineFigure>(); f != nullptr && f->parameterAnimator)
        return f->parameterAnimator.get();
    return figure->GetComponent<platform::Animator>();
}

}  // namespace

void PuzzleCharactorController::Start() {
    // Lines draw from their own source, seeded from a copy of the game's: a seeded run says the same
    // lines, and what she says never changes the board of a replayed play.
    platform::RandomSource peek = platform::Random();
    random_.Seed((static_cast<uint64_t>(peek.NextU32()) << 32 | peek.NextU32()) ^ 0x9e3779b97f4a7c15ULL);
    rupinaMessageSet = message_set::ForHeroine(1);
    nerikaMessageSet = message_set::ForHeroine(2);
    yunonMessageSet = message_set::ForHeroine(3);
    // The random source and the three message sets are ready before this return, because the home
    // screen's lines need them too. Stage, animator and score are left to SetSelectMenuVoiceText
    // there.
    if (!puzzleScene) return;
    // A story told beside the board speaks instead of her.
    if (StoryRunning()) return;
    // Called for its side effect: it fills soundManager, which the loudness and typing code read
    // directly.
    Sound();
    const std::array<platform::Ref<platform::GameObject>, 3> figures{charactorRupina, charactorNerika,
                                                                     charactorYunon};
    for (int c = 1; c <= 3; ++c)
        if (platform::GameObject* f = figures[static_cast<size_t>(c - 1)].get()) f->SetActive(c == chara);
    if (platform::Animator* a = ParameterAnimator(Figure())) charactorAnimator = a;
    sumScore = SumScoreOf(chara);
    // Without a stage to draw, the start line is not said either.
    if (backgraundImages.empty()) return;
    const BackgraundImages& stage =
        backgraundImages[static_cast<size_t>(random_.RangeInt(0, static_cast<int>(backgraundImages.size())))];
    if (backGraund) backGraund->sprite = stage.image;
    // Has to precede voiceText, whose filter compares each line's stage with it.
    playStageType = stage.stageType;
    if (stage.stageEffect) stage.stageEffect->SetActive(true);
    voiceText(MT::StartPuzzle);
}

platform::GameObject* PuzzleCharactorController::Figure() const {
    switch (chara) {
        case 1:
            return charactorRupina.get();
        case 2:
            return charactorNerika.get();
        case 3:
            return charactorYunon.get();
        default:
            return nullptr;
    }
}

SoundManager* PuzzleCharactorController::Sound() {
    // Looked up on first use and then kept; while none is found, each call searches again and
    // returns null.
    if (!soundManager) soundManager = platform::FindObjectOfType<SoundManager>();
    return soundManager.get();
}

bool PuzzleCharactorController::StoryRunning() const {
    return puzzleScene && PlaySession::Current().SELECT_STORY_INDEX != 0;
}

const MessageSet& PuzzleCharactorController::CurrentSet() const {
    // Static because a reference is returned: voiceText keeps pointers into the set after this
    // call has ended.
    static const MessageSet none;
    switch (chara) {
        case 1:
            return rupinaMessageSet;
        case 2:
            return nerikaMessageSet;
        case 3:
            return yunonMessageSet;
        default:
            return none;
    }
}

// The score bound is inclusive: a line with lovePointFlag 500 is allowed at sumScore 500 but not
// at 499. When playStageType is All, only lines that are themselves marked All pass, since a
// stage-bound line matches neither test.
std::vector<MessageKind> PuzzleCharactorController::getMessageKinds(
    const std::vector<MessageKind>& list) const {
    std::vector<MessageKind> out;
    for (const MessageKind& m : list)
        if ((m.stageType == StageType::All || m.stageType == playStageType) && m.lovePointFlag <= sumScore)
            out.push_back(m);
    return out;
}

// Compares whole sets, without the stage and score filter, and takes the largest rather than the
// sum: 10, 14 and 12 lines give 14.
int PuzzleCharactorController::GetRewordVoiceMaxCount() const {
    size_t most = 0;
    for (const MessageSet* s : {&rupinaMessageSet, &nerikaMessageSet, &yunonMessageSet})
        most = std::max(most, s->AllList().size());
    return static_cast<int>(most);
}

void PuzzleCharactorController::voiceText(MT messageType) {
    // Recorded ahead of every test below, so the list holds situations asked for, including those
    // that led to no line; it stops growing at 100000 entries.
    if (spoken_.size() < 100000) spoken_.push_back(messageType);
    if (finishFlag || StoryRunning()) return;
    const MessageSet& set = CurrentSet();
    const std::vector<MessageKind>* list = nullptr;
    // A line is said only when the gate ends at 0. A range of 0 to 5 therefore lets about one
    // request in six through, 0 to 1 about half, and 0 to 0 every one; situations that leave the
    // gate alone always pass it.
    int gate = 0;
    switch (messageType) {
        case MT::StartPuzzle:
            list = &set.puzzleStart;
            break;
        case MT::WaitRandom:
            list = &set.waitRandom;
            gate = CheckDispMessage() ? -1 : 0;  // the idle line never interrupts
            break;
        case MT::DeleteMark:
            list = &set.deleteMarkBest;
            gate = random_.RangeIntInclusive(0, 5);
            break;
        case MT::DeleteGreat:
            list = &set.deleteMarkGreat;
            gate = random_.RangeIntInclusive(0, 0);
            break;
        case MT::DeleteAll:
            list = &set.deleteMarkAll;
            break;
        case MT::PopBomb:
            list = &set.popBomb;
            break;
        case MT::PopBlocker:
            list = &set.popBlocker;
            gate = random_.RangeIntInclusive(0, 1);
            break;
        case MT::FinishPuzzle:
            list = &set.puzzleFinish;
            // Set even if no closing line turns out to be eligible; from here on voiceText says
            // nothing more.
            finishFlag = true;
            break;
        case MT::PositiveHappening:
            list = &set.positiveHappening;
            break;
        case MT::NegativeHappening:
            list = &set.negativeHappening;
            break;
    }
    if (list == nullptr) return;
    randomTextRate = gate;
    const std::vector<MessageKind> eligible = getMessageKinds(*list);
    if (eligible.empty()) return;
    const MessageKind& line =
        eligible[static_cast<size_t>(random_.RangeInt(0, static_cast<int>(eligible.size())))];
    // Tested after the line has been drawn, so a request held back by the gate still uses up that
    // draw from random_.
    if (randomTextRate != 0) return;
    Say(line, true);
}

void PuzzleCharactorController::SetSelectMenuVoiceText(bool other) {
    // Start returns before setting stage, animator and score when puzzleScene is false, so they
    // are refreshed on each call.
    playStageType = StageType::All;
    if (platform::Animator* a = ParameterAnimator(Figure())) charactorAnimator = a;
    sumScore = SumScoreOf(chara);
    const MessageSet& set = CurrentSet();
    std::vector<MessageKind> candidates;
    if (other) {
        candidates = getMessageKinds(set.other);
    } else {
        // The lists are pooled before drawing, so each eligible line has the same chance, not each
        // situation: a list with 8 lines is heard four times as often as one with 2.
        for (const auto* list : {&set.puzzleStart, &set.deleteMarkAll, &set.deleteMarkBest,
                                 &set.deleteMarkGreat, &set.popBomb, &set.popBlocker, &set.puzzleFinish,
                                 &set.negativeHappening, &set.positiveHappening, &set.waitRandom}) {
            auto some = getMessageKinds(*list);
            candidates.insert(candidates.end(), some.begin(), some.end());
        }
    }
    if (candidates.empty()) return;
    const MessageKind& line =
        candidates[static_cast<size_t>(random_.RangeInt(0, static_cast<int>(candidates.size())))];
    if (SoundManager* s = Sound()) s->PlayVoiceByName(line.voiceFileName);
    // The new voice has already been requested at this point; a line still being typed keeps its
    // text, its pose and its place in last_.
    if (CheckDispMessage()) return;
    if (charactorAnimator) {
        // Defaults come first, so that the line's own animationSetting entries can override the
        // random pose and the neutral face.
        charactorAnimator->SetInteger("PoseId", random_.RangeIntInclusive(0, 10));
        charactorAnimator->SetInteger("FaceId", 0);
        for (const AnimationSetting& s : line.animationSetting)
            charactorAnimator->SetInteger(s.paramaterName, s.paramaterNum);
    }
    last_ = line;
    hasLast_ = true;
    // The typing in progress stops: it sees a newer line at its next step and ends untouched.
    NovelTextPipAction = StartRoutine(NovelTextPip(line.message, ++typing_));
}

// Does not go through voiceText, so a finishFlag already set by FinishPuzzle does not silence it.
void PuzzleCharactorController::SayClosingLine() {
    playStageType = StageType::All;
    if (platform::Animator* a = ParameterAnimator(Figure())) charactorAnimator = a;
    sumScore = SumScoreOf(chara);
    const std::vector<MessageKind> lines = getMessageKinds(CurrentSet().puzzleFinish);
    if (lines.empty()) return;
    // Her result reaction keeps its face and pose; only the mouth follows the voice.
    Say(lines[static_cast<size_t>(random_.RangeInt(0, static_cast<int>(lines.size())))], false);
}

void PuzzleCharactorController::Say(const MessageKind& line, bool pose) {
    if (SoundManager* s = Sound()) s->PlayVoiceByName(line.voiceFileName);
    // Random pose and face 0 are only defaults: the line's settings are applied after them and win
    // where they name the same parameter.
    if (charactorAnimator && pose) {
        charactorAnimator->SetInteger("FaceId", 0);
        charactorAnimator->SetInteger("PoseId", random_.RangeIntInclusive(0, 10));
        for (const AnimationSetting& s : line.animationSetting)
            charactorAnimator->SetInteger(s.paramaterName, s.paramaterNum);
    }
    last_ = line;
    hasLast_ = true;
    // The typing in progress stops: it sees a newer line at its next step and ends untouched.
    NovelTextPipAction = StartRoutine(NovelTextPip(line.message, ++typing_));
}

float PuzzleCharactorController::VoiceLoudness() const {
    if (!soundManager) return 0;
    std::array<float, 1024> samples{};
    soundManager->voiceAudioSource.GetOutputData(samples, 1);
    float sum = 0;
    // A sum, not an average, so kSilence depends on the 1024 samples: a steady amplitude of 0.003
    // gives about 0.009 and counts as silent, 0.004 gives about 0.016 and does not.
    for (float v : samples) sum += v * v;
    return sum;
}

// The message is taken by value because the routine outlives its caller, whose vector of candidate
// lines is gone by the next step.
platform::Routine PuzzleCharactorController::NovelTextPip(std::string message, uint64_t typing) {
    if (messageBox) messageBox->SetActive(true);
    if (messageText) messageText->text.clear();
    // The text advances by whole characters (UTF-8 sequences).
    size_t position = 0;
    auto voicePlaying = [this] { return soundManager && soundManager->voiceAudioSource.isPlaying(); };
    // The voice, not the text length, ends this loop. One character is added per pass, and a pass
    // lasts 0.05 seconds while she is audible and 0.15 in a pause, so ten characters take about
    // 0.5 or 1.5 seconds.
    while (voicePlaying()) {
        if (position < message.size()) {
            size_t next = position + 1;
            // Bytes of the form 10xxxxxx continue a character: for E3 81 82 the step moves on by
            // three bytes, so the text never shows half a character.
            while (next < message.size() && (static_cast<unsigned char>(message[next]) & 0xC0) == 0x80)
                ++next;
            if (messageText) messageText->text.append(message, position, next - position);
            position = next;
        }
        if (VoiceLoudness() < kSilence) {
            if (charactorAnimator) charactorAnimator->SetInteger("MouthId", 6);
            co_await platform::Seconds(0.1);
            // A newer line may have started during the wait and now owns the box, the text and the
            // mouth; the number is checked before anything is touched again.
            if (typing != typing_) co_return;
            co_await platform::Seconds(0.05);
        } else {
            if (charactorAnimator) charactorAnimator->SetInteger("MouthId", random_.RangeIntInclusive(1, 4));
            co_await platform::Seconds(0.05);
        }
        if (typing != typing_) co_return;
    }
    if (charactorAnimator) charactorAnimator->SetInteger("MouthId", 0);
    co_await platform::Seconds(1.0);
    // Last check before the clean-up: an outdated routine going further would hide the newer
    // line's box and reset its handle, and CheckDispMessage would report that nothing is being
    // typed.
    if (typing != typing_) co_return;
    if (messageBox) messageBox->SetActive(false);
    if (messageText) messageText->text.clear();
    NovelTextPipAction.Reset();
}
