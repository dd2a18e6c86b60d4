/*
 * Runs the home screen, joining preferences, the saved record and the play session to its labels,
 * figures and dialogs. Awake freezes the game; StartUp waits for the server clock, derives
 * timeGap, and only then runs the first-play checks and opens the controls. PauseRoutine repeats
 * the clock part on resume, while updateWait and live_ hold back per-frame work and taps. A
 * heroine switch stores the choice, then SetCharactorAnimation updates figures, carousel and score
 * labels. Callbacks that use this component hold it by Ref and test it, since they can run after
 * it is gone.
 */
#include "home/charactor_select_manager.h"

#include <algorithm>
#include <cmath>

#include "flow/play_session.h"
#include "flow/scene_change_manager.h"
#include "heroine/heroine_figure.h"
#include "home/character_select.h"
#include "home/first_play_check.h"
#include "home/icon_manager.h"
#include "missions/daily_control.h"
#include "online/server_connection.h"
#include "platform/engine.h"
#include "platform/format.h"
#include "platform/log.h"
#include "platform/prefs.h"
#include "platform/random.h"
#include "puzzle/dialog_setting_puzzle.h"
#include "puzzle/icon_bonus_script.h"
#include "puzzle/play_recorder.h"
#include "puzzle/puzzle_charactor_controller.h"
#include "record/game_prefs.h"
#include "record/save_data.h"
#include "results/dialog_ranking.h"
#include "results/event_bunner.h"
#include "results/reword_manager.h"
#include "sound/sound_manager.h"
#include "store/ticket_video_offer.h"
#include "store/video_ad_controller.h"
#include "tables/const.h"
#include "ui/dialog_setting.h"
#include "ui/menu_dialog.h"

using platform::DateTime;
using platform::GameObject;
using platform::Ref;

namespace {

// Texts of the home screen's own dialogs.
constexpr const char* kConnectionTitle = "接続エラー";
constexpr const char* kConnectionText = "サーバーに接続できませんでした...";
constexpr const char* kNoticeTitle = "おしらせ";
constexpr const char* kPrologueText = "プロローグを閲覧しますか？";
constexpr const char* kNoHeartText = "ハートが足りません！";

// OpenDialog looks a path up with HasTemplate before creating the dialog, whereas NewBasicDialog
// creates it directly and checks the result.
constexpr const char* kBasicDialog = "Common/Dialog/BasicDialog";
constexpr const char* kPuzzleDialog = "Common/Dialog/PuzzleDialog";
constexpr const char* kTutorialDialog = "Common/Dialog/TutorialDialog";
constexpr const char* kRankingDialog = "Common/Dialog/RankingDialog";
constexpr const char* kMenuDialog = "Common/Dialog/MenuDialog";

// Heroine switches requested within this span after the last one are dropped. It is counted in
// game time, so a freeze at time scale 0 prolongs it.
constexpr float kSwitchGuardSeconds = 0.25f;

// Returns null, after logging, when the template cannot be created or carries no DialogSetting, so
// every caller has to check. The caller fills in the title, text and buttons afterwards.
DialogSetting* NewBasicDialog(SoundManager* sound) {
    GameObject* o = platform::Game().Instantiate(kBasicDialog);
    DialogSetting* d = o != nullptr ? o->GetComponent<DialogSetting>() : nullptr;
    if (d == nullptr) {
        platform::Log(std::string("CharactorSelectManager: no \"") + kBasicDialog + "\"");
        return nullptr;
    }
    d->SetInitialize(sound);
    return d;
}

void PlaySe(const Ref<SoundManager>& sound, const char* name) {
    if (sound) sound->PlaySeByName(name, 1);
}

}  // namespace

// ---- class-level values ----

int CharactorSelectManager::selectCharactorIndex() {
    // Reading has a side effect: the session's copy is overwritten with the stored choice.
    // PuzzleScoreFunction and PuzzleComboFunction call this for that effect alone and drop the
    // result.
    const int chosen = GamePrefs::SelectedHeroine();
    PlaySession::Current().selectCharactorIndex = chosen;
    return chosen;
}

// Both copies have to change together. A value written only to the session would be overwritten by
// the stored one at the next selectCharactorIndex call.
void CharactorSelectManager::SetSelectCharactorIndex(int index) {
    GamePrefs::SetSelectedHeroine(index);
    PlaySession::Current().selectCharactorIndex = index;
}

int32_t CharactorSelectManager::gameEventID() {
    return platform::Prefs::GetInt(PrefKeys::PP_GAME_EVENT_ID);
}

