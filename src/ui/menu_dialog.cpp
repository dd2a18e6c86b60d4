/*
 * Builds the settings menu as a dialog template and runs it: volume sliders, music and sound-pair
 * choices, backup and restore, documents, and either a close button or the play's continue and
 * abandon pair. BuildMenu lays out the parts and stores them in the component, so it has to run
 * before SetInitialize, which loads the sliders and captions from the sound manager; SetAction
 * then switches the menu to its play form. Sliders and arrows write straight to the sound manager,
 * and the captions are read back from it. Further dialogs open one layer higher while the menu
 * stays beneath. The flag done_ marks a menu that is leaving, and the closing animation's end
 * destroys the object.
 */
#include "ui/menu_dialog.h"

#include <map>
#include <string>

#include "platform/log.h"
#include "platform/resources.h"
#include "sound/sound_manager.h"
#include "tables/const.h"
#include "ui/dialog_setting.h"
#include "ui/ui_factory.h"

using platform::Color;
using platform::GameObject;
using platform::Ref;

namespace {

// The "Common/Dialog/" prefix matters: OpenDialogs recognises a dialog by it, and Escape works on
// what OpenDialogs finds.
constexpr const char* kTemplate = "Common/Dialog/MenuDialog";

// Clip names for PlaySe: the first for the choice arrows, the second for closing or continuing,
// the third for buttons that open something over the menu.
constexpr const char* kSoundChoice = "button16";
constexpr const char* kSoundClose = "button13";
constexpr const char* kSoundOpen = "decision22";

constexpr const char* kNoticeTitle = "おしらせ";
// Shown by both backup buttons when no action is registered for them; the log then names the real
// cause.
constexpr const char* kNoServerText = "サーバーに接続できませんでした";
// Takes the place of a document whose text resource does not load, so the scrolling dialog still
// opens.
constexpr const char* kMissingDocument = "この文書を読み込めませんでした。";

// Colours of the shared look (resources/Art/README.md).
constexpr Color kNavy = Color::Hex(0x2B3A67);
constexpr Color kShade = Color::Hex(0x1E2A4D);
// Rim of labels on pink buttons and colour of the section headings; kBlueLine is the rim on blue
// buttons.
constexpr Color kPinkLine = Color::Hex(0xC9456F);
constexpr Color kBlueLine = Color::Hex(0x2A6FB8);
/// The play's backdrop hides the board while the play stands still.
constexpr float kPuzzleBackAlpha = 0.88f;

// The window: a DialogFrame (pink title band at the top) of sections stacked from the top.
// NOTE: narrow enough to fit the narrowest phone (295 units wide) at full size.
constexpr float kWindowWidth = 276;
// The sections use the first 490 units (the documents start at 410 and are 80 high), which leaves
// 94 for the 52 high buttons at the bottom.
constexpr float kWindowHeight = 584;
constexpr float kSide = 12;
/// Width of each of two buttons side by side.
constexpr float kHalfButton = (kWindowWidth - 2 * kSide - 8) / 2;
// 276 - 2 * 12 = 252 units. Two half buttons of 122 with a gap of 8 fill it exactly.
constexpr float kInner = kWindowWidth - 2 * kSide;
// The volume rows start 40 units apart (24, 64, 104), so 38 leaves a gap of 2; a taller row needs
// new offsets in BuildMenu.
constexpr float kRowHeight = 38;

// Anchor and pivot are both the parent's top centre and y points up, hence the minus. FromTop(64,
// 150) covers 64 to 214 below the top, and the next section can start at 222.
ui::Layout FromTop(float top, float height, float width = kInner, float x = 0) {
    return ui::Anchored({0.5f, 1}, {x, -top}, {width, height}, {0.5f, 1});
}

/// An icon button: a round frame with a navy glyph.
GameObject* GlyphButton(const std::string& name, GameObject* parent, const char* glyph, const ui::Layout& l,
                        std::function<void()> onClick) {
    // The button's own label stays empty because the picture replaces it. The glyph's inset
    // follows the button's width: 36 * 0.2 = 7.2 units.
    GameObject* b = ui::MakeButton(name, parent, "Art/UI/ButtonRoundNeutral", "", l, std::move(onClick));
    ui::MakeImage("Glyph", b, glyph, Color::White(), ui::Stretch(l.size.x * 0.2f));
    return b;
}

// Handed back so that BuildMenu can store the parts in the component, which later reads the slider
// and swaps the speaker picture.
struct SliderParts {
    platform::Slider* slider;
    platform::Image* speaker;
};

/// One volume row: its name, the speaker picture and the slider.
SliderParts VolumeRow(GameObject* section, const std::string& name, const char* label, float top) {
    // `name` goes into the object names ("Voice" gives "VoiceRow" and "Voice_Slider"), while
    // `label` is what the player reads.
    GameObject* row = ui::MakeObject(name + "Row", section, FromTop(top, kRowHeight, kInner - 16));
    ui::MakeText("Label", row, label, 15, kNavy, ui::Anchored({0, 0.5f}, {0, 0}, {58, kRowHeight}),
                 platform::TextAnchor::MiddleLeft)
        ->GetComponent<platform::Text>()
        ->bold = true;
    GameObject* speaker = ui::MakeImage(name + "SliderButtonImage", row, "Art/UI/Icon_Speaker",
                                        Color::White(), ui::Anchored({0, 0.5f}, {60, 0}, {26, 26}));
    speaker->GetComponent<platform::Image>()->preserveAspect = true;
    GameObject* track = ui::MakeImage(name + "_Slider", row, "Art/UI/SliderTrack", kShade,
                                      ui::Anchored({1, 0.5f}, {-10, 0}, {126, 14}));
    // The slider component sits on the track, so the track's picture has to catch taps for a drag
    // to reach it.
    track->GetComponent<platform::Image>()->raycastTarget = true;
    GameObject* fill = ui::MakeImage("Fill", track, "Art/UI/SliderFill", ui::Palette::Pink, ui::Stretch());
    GameObject* knob =
        ui::MakeImage("Knob", track, "Art/UI/SliderKnob", ui::Palette::Pink, ui::Centered({0, 0}, {24, 24}));
    auto* slider = track->AddComponent<platform::Slider>();
    slider->fillRect = fill;
    slider->handleRect = knob;
    return {slider, speaker->GetComponent<platform::Image>()};
}

// The two texts that ShowChoices rewrites after each change of the choice.
struct ChoiceParts {
    platform::Text* number;
    platform::Text* name;
};

/// One choice row: its name, previous, the number with the clip's name, next, and the preview.
ChoiceParts ChoiceRow(GameObject* section, const std::string& name, const char* label, float top,
                      std::function<void()> left, std::function<void()> right, std::function<void()> play) {
    // The number and caption share the 60 units between the arrows: the left one ends at 50 + 36 =
    // 86 and the right one starts at 146. Widening one part means moving its neighbours.
    GameObject* row = ui::MakeObject(name + "Row", section, FromTop(top, 44, kInner - 16));
    ui::MakeText("Label", row, label, 15, kNavy, ui::Anchored({0, 0.5f}, {0, 0}, {50, 44}),
                 platform::TextAnchor::MiddleLeft)
        ->GetComponent<platform::Text>()
        ->bold = true;
    GlyphButton(name + "LeftButton", row, "Art/UI/Icon_ArrowLeft", ui::Anchored({0, 0.5f}, {50, 0}, {36, 36}),
                std::move(left));
    // The "0" is a placeholder until ShowChoices runs; without a sound manager it stays.
    GameObject* number =
        ui::MakeText(name + "SetNumber", row, "0", 20, kNavy, ui::Anchored({0, 0.5f}, {88, 7}, {56, 24}));
    number->GetComponent<platform::Text>()->bold = true;
    GameObject* caption =
        ui::MakeText(name + "SetName", row, "", 10, kNavy, ui::Anchored({0, 0.5f}, {86, -11}, {60, 14}));
    // The box is one line high, so a long caption must not break into a second line.
    caption->GetComponent<platform::Text>()->wrap = false;
    GlyphButton(name + "RightButton", row, "Art/UI/Icon_ArrowRight",
                ui::Anchored({0, 0.5f}, {146, 0}, {36, 36}), std::move(right));
    GameObject* playButton = ui::MakeButton("Play" + name + "Button", row, "Art/UI/ButtonPink", "試聴",
                                            ui::Anchored({1, 0.5f}, {0, 0}, {50, 36}), std::move(play), 14);
    RimLabel(playButton, kPinkLine);
    return {number->GetComponent<platform::Text>(), caption->GetComponent<platform::Text>()};
}

/// Wraps round `count` entries; a stored choice outside them starts again from an end.
int Wrap(int value, int count) {
    // Without entries count - 1 would give -1, so 0 is returned instead. With 3 entries, 3 and 7
    // give 0, -1 and -5 give 2, and 1 stays 1.
    if (count <= 0) return 0;
    if (value >= count) return 0;
    if (value < 0) return count - 1;
    return value;
}

// The template's builder, run on the root of a new menu. It leaves the menu in its home form, with
// the play's backdrop and buttons hidden until SetAction.
void BuildMenu(GameObject& root) {
    const DialogFrame frame = MakeDialogFrame(root, {0, 0}, {kWindowWidth, kWindowHeight});
    platform::Canvas* canvas = frame.canvas;
    GameObject* win = frame.window;
    auto* menu = root.AddComponent<DialogSettingMenu>();
    // The callbacks hold this reference and not the bare pointer, so one that fires after the
    // component has gone finds null and does nothing.
    Ref<DialogSettingMenu> self(menu);
    auto call = [self](void (DialogSettingMenu::*f)()) {
        return [self, f] {
            if (DialogSettingMenu* m = self.get()) (m->*f)();
        };
    };

    // Over the shade and under the window.
    GameObject* puzzleBack = ui::MakeImage(
        "PuzzleBack", &root, "", Color(kShade.r, kShade.g, kShade.b, kPuzzleBackAlpha), ui::Stretch());
    // Sibling order is drawing order: right after the shade puts the backdrop over "Back" and
    // still under "Window".
    puzzleBack->SetSiblingIndex(frame.back->GetSiblingIndex() + 1);
    puzzleBack->SetActive(false);

    // The same scale goes to AddDialogAnimations below, so the opening ends at the size set here;
    // the two must stay equal.
    const float fit = DialogFitScale(root.engine(), kWindowWidth);
    win->rect.localScale = {fit, fit};
    MakeDialogTitle(win, "メニュー", kWindowWidth - 48);

    // Volumes.
    GameObject* volumes = ui::MakeImage("Volume", win, "Art/UI/Panel", Color::White(), FromTop(64, 150));
    ui::MakeText("Heading", volumes, "音量", 13, kPinkLine, FromTop(6, 18, kInner - 24),
                 platform::TextAnchor::MiddleLeft)
        ->GetComponent<platform::Text>()
        ->bold = true;
    const SliderParts bgm = VolumeRow(volumes, "BGM", "BGM", 24);
    const SliderParts se = VolumeRow(volumes, "SE", "効果音", 64);
    const SliderParts voice = VolumeRow(volumes, "Voice", "ボイス", 104);

    // Music and sound-pair choices.
    GameObject* choices = ui::MakeImage("Choice", win, "Art/UI/Panel", Color::White(), FromTop(222, 122));
    ui::MakeText("Heading", choices, "サウンド選択", 13, kPinkLine, FromTop(6, 18, kInner - 24),
                 platform::TextAnchor::MiddleLeft)
        ->GetComponent<platform::Text>()
        ->bold = true;
    const ChoiceParts music =
        ChoiceRow(choices, "BGM", "曲", 24, call(&DialogSettingMenu::ChangeBGMLeftButton),
                  call(&DialogSettingMenu::ChangeBGMRightButton), call(&DialogSettingMenu::PlayBGMButton));
    const ChoiceParts pair =
        ChoiceRow(choices, "SE", "消去音", 70, call(&DialogSettingMenu::ChangeSELeftButton),
                  call(&DialogSettingMenu::ChangeSERightButton), call(&DialogSettingMenu::PlaySEButton));

    // Backup and restore.
    GameObject* backup = ui::MakeObject("Backup", win, FromTop(354, 46));
    GameObject* save = ui::MakeButton("BackupSaveButton", backup, "Art/UI/ButtonBlue", "バックアップ",
                                      ui::Anchored({0, 0.5f}, {0, 0}, {kHalfButton, 44}),
                                      call(&DialogSettingMenu::OnTapBackupSaveButton), 16);
    GameObject* load = ui::MakeButton("BackupLoadButton", backup, "Art/UI/ButtonBlue", "データ復元",
                                      ui::Anchored({1, 0.5f}, {0, 0}, {kHalfButton, 44}),
                                      call(&DialogSettingMenu::OnTapBackupLoadButton), 16);
    RimLabel(save, kBlueLine);
    RimLabel(load, kBlueLine);

    // Documents, two by two.
    GameObject* docs = ui::MakeObject("Documents", win, FromTop(410, 80));
    const std::pair<const char*, void (DialogSettingMenu::*)()> documents[] = {
        {"クレジット", &DialogSettingMenu::OnTapCreditButton},
        {"利用規約", &DialogSettingMenu::OnTapKiyakuButton},
        {"プライバシー", &DialogSettingMenu::OnTapPolicyButton},
        {"法令表示", &DialogSettingMenu::OnTapHoureiButton}};
    // Matched to `documents` by index, so both lists must keep the same order and length.
    const char* docNames[] = {"CreditButton", "KiyakuButton", "PolicyButton", "HoureiButton"};
    for (int i = 0; i < 4; ++i) {
        // Fills the grid row by row: i = 0 is top left (0, 1), 1 top right (1, 1), 2 bottom left
        // (0, 0), 3 bottom right (1, 0). Two rows of 36 in a height of 80 leave a gap of 8.
        const float x = i % 2 == 0 ? 0.0f : 1.0f;
        const float y = i < 2 ? 1.0f : 0.0f;
        GameObject* b = ui::MakeButton(docNames[i], docs, "Art/UI/ButtonNeutral", documents[i].first,
                                       ui::Anchored({x, y}, {0, 0}, {kHalfButton, 36}),
                                       call(documents[i].second), 14, kNavy);
        // Relies on MakeButton naming its label child "Text".
        b->FindChild("Text")->GetComponent<platform::Text>()->bold = true;
    }

    // The home screen's close button, and the play's continue and abandon.
    GameObject* home = ui::MakeObject("HomeMenuButton", win, ui::Anchored({0.5f, 0}, {0, 20}, {kInner, 52}));
    // CloseTopmostDialog looks for an active "CloseButton". In a play this group is inactive, so
    // Escape moves on to the continue button.
    GameObject* close =
        ui::MakeButton("CloseButton", home, "Art/UI/ButtonPink", "閉じる", ui::Centered({0, 0}, {160, 52}),
                       call(&DialogSettingMenu::OnTapCloseButton));
    RimLabel(close, kPinkLine);
    GameObject* puzzle =
        ui::MakeObject("PuzzleMenuButton", win, ui::Anchored({0.5f, 0}, {0, 20}, {kInner, 52}));
    // Continuing is closing: it shares the close handler, so the action given to SetAction as
    // `close` is what resumes the play.
    GameObject* cont = ui::MakeButton("ContinueButton", puzzle, "Art/UI/ButtonPink", "つづける",
                                      ui::Anchored({0, 0.5f}, {0, 0}, {kHalfButton, 52}),
                                      call(&DialogSettingMenu::OnTapCloseButton), 20);
    GameObject* quit = ui::MakeButton("QuitButton", puzzle, "Art/UI/ButtonBlue", "中断する",
                                      ui::Anchored({1, 0.5f}, {0, 0}, {kHalfButton, 52}),
                                      call(&DialogSettingMenu::OnTapIntterruptButton), 20);
    RimLabel(cont, kPinkLine);
    RimLabel(quit, kBlueLine);
    puzzle->SetActive(false);

    // From here on the component reaches its parts through these fields; SetInitialize and
    // SetAction skip the ones left empty.
    menu->canvas = canvas;
    menu->BGM_Slider = bgm.slider;
    menu->SE_Slider = se.slider;
    menu->Voice_Slider = voice.slider;
    menu->BGMSliderButtonImage = bgm.speaker;
    menu->SESliderButtonImage = se.speaker;
    menu->VoiceSliderButtonImage = voice.speaker;
    menu->BGMSetNumber = music.number;
    menu->SESetNumber = pair.number;
    menu->BGMSetName = music.name;
    menu->SESetName = pair.name;
    menu->HomeMenuButton = home;
    menu->PuzzleMenuButton = puzzle;
    menu->PuzzleBack = puzzleBack;
    menu->MusicPlaySprite = platform::Resources::LoadSprite("Art/UI/Icon_Speaker");
    menu->MusicStopSprite = platform::Resources::LoadSprite("Art/UI/Icon_SpeakerOff");
    // The new value is ignored because the handlers read the slider themselves, which lets
    // SetInitialize call the same handlers without a value.
    bgm.slider->onValueChanged.push_back([c = call(&DialogSettingMenu::ChangeBGMVolume)](float) { c(); });
    se.slider->onValueChanged.push_back([c = call(&DialogSettingMenu::ChangeSEVolume)](float) { c(); });
    voice.slider->onValueChanged.push_back([c = call(&DialogSettingMenu::ChangeVoiceVolume)](float) { c(); });

    // Opening and closing as the other dialogs do, in real time (a play's pause and the home
    // screen's frozen clock stop game time).
    platform::Animator* anim = AddDialogAnimations(root, fit);
    // The end of "Open" passes through here too, so the state's name has to be checked before
    // destroying.
    anim->onStateEnd.push_back([self](const std::string& state) {
        if (state == "Close" && self) platform::Destroy(self->gameObject());
    });
    anim->Play("Open");
}

}  // namespace

