/*
 * Runs the title screen, from building its objects to leaving for character selection. A tap asks
 * the server for the current version, and the answer leads to an update notice, an error that
 * returns to the logo, the terms of use, or straight to the closing effect. The effect routine is
 * the one way on to the next scene. Callbacks that may run later hold weak references or copies,
 * because the scene and its objects can be gone by then. BuildTitleScene wires the buttons to
 * TitleManager, and RegisterTitleScene makes the scene and effect known to the engine.
 */
#include "title/title_manager.h"

#include "flow/scene_change_manager.h"
#include "heroine/heroine_figure.h"
#include "online/server_connection.h"
#include "platform/animation.h"
#include "platform/log.h"
#include "platform/resources.h"
#include "platform/ui.h"
#include "record/save_data.h"
#include "sound/sound_manager.h"
#include "tables/const.h"
#include "title/open_address.h"
#include "ui/dialog_setting.h"
#include "ui/ui_factory.h"

using platform::Color;
using platform::GameObject;

namespace {

// Texts of the title screen.
constexpr const char* kGameTitle = "ハートチェイン";
constexpr const char* kGameSubtitle = "つないで、ときめく60秒パズル";
constexpr const char* kTapPrompt = "画面をタップしてスタート";
constexpr const char* kCreditLabel = "クレジット";
constexpr const char* kCopyright = "© MOONBUN WORKS";
constexpr const char* kNewVersionTitle = "おしらせ";
constexpr const char* kNewVersionText =
    "新バージョンがリリースされています。 アプリをアップデートしてください。";
constexpr const char* kErrorTitle = "エラー";
constexpr const char* kErrorText = "不明なエラーが発生しました";
constexpr const char* kConnectionTitle = "接続エラー";
constexpr const char* kConnectionText = "サーバーに接続できませんでした...";
constexpr const char* kTermsTitle = "利用規約";
constexpr const char* kTermsResource = "ReadMe/Kiyaku";

constexpr const char* kTitleEffect = "Common/Effect/TitleEffect";
// Equals the last key time of the effect's animation, so the scene changes when the screen has
// turned fully white. Change both together.
constexpr double kTitleEffectSeconds = 1.3;

constexpr Color kNavy = Color::Hex(0x2B3A67);
constexpr Color kPinkLine = Color::Hex(0xC9456F);

// Gives a dialog already initialised with the sound manager, ready for its text, or null after
// logging when the template or its component is missing. Callers must test for null.
DialogSetting* NewDialog(SoundManager* sound) {
    GameObject* o = platform::Game().Instantiate("Common/Dialog/BasicDialog");
    DialogSetting* d = o != nullptr ? o->GetComponent<DialogSetting>() : nullptr;
    if (d == nullptr) {
        platform::Log("TitleManager: no \"Common/Dialog/BasicDialog\"");
        return nullptr;
    }
    d->SetInitialize(sound);
    return d;
}

}  // namespace

std::optional<platform::DecimalNumber> TitleManager::ReadVersionNumber(std::string_view text) {
    return platform::DecimalNumber::Parse(text);
}

// Looks up the objects that the other methods use. Without a scene-change manager it stops early,
// so no music starts either.
void TitleManager::Start() {
    managerScript = platform::FindObjectOfType<SceneChangeManager>();
    soundManager = platform::FindObjectOfType<SoundManager>();
    serverConnection = platform::FindObjectOfType<ServerConnection>();
    if (!managerScript) {
        platform::Log("TitleManager: no resident scene-change manager");
        return;
    }
    manager = managerScript->gameObject();
    // NOTE: the leaderboard reporter is not looked up here: the title never reports a score.
    if (soundManager) soundManager->PlayBgmByName(Const::BGM_TITLE);
}