void CharactorSelectManager::SetGameEventID(int32_t id) {
    platform::Prefs::SetInt(PrefKeys::PP_GAME_EVENT_ID, id);
    PlaySession::Current().gameEventID = id;
}

int32_t CharactorSelectManager::gameEventKind() {
    return platform::Prefs::GetInt(PrefKeys::PP_GAME_EVENT_KIND);
}

void CharactorSelectManager::SetGameEventKind(int32_t kind) {
    platform::Prefs::SetInt(PrefKeys::PP_GAME_EVENT_KIND, kind);
    PlaySession::Current().gameEventKind = kind;
}

int32_t CharactorSelectManager::gameEventUserReword() {
    return platform::Prefs::GetInt(PrefKeys::PP_GAME_EVENT_SPECIAL_REWORD);
}

// Goes to the preferences only; unlike the event's id and kind, it is not mirrored into the
// session here.
void CharactorSelectManager::SetGameEventUserReword(int32_t marker) {
    platform::Prefs::SetInt(PrefKeys::PP_GAME_EVENT_SPECIAL_REWORD, marker);
}

bool CharactorSelectManager::gameEventPlayingFlag() {
    return PlaySession::Current().gameEventPlayingFlag;
}

// Kept in the session only, so LoadSessionFromPrefs does not restore it.
void CharactorSelectManager::SetGameEventPlayingFlag(bool playing) {
    PlaySession::Current().gameEventPlayingFlag = playing;
}

void CharactorSelectManager::LoadSessionFromPrefs() {
    PlaySession& session = PlaySession::Current();
    session.selectCharactorIndex = GamePrefs::SelectedHeroine();
    session.gameEventID = gameEventID();
    session.gameEventKind = gameEventKind();
}

// ---- properties ----

std::string CharactorSelectManager::userId() const {
    return SaveData::Instance().userId;
}

// The setters over SaveData save at once, so a change does not depend on some later Save call.
void CharactorSelectManager::setUserId(const std::string& id) {
    SaveData::Instance().userId = id;
    SaveData::Instance().Save();
}

void CharactorSelectManager::setTodayHighScore(int score) {
    platform::Prefs::SetInt(PrefKeys::PP_TODAY_HIGH_SCORE, score);
}

int CharactorSelectManager::heartPoint() const {
    return Hearts::Held();
}

void CharactorSelectManager::setHeartPoint(int hearts) {
    Hearts::SetHeld(hearts);
}

int CharactorSelectManager::ticketPoint() const {
    return SaveData::Instance().ticketCount;
}

void CharactorSelectManager::setTicketPoint(int tickets) {
    SaveData::Instance().ticketCount = tickets;
    SaveData::Instance().Save();
}

DateTime CharactorSelectManager::lastRcoveryTime() const {
    return Hearts::RecoveryMoment();
}

void CharactorSelectManager::setLastRcoveryTime(DateTime t) {
    Hearts::SetRecoveryMoment(t);
}

namespace {
// Text that cannot be read as a time yields MinValue, so a caller comparing dates sees it as the
// distant past and needs no separate error case.
DateTime ReadRecordTime(const std::string& text) {
    std::optional<DateTime> t = DateTime::FromBinaryText(text);
    return t ? *t : DateTime::MinValue();
}
}  // namespace

DateTime CharactorSelectManager::premiumTicketTime() const {
    return ReadRecordTime(SaveData::Instance().getPlamiumTicketTime);
}

void CharactorSelectManager::setPremiumTicketTime(DateTime t) {
    SaveData::Instance().getPlamiumTicketTime = t.ToBinaryText();
    SaveData::Instance().Save();
}

DateTime CharactorSelectManager::rankingRewordTime() const {
    return ReadRecordTime(SaveData::Instance().getRankingItemTime);
}

void CharactorSelectManager::setRankingRewordTime(DateTime t) {
    SaveData::Instance().getRankingItemTime = t.ToBinaryText();
    SaveData::Instance().Save();
}

int CharactorSelectManager::PuzzleScoreFunction() {
    selectCharactorIndex();  // brings the play session's heroine up to date
    return DialogSettingPuzzle::PuzzleScoreFunction();
}

float CharactorSelectManager::PuzzleComboFunction() {
    selectCharactorIndex();
    return DialogSettingPuzzle::PuzzleComboFunction();
}

// ---- time ----

DateTime CharactorSelectManager::ServerNow() const {
    // timeGap is held in whole seconds and DateTime counts in ticks, hence the multiplication.
    // Before the first clock answer the gap is 0 and this is simply the device's time.
    return DateTime::Now().AddTicks(timeGap.count() * DateTime::kTicksPerSecond);
}