// Loads the stored settings into the controls. With a null manager the sliders keep their built
// values and the number and caption texts stay as laid out.
void DialogSettingMenu::SetInitialize(SoundManager* manager, Ref<CharactorSelectManager> charactor) {
    soundManager = manager;
    charactorSelectManager = std::move(charactor);
    if (manager != nullptr) {
        const std::pair<platform::Slider*, float> sliders[] = {{BGM_Slider.get(), manager->bgmVolume()},
                                                               {SE_Slider.get(), manager->seVolume()},
                                                               {Voice_Slider.get(), manager->voiceVolume()}};
        // Set silently, so that loading does not run the change listeners; the three calls below
        // do that work once for each slider.
        for (const auto& [slider, value] : sliders)
            if (slider != nullptr) slider->SetValueWithoutNotify(value);
    }
    // Writes the loaded values back unchanged; the point is to bring the speaker pictures in line
    // with the sliders.
    ChangeBGMVolume();
    ChangeSEVolume();
    ChangeVoiceVolume();
    ShowChoices();
}

// Turns the home form into the play form; nothing here turns it back. `close` runs on continue and
// `interrupt` after the abandon question is answered with yes. Either may be empty.
void DialogSettingMenu::SetAction(Action close, Action interrupt) {
    closeAction = std::move(close);
    interruptAction = std::move(interrupt);
    if (GameObject* o = HomeMenuButton.get()) o->SetActive(false);
    if (GameObject* o = PuzzleMenuButton.get()) o->SetActive(true);
    if (GameObject* o = PuzzleBack.get()) o->SetActive(true);
}

