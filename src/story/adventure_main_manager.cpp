/*
 * Plays a scenario as a coroutine. Start picks, loads and checks the file; ReadingScenario then
 * walks its lines, Carry performs one and leaves in waitFor_ what the loop has to wait for. Taps
 * answer through clickCheck, which the loop clears before it goes on; with puzzleEvent set, the
 * typing routine sets that flag itself. Reading, typing and overlay fades are separate routines,
 * halted and resumed together by the pause pair. The scenario list has to be filled before Start,
 * which looks the selected number up in it.
 */
#include "story/adventure_main_manager.h"

#include <algorithm>
#include <array>

#include "flow/play_session.h"
#include "flow/scene_change_manager.h"
#include "heroine/heroine_figure.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/resources.h"
#include "sound/sound_manager.h"
#include "ui/dialog_setting.h"

using platform::Color;
using platform::GameObject;
using platform::Routine;

namespace {

constexpr const char* kBackFolder = "Art/Common/Back/";
constexpr const char* kScenarioFolder = "Scenarios/";
constexpr const char* kListResource = "Scenarios/ScenarioList.tsv";
constexpr const char* kSkipTitle = "物語の中断";
constexpr const char* kSkipText = "物語をSkipしてホーム画面に戻りますか？";
constexpr const char* kHomeScene = "CharacterSelect";
/// The sum of squares of the voice's last samples below which the mouth closes.
constexpr float kSilence = 0.01f;

/// A picture name may not leave the backgrounds' folder.
bool SafePictureName(const std::string& name) {
    // An empty name, either kind of slash, two dots in a row or an embedded zero byte is refused:
    // "a/b" and "..x" fail, "room.1" passes.
    return !name.empty() && name.find('/') == std::string::npos && name.find('\\') == std::string::npos &&
           name.find("..") == std::string::npos && name.find('\0') == std::string::npos;
}

}  // namespace

void LoadScenarioList(AdventureMainManager& adv) {
    // Cleared before the load, so a missing list leaves no numbered scenarios, while prlogeFile
    // keeps the value it had.
    adv.scenarioFileNames.clear();
    auto text = platform::Resources::LoadText(kListResource);
    if (!text) {
        platform::Log(std::string("Story: no scenario list ") + kListResource);
        return;
    }
    std::vector<scenario::Problem> problems;
    for (const scenario::ListEntry& e : scenario::ParseList(*text, &problems)) {
        // Entry 0 stays out of the vector because FileFor answers index 0 from prlogeFile.
        if (e.scenarioNumber == 0) {
            adv.prlogeFile = e.file;
            continue;
        }
        adv.scenarioFileNames.push_back({e.scenarioNumber, e.file, e.title});
    }
    for (const auto& p : problems)
        platform::Log(std::string(kListResource) + ":" + std::to_string(p.line) + ": " + p.what);
}

// Searches from the front, so the first of two equal numbers wins. The empty result for an unknown
// number makes Start skip the load and take its not-found path.
std::string AdventureMainManager::FileFor(int index) const {
    if (index == 0) return prlogeFile;
    for (const ScenarioSetting& s : scenarioFileNames)
        if (s.scenarioNumber == index) return s.file;
    return "";
}

