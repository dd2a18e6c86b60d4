/*
 * Builds the score reward dialog and runs it, from the registered templates to the payout. The
 * reward tables are held by the dialog template and copied into each manager it builds. The
 * manager then makes a pool of reward rows and a pool of voice rows, and refills these same rows
 * on each change of tab. A tap goes to the row, which pays into the shared SaveData, marks the
 * reward as received and calls the opener's refresh callback. SetManager has to run before
 * SetRewordDatas, because it makes the voice rows and hands the rows their sound and callback.
 */
#include "results/reword_manager.h"

#include <algorithm>

#include "flow/play_session.h"
#include "flow/scene_change_manager.h"
#include "platform/format.h"
#include "platform/log.h"
#include "platform/prefs.h"
#include "record/game_prefs.h"
#include "record/hearts.h"
#include "record/save_data.h"
#include "sound/sound_manager.h"
#include "tables/const.h"
#include "tables/icon_setting.h"
#include "tables/message_set.h"
#include "ui/dialog_setting.h"
#include "ui/ui_factory.h"

using platform::Color;
using platform::GameObject;
using platform::Ref;

namespace {

// Texts of the list (the design's own texts are used where they are given).
constexpr const char* kListTitle = "スコア報酬";
constexpr const char* kSumTab = "累積スコア";
constexpr const char* kHighTab = "ハイスコア";
constexpr const char* kScoreLabel = "現在のスコア";
constexpr const char* kReturnLabel = "もどる";
constexpr const char* kGetLabel = "受け取る";
constexpr const char* kViewLabel = "見る";
constexpr const char* kVoiceLabel = "再生";
constexpr const char* kReceivedLabel = "受取済";
constexpr const char* kNoticeTitle = "おしらせ";
// Stands in a locked voice row in place of the spoken line, so the words stay hidden until the
// score is reached.
constexpr const char* kNewVoice = "　新ボイス解放";
constexpr const char* kStoryLater = "は、ストーリーが読めるようになると閲覧できます。";
// Indexed by heroine number, so entry 0 is only a filler. SetRewordDatas checks for 1 to 3 before
// it reads this.
constexpr const char* kHeroineNames[4] = {"", "るぴな", "ねりか", "ゆのん"};

// The dialog builder looks these two names up with FindTemplate, so they must be the names the
// templates are registered under.
constexpr const char* kItemTemplate = "Common/Dialog/RewordItem";
constexpr const char* kVoiceTemplate = "Common/Dialog/RewordVoiceItem";
constexpr const char* kStoryScene = "Adventure";

constexpr Color kNavy = Color::Hex(0x2B3A67);
constexpr Color kShade = Color::Hex(0x1E2A4D);
constexpr Color kPinkLine = Color::Hex(0xC9456F);

/// A button with a label, anchored at the row's right edge.
GameObject* RowButton(GameObject* parent, const std::string& name, const char* frame, const char* label) {
    return ui::MakeButton(name, parent, frame, label, ui::Anchored({1, 0.5f}, {-8, 0}, {78, 38}), {}, 15);
}

// Builds both kinds of row from one layout. A voice row gets no GetButton, so that pointer stays
// null there and the fill code tests it before use. The texts, the picture and the locked state
// are left to the two SetRewordItemData overloads.
void BuildRow(GameObject& root, bool voice) {
    ui::Layout l;
    l.anchorMin = {0, 1};
    l.anchorMax = {1, 1};
    // The row hangs from the top edge of the content and is 8 narrower than it. Its vertical place
    // is not set here, since Relayout gives it one at every fill.
    l.pivot = {0.5f, 1};
    l.size = {-8, 68};
    ui::Apply(&root, l);
    auto* item = root.AddComponent<RewordItem>();
    ui::MakeImage("Window", &root, voice ? "Art/UI/RowSilver" : "Art/UI/RowOther", Color::White(),
                  ui::Stretch());
    GameObject* picture =
        ui::MakeImage("Image", &root, "", Color::White(), ui::Anchored({0, 0.5f}, {8, 0}, {44, 44}));
    picture->GetComponent<platform::Image>()->preserveAspect = true;
    picture->GetComponent<platform::Image>()->raycastTarget = false;
    item->image = picture->GetComponent<platform::Image>();
    GameObject* score =
        ui::MakeText("Score", &root, "", 12, kPinkLine, ui::Anchored({0, 1}, {60, -4}, {140, 16}),
                     platform::TextAnchor::MiddleLeft);
    score->GetComponent<platform::Text>()->bold = true;
    score->GetComponent<platform::Text>()->wrap = false;
    item->score = score->GetComponent<platform::Text>();
    GameObject* text = ui::MakeText("Discript", &root, "", 13, kNavy, {}, platform::TextAnchor::UpperLeft);
    text->rect.anchorMin = {0, 0};
    text->rect.anchorMax = {1, 1};
    // Leaves 60 free on the left for the picture and 94 on the right for the button, which takes
    // 78 plus its margin of 8. In a row 260 wide the text is 106 wide, and the shift of -17 puts
    // it from 60 to 166. The height loses 24 and the centre moves down 8, so the text starts 20
    // below the top, right under the score line.
    text->rect.sizeDelta = {-(60 + 94), -24};
    text->rect.anchoredPosition = {(60 - 94) / 2.0f, -8};
    item->discript = text->GetComponent<platform::Text>();

    // The button callbacks hold a Ref and test it, so a tap arriving after the row is destroyed
    // does nothing.
    Ref<RewordItem> self(item);
    if (!voice) {
        GameObject* get = RowButton(&root, "GetButton", "Art/UI/ButtonPink", kGetLabel);
        get->GetComponent<platform::Button>()->AddListener([self] {
            if (self) self->OnTapReword();
        });
        item->GetButton = get->GetComponent<platform::Button>();
        item->buttonText = get->FindChild("Text")->GetComponent<platform::Text>();
    }
    // Lies in exactly the same place as GetButton. SetRewordItemData shows at most one of the two
    // in a reward row.
    GameObject* view = RowButton(&root, "ViewButton", "Art/UI/ButtonBlue", voice ? kVoiceLabel : kViewLabel);
    view->GetComponent<platform::Button>()->AddListener([self, voice] {
        if (!self) return;
        if (voice)
            self->OnTapVoice();
        else
            self->OnTapReword();
    });
    item->ViewButton = view->GetComponent<platform::Button>();
    if (voice) {
        ui::MakeImage("Speaker", view, "Art/UI/Icon_Speaker", Color::White(),
                      ui::Anchored({0, 0.5f}, {8, 1}, {18, 18}))
            ->GetComponent<platform::Image>()
            ->raycastTarget = false;
        // Moves the label to the right to make room for the speaker icon.
        view->FindChild("Text")->rect.anchoredPosition = {9, 0};
    }

    // The stamp over the button place, and the cover over the whole row.
    GameObject* stamp = ui::MakeImage("GetObject", &root, "Art/UI/ButtonGrey", Color(1, 1, 1, 0.92f),
                                      ui::Anchored({1, 0.5f}, {-8, 0}, {78, 38}));
    // The stamp's picture takes no tap, so it does not itself block a second claim. That rests on
    // the button being switched off and on the check in OnTapReword.
    stamp->GetComponent<platform::Image>()->raycastTarget = false;
    ui::MakeImage("Check", stamp, "Art/UI/Icon_Check", Color::White(),
                  ui::Anchored({0, 0.5f}, {6, 0}, {20, 20}))
        ->GetComponent<platform::Image>()
        ->raycastTarget = false;
    GameObject* stampText =
        ui::MakeText("Text", stamp, kReceivedLabel, 14, Color::Hex(0x7D7D88),
                     ui::Anchored({1, 0.5f}, {-6, 0}, {50, 30}), platform::TextAnchor::MiddleCenter);
    stampText->GetComponent<platform::Text>()->bold = true;
    stamp->SetActive(false);
    item->getObject = stamp;
    // The cover has the row's own rounded outline, so its corners do not stick out of the row.
    GameObject* lock = ui::MakeImage("LockObject", &root, "Art/UI/RowCover",
                                     Color(kShade.r, kShade.g, kShade.b, 0.38f), ui::Stretch());
    // The cover is made after the buttons and so lies over them, which lets it catch the taps
    // meant for them.
    lock->GetComponent<platform::Image>()->raycastTarget = true;  // a locked row takes no tap
    ui::MakeImage("Lock", lock, "Art/UI/Icon_Lock", Color::White(),
                  ui::Anchored({1, 0.5f}, {-36, 0}, {30, 30}))
        ->GetComponent<platform::Image>()
        ->raycastTarget = false;
    lock->SetActive(false);
    item->LockObject = lock;
}

// Builds the window and fills in the manager's data and references. No list rows are made here:
// Awake makes the reward rows and SetManager the voice rows.
void BuildRewordDialog(GameObject& root, const std::optional<RewordVoiceLines>& voices,
                       const std::vector<RewordSetting>& sum, const std::vector<RewordSetting>& high) {
    // The cream cover of the window hides the home screen while the list is open.
    const DialogFrame frame = MakeScreenDialogFrame(root);
    GameObject* window = frame.window;
    auto* m = root.AddComponent<RewordManager>();
    Ref<RewordManager> self(m);
    // An empty optional means that SetManager reads the lines from the message tables when it
    // first runs.
    m->voiceLines = voices;
    // Gives six entries, one for each heroine and table kind. The tables are indexed by heroine
    // number, so a vector of three holds heroines 1 and 2 at most, and heroine 3 keeps an empty
    // table and shows no rewards.
    for (int h = 1; h <= 3; ++h) {
        for (RewardTableKind kind : {RewardTableKind::Sum, RewardTableKind::High}) {
            const auto& tables = kind == RewardTableKind::Sum ? sum : high;
            RewordManager::rewordClass c;
            c.charactorNumber = h;
            c.rewordType = kind;
            if (static_cast<size_t>(h) < tables.size()) c.rewordData = tables[static_cast<size_t>(h)];
            m->rewordDatas.push_back(std::move(c));
        }
    }
    m->RewordItemObject = platform::Game().FindTemplate(kItemTemplate);
    m->RewordVoiceObject = platform::Game().FindTemplate(kVoiceTemplate);
    m->Heart = platform::Resources::LoadSprite("Art/UI/Icon_Heart");
    m->ScoreUp = platform::Resources::LoadSprite("Art/Puzzle/Status_ScoreUp");
    m->ComboUp = platform::Resources::LoadSprite("Art/Puzzle/Status_ComboUp");
    m->Ticket = platform::Resources::LoadSprite("Art/UI/Icon_Ticket");
    m->Story = platform::Resources::LoadSprite("Art/UI/Icon_Star");
    m->Cg = platform::Resources::LoadSprite("Art/UI/Icon_Gift");
    m->VoiceRupina = platform::Resources::LoadSprite("Art/Icons/Icon_32");
    m->VoiceNerika = platform::Resources::LoadSprite("Art/Icons/Icon_39");
    m->VoiceYunon = platform::Resources::LoadSprite("Art/Icons/Icon_46");

    GameObject* win = ui::MakeImage("Frame", window, "Art/UI/Panel", Color::White(), ui::Stretch(6));
    m->animator = AddDialogAnimations(root);
    win->GetComponent<platform::Image>()->raycastTarget = true;
    GameObject* ribbon = ui::MakeImage("TitleRibbon", win, "Art/UI/TitleRibbon", Color::White(),
                                       ui::Anchored({0.5f, 1}, {0, -8}, {250, 48}, {0.5f, 1}));
    GameObject* title =
        ui::MakeText("Title", ribbon, kListTitle, 18, Color::White(), ui::Centered({0, 3}, {230, 36}));
    title->GetComponent<platform::Text>()->bold = true;
    title->GetComponent<platform::Text>()->wrap = false;
    m->titleText = title->GetComponent<platform::Text>();

    // The two tabs; the highlight of the shown one lies over it.
    GameObject* tabs = ui::MakeObject("Tabs", win, ui::Anchored({0.5f, 1}, {0, -64}, {264, 42}, {0.5f, 1}));
    // Returns the highlight and not the button, because SetRewordDatas switches only the
    // highlight. The highlight covers the button's label and therefore carries a copy of it. The
    // bool `sum` hides the table vector of the same name inside this lambda.
    auto tab = [&](const char* name, const char* label, float x, bool sum) {
        GameObject* b = ui::MakeButton(
            name, tabs, "Art/UI/ButtonNeutral", label, ui::Centered({x, 0}, {128, 42}),
            [self, sum] {
                if (!self) return;
                if (sum)
                    self->OnTapSumButton();
                else
                    self->OnTapHighButton();
            },
            16, kNavy);
        GameObject* disp = ui::MakeImage("Selected", b, "Art/UI/ButtonPink", Color::White(), ui::Stretch());
        disp->GetComponent<platform::Image>()->raycastTarget = false;
        GameObject* t = ui::MakeText("Text", disp, label, 16, Color::White(), ui::Stretch());
        t->GetComponent<platform::Text>()->bold = true;
        disp->SetActive(false);
        return disp;
    };
    // With a width of 128 and centres at -66 and 66, the tabs span -130 to -2 and 2 to 130, which
    // leaves a gap of 4 between them.
    m->SumScoreButtonDisp = tab("SumScoreButton", kSumTab, -66, true);
    m->HighScoreButtonDisp = tab("HighScoreButton", kHighTab, 66, false);

    GameObject* scoreBox = ui::MakeImage("ScoreBox", win, "Art/UI/Panel", Color::White(),
                                         ui::Anchored({0.5f, 1}, {0, -112}, {264, 38}, {0.5f, 1}));
    ui::MakeText("ScoreLabel", scoreBox, kScoreLabel, 13, kNavy, ui::Anchored({0, 0.5f}, {14, 0}, {100, 30}),
                 platform::TextAnchor::MiddleLeft);
    GameObject* score =
        ui::MakeText("Score", scoreBox, "0", 20, kPinkLine, ui::Anchored({1, 0.5f}, {-14, 0}, {150, 30}),
                     platform::TextAnchor::MiddleRight);
    score->GetComponent<platform::Text>()->bold = true;
    m->Score = score->GetComponent<platform::Text>();

    // The list.
    GameObject* list = ui::MakeImage("RewordList", win, "Art/UI/Panel", Color::White(), {});
    list->rect.anchorMin = {0, 0};
    list->rect.anchorMax = {1, 1};
    list->rect.pivot = {0.5f, 1};
    // Keeps 158 free above the list and 66 below it. The score box ends at 112 + 38 = 150 and the
    // return button reaches up to 12 + 44 = 56, so the gaps are 8 and 10. Move these numbers
    // together with those two.
    list->rect.sizeDelta = {-16, -(158 + 66)};
    list->rect.anchoredPosition = {0, -158};
    list->GetComponent<platform::Image>()->raycastTarget = true;
    // SetRewordDatas climbs from this content through its parent to the list to find the
    // ScrollRect, so it relies on this nesting.
    GameObject* content = ui::MakeScrollContent(list, 6);
    m->rewordContentObject = content;

    ui::MakeButton(
        "ReturnButton", win, "Art/UI/ButtonBlue", kReturnLabel,
        ui::Anchored({0.5f, 0}, {0, 12}, {180, 44}, {0.5f, 0}),
        [self] {
            if (self) self->OnTapReturnButton();
        },
        18);
}

}  // namespace