namespace {

/// Stores a slider's value through `store` and shows the speaker (or the muted one) beside it.
template <typename Store>
void ApplyVolume(const Ref<platform::Slider>& slider, const Ref<platform::Image>& speaker,
                 SoundManager* sound, const platform::Sprite& play, const platform::Sprite& stop,
                 Store store) {
    platform::Slider* s = slider.get();
    if (s == nullptr) return;
    const float value = s->value();
    // `store` is a pointer to one of SoundManager's volume setters, which is how the three sliders
    // share this function. Without a manager the picture still follows the slider.
    if (sound != nullptr) (sound->*store)(value);
    // Only a value of exactly 0 shows the muted picture; 0.01 still shows the speaker.
    if (platform::Image* im = speaker.get()) im->sprite = value != 0 ? play : stop;
}

}  // namespace

void DialogSettingMenu::ChangeBGMVolume() {
    ApplyVolume(BGM_Slider, BGMSliderButtonImage, soundManager.get(), MusicPlaySprite, MusicStopSprite,
                &SoundManager::setBgmVolume);
}
void DialogSettingMenu::ChangeSEVolume() {
    ApplyVolume(SE_Slider, SESliderButtonImage, soundManager.get(), MusicPlaySprite, MusicStopSprite,
                &SoundManager::setSeVolume);
}
void DialogSettingMenu::ChangeVoiceVolume() {
    ApplyVolume(Voice_Slider, VoiceSliderButtonImage, soundManager.get(), MusicPlaySprite, MusicStopSprite,
                &SoundManager::setVoiceVolume);
}