void AdventureMainManager::Start() {
    // A second call must do nothing, or two reading routines would share the same flags and the
    // random source would be reseeded.
    if (started_) return;
    started_ = true;
    // The story draws from its own source, seeded from a copy of the game's, so a story beside the
    // board never changes the board of a replayed play.
    platform::RandomSource peek = platform::Random();
    // The cast widens the first draw before the shift, as a 32-bit value cannot be shifted by 32.
    // The constant keeps the seed different from the plain draws.
    random_.Seed((static_cast<uint64_t>(peek.NextU32()) << 32 | peek.NextU32()) ^ 0x51ed27a3c9b4f1e5ULL);
    soundManager = platform::FindObjectOfType<SoundManager>();
    managerScript = platform::FindObjectOfType<SceneChangeManager>();
    if (imageEffect) {
        // The overlay takes no taps and stays invisible until feedEffect gives it a colour.
        imageEffect->raycastTarget = false;
        imageEffect->color = Color(0, 0, 0, 0);
    }
    const int index = PlaySession::Current().SELECT_STORY_INDEX;
    readFileName = FileFor(index);
    std::optional<std::string> text;
    // text stays empty both for an unknown index and for a file that cannot be loaded, so the two
    // cases share the log and the EndOfStory below.
    if (!readFileName.empty()) text = platform::Resources::LoadText(kScenarioFolder + readFileName);
    if (!text) {
        platform::Log(std::string(kNotFound) + " (" + std::to_string(index) + ": " + kScenarioFolder +
                      readFileName + ")");
        EndOfStory();
        return;
    }
    scenarioListText = scenario::SplitLines(*text);
    // Each line the player cannot carry out is named once, here, and skipped when it comes.
    for (const scenario::Problem& p : scenario::Check(scenarioListText, &badLines_))
        platform::Log(kScenarioFolder + readFileName + ":" + std::to_string(p.line) + ": " + p.what);
    // The handle is kept because StopAdventureEvent and StartAdventureEvent halt and resume the
    // reading through it.
    readingScenarioCortin = StartRoutine(ReadingScenario());
}

// A number outside 1 to 3 gives nullptr, which the callers take as "no figure"; MouthAnimator
// passes 0 when there is no name text.
GameObject* AdventureMainManager::Figure(int number) const {
    switch (number) {
        case 1:
            return charactor1.get();
        case 2:
            return charactor2.get();
        case 3:
            return charactor3.get();
        default:
            return nullptr;
    }
}

// A figure has two animators: the one on the figure itself takes the fade and movement triggers,
// the one on its first child takes PoseId, FaceId and MouthId. A figure without children gives
// nullptr.
platform::Animator* AdventureMainManager::FigureParameters(int number) const {
    GameObject* f = Figure(number);
    if (f == nullptr || f->childCount() == 0) return nullptr;
    return f->GetChild(0)->GetComponent<platform::Animator>();
}

GameObject* AdventureMainManager::NamePlate() const {
    GameObject* t = nameText ? nameText->gameObject() : nullptr;
    GameObject* p = t != nullptr ? t->parent() : nullptr;
    return p != nullptr ? p->parent() : nullptr;
}

GameObject* AdventureMainManager::ChoiceButton(int number) const {
    // Numbers other than 1 and 2 fall through to the third label; the callers pass 1 to 3.
    const platform::Ref<platform::Text>* c = number == 1 ? &choice1 : number == 2 ? &choice2 : &choice3;
    return *c ? (*c)->gameObject()->parent() : nullptr;
}