// ---- a row ----

void RewordItem::PlaySe(const char* name) {
    if (SoundManager* s = soundManager.get()) s->PlaySeByName(name, 1.0f);
}

// Opens a dialog over the list. With a text it becomes a finished notice; with an empty text it is
// returned unfilled, and the sprite is ignored, so that the caller can set it up as a question or
// a picture view. Returns null when the dialog cannot be made, so callers that use the result must
// test it.
DialogSetting* RewordItem::Notice(const std::string& text, const platform::Sprite& sprite) {
    GameObject* o = platform::Game().Instantiate("Common/Dialog/BasicDialog");
    auto* d = o != nullptr ? o->GetComponent<DialogSetting>() : nullptr;
    if (d == nullptr) return nullptr;
    // Above the list, which is itself a dialog.
    if (auto* c = o->GetComponent<platform::Canvas>()) c->sortingOrder = DialogLayer::DIALOG + 1;
    d->SetInitialize(soundManager.get());
    if (!text.empty()) d->SetCloseDialog(kNoticeTitle, text, {}, sprite, 0);
    return d;
}

// Fills a reward row. The entry is copied into eventData, and a later tap pays from that copy, so
// what is shown and what is paid come from the same data. Rows are reused between tabs, so every
// state that depends on the entry has to be set again here.
void RewordItem::SetRewordItemData(const EventStatus& entry, int Score) {
    eventData = entry;
    if (score) score->text = std::to_string(entry._necessaryScore);
    if (image) image->sprite = entry.image;
    if (discript) discript->text = entry.rewordText;
    GameObject* get = GetButton ? GetButton->gameObject() : nullptr;
    GameObject* view = ViewButton ? ViewButton->gameObject() : nullptr;
    // Stories and illustrations can be opened again and again, so they get the view button. Score
    // and combo raises show neither button, and the remaining kinds are claimed with GetButton.
    switch (entry._rewordType) {
        case rewordType::ScoreUp:
        case rewordType::ComboUp:
            if (get) get->SetActive(false);
            if (view) view->SetActive(false);
            break;
        case rewordType::Story:
        case rewordType::CG:
            if (get) get->SetActive(false);
            if (view) view->SetActive(true);
            break;
        default:
            if (get) get->SetActive(true);
            if (view) view->SetActive(false);
            break;
    }
    // Reaching the threshold exactly is enough: with 5000 needed, a score of 4999 is locked and
    // 5000 is open.
    const bool locked = Score < entry._necessaryScore;
    if (GetButton) GetButton->interactable = !locked;
    if (ViewButton) ViewButton->interactable = !locked;
    if (LockObject) LockObject->SetActive(locked);
    // Clears the stamp left by the entry this row showed before. Without this, an entry with event
    // id 0 would inherit it, as the block below skips that id.
    if (getObject) getObject->SetActive(false);
    if (entry._eventId != 0) {
        // Being present in the map is what counts as received; the stored value is not looked at.
        // Event id 0 has no such record and is not shown as received.
        const bool received = SaveData::Instance().RewordGetSaved.count(entry._eventId) != 0;
        if (getObject) getObject->SetActive(received);
        if (GetButton) GetButton->interactable = !received && !locked;
    }
}