// The three differences may have different signs and are simply added. Server 09:00:05 against
// device 08:59:50 gives +1 h, -59 min and -45 s, which is 15 s.
std::chrono::seconds CharactorSelectManager::TimeGapOf(DateTime server, DateTime device) {
    return std::chrono::hours(server.Hour() - device.Hour()) +
           std::chrono::minutes(server.Minute() - device.Minute()) +
           std::chrono::seconds(server.Second() - device.Second());
}

// ---- life cycle ----

void CharactorSelectManager::Awake() {
    // Keeps the disabled copy on the result screen from freezing that scene's time.
    if (!enabled()) return;
    LoadSessionFromPrefs();
    platform::Game().SetTimeScale(0);
    frozeTime_ = true;
    // Update must not run before the clock is in, because heart recovery is worked out from
    // ServerNow.
    updateWait = true;
    SetLive(false);
}

void CharactorSelectManager::SetLive(bool live) {
    live_ = live;
    // live_ is recorded even when no input group is assigned, so isLive() stays right in such a
    // scene.
    if (platform::CanvasGroup* g = inputGroup.get()) g->blocksRaycasts = live;
}

void CharactorSelectManager::Start() {
    StartRoutine(StartUp());
}

// Time is restarted only if the scale is still 0, so a scale set by other code in the meantime is
// left alone. frozeTime_ stays false on a disabled copy, which therefore touches nothing here.
void CharactorSelectManager::OnDestroy() {
    // NOTE: the freeze belongs to this screen: a scene left while still waiting for the clock must
    // not leave the next scene standing still.
    if (frozeTime_ && platform::Game().time().timeScale == 0) platform::Game().SetTimeScale(1);
}

platform::Routine CharactorSelectManager::ReceiveServerTime() {
    // Reset before asking, because both callers take MaxValue as "no answer". Without it, a failed
    // request on resume would leave the previous answer in place and pass for a success. A missing
    // server connection ends the same way.
    serverTime = DateTime::MaxValue();
    if (!serverScript) co_return;
    Ref<CharactorSelectManager> self = this;
    ServerConnection::RequestId id = serverScript->SetReceiveTime(
        [self](DateTime t) {
            if (self) self->serverTime = t;
        },
        this);
    Ref<ServerConnection> server = serverScript;
    // The wait ends when the request is no longer pending, whether it was answered or failed, and
    // also when the connection object itself has gone.
    auto pending = [server, id] { return server && server->IsPending(id); };
    co_await platform::While(pending);
}

void CharactorSelectManager::ShowConnectionError() {
    DialogSetting* d = NewBasicDialog(soundManager.get());
    Ref<SceneChangeManager> change = managerScript;
    // Captures the scene manager instead of this component, so the way back to the title does not
    // depend on the home screen still existing.
    auto toTitle = [change] {
        if (change) change->ChangeScene("Title");
    };
    // With no dialog to close, nothing would ever trigger the scene change, so it is made
    // directly.
    if (d == nullptr) {
        toTitle();
        return;
    }
    d->SetCloseDialog(kConnectionTitle, kConnectionText, toTitle);
}

platform::Routine CharactorSelectManager::StartUp() {
    serverScript = platform::FindObjectOfType<ServerConnection>();
    soundManager = platform::FindObjectOfType<SoundManager>();
    managerScript = platform::FindObjectOfType<SceneChangeManager>();
    videoAdController = platform::FindObjectOfType<VideoAdController>();
    if (videoAdController) videoAdController->PrepareAds();
    if (!managerScript) platform::Log("CharactorSelectManager: no resident scene-change manager");
    if (eventBunner) {
        eventBunner->SetManager(soundManager.get());
        // A won event's icon draw runs in the icon list.
        Ref<SoundManager> sound = soundManager;
        Ref<CharactorSelectManager> self(this);
        // The draw can change the icon's contribution, so the figures are worked out again when it
        // reports back. The inner callback tests self because the screen may have closed during
        // the draw.
        eventBunner->iconGacha = [sound, self] {
            StartEventRewardDraw(sound.get(), [self] {
                if (self) self->UpdateScoreCombo();
            });
        };
    }
    if (PuzzleCharactorController* line = charactorController()) line->soundManager = soundManager;
    if (soundManager) soundManager->PlayBgmByName(Const::BGM_HOME);
    if (namePlate) namePlate->SetText(SaveData::Instance().playerName);

    // Everything below relies on the server's time. The routine is suspended here with the game
    // frozen and the controls closed.
    co_await ReceiveServerTime();
    if (serverTime == DateTime::MaxValue()) {
        // The home screen never becomes live: closing the dialog goes back to the title.
        ShowConnectionError();
        platform::Game().SetTimeScale(1);
        co_return;
    }
    // Has to come before updateWait is cleared and before FirstPlayCheck: both Update and the
    // check's serverNow callback read the time through ServerNow, which adds this gap.
    timeGap = TimeGapOf(serverTime, DateTime::Now());
    platform::Game().SetTimeScale(1);
    updateWait = false;
    if (soundManager) soundManager->PlayBgmByName(Const::BGM_HOME);
    FirstPlayCheck();
    UpdateScoreCombo();
    getMyRank();
    // Seeds for the next plays, so that their ranking entries can be verified.
    if (serverScript) serverScript->FetchPlaySeeds();
    // The figures are looked up by child name and must be known before SetCharactorAnimation,
    // which skips empty references and would otherwise neither tint a figure nor turn the
    // carousel.
    if (charactorsAnimator) {
        GameObject* figures = charactorsAnimator->gameObject();
        charactor_rupina = figures->FindChild("Charactor1");
        charactor_nerika = figures->FindChild("Charactor2");
        charactor_yunon = figures->FindChild("Charactor3");
    }
    SetCharactorAnimation();
    SetRecoverySecondsFromIcon();
    // Set only after all the set-up, since PauseRoutine reads it to decide whether a resume may
    // open the controls by itself.
    startUpDone_ = true;
    SetLive(true);
}