// One pass ends the previous typing, applies a pending jump, carries out a line and then suspends
// for what waitFor_ names. Commands without a wait run on in the same frame, so a background and
// several figures can change together before the next text appears.
Routine AdventureMainManager::ReadingScenario() {
    for (size_t i = 0; i < scenarioListText.size(); ++i) {
        // Tested between lines, so a wait already under way still finishes first.
        if (puzzleFinish) break;
        // The previous line's typing (or its voice's mouth) ends here, with the mouth closed.
        if (auto t = novelTextPipRoutine.lock(); t && !t->finished()) {
            // A voiced line's routine may still be moving the mouth after the tap. Kill leaves the
            // mouth in its last shape, and it has to be closed before Carry changes nameText,
            // because the name on screen decides whose mouth is addressed.
            t->Kill();
            SetMouth(0);
        }
        const std::vector<std::string> fields = scenario::SplitFields(scenarioListText[i]);
        // Skipping to a label: only its branch target ends the skip (and has no further effect).
        if (!choiceSelect.empty()) {
            // The search runs forward from the current line. Lines passed over are neither carried
            // out nor recorded in linesRead_. If no line matches the label, the loop runs out and
            // the story ends.
            if (!scenario::IsBranchTarget(fields, choiceSelect)) continue;
            choiceSelect.clear();
        }
        // Tested after the branch search, so a flagged line can still end a skip. Lines beyond the
        // end of the flags count as good.
        if (i < badLines_.size() && badLines_[i]) continue;
        const int lineNumber = static_cast<int>(i) + 1;
        if (linesRead_.size() < 100000) linesRead_.push_back(lineNumber);
        // Carry sets this only for commands that need a wait, so the previous line's value has to
        // go first.
        waitFor_ = WaitFor::None;
        Carry(fields, lineNumber);
        switch (waitFor_) {
            case WaitFor::None:
                break;
            case WaitFor::Click:
                // The flag comes from TapNext or, beside the board, from NovelTextPip after its
                // delay. Clearing it afterwards stops one tap from passing two lines.
                co_await platform::Until([this] { return clickCheck; });
                clickCheck = false;
                if (GameObject* plate = NamePlate()) plate->SetActive(false);
                break;
            case WaitFor::Choice:
                // TapChoiceSelectNext stores the label in choiceSelect before this wait ends, so
                // the following passes skip to that label's branch.
                co_await platform::Until([this] { return clickCheck; });
                for (int c = 1; c <= 3; ++c)
                    if (GameObject* b = ChoiceButton(c))
                        if (auto* a = b->GetComponent<platform::Animator>()) a->SetBool("End", true);
                // clickCheck stays true during this second, so TapChoiceSelectNext turns away
                // further taps while the buttons close.
                co_await platform::Seconds(1.0);
                for (int c = 1; c <= 3; ++c)
                    if (GameObject* b = ChoiceButton(c)) b->SetActive(false);
                if (choiceBlocker) choiceBlocker->SetActive(false);
                clickCheck = false;
                break;
            case WaitFor::Frames:
                for (int n = 0; n < waitFrames_; ++n) co_await platform::NextFrame();
                break;
        }
        // After the last line no Carry follows to reset this; left at Click, the ended story would
        // still accept taps.
        waitFor_ = WaitFor::None;
    }
    EndOfStory();
}