// Fills a voice row. The line's lovePointFlag serves as its score threshold and is compared with
// the same score as the rewards are, with an equal score again being enough.
void RewordItem::SetRewordItemData(const RewordVoice& line, int Score, const platform::Sprite& sprite) {
    messageKind = line;
    if (score) score->text = std::to_string(line.lovePointFlag);
    if (image) image->sprite = sprite;
    const bool locked = Score < line.lovePointFlag;
    if (discript) discript->text = locked ? kNewVoice : "「" + line.message + "」";
    if (ViewButton) ViewButton->interactable = !locked;
    if (LockObject) LockObject->SetActive(locked);
}

// Puts the row and the save data into the received state and then tells the opener through the
// callback. It does not write the save itself; OnTapReword does that right after.
void RewordItem::MarkReceived() {
    SaveData& d = SaveData::Instance();
    if (getObject) getObject->SetActive(true);
    if (GetButton) GetButton->interactable = false;
    d.RewordGetSaved[eventData._eventId] = true;
    if (charactorSelectManager) charactorSelectManager();
}

// Handles both the claim and the view button of a reward row. The refusals come first, then the
// payout by type, then the received mark and the save.
void RewordItem::OnTapReword() {
    SaveData& d = SaveData::Instance();
    const EventStatus& e = eventData;
    const rewordType type = e._rewordType;
    // Viewing a story or an illustration uses nothing up, so these two are neither refused as
    // received nor marked afterwards.
    const bool claimed = type != rewordType::Story && type != rewordType::CG;
    // NOTE: a reward that is locked or already received is never paid again, whatever reaches the
    // button (the row refuses taps then, but a claim must not rely on that alone).
    if (LockObject && LockObject->activeSelf()) return;
    if (claimed && e._eventId != 0 && d.RewordGetSaved.count(e._eventId) != 0) return;
    // Keeps the index into the per-heroine arrays valid: 0 would pay heroine 1 and 5 would pay
    // heroine 3.
    const int h = std::clamp(charactorIndex, 1, 3);
    // Kinds that count whole things use the truncated amount, so 2.9 gives 2. The combo raise adds
    // the float itself.
    const int amount = platform::TruncateToInt(e.value);
    const std::string value = platform::FormatFloat(e.value);
    switch (type) {
        case rewordType::Heart: {
            Hearts::Add(amount);
            PlaySe(Const::SE_GETITEM_DIALOG);
            Notice("ハートが" + value + "個回復しました！", {});
            break;
        }
        case rewordType::ScoreUp:
            d.plusScore[static_cast<size_t>(h)] += amount;
            PlaySe(Const::SE_GETITEM_DIALOG);
            Notice("基礎スコアが" + value + "アップしました！", e.image);
            break;
        case rewordType::ComboUp:
            // The value is a fraction of the multiplier: 0.5 is added as 0.5 and announced as 50
            // percent.
            d.plusCombo[static_cast<size_t>(h)] += e.value;
            PlaySe(Const::SE_GETITEM_DIALOG);
            Notice("コンボ倍率が" + platform::FormatFloat(e.value * 100.0f) + "％アップしました！", e.image);
            break;
        case rewordType::Ticket:
            d.ticketCount += amount;
            d.Save();
            PlaySe(Const::SE_GETITEM_DIALOG);
            Notice("チケットを" + value + "枚獲得しました！", e.image);
            break;
        case rewordType::Story: {
            PlaySe(Const::SE_INFORMATION_DIALOG);
            // The empty text asks for an unfilled dialog, which is then set up as a yes/no
            // question.
            DialogSetting* dialog = Notice("", {});
            if (dialog == nullptr) break;
            // The answer comes later, when the row may be gone or refilled by a tab change. The
            // callback therefore takes its own copies of the amount and name, and tests the Ref
            // before it opens the next notice.
            Ref<RewordItem> self(this);
            const std::string name = e.rewordText;
            dialog->SetYesNoDialog(kNoticeTitle, name + "を閲覧しますか？", [self, amount, name] {
                // Stored before the scene change is tried, so the choice also remains when the
                // scene does not open.
                PlaySession::Current().SELECT_STORY_INDEX = amount;
                SceneChangeManager* change = platform::FindObjectOfType<SceneChangeManager>();
                if (change != nullptr && platform::Game().HasScene(kStoryScene)) {
                    change->feedOutChange = Const::SCENE_CHANGE::RADIAL180;
                    // A refused change does not return here but falls through to the notice below,
                    // just like a missing scene.
                    if (change->ChangeScene(kStoryScene)) return;
                }
                // No story scene in this build: the choice is kept and the player is told.
                platform::Log("RewordManager: the story scene \"Adventure\" is not in the game; story " +
                              std::to_string(amount) + " stays chosen");
                if (self) self->Notice(name + kStoryLater, {});
            });
            break;
        }
        case rewordType::CG:
            // NOTE: what viewing an illustration shows is not settled; the row's picture is shown.
            PlaySe(Const::SE_INFORMATION_DIALOG);
            if (DialogSetting* dialog = Notice("", {}))
                dialog->SetCloseDialog(e.rewordText, "", {}, e.image, 0);
            break;
        case rewordType::Icon:
            d.IconGetIds[amount] = true;
            d.Save();
            PlaySe(Const::SE_GETITEM_DIALOG);
            Notice("アイコンを入手しました！", e.image);
            break;
    }
    // Runs after the payout. A failed notice does not stop it, because the paying cases ignore
    // what Notice returns.
    if (claimed) MarkReceived();
    // Must follow MarkReceived so that the received mark is part of what is written.
    d.Save();
}