namespace {

/// What the player reads under a choice's number: the clip's name in words of the game, or
/// nothing (the number alone) for a clip without one. File names never show.
std::string ChoiceCaption(const std::string& clip) {
    // Built on the first call and looked up by the exact clip name, so a renamed clip loses its
    // caption until its key here is changed too.
    static const std::map<std::string, std::string> captions = {
        {"Home", "ホーム"},       {"Puzzle", "パズル1"},    {"Puzzle2", "パズル2"},
        {"Puzzle3", "パズル3"},   {"Result", "リザルト"},   {"Title", "タイトル"},
        {"small-bell02", "ベル"}, {"chain-pop1", "ポップ"}, {"chain-harp1", "ハープ"},
    };
    const auto it = captions.find(clip);
    return it != captions.end() ? it->second : std::string();
}

}  // namespace

// Reads the choices back from the manager, so the texts show what was stored. The number appears
// as it is, counted from 0 and not limited: a stored 9 with 6 clips shows "9" and no caption.
void DialogSettingMenu::ShowChoices() {
    SoundManager* sound = soundManager.get();
    if (sound == nullptr) return;
    const int music = sound->bgmSelect();
    const int pair = sound->seSelect();
    if (platform::Text* t = BGMSetNumber.get()) t->text = std::to_string(music);
    if (platform::Text* t = SESetNumber.get()) t->text = std::to_string(pair);
    if (platform::Text* t = BGMSetName.get())
        t->text = music >= 0 && static_cast<size_t>(music) < sound->bgm.size()
                      ? ChoiceCaption(sound->bgm[static_cast<size_t>(music)]->name)
                      : "";
    if (platform::Text* t = SESetName.get()) {
        // A pair is the first entry of its set: the key is the chain clip, which also gives the
        // caption, and the value is the clearing clip that PreviewStop plays.
        const auto& set = sound->SelectedSeSet();
        t->text = set.empty() ? "" : ChoiceCaption(set.begin()->first);
    }
}