// Fields are indexed without a size check, which relies on ReadingScenario skipping the lines that
// scenario::Check flagged. Only a line of text, a choice and a wait set waitFor_; the other
// commands return at once, even when they start a fade.
void AdventureMainManager::Carry(const std::vector<std::string>& f, int) {
    using scenario::Command;
    const std::string& word = f[0];
    switch (scenario::CommandOf(word)) {
        case Command::None:
        case Command::Unknown:
            return;
        case Command::Background:
            SetBackGraundImage(f[1]);
            return;
        case Command::Bgm:
            if (!soundManager) return;
            // Any word other than 再生 stops the music, and f[2] is read only for playing.
            if (f[1] == "再生")
                soundManager->PlayBgmByName(f[2]);
            else
                soundManager->StopBgm();
            return;
        case Command::Se:
            if (soundManager) soundManager->PlaySeByName(f[1], 1.0f);
            return;
        case Command::Figure: {
            const int number = scenario::SpeakerFigure(word);
            GameObject* figure = Figure(number);
            if (figure == nullptr) return;
            const std::string& what = f[1];
            if (what == "表示") {
                figure->SetActive(true);
                if (auto* move = figure->GetComponent<platform::Animator>()) move->SetTrigger("FadeIn");
            } else if (what == "非表示") {
                figure->SetActive(false);
            } else if (what == "移動") {
                if (auto* move = figure->GetComponent<platform::Animator>()) move->SetTrigger(f[2]);
            } else {
                // What remains is a pose or a face: ポーズ sets PoseId, any other word FaceId. A
                // value that is not an integer leaves the figure as it was.
                int v = 0;
                if (!scenario::ParseInt(f[2], &v)) return;
                if (platform::Animator* p = FigureParameters(number))
                    p->SetInteger(what == "ポーズ" ? "PoseId" : "FaceId", v);
            }
            return;
        }
        case Command::Line: {
            const std::string& speaker = f[1];
            // MouthAnimator finds the figure by this text, so it has to change before the typing
            // starts.
            if (nameText) nameText->text = speaker;
            // NovelTextPip decides at its start, from voiceName_ and VoicePlaying, how the mouth
            // moves; the name has to be set and the voice started before the routine is.
            voiceName_ = scenario::VoiceName(speaker, f[2]);
            if (!voiceName_.empty() && soundManager) soundManager->PlayVoiceByName(voiceName_);
            FocusSpeaker(scenario::SpeakerFigure(speaker));
            // A click left over from earlier would pass this line at once.
            clickCheck = false;
            novelTextPipRoutine = StartRoutine(NovelTextPip(f[2]));
            // A line without a speaker (narration) shows no empty plate.
            if (GameObject* plate = NamePlate()) plate->SetActive(!speaker.empty());
            waitFor_ = WaitFor::Click;
            return;
        }
        case Command::Choice: {
            // Returning with waitFor_ at None lets the reading go straight on to the next line.
            if (f[1] != "表示" || puzzleEvent) return;
            const std::array<platform::Ref<platform::Text>, 3> labels{choice1, choice2, choice3};
            bool any = false;
            for (int c = 0; c < 3; ++c) {
                const std::string& label = f[static_cast<size_t>(2 + c)];
                // Labels "A", "" and "C" switch on the first and third buttons and leave the
                // second alone.
                if (label.empty() || !labels[static_cast<size_t>(c)]) continue;
                labels[static_cast<size_t>(c)]->text = label;
                if (GameObject* b = ChoiceButton(c + 1)) b->SetActive(true);
                any = true;
            }
            // With no button to tap, nothing would set clickCheck and the story would wait
            // forever.
            if (!any) return;
            // ReadingScenario left "End" true when the last choice closed, so it has to be taken
            // back for this one.
            for (int c = 1; c <= 3; ++c)
                if (GameObject* b = ChoiceButton(c))
                    if (auto* a = b->GetComponent<platform::Animator>()) a->SetBool("End", false);
            if (choiceBlocker) choiceBlocker->SetActive(true);
            clickCheck = false;
            waitFor_ = WaitFor::Choice;
            return;
        }
        case Command::Wait: {
            int n = 0;
            // Zero, negative and unreadable counts mean no wait at all.
            if (scenario::ParseInt(f[1], &n) && n > 0) {
                waitFrames_ = n;
                waitFor_ = WaitFor::Frames;
            }
            return;
        }
        case Command::Jump:
            // The loop tests choiceSelect at the top of its next pass, so the skip begins with the
            // following line. An empty label causes no skip.
            if (f[1] == "START") choiceSelect = f[2];
            return;
        case Command::Effect: {
            const std::string& what = f[1];
            if (what == "ステージエフェクト") {
                int n = 0;
                if (!scenario::ParseInt(f[2], &n) || n < 0 || n >= static_cast<int>(stageEffects.size()))
                    return;
                // The command is a toggle: the same line a second time switches the effect off.
                // With three effects, 0 to 2 are valid numbers.
                if (GameObject* fx = stageEffects[static_cast<size_t>(n)].get())
                    fx->SetActive(!fx->activeSelf());
                return;
            }
            int rgb[3] = {0, 0, 0};
            double seconds = 0;
            if (!scenario::ParseColor(f[3], rgb) || !scenario::ParseDecimal(f[4], &seconds)) return;
            // The colour parts are scaled from 255 to 1, so 255, 128, 0 become 1.0, about 0.502
            // and 0.0. Words other than フェードイン make the overlay cover the picture instead of
            // clearing it.
            feedEffect(GetFeedType(f[2]), static_cast<float>(rgb[0]) / 255.0f,
                       static_cast<float>(rgb[1]) / 255.0f, static_cast<float>(rgb[2]) / 255.0f, 1.0f,
                       static_cast<float>(seconds), what == "フェードイン");
            return;
        }
    }
}