// Plays the line kept by the voice overload of SetRewordItemData, after the same lock test as for
// a reward.
void RewordItem::OnTapVoice() {
    if (LockObject && LockObject->activeSelf()) return;
    if (SoundManager* s = soundManager.get()) s->PlayVoiceByName(messageKind.voiceFileName);
}

// ---- the list ----

void RewordManager::Awake() {
    if (platform::Animator* a = animator.get()) {
        Ref<RewordManager> self(this);
        // The dialog is destroyed only once its closing animation has ended. OnTapReturnButton
        // relies on this listener when it plays "Close".
        a->onStateEnd.push_back([self](const std::string& state) {
            if (state == "Close" && self) platform::Destroy(self->gameObject());
        });
        a->Play("Open");
    }
    if (!soundManager) soundManager = SoundManager::Find();
    // The pool is sized for the longest of the tables, so that any heroine and tab can be shown
    // without making new rows. Tables with 10 and 14 events give 14 rows, and the shorter one
    // leaves 4 of them hidden.
    size_t most = 0;
    for (const rewordClass& c : rewordDatas) most = std::max(most, c.rewordData.events.size());
    GameObject* parent = rewordContentObject.get();
    for (size_t i = 0; i < most && parent != nullptr; ++i) {
        GameObject* row = platform::Game().Instantiate(RewordItemObject, parent);
        if (row == nullptr) break;
        // Rows stay hidden until SetRewordDatas has filled them.
        row->SetActive(false);
        _objectPool.emplace_back(row->GetComponent<RewordItem>());
    }
}