void DialogSettingMenu::ChangeBGMRightButton() {
    PlaySe(kSoundChoice);
    // With 6 clips the choice 5 steps to Wrap(6, 6) = 0.
    if (SoundManager* s = soundManager.get())
        s->setBgmSelect(Wrap(s->bgmSelect() + 1, static_cast<int>(s->bgm.size())));
    ShowChoices();
}
void DialogSettingMenu::ChangeBGMLeftButton() {
    PlaySe(kSoundChoice);
    if (SoundManager* s = soundManager.get()) {
        // With 3 clips, 0 steps to 2 and 2 to 1; a stored 3 gives Wrap(2, 3) = 2, and a stored 7
        // also goes to 2.
        const int n = static_cast<int>(s->bgm.size());
        const int cur = s->bgmSelect();
        // A stored choice beyond the clips steps back to the last one.
        s->setBgmSelect(cur > n ? n - 1 : Wrap(cur - 1, n));
    }
    ShowChoices();
}
void DialogSettingMenu::PlayBGMButton() {
    if (SoundManager* s = soundManager.get()) s->PlayBgm(s->bgmSelect());
}

void DialogSettingMenu::ChangeSERightButton() {
    PlaySe(kSoundChoice);
    if (SoundManager* s = soundManager.get())
        s->setSeSelect(Wrap(s->seSelect() + 1, static_cast<int>(s->seSetList.size())));
    ShowChoices();
}
void DialogSettingMenu::ChangeSELeftButton() {
    PlaySe(kSoundChoice);
    if (SoundManager* s = soundManager.get()) {
        // Steps as the music choice does, but over the number of sound pairs.
        const int n = static_cast<int>(s->seSetList.size());
        const int cur = s->seSelect();
        s->setSeSelect(cur > n ? n - 1 : Wrap(cur - 1, n));
    }
    ShowChoices();
}