void AdventureMainManager::FocusSpeaker(int figure) {
    // The speaker stands in front of the others, who step back a little into the shade.
    // A voice from off the stage shades nobody.
    GameObject* speaking = Figure(figure);
    // With figure 2 visible and speaking, 1 and 3 are shaded and 2 is white. With a hidden figure
    // or none, all turn white, which also removes the shade of the previous line.
    const bool onStage = speaking != nullptr && speaking->activeSelf();
    for (int n = 1; n <= 3; ++n) {
        GameObject* f = Figure(n);
        auto* c = f != nullptr ? f->GetComponent<HeroineFigure>() : nullptr;
        if (c == nullptr) continue;
        const bool shaded = onStage && n != figure;
        c->SetTint(shaded ? Color(0.78f, 0.78f, 0.86f, 1) : Color::White());
        if (n == figure) c->SetSortingLayer("Charactor");
    }
}

void AdventureMainManager::EndOfStory() {
    // Set before the early returns, so finished() also becomes true beside the board, where no
    // scene change may follow.
    finished_ = true;
    if (puzzleEvent) return;
    if (!managerScript) {
        platform::Log("Story: no scene manager; the story stays on its last line");
        return;
    }
    managerScript->feedOutChange = Const::SCENE_CHANGE::FEED;
    managerScript->ChangeScene(kHomeScene);
}

// ---- taps ----

void AdventureMainManager::TapNext() {
    if (puzzleEvent) return;
    // During typing a tap only asks NovelTextPip to show the whole line; it takes another tap,
    // once noTapFlag is off, to advance.
    if (noTapFlag) {
        clickAllText = true;
        return;
    }
    // NOTE: only a line waiting for its tap takes one; a tap during a wait or a fade would otherwise
    // carry over and pass the next line before it could be read.
    if (waitFor_ != WaitFor::Click || clickCheck) return;
    if (soundManager) soundManager->PlaySeByName(Const::SE_ADV_NEXT_MESSAGE);
    clickCheck = true;
}

void AdventureMainManager::TapChoiceSelectNext(platform::Text* textObject) {
    if (clickCheck || textObject == nullptr || waitFor_ != WaitFor::Choice) return;
    if (GameObject* b = textObject->gameObject()->parent())
        if (auto* a = b->GetComponent<platform::Animator>()) a->SetTrigger("Choice");
    if (soundManager) soundManager->PlaySeByName(Const::SE_ADV_CHOICE_SELECT);
    // The text shown on the button doubles as the jump label, so it has to match the scenario's
    // branch target.
    choiceSelect = textObject->text;
    clickCheck = true;
}

void AdventureMainManager::OnTapSkipButton() {
    if (soundManager) soundManager->PlaySeByName(Const::SE_INFORMATION_DIALOG);
    GameObject* dialog = gameObject()->engine().Instantiate("Common/Dialog/BasicDialog");
    auto* ds = dialog != nullptr ? dialog->GetComponent<DialogSetting>() : nullptr;
    if (ds == nullptr) {
        platform::Log("Story: no dialog template for the skip");
        return;
    }
    ds->SetInitialize(soundManager.get());
    // The answer may come after this component is gone, so the callback holds a Ref and tests it
    // instead of capturing the bare pointer.
    platform::Ref<AdventureMainManager> self(this);
    ds->SetYesNoDialog(kSkipTitle, kSkipText, [self] {
        if (!self || !self->managerScript) return;
        self->managerScript->ChangeScene(kHomeScene);
    });
}

// ---- pause ----

void AdventureMainManager::StopAdventureEvent() {
    paused_ = true;
    // Only running routines are stopped; one that has already ended is not marked, so
    // StartAdventureEvent will not pick it up.
    for (const platform::RoutineHandle* h : {&readingScenarioCortin, &novelTextPipRoutine, &feedRoutine_})
        if (h->running()) StopRoutine(*h);
    if (soundManager && VoicePlaying()) soundManager->voiceAudioSource.Pause();
}