void RewordManager::Start() {
    // Opened without SetManager, the list sets itself up for the chosen heroine.
    if (managed_) return;
    SetManager(soundManager.get(), {});
    SetRewordDatas(PlaySession::Current().selectCharactorIndex, RewardTableKind::Sum);
}

// May be called again to change the sound or callback. A null sound keeps the present one, but the
// callback is replaced each time, even by an empty one. The voice data and voice rows are made on
// the first call only.
void RewordManager::SetManager(SoundManager* sound, std::function<void()> charactorSelect) {
    if (sound != nullptr) soundManager = sound;
    charactorSelectManager = std::move(charactorSelect);
    for (auto& row : _objectPool)
        if (RewordItem* r = row.get()) {
            r->soundManager = soundManager;
            r->charactorSelectManager = charactorSelectManager;
        }
    // Without this guard a second call would add another full set of voice rows to the list.
    if (!managed_) {
        managed_ = true;
        rewordVoiceDatas.clear();
        if (!voiceLines) voiceLines = RewordVoicesOfTables();
        size_t most = 0;
        for (int h = 1; h <= 3; ++h) {
            const std::vector<RewordVoice>& lines = (*voiceLines)[static_cast<size_t>(h)];
            // Pushed in heroine order, so heroine h is found at index h - 1. SetRewordDatas
            // depends on that.
            rewordVoiceDatas.push_back({h, lines});
            // Counts every line, also those SetRewordDatas leaves out for having no positive
            // threshold, so the pool is sized for the largest possible need.
            most = std::max(most, lines.size());
        }
        // One voice row for each line of the heroine with the most.
        const int count = static_cast<int>(most);
        GameObject* parent = rewordContentObject.get();
        for (int i = 0; i < count && parent != nullptr; ++i) {
            GameObject* row = platform::Game().Instantiate(RewordVoiceObject, parent);
            if (row == nullptr) break;
            row->SetActive(false);
            _objectVoicePool.emplace_back(row->GetComponent<RewordItem>());
        }
    }
    // Comes after the rows are made, so that those from the first call receive the sound and
    // callback too.
    for (auto& row : _objectVoicePool)
        if (RewordItem* r = row.get()) {
            r->soundManager = soundManager;
            r->charactorSelectManager = charactorSelectManager;
        }
}