// Previews the selected pair as it sounds in a chain: one routine repeats the chain clip at a
// rising pitch, and the other stops it after a fixed time and plays the clearing clip.
void DialogSettingMenu::PlaySEButton() {
    SoundManager* s = soundManager.get();
    if (s == nullptr || s->seSetList.empty()) return;
    // Fixed at the tap and passed to both routines, so an arrow tapped during the preview does not
    // mix two pairs. A stored choice beyond the list previews pair 0.
    const int pair = Wrap(s->seSelect(), static_cast<int>(s->seSetList.size()));
    platform::RoutineHandle chain = StartRoutine(PreviewChain(pair));
    StartRoutine(PreviewStop(chain, pair));
}

// Has no end of its own while the pair exists; PreviewStop kills it. The pitch goes 1, 1 +
// PREVIEW_PITCH_STEP, 1 + 2 * PREVIEW_PITCH_STEP and so on.
platform::Routine DialogSettingMenu::PreviewChain(int pairIndex) {
    for (int n = 0;; ++n) {
        // Fetched anew in each round, because the manager may go away during the wait below.
        SoundManager* s = soundManager.get();
        if (s == nullptr || static_cast<size_t>(pairIndex) >= s->seSetList.size()) co_return;
        const auto& set = s->seSetList[static_cast<size_t>(pairIndex)];
        if (!set.empty())
            s->PlaySeByName(set.begin()->first, 1.0f + PREVIEW_PITCH_STEP * static_cast<float>(n));
        // Real time, since game time stands still while a play is paused under the menu.
        co_await platform::RealSeconds(PREVIEW_CHAIN_STEP);
    }
}