void AdventureMainManager::StartAdventureEvent() {
    if (!paused_) return;
    paused_ = false;
    // The same routines are handed back instead of new ones, which keeps the line position, the
    // text typed so far and the fade's progress.
    for (const platform::RoutineHandle* h : {&readingScenarioCortin, &novelTextPipRoutine, &feedRoutine_})
        if (h->stopped()) StartRoutine(*h);
    if (soundManager) soundManager->voiceAudioSource.UnPause();
}

// ---- typing ----

platform::Animator* AdventureMainManager::MouthAnimator() const {
    return FigureParameters(nameText ? scenario::SpeakerFigure(nameText->text) : 0);
}

void AdventureMainManager::SetMouth(int mouthId) {
    if (platform::Animator* a = MouthAnimator()) a->SetInteger("MouthId", mouthId);
}

bool AdventureMainManager::VoicePlaying() const {
    return soundManager && soundManager->voice && soundManager->voiceAudioSource.isPlaying();
}

// A sum, not an average, over 1024 samples: a steady level of 0.003 gives about 0.0092, below
// kSilence, while 0.01 gives about 0.10, above it.
float AdventureMainManager::VoiceLoudness() const {
    if (!soundManager) return 0;
    std::array<float, 1024> samples{};
    soundManager->voiceAudioSource.GetOutputData(samples, 1);
    float sum = 0;
    for (float v : samples) sum += v * v;
    return sum;
}

// Compares whole characters as Utf8Chars cut them, since each of these marks takes several bytes.
bool AdventureMainManager::IsPauseCharacter(const std::string& ch) const {
    return std::find(WaitChartext.begin(), WaitChartext.end(), ch) != WaitChartext.end();
}

// The message is taken by value because the routine lives on across its waits, when a reference
// could outlast the caller's string.
Routine AdventureMainManager::NovelTextPip(std::string message) {
    noTapFlag = true;
    clickAllText = false;
    if (messageText) messageText->text.clear();
    // With the line's voice sounding, the mouth follows its loudness; without one it moves with
    // each character.
    const bool voiced = !voiceName_.empty() && VoicePlaying();
    for (const std::string& ch : platform::Utf8Chars(message)) {
        if (messageText) messageText->text += ch;
        // At the default 0.2 seconds, "はい。" takes 0.7 seconds: three characters and 0.1 more for
        // the full stop.
        co_await platform::Seconds(textSpeed);
        if (IsPauseCharacter(ch)) {
            SetMouth(0);
            co_await platform::Seconds(0.1);
        } else if (voiced && VoiceLoudness() < kSilence) {
            // A quiet moment within the voice gets shape 6, and 0 once the voice has ended. Louder
            // moments and unvoiced lines get a random shape from 1 to 4.
            SetMouth(VoicePlaying() ? 6 : 0);
        } else {
            SetMouth(random_.RangeIntInclusive(1, 4));
        }
        // Tested after the waits, so a tap shows the full text when the current character's time
        // is up, not at once.
        if (clickAllText) {
            if (messageText) messageText->text = message;
            break;
        }
    }
    // Cleared before the voice loop, so that TapNext takes a tap during the remaining voice as an
    // advance.
    noTapFlag = false;
    SetMouth(0);
    // The rest of the voice still moves the mouth (a tap may advance meanwhile).
    while (voiced && VoicePlaying()) {
        SetMouth(VoiceLoudness() < kSilence ? 6 : random_.RangeIntInclusive(1, 4));
        co_await platform::Seconds(0.06);
    }
    // The loop may have ended on an open shape.
    SetMouth(0);
    // Stands in for the tap that TapNext ignores beside the board; the reading would otherwise
    // wait forever. The delay counts from the end of the voice, not from the last character.
    if (puzzleEvent) {
        co_await platform::Seconds(autoAdvanceSeconds);
        clickCheck = true;
    }
}

// ---- background and overlay ----