void CharactorSelectManager::OnApplicationPause(bool pauseStatus) {
    if (!enabled()) return;
    StartRoutine(PauseRoutine(pauseStatus));
}

platform::Routine CharactorSelectManager::PauseRoutine(bool pauseStatus) {
    // Pause and resume both pass through here. The pause half stops after freezing and leaves the
    // screen that way; the resume half freezes again, which does no harm, and lifts the freeze
    // once the clock request has ended.
    platform::Game().SetTimeScale(0);
    frozeTime_ = true;
    updateWait = true;
    SetLive(false);
    if (pauseStatus) co_return;
    if (!serverScript) serverScript = platform::FindObjectOfType<ServerConnection>();
    co_await ReceiveServerTime();
    if (serverTime == DateTime::MaxValue()) {
        ShowConnectionError();
        // Time runs again after a failure, but updateWait stays true and the controls stay closed,
        // so the only way on is the dialog's return to the title.
        platform::Game().SetTimeScale(1);
    } else {
        timeGap = TimeGapOf(serverTime, DateTime::Now());
        platform::Game().SetTimeScale(1);
        updateWait = false;
        // NOTE: a pause before the start-up finished leaves the start-up to make the screen live.
        if (startUpDone_) SetLive(true);
    }
    getMyRank();
}

void CharactorSelectManager::Update() {
    // Skipping the whole update keeps hearts from being credited against an outdated timeGap, for
    // instance just after a long pause.
    if (updateWait) return;
    UpdateActionPointStatus();
    DrawHearts();
    if (ticketCount) ticketCount->text = std::to_string(ticketPoint());
}

void CharactorSelectManager::SetManager(SoundManager* sound, SceneChangeManager* sceneChange) {
    soundManager = sound;
    managerScript = sceneChange;
    // The ad controller is taken from the scene manager's own object. Passing a null manager
    // clears managerScript but keeps the ad controller already held.
    if (sceneChange != nullptr) videoAdController = sceneChange->GetComponent<VideoAdController>();
}

// An empty action is allowed. An action that touches a component should hold it by Ref, as
// OnTapCharactorChangeButton does, because it may be gone when the wait ends.
platform::Routine CharactorSelectManager::DelayMethod(float waitTime, std::function<void()> action) {
    co_await platform::Seconds(waitTime);
    if (action) action();
}

// ---- hearts ----

void CharactorSelectManager::UpdateActionPointStatus() {
    // When Recover returns nothing, the previous restRecoveryTime is kept. RecoverySeconds is
    // passed on each call, so a newly equipped icon counts from the next update.
    if (auto rest = Hearts::Recover(ServerNow(), RecoverySeconds)) restRecoveryTime = *rest;
}

bool CharactorSelectManager::UseActionPoint() {
    return Hearts::Use(ServerNow());
}

std::string CharactorSelectManager::FormatRestTime(double seconds) {
    return platform::FormatMinutesSeconds(seconds);
}

std::string CharactorSelectManager::GetRestRecoveryTimeLabel() const {
    // The stored remainder is ignored with full hearts, so an old countdown value cannot show up.
    if (heartPoint() > MAX_POINT - 1) return "00:00";
    return FormatRestTime(restRecoveryTime);
}