// A number outside 1 to 3 gives 0, which leaves everything with a threshold above 0 locked.
int RewordManager::GetScore(int selectCharactorIndex, RewardTableKind rewordType) {
    const SaveData& d = SaveData::Instance();
    const bool sum = rewordType == RewardTableKind::Sum;
    switch (selectCharactorIndex) {
        case 1:
            return sum ? d.rupinaSumScore : d.rupinaHighScore;
        case 2:
            return sum ? d.nerikaSumScore : d.nerikaHighScore;
        case 3:
            return sum ? d.yunonSumScore : d.yunonHighScore;
        default:
            return 0;
    }
}

// Hearts, raises and tickets always take the shared picture, even when the table entry has its
// own. An icon reward keeps what its entry holds.
void RewordManager::SetDefaultImage(EventStatus& entry) const {
    switch (entry._rewordType) {
        case rewordType::Heart:
            entry.image = Heart;
            break;
        case rewordType::ScoreUp:
            entry.image = ScoreUp;
            break;
        case rewordType::ComboUp:
            entry.image = ComboUp;
            break;
        case rewordType::Ticket:
            entry.image = Ticket;
            break;
        // Stories and illustrations keep their own picture; without one they get the type's.
        case rewordType::Story:
            if (!entry.image) entry.image = Story;
            break;
        case rewordType::CG:
            if (!entry.image) entry.image = Cg;
            break;
        case rewordType::Icon:
            break;
    }
}