void TitleManager::OnTapTitle() {
    // Guards against a second request while the first is under way. Nothing in this file clears
    // the flag, so one title scene handles one start tap.
    if (titleTapFlag) return;
    titleTapFlag = true;
    if (soundManager) soundManager->PlaySeByName(Const::SE_GAME_START, 1);
    loading_ = platform::Game().Instantiate("Common/Dialog/ServerLoading");
    if (!serverConnection) {
        platform::Log("TitleManager: no server connection");
        // Takes the same path as a failed request, which also removes the loading display created
        // just above.
        OnVersionFailed();
        return;
    }
    // The reply can come after the scene has gone; the reference then tests false and the callback
    // does nothing.
    platform::Ref<TitleManager> self = this;
    serverConnection->GetVersion(
        appVersion,
        [self](const std::string& body) {
            if (self) self->OnVersionReceived(body);
        },
        [self] {
            if (self) self->OnVersionFailed();
        },
        this);
}

// Clearing the reference after destroying makes a repeated call harmless.
void TitleManager::RemoveLoading() {
    if (loading_) platform::Destroy(loading_.get());
    loading_.reset();
}

void TitleManager::OnVersionReceived(const std::string& body) {
    // Comes first so that whichever dialog or effect follows is not shown together with the
    // loading display.
    RemoveLoading();
    std::optional<platform::DecimalNumber> latest = ReadVersionNumber(body);
    std::optional<platform::DecimalNumber> own = ReadVersionNumber(appVersion);
    // Both texts must parse before they can be compared; a server reply that is no number, such as
    // an error page, ends here.
    if (!latest || !own) {
        platform::Log("TitleManager: the version '" + body + "' or our own '" + appVersion +
                      "' is not a number");
        ShowErrorAndReturnToLogo(kErrorTitle, kErrorText);
        return;
    }
    // Only a strictly greater server version stops the player: 1.2 against our 1.1 shows the
    // notice, while equal or lower numbers go on.
    if (platform::DecimalNumber::Compare(*latest, *own) > 0) {
        // titleTapFlag stays set: the player has to update.
        if (soundManager) soundManager->PlaySeByName(Const::SE_GETITEM_DIALOG, 1);
        DialogSetting* d = NewDialog(soundManager.get());
        if (d == nullptr) return;
        // Copied so that the closing callback does not need this object to be alive.
        std::string url = storePageUrl;
        d->SetCloseDialog(kNewVersionTitle, kNewVersionText, [url] { OpenAddress(url); });
        return;
    }
    // When this flag is set the terms are skipped and the effect starts at once; when it is clear
    // the terms come first.
    if (SaveData::Instance().firstPlay) {
        StartRoutine(TitleEffectRoutine());
        return;
    }
    ShowTerms();
}

void TitleManager::ShowTerms() {
    std::optional<std::string> terms = platform::Resources::LoadText(kTermsResource);
    if (!terms) {
        platform::Log(std::string("TitleManager: no text resource ") + kTermsResource);
        ShowErrorAndReturnToLogo(kErrorTitle, kErrorText);
        return;
    }
    DialogSetting* d = NewDialog(soundManager.get());
    if (d == nullptr) return;
    platform::Ref<TitleManager> self = this;
    // The effect starts from the closing callback, so the scene cannot change while the terms are
    // still open.
    d->SetCloseDialogScroll(kTermsTitle, *terms, [self] {
        if (self) self->StartRoutine(self->TitleEffectRoutine());
    });
}

void TitleManager::OnVersionFailed() {
    RemoveLoading();
    ShowErrorAndReturnToLogo(kConnectionTitle, kConnectionText);
}

void TitleManager::ShowErrorAndReturnToLogo(const std::string& title, const std::string& text) {
    // Captures the scene-change manager instead of this object, as the callback needs nothing else
    // from the title.
    platform::Ref<SceneChangeManager> change = managerScript;
    auto toLogo = [change] {
        if (change) change->ChangeScene("Logo");
    };
    DialogSetting* d = NewDialog(soundManager.get());
    if (d == nullptr) {
        // With no dialog there is no close button to wait for, so the change happens at once and
        // the player is not left on a dead screen.
        toLogo();
        return;
    }
    d->SetCloseDialog(title, text, toLogo);
}

// Places the effect under the title canvas, waits for it to play out and then changes scene. The
// manager is tested after the wait because it may have gone meanwhile.
platform::Routine TitleManager::TitleEffectRoutine() {
    platform::Game().Instantiate(kTitleEffect, TitleCanvas.get());
    co_await platform::Seconds(kTitleEffectSeconds);
    if (managerScript) managerScript->ChangeScene("CharacterSelect");
}