void CharactorSelectManager::DrawHearts() {
    if (heartAtTimeText) heartAtTimeText->text = GetRestRecoveryTimeLabel();
    const int held = heartPoint();
    // With 3 hearts held, pictures 0, 1 and 2 are shown and 3 and 4 are hidden. Empty slots in the
    // list are skipped without shifting the others.
    for (size_t k = 0; k < hearts.size(); ++k) {
        GameObject* heart = hearts[k].get();
        if (heart == nullptr) continue;
        // The fifth picture only for a full five; picture k while more than k are held.
        const bool shown =
            k == static_cast<size_t>(MAX_POINT - 1) ? held == MAX_POINT : held > static_cast<int>(k);
        heart->SetActive(shown);
    }
}

// UpdateScoreCombo calls this too, so each dialog that refreshes the score figures also brings in
// the heart recovery of the icon now equipped.
void CharactorSelectManager::SetRecoverySecondsFromIcon() {
    RecoverySeconds = IconBonusScript::HeartRecoverySecondsOf(SaveData::Instance().setIconId);
}

// ---- the heroine ----

PuzzleCharactorController* CharactorSelectManager::charactorController() const {
    return GetComponent<PuzzleCharactorController>();
}

void CharactorSelectManager::OnTapCharactorChangeButton(bool isLeft) {
    if (processWait) return;
    if (PuzzleCharactorController* c = charactorController(); c != nullptr && c->CheckDispMessage()) return;
    int index = selectCharactorIndex();
    if (isLeft) {
        // Wraps at both ends: from 3 the next is 1, and in the other branch the one before 1 is 3.
        index = index >= Const::YUNON ? Const::RUPINA : index + 1;
    } else {
        index = index <= Const::RUPINA ? Const::YUNON : index - 1;
    }
    SetSelectCharactorIndex(index);
    SetCharactorAnimation();
    // Raised before the delay starts and lowered by the delayed action, so a second tap or flick
    // in between returns at the top of this method.
    processWait = true;
    Ref<CharactorSelectManager> self = this;
    StartRoutine(DelayMethod(kSwitchGuardSeconds, [self] {
        if (self) self->processWait = false;
    }));
}

void CharactorSelectManager::StartFlick() {
    touchStartPos = platform::Game().pointerPosition();
    touchPressed = true;
}

void CharactorSelectManager::EndFlick() {
    if (!touchPressed) return;
    touchEndPos = platform::Game().pointerPosition();
    // The pointer moves in canvas units; the threshold is in screen pixels.
    const float dx = (touchEndPos.x - touchStartPos.x) * platform::Game().pixelsPerUnit();
    if (dx > flickDirection) {
        OnTapCharactorChangeButton(true);
    } else if (dx < -flickDirection) {
        OnTapCharactorChangeButton(false);
    }
    // Cleared whether or not the movement counted as a flick. touchPressed is the one that
    // matters: left true, it would block CharactorTap and CharactorBastTap.
    touchEndPos = {0, 0};
    touchStartPos = {0, 0};
    touchPressed = false;
}

void CharactorSelectManager::CharactorTap() {
    // While a press on the flick area is still open, the gesture belongs to EndFlick, so a swipe
    // across the figure does not also make her speak.
    if (touchPressed) return;
    PuzzleCharactorController* c = charactorController();
    if (c != nullptr && c->CheckDispMessage()) return;
    PlaySe(soundManager, Const::SE_DIALOG_YES);
    if (c != nullptr) c->SetSelectMenuVoiceText(false);
}

void CharactorSelectManager::CharactorBastTap(int CharactorId) {
    if (touchPressed) return;
    PuzzleCharactorController* c = charactorController();
    if (c != nullptr && c->CheckDispMessage()) return;
    // Only the chosen heroine reacts; taps on the two figures behind her end here without sound or
    // voice line.
    if (CharactorId != selectCharactorIndex()) return;
    PlaySe(soundManager, Const::SE_DONT_TOUCH_ME);
    if (c != nullptr) c->SetSelectMenuVoiceText(true);
}