// Shows one heroine's list for one tab by refilling the pooled rows. It chooses the table, puts
// the rows back in their starting order, fills the rewards while weaving the voice lines in
// between, hides what is left over and finally lays out the result. Both the opening of the dialog
// and the tab buttons come through here.
void RewordManager::SetRewordDatas(int charactorId, RewardTableKind rewordType) {
    shownType_ = rewordType;
    if (SumScoreButtonDisp) SumScoreButtonDisp->SetActive(rewordType == RewardTableKind::Sum);
    if (HighScoreButtonDisp) HighScoreButtonDisp->SetActive(rewordType == RewardTableKind::High);
    if (GameObject* content = rewordContentObject.get()) {
        // Starts the new list at its top and stops any scrolling still under way, which would
        // otherwise carry on into the new rows.
        content->rect.anchoredPosition.y = 0;
        if (GameObject* viewport = content->parent())
            if (GameObject* list = viewport->parent())
                if (auto* scroll = list->GetComponent<platform::ScrollRect>()) scroll->velocity = {0, 0};
    }
    // Remembered for the tab buttons, which change the table but keep the heroine.
    selectCharactorIndex = charactorId;
    if (titleText && charactorId >= 1 && charactorId <= 3)
        titleText->text = std::string(kHeroineNames[charactorId]) + "の" + kListTitle;

    // Used when no table matches. It has no events, so every reward row is hidden. Being static,
    // it outlives the pointer to it.
    static const RewordSetting kEmpty;
    const RewordSetting* table = &kEmpty;
    for (const rewordClass& c : rewordDatas)
        if (c.charactorNumber == charactorId && c.rewordType == rewordType) {
            table = &c.rewordData;
            break;
        }

    // Rows back in their first order (rewards, then voices), so the voice rows' places below are
    // counted from the same start at every fill.
    int order = 0;
    for (auto* pool : {&_objectPool, &_objectVoicePool})
        for (auto& row : *pool)
            if (RewordItem* r = row.get()) r->gameObject()->SetSiblingIndex(order++);

    // Voice lines belong to the total score tab only. On the other tab this stays empty and all
    // voice rows end up hidden.
    std::vector<RewordVoice> voices;
    if (rewordType == RewardTableKind::Sum && charactorId >= 1 &&
        static_cast<size_t>(charactorId) <= rewordVoiceDatas.size()) {
        for (const RewordVoice& v : rewordVoiceDatas[static_cast<size_t>(charactorId - 1)].messageSet)
            if (v.lovePointFlag > 0) voices.push_back(v);
        // The merge below walks the lines in rising order of threshold. Lines with equal
        // thresholds keep their order from the table.
        std::stable_sort(voices.begin(), voices.end(), [](const RewordVoice& a, const RewordVoice& b) {
            return a.lovePointFlag < b.lovePointFlag;
        });
    }
    const platform::Sprite voiceIcon = charactorId == 1   ? VoiceRupina
                                       : charactorId == 2 ? VoiceNerika
                                       : charactorId == 3 ? VoiceYunon
                                                          : platform::Sprite{};

    const int s = GetScore(charactorId, rewordType);
    size_t voiceUsed = 0;
    for (size_t i = 0; i < _objectPool.size(); ++i) {
        RewordItem* row = _objectPool[i].get();
        if (row == nullptr) continue;
        row->charactorIndex = charactorId;
        if (i >= table->events.size()) {
            row->gameObject()->SetActive(false);
            continue;
        }
        // Works on a copy, so the default picture and the icon name set below do not change the
        // stored table.
        EventStatus entry = table->events[i];
        SetDefaultImage(entry);
        // An icon reward is named after the icon table, so the list and the icon list agree.
        if (entry._rewordType == rewordType::Icon) {
            const auto& icons = IconSetting::Instance().icons;
            // A negative value becomes index 0. If the index is beyond the table or the icon has
            // no name, the text from the reward table stays.
            const auto id = static_cast<size_t>(std::max(0, static_cast<int>(entry.value)));
            if (id < icons.size() && !icons[id].iconName.empty())
                entry.rewordText = "アイコン「" + icons[id].iconName + "」";
        }
        row->SetRewordItemData(entry, s);
        row->gameObject()->SetActive(true);
        // Her lines up to this threshold stand just before this reward.
        while (voiceUsed < voices.size() && voiceUsed < _objectVoicePool.size() &&
               voices[voiceUsed].lovePointFlag <= entry._necessaryScore) {
            RewordItem* voiceRow = _objectVoicePool[voiceUsed].get();
            if (voiceRow != nullptr) {
                voiceRow->charactorIndex = charactorId;
                voiceRow->SetRewordItemData(voices[voiceUsed], s, voiceIcon);
                voiceRow->gameObject()->SetActive(true);
                // Before this row stand the i rewards already passed and the voiceUsed lines
                // already placed. With rewards at 1000 and 3000 and lines at 500 and 2000, the
                // first line goes to 0 and the second to 1 + 1 = 2, giving line, reward, line,
                // reward.
                voiceRow->gameObject()->SetSiblingIndex(static_cast<int>(voiceUsed + i));
            }
            ++voiceUsed;
        }
    }
    // Hides the voice rows this fill did not use, including those still showing from the previous
    // one.
    for (size_t v = voiceUsed; v < _objectVoicePool.size(); ++v)
        if (RewordItem* r = _objectVoicePool[v].get()) r->gameObject()->SetActive(false);
    if (Score) Score->text = std::to_string(s);
    // Has to come last, since it reads the final order and visibility of the rows.
    Relayout();
}

// Stacks the visible rows in sibling order and fits the content height to them. Hidden rows are
// skipped and take no space.
void RewordManager::Relayout() {
    GameObject* content = rewordContentObject.get();
    if (content == nullptr) return;
    int shown = 0;
    for (int c = 0; c < content->childCount(); ++c) {
        GameObject* row = content->GetChild(c);
        if (row == nullptr || !row->activeSelf()) continue;
        // Four units are left above the first row. With a rowHeight of 70, for example, three rows
        // stand at -4, -74 and -144.
        row->rect.anchoredPosition = {0, -4 - rowHeight * static_cast<float>(shown)};
        ++shown;
    }
    // The 8 is the 4 above the rows plus 4 below them, so three rows of 70 give 218 and an empty
    // list gives 8.
    content->rect.sizeDelta.y = 8 + rowHeight * static_cast<float>(shown);
}