void AdventureMainManager::SetBackGraundImage(const std::string& imageName) {
    platform::Image* back = backGraundImage.get();
    if (back == nullptr) return;
    // Cleared first, so the paths that load no picture leave a plain coloured area.
    back->sprite = {};
    if (imageName == "黒") {
        back->color = Color(0, 0, 0, 1);
        return;
    }
    // White shows a picture in its own colours and undoes an earlier 黒.
    back->color = Color::White();
    if (imageName == "白") return;
    // No such picture (also a name ending in a carriage return): plain white.
    if (SafePictureName(imageName) && !platform::Resources::Resolve(kBackFolder + imageName + ".svg").empty())
        back->sprite = platform::Resources::LoadSprite(kBackFolder + imageName);
    else
        platform::Log("Story: no background '" + imageName + "'; plain white");
}

// Unknown words fall back to FEED, which FeedRoutine treats as a plain fade.
Const::SCENE_CHANGE AdventureMainManager::GetFeedType(const std::string& type) {
    if (type == "横") return Const::SCENE_CHANGE::HORIZON;
    if (type == "縦") return Const::SCENE_CHANGE::VERTICAL;
    if (type == "90") return Const::SCENE_CHANGE::RADIAL90;
    if (type == "180") return Const::SCENE_CHANGE::RADIAL180;
    if (type == "360") return Const::SCENE_CHANGE::RADIAL360;
    return Const::SCENE_CHANGE::FEED;
}

void AdventureMainManager::feedEffect(Const::SCENE_CHANGE feedType, float color_r, float color_g,
                                      float color_b, float color_a, float effectTime, bool feedIn) {
    if (!imageEffect) return;
    // A newer effect takes the overlay over; the older routine sees it and ends.
    feedRoutine_ = StartRoutine(
        FeedRoutine(feedType, Color(color_r, color_g, color_b, color_a), effectTime, feedIn, ++feedSerial_));
}

Routine AdventureMainManager::FeedRoutine(Const::SCENE_CHANGE feedType, Color color, float effectTime,
                                          bool feedIn, uint64_t serial) {
    platform::Image* overlay = imageEffect.get();
    if (overlay == nullptr) co_return;
    // A plain fade changes the overlay's alpha; the other types keep it opaque and change how much
    // of it is filled.
    const bool plain = feedType == Const::SCENE_CHANGE::FEED;
    overlay->gameObject()->SetActive(true);
    overlay->sprite = {};
    overlay->color = color;
    if (plain) {
        // An earlier wipe may have left the image in filled mode with nothing filled, which would
        // hide this fade.
        overlay->type = platform::ImageType::Simple;
        overlay->fillAmount = 1;
    } else {
        overlay->type = platform::ImageType::Filled;
        overlay->fillMethod = FillMethodFor(feedType);
        // Horizontal and vertical wipes always start from the first edge; radial ones from one of
        // the first three starting points.
        overlay->fillOrigin =
            plain || feedType == Const::SCENE_CHANGE::HORIZON || feedType == Const::SCENE_CHANGE::VERTICAL
                ? 0
                : random_.RangeInt(0, 3);
        overlay->color.a = 1;
    }
    auto set = [overlay, plain, color](float covered) {
        if (plain)
            overlay->color = Color(color.r, color.g, color.b, covered);
        else
            overlay->fillAmount = covered;
    };
    float t = 0;
    while (true) {
        // With effectTime 2 and t 0.5, f is 0.25, so a fade-in still covers 0.75. A time of zero
        // or less gives 1 at once: the end state is set without a wait or a division by zero.
        const float f = effectTime > 0 ? std::min(1.0f, t / effectTime) : 1.0f;
        set(feedIn ? 1.0f - f : f);
        if (f >= 1.0f) break;
        co_await platform::NextFrame();
        // Has to follow each wait, before overlay is touched again. If effect 5 started while
        // effect 4 was waiting, 4 sees the newer serial here and leaves the overlay alone.
        if (serial != feedSerial_ || !imageEffect) co_return;
        t += platform::Time().deltaTime;
    }
    set(feedIn ? 0.0f : 1.0f);
}