void CharactorSelectManager::SetCharactorAnimation() {
    const int chosen = selectCharactorIndex();
    // The value is used below as an index into a four-element array, so anything outside 1 to 3
    // has to stop here.
    if (chosen < Const::RUPINA || chosen > Const::YUNON) return;
    // Slot 0 is a filler that lets the heroine numbers 1 to 3 serve directly as indices. Slots
    // stay null until StartUp has found the figures.
    GameObject* figures[4] = {nullptr, charactor_rupina.get(), charactor_nerika.get(), charactor_yunon.get()};
    // The other two, in the order rupina, nerika, yunon without the chosen one.
    for (int other = Const::RUPINA; other <= Const::YUNON; ++other) {
        if (other == chosen || figures[other] == nullptr) continue;
        // Only the figures that are not chosen get their pose reset, and the animator is expected
        // on the first child; a figure without one is still dimmed below.
        if (GameObject* first = figures[other]->GetChild(0))
            if (auto* anim = first->GetComponent<platform::Animator>()) anim->SetInteger("PoseId", 0);
        for (HeroineFigure* part : figures[other]->GetComponentsInChildren<HeroineFigure>(true)) {
            part->SetSortingLayer("Default");
            part->SetTint(platform::Color(0.8f, 0.8f, 0.8f, 1));
        }
    }
    if (figures[chosen] != nullptr) {
        // Undoes what the loop above did to this figure when another heroine was chosen: full
        // colour again, and the sorting layer that sets her apart from the dimmed ones.
        for (HeroineFigure* part : figures[chosen]->GetComponentsInChildren<HeroineFigure>(true)) {
            part->SetSortingLayer("Charactor");
            part->SetTint(platform::Color::White());
        }
    }
    if (charactorsAnimator) charactorsAnimator->SetInteger("SelectCharactor", chosen);
    if (PuzzleCharactorController* line = charactorController()) line->chara = chosen;
    // The carousel brings the chosen figure to its front place (one step either way).
    if (CharacterSelect* carousel = charactorCarousel.get();
        carousel != nullptr && figures[chosen] != nullptr) {
        const auto& list = carousel->characterList;
        // With three places, any figure is at most one step from the front. For the list [1, 2,
        // 3], choosing 3 finds her at index 2 and a right turn gives [3, 1, 2]. A figure already
        // at index 0 needs no request.
        if (list.size() == 3) {
            if (list[1] == figures[chosen]) {
                carousel->leftButton = true;
            } else if (list[2] == figures[chosen]) {
                carousel->rightButton = true;
            }
        }
    }
    // Score and combo rewards belong to the heroine, so the labels have to follow each switch.
    UpdateScoreCombo();
}

// ---- the next play's figures ----

void CharactorSelectManager::UpdateScoreCombo() {
    // Both calls read the stored heroine afresh, so this can be called after any change to the
    // choice, icon or rewards without preparing the session first.
    const int score = puzzleScore();
    const float combo = puzzleCombo();
    if (scoreText) scoreText->text = std::to_string(score);
    // The score is converted to float before dividing so that the bar gets a fraction and not a
    // truncated whole number.
    if (scoreSliderImage) scoreSliderImage->fillAmount = static_cast<float>(score) / Const::MAX_SCORE;
    // The rate is a fraction shown as a percentage with one decimal: 0.25 appears as 25.0. The bar
    // below uses the unscaled rate.
    if (comboText) comboText->text = platform::FormatFloatFixed(combo * 100.0f, 1);
    if (comboSliderImage) comboSliderImage->fillAmount = combo / Const::MAX_COMBO;
    SetRecoverySecondsFromIcon();
}

// ---- rank badge ----

std::optional<int> CharactorSelectManager::RankBadgeIndex(std::string_view rankText) {
    // "2" gives 2, "57" gives 4, "250" gives 5 and "500" gives 6. Numbers outside the bands, such
    // as 0 or 501, give 0, which differs from the empty result for text like "-".
    std::optional<int32_t> rank = platform::ParseInt(rankText);
    if (!rank) return std::nullopt;
    const int r = *rank;
    if (r >= 1 && r <= 3) return r;
    if (r >= 4 && r <= 100) return 4;
    if (r >= 101 && r <= 300) return 5;
    if (r >= 301 && r <= 500) return 6;
    return 0;
}

void CharactorSelectManager::getMyRank() {
    // A scene without the rank label makes no request at all.
    if (!rankingText) return;
    Ref<CharactorSelectManager> self = this;
    auto setBadge = [self](const std::string& text, std::optional<int> badge) {
        if (!self) return;
        if (self->rankingText) self->rankingText->text = text;
        // An empty badge changes the text only. The size test lets a scene supply fewer sprites
        // than there are badge numbers; the old picture then remains.
        if (!badge || !self->rankImage) return;
        const size_t i = static_cast<size_t>(*badge);
        if (i < self->rankImageSprites.size()) self->rankImage->sprite = self->rankImageSprites[i];
    };
    if (!serverScript) {
        setBadge("-", 0);
        return;
    }
    serverScript->GetRanking(
        "all", SaveData::Instance().userId,
        [setBadge](const std::string& body) {
            // The request asks for this user's own entry, so only the first row is used. An empty
            // list is shown like a failed request, with "-" and badge 0.
            std::vector<RankingItemData> rows = ListFromJson(body);
            if (rows.empty()) {
                setBadge("-", 0);
                return;
            }
            // A rank that is not a number is shown as it is; the badge keeps its picture.
            setBadge(rows.front().ranking, RankBadgeIndex(rows.front().ranking));
        },
        [setBadge] { setBadge("-", 0); }, this);
}