void RewordManager::OnTapSumButton() {
    if (SoundManager* s = soundManager.get()) s->PlaySeByName(Const::SE_DIALOG_YES, 1.0f);
    SetRewordDatas(selectCharactorIndex, RewardTableKind::Sum);
}

void RewordManager::OnTapHighButton() {
    if (SoundManager* s = soundManager.get()) s->PlaySeByName(Const::SE_DIALOG_YES, 1.0f);
    SetRewordDatas(selectCharactorIndex, RewardTableKind::High);
}

void RewordManager::OnTapReturnButton() {
    if (closing_) return;
    // Set before anything else happens, so that further taps during the closing animation neither
    // call onClose again nor restart the animation.
    closing_ = true;
    if (SoundManager* s = soundManager.get()) s->PlaySeByName(Const::SE_DIALOG_CLOSE, 1.0f);
    // Called as the closing starts, while the dialog still exists.
    if (onClose) onClose();
    if (GameObject* w = gameObject()->FindChild("Window"))
        if (auto* g = w->GetComponent<platform::CanvasGroup>()) g->interactable = false;
    platform::Animator* a = animator.get();
    // Without a running animator the "Close" state would never end and the listener in Awake would
    // not fire, so the dialog is destroyed directly.
    if (a != nullptr && a->isActiveAndEnabled())
        a->Play("Close");
    else
        platform::Destroy(gameObject());
}

// Opens the list on the total score tab for the given heroine. On failure it returns null and
// calls neither callback. `refresh` runs after each claimed reward, `onClose` once when the player
// leaves.
RewordManager* OpenRewordDialog(SoundManager* sound, int heroine, std::function<void()> refresh,
                                std::function<void()> onClose) {
    GameObject* o = platform::Game().Instantiate("Common/Dialog/RewordDialog");
    RewordManager* m = o != nullptr ? o->GetComponent<RewordManager>() : nullptr;
    if (m == nullptr) return nullptr;
    m->onClose = std::move(onClose);
    // Must come before the fill below, which would otherwise find no voice rows and no voice
    // lines.
    m->SetManager(sound, std::move(refresh));
    m->SetRewordDatas(heroine, RewardTableKind::Sum);
    return m;
}

// Copies all lines of each heroine, with entry 0 left empty to match the heroine numbers. Choosing
// and sorting them is left to SetRewordDatas.
RewordVoiceLines RewordVoicesOfTables() {
    RewordVoiceLines out;
    for (int heroine = 1; heroine <= 3; ++heroine)
        for (const MessageKind& k : message_set::ForHeroine(heroine).AllList())
            out[static_cast<size_t>(heroine)].push_back({k.message, k.voiceFileName, k.lovePointFlag});
    return out;
}

namespace {
void RegisterRewordTemplates(platform::Engine& engine, std::optional<RewordVoiceLines> voices,
                             std::vector<RewordSetting> sum, std::vector<RewordSetting> high);
}  // namespace

void RegisterRewardDialog(platform::Engine& engine) {
    // NOTE: the lines are read when the list first needs them, not at start.
    RegisterRewordTemplates(engine, std::nullopt, RewardTables::LoadAll(RewardTableKind::Sum),
                            RewardTables::LoadAll(RewardTableKind::High));
}

// Takes the data from the caller. As the lines are given here, even if empty, the message tables
// are not read.
void RegisterRewardDialog(platform::Engine& engine, RewordVoiceLines voices, std::vector<RewordSetting> sum,
                          std::vector<RewordSetting> high) {
    RegisterRewordTemplates(engine, std::move(voices), std::move(sum), std::move(high));
}

namespace {
void RegisterRewordTemplates(platform::Engine& engine, std::optional<RewordVoiceLines> voices,
                             std::vector<RewordSetting> sum, std::vector<RewordSetting> high) {
    engine.RegisterTemplate(kItemTemplate, [](GameObject& root) { BuildRow(root, false); });
    engine.RegisterTemplate(kVoiceTemplate, [](GameObject& root) { BuildRow(root, true); });
    // The data is moved into the builder, which keeps it for as long as the template is
    // registered. Each dialog copies from it, so one dialog cannot change the data of the next.
    engine.RegisterTemplate("Common/Dialog/RewordDialog",
                            [voices = std::move(voices), sum = std::move(sum), high = std::move(high)](
                                GameObject& root) { BuildRewordDialog(root, voices, sum, high); });
    // Development: the list over the home background, without the home screen.
    engine.RegisterScene("RewordGallery", [](platform::Scene&) {
        GameObject* canvas = ui::MakeCanvas("RewordGalleryCanvas", 0);
        ui::MakeImage("Back", canvas, "Art/Backgrounds/Home", Color::White(), ui::Stretch());
        // SetManager is not called here, so Start sets the list up for the heroine selected in the
        // session, with no refresh callback.
        platform::Game().Instantiate("Common/Dialog/RewordDialog", canvas);
    });
}
}  // namespace