platform::Routine DialogSettingMenu::PreviewStop(platform::RoutineHandle chain, int pairIndex) {
    co_await platform::RealSeconds(PREVIEW_CHAIN_TIME);
    // The handle does not keep the routine alive: lock() gives null when the chain has already
    // ended, and then there is nothing to kill.
    if (auto t = chain.lock()) t->Kill();
    co_await platform::RealSeconds(PREVIEW_CLEAR_DELAY);
    // Checked again after the waits, for the same reason as in PreviewChain.
    SoundManager* s = soundManager.get();
    if (s == nullptr || static_cast<size_t>(pairIndex) >= s->seSetList.size()) co_return;
    const auto& set = s->seSetList[static_cast<size_t>(pairIndex)];
    if (!set.empty()) s->PlaySeByName(set.begin()->second, 1.0f);
}

// Plays at normal pitch and stays silent without a sound manager, so handlers need no check of
// their own.
void DialogSettingMenu::PlaySe(const char* name) {
    if (SoundManager* s = soundManager.get()) s->PlaySeByName(name, 1.0f);
}

// Starts the closing animation; the listener added in BuildMenu destroys the object when it ends.
void DialogSettingMenu::Close() {
    done_ = true;
    GameObject* root = gameObject();
    // The sliders, arrows and preview buttons do not look at done_, so switching off the window's
    // group is what stops them during the closing.
    if (GameObject* w = root->FindChild("Window"))
        if (auto* g = w->GetComponent<platform::CanvasGroup>()) g->interactable = false;
    auto* a = root->GetComponent<platform::Animator>();
    // An animator that is not running would never report the end of "Close", and the menu would
    // stay for good, so it is destroyed at once.
    if (a != nullptr && a->isActiveAndEnabled()) {
        a->Play("Close");
    } else {
        platform::Destroy(root);
    }
}

void DialogSettingMenu::OnTapCloseButton() {
    if (done_) return;
    PlaySe(kSoundClose);
    if (closeAction) {
        // Runs a copy, so the callback may replace closeAction through SetAction without
        // destroying the function being executed.
        Action run = closeAction;
        run();
    }
    Close();
}

namespace {

/// A basic dialog one layer above the menu.
DialogSetting* DialogOver(DialogSettingMenu& menu) {
    // Returns null when the template or its component is missing, so callers must check. The sound
    // manager is set here; the caller still has to choose exactly one mode.
    GameObject* o = menu.gameObject()->engine().Instantiate("Common/Dialog/BasicDialog");
    DialogSetting* d = o != nullptr ? o->GetComponent<DialogSetting>() : nullptr;
    if (d == nullptr) {
        platform::Log("DialogSettingMenu: no basic dialog");
        return nullptr;
    }
    d->SetInitialize(menu.soundManager.get());
    // The menu and a basic dialog share layer 100; 101 puts the new one above the menu that opened
    // it.
    if (d->canvas) d->canvas->sortingOrder = DialogLayer::DIALOG + 1;
    return d;
}

}  // namespace