// ---- buttons ----

GameObject* CharactorSelectManager::OpenDialog(const std::string& path, const char* sound) {
    // Played before the template is looked up, so the button answers the tap even when no dialog
    // follows.
    PlaySe(soundManager, sound);
    platform::Engine& engine = platform::Game();
    if (!engine.HasTemplate(path)) {
        platform::Log("CharactorSelectManager: the dialog \"" + path + "\" is not in the game yet");
        return nullptr;
    }
    return engine.Instantiate(path);
}

void CharactorSelectManager::OnTapPuzzleButton() {
    // Credits hearts that have come back up to this moment, so the dialog opens on a current
    // count.
    UpdateActionPointStatus();
    // Kept as a member so that OnTapMovieButton can refresh the ticket count of a dialog still
    // open. A failed opening leaves it empty.
    dialogSettingPuzzle = OpenDialog(kPuzzleDialog, Const::SE_PUZZLE_DIALOG);
    GameObject* o = dialogSettingPuzzle.get();
    auto* d = o != nullptr ? o->GetComponent<DialogSettingPuzzle>() : nullptr;
    if (d == nullptr) return;
    d->SetInitialize(soundManager.get());
    d->UpdateTicketCount();
    Ref<CharactorSelectManager> self(this);
    Ref<DialogSettingPuzzle> dialog(d);
    d->SetPlayActionEvent(
        [self, dialog] {
            if (self && dialog) self->PuzzlePlayAction(dialog->ticketChangeCount, dialog->ticketPlayFlag);
        },
        [self] {
            if (self) self->OnTapMovieButton();
        });
}

void CharactorSelectManager::PuzzlePlayAction(int ticketChangeCount, bool ticketPlayFlag) {
    // The argument is the balance to keep, not the amount spent: with 7 tickets and 2 used it is
    // 5. Passing the cost would overwrite the player's balance with it.
    setTicketPoint(ticketChangeCount);
    if (ticketCount) ticketCount->text = std::to_string(ticketPoint());
    if (!ticketPlayFlag) UseActionPoint();
    DailyControl::SetValue(21, 1);
    SaveData& d = SaveData::Instance();
    d.playCount += 1;
    d.Save();
    if (SoundManager* sound = soundManager.get()) sound->StopBgm();
    // With no scene manager the play cannot start, so the method ends before taking a seed from
    // the stock.
    if (!managerScript) return;
    // The play starts from a seed the server handed out, so that its ranking entry can be verified
    // (with none in stock, offline, it deals its own boards).
    if (serverScript)
        if (std::optional<uint64_t> seed = serverScript->TakePlaySeed())
            gameObject()->engine().Service<PuzzleReplay::PlayRecorder>().SetReplaySeed(
                platform::RandomSource(*seed).State());
    // Both transitions are set before ChangeScene, so they are in place when the change begins.
    managerScript->feedOutChange = Const::SCENE_CHANGE::RADIAL360;
    managerScript->feedInChange = Const::SCENE_CHANGE::RADIAL360;
    managerScript->ChangeScene("puzzle");
}

void CharactorSelectManager::OnTapTicketButton() {
    GameObject* o = OpenDialog(DialogSettingShop::TEMPLATE, Const::SE_INFORMATION_DIALOG);
    if (DialogSettingShop* shop = o != nullptr ? o->GetComponent<DialogSettingShop>() : nullptr)
        shop->SetInitialize(soundManager.get(), this);
}

void CharactorSelectManager::OnTapMovieButton() {
    // Every ticket count on show follows the ticket the video brought: the home screen's and, when
    // the offer came from the preparation dialog that stays open under it, the dialog's.
    Ref<CharactorSelectManager> self(this);
    // The preparation dialog uses this method as its second callback, so the ticket can arrive
    // with that dialog open or closed. The dialog's reference is resolved only when the video has
    // paid out.
    OfferTicketVideo(videoAdController.get(), soundManager.get(), ticketImage, [self] {
        if (!self) return;
        if (self->ticketCount) self->ticketCount->text = std::to_string(self->ticketPoint());
        if (GameObject* o = self->dialogSettingPuzzle.get())
            if (auto* d = o->GetComponent<DialogSettingPuzzle>()) d->UpdateTicketCount();
    });
}