// Independent of titleTapFlag, so reading the credits neither starts the game nor uses up the
// start tap.
void TitleManager::OnTapCreditButton() {
    if (soundManager) soundManager->PlaySeByName(Const::SE_INFORMATION_DIALOG, 1);
    GameObject* o = platform::Game().Instantiate("Common/Dialog/CreditDialog");
    if (DialogSetting* d = o != nullptr ? o->GetComponent<DialogSetting>() : nullptr)
        d->SetInitialize(soundManager.get());
}

namespace {

// The title effect: a flash from the logo that whitens the screen, with sparkles.
void BuildTitleEffect(GameObject& root) {
    ui::Apply(&root, ui::Stretch());
    // Starts fully transparent; the animation below raises its alpha.
    GameObject* flash = ui::MakeImage("Flash", &root, "", Color(1, 1, 1, 0), ui::Stretch());
    flash->GetComponent<platform::Image>()->raycastTarget = true;  // no second tap gets through
    GameObject* burst =
        ui::MakeImage("Burst", &root, "Art/Title/Burst", Color::White(), ui::Centered({0, 150}, {300, 300}));
    GameObject* sparkles = ui::MakeObject("Sparkles", &root, ui::Centered({0, 150}, {40, 40}));
    auto* ps = sparkles->AddComponent<platform::ParticleSystem>();
    ps->sprite = platform::Resources::LoadSprite("Art/Puzzle/Sparkle");
    // One burst of 24 sparkles living 0.9 seconds, which is shorter than the effect, so they can
    // fade before the scene changes.
    ps->burstCount = 24;
    ps->lifetime = 0.9f;
    ps->startSize = 18;
    ps->endSize = 4;
    ps->speedMin = 80;
    ps->speedMax = 220;
    ps->gravity = {0, -40};
    auto* anim = root.AddComponent<platform::Animator>();
    platform::AnimState play;
    play.name = "Play";
    // Tracks find their objects by name under the root. The burst grows from 0.2 to 2.4 times its
    // size in half a second, then fades between 0.6 and 1.0 seconds, while the flash reaches 0.85
    // at 0.35 seconds and full white at 1.3.
    play.tracks.push_back(
        {burst->name, platform::AnimProperty::Scale, {{0, 0.2f, platform::Ease::OutQuad}, {0.5f, 2.4f}}});
    play.tracks.push_back({burst->name, platform::AnimProperty::Rotation, {{0, 0}, {1.3f, 60}}});
    play.tracks.push_back({burst->name, platform::AnimProperty::Alpha, {{0, 1}, {0.6f, 1}, {1.0f, 0}}});
    play.tracks.push_back({flash->name, platform::AnimProperty::Alpha, {{0, 0}, {0.35f, 0.85f}, {1.3f, 1}}});
    anim->AddState(play);
    anim->defaultState = "Play";
}

platform::Animator* Blink(GameObject* o) {
    auto* anim = o->AddComponent<platform::Animator>();
    platform::AnimState s;
    s.name = "Blink";
    s.loop = true;
    // The empty name addresses the animator's own object. First and last keys are both 1, so the
    // 1.6-second loop repeats without a jump.
    s.tracks.push_back({"", platform::AnimProperty::Alpha, {{0, 1}, {0.8f, 0.25f}, {1.6f, 1}}});
    anim->AddState(s);
    anim->defaultState = "Blink";
    anim->useUnscaledTime = true;
    return anim;
}

void BuildTitleScene(platform::Scene&) {
    GameObject* canvas = ui::MakeCanvas("TitleCanvas", 0);
    ui::MakeImage("Background", canvas, "Art/Backgrounds/Title", Color::White(), ui::Stretch());

    // The three heroines under the logo: the side two a step behind.
    GameObject* figures = ui::MakeObject("Charactors", canvas, ui::Centered({0, -84}, {300, 330}));
    MakeHeroineFigure(figures, Const::NERIKA, ui::Centered({-82, -4}, {170, 295}));
    MakeHeroineFigure(figures, Const::YUNON, ui::Centered({82, -4}, {170, 295}));
    // Made last of the three so that she is drawn in front of the side figures, which she
    // overlaps.
    MakeHeroineFigure(figures, Const::RUPINA, ui::Centered({0, -14}, {186, 322}));

    GameObject* logo = ui::MakeImage("TitleLogo", canvas, "Art/Title/Logo", Color::White(),
                                     ui::Centered({0, 170}, {286, 150}));
    auto* title =
        ui::MakeText("TitleText", logo, kGameTitle, 38, Color::White(), ui::Centered({0, 14}, {270, 56}))
            ->GetComponent<platform::Text>();
    title->bold = true;
    title->outlineColor = kPinkLine;
    title->outlineWidth = 3;
    auto* sub =
        ui::MakeText("SubtitleText", logo, kGameSubtitle, 15, kNavy, ui::Centered({0, -38}, {250, 24}))
            ->GetComponent<platform::Text>();
    sub->bold = true;

    // The whole screen takes the tap; the credits button lies above it.
    GameObject* tapArea = ui::MakeImage("TapArea", canvas, "", Color(1, 1, 1, 0), ui::Stretch());
    tapArea->GetComponent<platform::Image>()->raycastTarget = true;
    auto* tapButton = tapArea->AddComponent<platform::Button>();
    // Both states are fully transparent, so pressing the area does not tint the whole screen.
    tapButton->pressedColor = Color(1, 1, 1, 0);
    tapButton->normalColor = Color(1, 1, 1, 0);

    GameObject* promptBack = ui::MakeImage("TapPrompt", canvas, "Art/Title/PromptBand", Color::White(),
                                           ui::Anchored({0.5f, 0}, {0, 96}, {260, 44}));
    auto* prompt = ui::MakeText("Text", promptBack, kTapPrompt, 18, Color::White(), ui::Stretch(4))
                       ->GetComponent<platform::Text>();
    prompt->bold = true;
    prompt->outlineColor = kPinkLine;
    prompt->outlineWidth = 2;
    // Lets a tap on the prompt band fall through to the tap area beneath; otherwise the spot that
    // invites the tap could block it.
    promptBack->GetComponent<platform::Image>()->raycastTarget = false;
    Blink(promptBack);

    // Created without a handler, because the TitleManager it calls does not exist yet; the
    // listener is added at the end.
    GameObject* credit = ui::MakeButton("CreditButton", canvas, "Art/UI/ButtonNeutral", kCreditLabel,
                                        ui::Anchored({1, 0}, {-10, 14}, {104, 36}), {}, 14, kNavy);
    ui::MakeText("VersionText", canvas, std::string("Ver ") + GAME_APP_VERSION, 12, kNavy,
                 ui::Anchored({0, 0}, {12, 32}, {150, 18}), platform::TextAnchor::MiddleLeft);
    ui::MakeText("CopyrightText", canvas, kCopyright, 11, kNavy, ui::Anchored({0, 0}, {12, 14}, {150, 18}),
                 platform::TextAnchor::MiddleLeft);

    GameObject* managerObj = platform::Game().CreateObject("TitleManager");
    auto* tm = managerObj->AddComponent<TitleManager>();
    // Has to be set before the start tap is handled, since the effect is created under this
    // canvas.
    tm->TitleCanvas = canvas;
    // Shared by both button listeners, which do nothing once the manager is gone.
    platform::Ref<TitleManager> ref = tm;
    tapButton->AddListener([ref] {
        if (ref) ref->OnTapTitle();
    });
    credit->GetComponent<platform::Button>()->AddListener([ref] {
        if (ref) ref->OnTapCreditButton();
    });
}

}  // namespace

void RegisterTitleScene(platform::Engine& engine) {
    // Registered under the same constant that TitleEffectRoutine instantiates, so the two names
    // cannot drift apart.
    engine.RegisterTemplate(kTitleEffect, BuildTitleEffect);
    engine.RegisterScene("Title", BuildTitleScene);
}