void DialogSettingMenu::OnTapIntterruptButton() {
    if (done_) return;
    PlaySe(kSoundOpen);
    // A play is never thrown away on one tap: "no" leaves the menu open and the play paused.
    DialogSetting* ask = DialogOver(*this);
    if (ask == nullptr) return;
    Ref<DialogSettingMenu> self(this);
    // No action is passed for "no", so that answer just closes the question.
    ask->SetYesNoDialog(INTERRUPT_TITLE, INTERRUPT_TEXT, [self] {
        DialogSettingMenu* m = self.get();
        // The question holds a reference, so a menu that has gone or is already closing when "yes"
        // comes is left alone.
        if (m == nullptr || m->done_) return;
        // Set before the action runs, so the menu's guarded buttons ignore taps from here on.
        m->done_ = true;
        if (m->interruptAction) {
            Action run = m->interruptAction;
            run();
        }
        // Goes at once, without the closing animation that Close would play.
        platform::Destroy(m->gameObject());
    });
}

void DialogSettingMenu::OnTapBackupSaveButton() {
    if (done_) return;
    PlaySe(kSoundOpen);
    // The engine keeps one MenuBackupActions; its functions are empty until SetMenuBackupActions
    // fills them, which is the case handled below.
    const MenuBackupActions& actions = gameObject()->engine().Service<MenuBackupActions>();
    if (actions.backup) {
        // The action is given the layer above the menu (101) for the dialogs it opens. The menu
        // itself stays open.
        actions.backup(soundManager.get(), DialogLayer::DIALOG + 1);
        return;
    }
    platform::Log("DialogSettingMenu: this game has no backup");
    if (DialogSetting* d = DialogOver(*this)) d->SetCloseDialog(kNoticeTitle, kNoServerText, {});
}

void DialogSettingMenu::OnTapBackupLoadButton() {
    if (done_) return;
    PlaySe(kSoundOpen);
    // Mirrors the save button with the `restore` action, including the same notice when there is
    // none.
    const MenuBackupActions& actions = gameObject()->engine().Service<MenuBackupActions>();
    if (actions.restore) {
        actions.restore(soundManager.get(), DialogLayer::DIALOG + 1);
        return;
    }
    platform::Log("DialogSettingMenu: this game has no restore");
    if (DialogSetting* d = DialogOver(*this)) d->SetCloseDialog(kNoticeTitle, kNoServerText, {});
}

// Opens a text resource in a scrolling dialog over the menu. A failed load is logged and replaced
// by a message, so the tap still has a visible answer.
void DialogSettingMenu::ShowDocument(const char* resource, const char* title, platform::TextAnchor anchor) {
    if (done_) return;
    PlaySe(kSoundOpen);
    std::string text;
    if (auto t = platform::Resources::LoadText(resource)) {
        text = *t;
    } else {
        platform::Log(std::string("DialogSettingMenu: no text resource ") + resource);
        text = kMissingDocument;
    }
    DialogSetting* d = DialogOver(*this);
    if (d == nullptr) return;
    // Must come before SetCloseDialogScroll, which aligns the text by this field.
    d->scrollTextAnchor = anchor;
    d->SetCloseDialogScroll(title, text, {});
}

void DialogSettingMenu::OnTapCreditButton() {
    // The credits are centred, while the other documents are running text and start at the left.
    ShowDocument("ReadMe/Credit", "クレジット", platform::TextAnchor::MiddleCenter);
}
void DialogSettingMenu::OnTapKiyakuButton() {
    ShowDocument("ReadMe/Kiyaku", "利用規約", platform::TextAnchor::MiddleLeft);
}
void DialogSettingMenu::OnTapPolicyButton() {
    ShowDocument("ReadMe/PrivacyPolicy", "プライバシーポリシー", platform::TextAnchor::MiddleLeft);
}
void DialogSettingMenu::OnTapHoureiButton() {
    ShowDocument("ReadMe/Hourei", "法令に基づく表示", platform::TextAnchor::MiddleLeft);
}

// Replaces both actions together, so an empty one in `actions` also clears an earlier one. The
// buttons look them up at each tap, so a menu already open sees the change.
void SetMenuBackupActions(platform::Engine& engine, MenuBackupActions actions) {
    engine.Service<MenuBackupActions>() = std::move(actions);
}

void RegisterMenuDialog(platform::Engine& engine) {
    // Makes repeated calls harmless: the first registration stays.
    if (engine.HasTemplate(kTemplate)) return;
    engine.RegisterTemplate(kTemplate, BuildMenu);
}