void CharactorSelectManager::OnTapPrologeButton() {
    PlaySe(soundManager, Const::SE_INFORMATION_DIALOG);
    DialogSetting* d = NewBasicDialog(soundManager.get());
    if (d == nullptr) return;
    Ref<SceneChangeManager> change = managerScript;
    d->SetYesNoDialog(kNoticeTitle, kPrologueText, [change] {
        if (!change) return;
        // Tested before the session is touched, so a missing story scene leaves the story index
        // and transition as they were. The index has to be set before the change, since the
        // session is what carries it across.
        if (!platform::Game().HasScene("Adventure")) {
            platform::Log("CharactorSelectManager: the story scene \"Adventure\" is not in the game yet");
            return;
        }
        PlaySession::Current().SELECT_STORY_INDEX = 0;
        change->feedOutChange = Const::SCENE_CHANGE::RADIAL180;
        change->ChangeScene("Adventure");
    });
}

void CharactorSelectManager::OnTapTutorialButton() {
    OpenDialog(kTutorialDialog, Const::SE_INFORMATION_DIALOG);
}

void CharactorSelectManager::OnTapRewordButton() {
    PlaySe(soundManager, Const::SE_INFORMATION_DIALOG);
    Ref<CharactorSelectManager> self(this);
    // One refresh serves both callbacks of the reward dialog; running it twice is harmless because
    // it recomputes the labels from stored values.
    auto refresh = [self] {
        if (self) self->UpdateScoreCombo();
    };
    OpenRewordDialog(soundManager.get(), selectCharactorIndex(), refresh, refresh);
}

void CharactorSelectManager::OnTapIconButton() {
    PlaySe(soundManager, Const::SE_DIALOG_YES);
    // Leaving the list brings the equipped icon's base values and heart recovery in at once.
    Ref<CharactorSelectManager> self(this);
    OpenIconDialog(soundManager.get(), [self] {
        if (self) self->UpdateScoreCombo();
    });
}

void CharactorSelectManager::OnTapRankingButton() {
    GameObject* o = OpenDialog(kRankingDialog, Const::SE_INFORMATION_DIALOG);
    if (DialogRanking* d = o != nullptr ? o->GetComponent<DialogRanking>() : nullptr)
        d->SetInitialize(soundManager.get());
}

void CharactorSelectManager::OnTapReturnButton() {
    if (frontCanvusAnimator) frontCanvusAnimator->SetTrigger("PuzzleMenu");
    // Rewards or the icon may have changed while the menu was open, so the figures are worked out
    // again on the way back.
    UpdateScoreCombo();
    PlaySe(soundManager, Const::SE_DIALOG_CLOSE);
}

void CharactorSelectManager::OnTapMenuButton() {
    // The menu: volumes, sounds, backup and documents, with its close button (no play to go on).
    GameObject* o = OpenDialog(kMenuDialog, Const::SE_INFORMATION_DIALOG);
    if (DialogSettingMenu* menu = o != nullptr ? o->GetComponent<DialogSettingMenu>() : nullptr)
        menu->SetInitialize(soundManager.get(), this);
}

// Stores the name plate's text exactly as it stands, with no trimming or length check, and saves
// at once.
void CharactorSelectManager::ChangePlayerName() {
    if (!namePlate) return;
    SaveData& d = SaveData::Instance();
    d.playerName = namePlate->text();
    d.Save();
}

void CharactorSelectManager::FirstPlayCheck() {
    // The leading :: is required: inside this class the plain name means this method, which hides
    // the component type.
    auto* checks = gameObject()->GetComponent<::FirstPlayCheck>();
    if (checks == nullptr) {
        checks = gameObject()->AddComponent<::FirstPlayCheck>();
        Ref<CharactorSelectManager> self(this);
        // If the screen has gone, the checks fall back to the device's clock, without the server
        // offset.
        checks->serverNow = [self] { return self ? self->ServerNow() : DateTime::Now(); };
        checks->onNameChanged = [self](const std::string& name) {
            if (self && self->namePlate) self->namePlate->SetText(name);
        };
    }
    // References are handed over on every call, unlike the callbacks, which are set only when the
    // component is created here, so a repeated run works with the current sound manager and
    // connection.
    checks->soundManager = soundManager;
    checks->serverScript = serverScript;
    checks->ticketImage = ticketImage;
    checks->Run();
}
