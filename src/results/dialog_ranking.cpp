/*
 * Builds and runs the ranking dialog: the templates for the window and for one list row, the
 * filling of recycled rows, and the server requests behind the three tabs. A tab tap goes through
 * DispRanking, which asks first for the whole ranking and, once that list has been read, for the
 * player's own entry. Both replies are compared with the current request number, so an answer to
 * an earlier tab or to a closing dialog changes nothing. The row template has to be registered
 * before a dialog is built, and SetInitialize starts the first request.
 */
#include "results/dialog_ranking.h"

#include <algorithm>

#include "online/server_connection.h"
#include "platform/animation.h"
#include "platform/format.h"
#include "platform/log.h"
#include "platform/resources.h"
#include "record/save_data.h"
#include "sound/sound_manager.h"
#include "ui/dialog_setting.h"
#include "ui/ui_factory.h"

using platform::Color;
using platform::GameObject;
using platform::Ref;

// The blanks are separators: OnTapRewordViewButton turns each one into a line break, so the six
// blanks here give seven lines. An entry must therefore contain no blank of its own, and the one
// that ends the first literal keeps the third and fourth entries apart.
const char* const kRankingRewordText =
    "1位…専用アイコン,チケット+50枚 2位…専用アイコン,チケット+40枚 3位…専用アイコン,チケット+30枚 "
    "4位～100位…チケット+20枚 101位～300位…チケット+15枚 301位～500位…チケット+10枚 500位未満…チケット+3枚";

namespace {

constexpr const char* kTitleToday = "本日ランキング";
constexpr const char* kTitleYesterday = "昨日ランキング";
constexpr const char* kTitleAll = "全日ランキング";
constexpr const char* kNoRecord = "記録なし";
constexpr const char* kFailed = "ランキングの取得に失敗しました";
constexpr const char* kInformation = "おしらせ";
constexpr const char* kRewordTitle = "報酬一覧";
// Used both to register the row template and to look it up while the dialog is built, so the two
// cannot drift apart.
constexpr const char* kRowTemplate = "Common/Dialog/RankingItem";
constexpr Color kNavy = Color::Hex(0x2B3A67);
constexpr Color kPinkLine = Color::Hex(0xC9456F);
constexpr Color kBlueLine = Color::Hex(0x2A6FB8);
constexpr float kWindowWidth = 340, kWindowHeight = 580;
constexpr float kRowHeight = 56, kRowWidth = 292;

/// The picture of a row's icon; an id the table does not have (an empty, foreign or newer id)
/// shows the icon every player starts with, id 0.
platform::Sprite IconPicture(const std::vector<platform::Sprite>& pictures, const std::string& idText) {
    // Without any picture there is no front() to fall back on, so the row gets an empty sprite.
    if (pictures.empty()) return {};
    const auto id = platform::ParseInt(idText);
    // With five pictures "4" picks the last one, while "5", "-1" and text that does not parse all
    // get picture 0.
    if (!id || *id < 0 || static_cast<size_t>(*id) >= pictures.size()) return pictures.front();
    return pictures[static_cast<size_t>(*id)];
}

/// A row's name and score: the name ends before the score begins, and both shrink (then cut
/// with "…") rather than run into each other.
void NameAndScore(GameObject* row, GameObject** name, GameObject** score, const std::string& nameText) {
    *name = ui::MakeText("UserName", row, nameText, 15, kNavy, ui::Anchored({0, 0.5f}, {102, 0}, {96, 40}),
                         platform::TextAnchor::MiddleLeft);
    // In a row 292 wide, with each box measured from the edge it is anchored to, the name ends at
    // 102 + 96 = 198 and the score starts at 292 - 10 - 80 = 202. Widening either box by more than
    // 4 makes them overlap.
    auto* n = (*name)->GetComponent<platform::Text>();
    n->wrap = false;
    n->shrinkToFit = true;
    *score = ui::MakeText("Score", row, "", 16, kNavy, ui::Anchored({1, 0.5f}, {-10, 0}, {80, 40}),
                          platform::TextAnchor::MiddleRight);
    auto* sc = (*score)->GetComponent<platform::Text>();
    sc->bold = true;
    sc->wrap = false;
    sc->shrinkToFit = true;
}

// Looked up anew on each call instead of being kept, and the result can be null; the callers test
// it before use.
ServerConnection* Server() {
    return platform::FindObjectOfType<ServerConnection>();
}

/// Builds one ranking row under `root`: background, icon, rank, name and score.
void BuildRow(GameObject& root) {
    // The root is 56 high and its background 50, which leaves a gap of 6 between the pictures of
    // rows placed directly under one another.
    ui::Apply(&root, ui::Anchored({0.5f, 1}, {0, 0}, {kRowWidth, kRowHeight}, {0.5f, 1}));
    GameObject* back = ui::MakeImage("Window", &root, "Art/UI/RowOther", Color::White(),
                                     ui::Centered({0, 0}, {kRowWidth, 50}));
    // The component sits on the root because OnUpdateItem receives the root object and asks it for
    // a RankingItem. The background's name "Window" matters too: OnUpdateItem finds it by that
    // name to set the medal picture.
    auto* item = root.AddComponent<RankingItem>();
    GameObject* rank =
        ui::MakeText("Ranking", back, "", 18, kNavy, ui::Anchored({0, 0.5f}, {8, 0}, {48, 40}));
    rank->GetComponent<platform::Text>()->bold = true;
    GameObject* face =
        ui::MakeImage("Face", back, "", Color::White(), ui::Anchored({0, 0.5f}, {58, 0}, {38, 38}));
    face->GetComponent<platform::Image>()->preserveAspect = true;
    GameObject *name = nullptr, *score = nullptr;
    NameAndScore(back, &name, &score, "");
    // The row keeps references to its parts, so a recycled row is refilled by assignment without
    // searching its children again.
    item->face = face->GetComponent<platform::Image>();
    item->ranking = rank->GetComponent<platform::Text>();
    item->userName = name->GetComponent<platform::Text>();
    item->score = score->GetComponent<platform::Text>();
}

// `x` is the tab's offset from the middle of the tab bar. Tabs 96 wide at -100, 0 and 100 leave 4
// between neighbours.
GameObject* Tab(GameObject* parent, const std::string& name, const std::string& label, float x,
                std::function<void()> onClick) {
    return ui::MakeButton(name, parent, "Art/UI/ButtonNeutral", label, ui::Centered({x, 0}, {96, 40}),
                          std::move(onClick), 16, kNavy);
}

void BuildRankingDialog(GameObject& root, const std::vector<platform::Sprite>& iconPictures) {
    const DialogFrame frame = MakeDialogFrame(root, {0, 0}, {kWindowWidth, kWindowHeight});
    GameObject* win = frame.window;
    auto* d = root.AddComponent<DialogRanking>();
    // The component is added before the tabs because their handlers capture this Ref; they test it
    // on each tap instead of holding a bare pointer.
    Ref<DialogRanking> self(d);
    // The title starts as today's because SetInitialize requests "today" without setting a title.
    d->titleText = MakeDialogTitle(win, kTitleToday, kWindowWidth - 48);

    // The three tabs.
    // Between the header and the list, clear of both.
    GameObject* tabs = ui::MakeObject("Tabs", win, ui::Anchored({0.5f, 1}, {0, -66}, {300, 40}));
    GameObject* yesterday = Tab(tabs, "YesterdayButton", "昨日", -100, [self] {
        if (self) self->OnTapYesterdayBottun();
    });
    GameObject* today = Tab(tabs, "TodayButton", "本日", 0, [self] {
        if (self) self->OnTapTodayBottun();
    });
    GameObject* all = Tab(tabs, "AllButton", "全日", 100, [self] {
        if (self) self->OnTapAllBottun();
    });
    // Only the pictures of the tabs are kept: DispRanking marks the selected tab by swapping
    // sprites and needs nothing else of the buttons.
    d->yesterdayButton = yesterday->GetComponent<platform::Image>();
    d->todayButton = today->GetComponent<platform::Image>();
    d->alldayButton = all->GetComponent<platform::Image>();
    // The same picture Tab gives a new button, so a tab that loses the selection looks as it did
    // when built.
    d->noSelectButton = platform::Resources::LoadSprite("Art/UI/ButtonNeutral");
    d->SelectButton = platform::Resources::LoadSprite("Art/UI/ButtonPink");

    // The list: a clipped viewport whose content carries the recycling list.
    GameObject* list = ui::MakeImage("RankingList", win, "Art/UI/Panel", Color::White(),
                                     ui::Anchored({0.5f, 1}, {0, -112}, {312, 286}, {0.5f, 1}));
    // The panel itself takes pointer hits, also where no row lies.
    list->GetComponent<platform::Image>()->raycastTarget = true;
    GameObject* content = ui::MakeScrollContent(list, 6);
    auto* recycle = content->AddComponent<platform::InfiniteScroll>();
    // The template is looked up while the dialog is being built, so it must be known by then;
    // RegisterRankingDialog registers it ahead of the dialog's own template.
    recycle->itemPrototype = platform::Game().FindTemplate(kRowTemplate);
    auto* rows = content->AddComponent<ItemControllerLimited>();
    // The icon table is copied twice, here for the list's rows and below into the dialog, whose
    // ShowOwnEntry and OwnEntryFailed draw the player's icon without going through the list.
    rows->faceImages = iconPictures;
    rows->GoldWindow = platform::Resources::LoadSprite("Art/UI/RowGold");
    rows->SilverWindow = platform::Resources::LoadSprite("Art/UI/RowSilver");
    rows->BronzeWindow = platform::Resources::LoadSprite("Art/UI/RowBronze");
    rows->OtherWindow = platform::Resources::LoadSprite("Art/UI/RowOther");
    d->scrollParent = list;
    d->infiniteScroll = recycle;
    d->itemControllerLimited = rows;
    d->faceImages = iconPictures;

    // The player's own entry.
    GameObject* mine = ui::MakeImage("MyDataWindow", win, "Art/UI/Panel", Color::White(),
                                     ui::Anchored({0.5f, 0}, {0, 84}, {312, 76}, {0.5f, 0}));
    d->MyDataWindow = mine->GetComponent<platform::Image>();
    ui::MakeText("MyLabel", mine, "あなたの記録", 12, kNavy, ui::Anchored({0, 1}, {12, -4}, {120, 18}),
                 platform::TextAnchor::MiddleLeft);
    // The row's background is hidden while the player has no entry for the date shown.
    GameObject* myBack = ui::MakeImage("MyRankingItem", mine, "Art/UI/RowOther", Color::White(),
                                       ui::Anchored({0.5f, 0}, {0, 6}, {kRowWidth, 50}, {0.5f, 0}));
    // A sibling of the background with the same place and size, not its child. Hiding the
    // background therefore leaves the player's name and the "no record" text visible.
    GameObject* myRow =
        ui::MakeObject("MyRanking", mine, ui::Anchored({0.5f, 0}, {0, 6}, {kRowWidth, 50}, {0.5f, 0}));
    auto* myItem = myRow->AddComponent<RankingItem>();
    GameObject* myRank =
        ui::MakeText("Ranking", myRow, "", 18, kNavy, ui::Anchored({0, 0.5f}, {8, 0}, {48, 40}));
    myRank->GetComponent<platform::Text>()->bold = true;
    GameObject* myFace =
        ui::MakeImage("Face", myRow, "", Color::White(), ui::Anchored({0, 0.5f}, {58, 0}, {38, 38}));
    myFace->GetComponent<platform::Image>()->preserveAspect = true;
    GameObject *myName = nullptr, *myScore = nullptr;
    // The saved name fills the box until a reply or a failure writes it again.
    NameAndScore(myRow, &myName, &myScore, SaveData::Instance().playerName);
    myItem->face = myFace->GetComponent<platform::Image>();
    myItem->ranking = myRank->GetComponent<platform::Text>();
    myItem->userName = myName->GetComponent<platform::Text>();
    myItem->score = myScore->GetComponent<platform::Text>();
    // This refers to the background picture only; the component with the texts and the icon is
    // kept separately in myselfRannkingObj.
    d->myRankingItemObj = myBack;
    d->myselfRannkingObj = myItem;

    // The reward overview and the close button.
    GameObject* buttons =
        ui::MakeObject("Buttons", win, ui::Anchored({0.5f, 0}, {0, 24}, {300, 50}, {0.5f, 0}));
    GameObject* reword = ui::MakeButton("RewordButton", buttons, "Art/UI/ButtonBlue", "報酬一覧",
                                        ui::Anchored({0, 0.5f}, {0, 0}, {140, 50}), {}, 18);
    // The button is made with an empty handler, and the member function is bound here through the
    // Ref.
    OnTap(reword, self, &DialogRanking::OnTapRewordViewButton);
    RimLabel(reword, kBlueLine);
    d->RewordButton = reword->GetComponent<platform::Button>();
    GameObject* close = ui::MakeButton("CloseButton", buttons, "Art/UI/ButtonPink", "閉じる",
                                       ui::Anchored({1, 0.5f}, {0, 0}, {140, 50}), {}, 18);
    OnTap(close, self, &DialogRanking::OnTapCloseButton);
    RimLabel(close, kPinkLine);

    // Awake hooks the end of the closing state on this animator, and OnTapCloseButton plays that
    // state; both reach it through the field set here.
    platform::Animator* anim = AddDialogAnimations(root);
    d->animator = anim;
}

}  // namespace

// ---- the list's rows ----

void ItemControllerLimited::OnPostSetupItems() {
    // DispRanking calls this after each ranking it has read, so it must bear repeated calls. It
    // relies on rankingItemData and itemMaxCount being set already.
    auto* scroll = GetComponent<platform::InfiniteScroll>();
    if (scroll == nullptr) return;
    // The handler is added once per component. Adding it on each call would pile up handlers, and
    // one row update would then run OnUpdateItem several times.
    if (!subscribed_) {
        Ref<ItemControllerLimited> self(this);
        scroll->onUpdateItem.push_back([self](int n, GameObject* row) {
            if (self) self->OnUpdateItem(n, row);
        });
        subscribed_ = true;
    }
    // The content is exactly as tall as the rows, so the scroll range ends at the last one.
    gameObject()->rect.sizeDelta.y = std::max(0.0f, scroll->itemScale()) * static_cast<float>(itemMaxCount);
}

// `itemCount` is the position in the ranking, while `obj` is a row object that may have shown
// another position before. Each visible part is therefore written again on every update.
void ItemControllerLimited::OnUpdateItem(int itemCount, GameObject* obj) {
    if (obj == nullptr) return;
    // Two limits apply: itemMaxCount caps the rows shown, and the size check keeps the index
    // inside the data even if the two ever differ. With three entries, positions 0 to 2 are filled
    // and position 3 is hidden.
    if (itemCount < 0 || itemCount >= itemMaxCount || itemCount >= static_cast<int>(rankingItemData.size())) {
        obj->SetActive(false);
        return;
    }
    // The same object may have been hidden for a position past the data, so it is switched on
    // again here.
    obj->SetActive(true);
    const RankingItemData& row = rankingItemData[static_cast<size_t>(itemCount)];
    if (auto* item = obj->GetComponent<RankingItem>()) {
        if (item->ranking) item->ranking->text = row.ranking;
        if (item->userName) item->userName->text = row.user_name;
        if (item->score) item->score->text = row.score;
        if (item->face) item->face->sprite = IconPicture(faceImages, row.icon_id);
    }
    // The medal follows the position in the list, not the rank text (ties share a rank).
    if (GameObject* window = obj->FindChild("Window"))
        if (auto* back = window->GetComponent<platform::Image>())
            back->sprite = itemCount == 0   ? GoldWindow
                           : itemCount == 1 ? SilverWindow
                           : itemCount == 2 ? BronzeWindow
                                            : OtherWindow;
}

// ---- the dialog ----

void DialogRanking::Awake() {
    // On screens narrower than the window it shrinks, its opening and closing with it.
    float fitScale = 1;
    FitDialogWindow(gameObject()->FindChild("Window"), animator.get(), kWindowWidth, fitScale);
    if (platform::Animator* a = animator.get()) {
        Ref<DialogRanking> self(this);
        // The dialog object lives until its closing animation has ended. Only the end of "Close"
        // destroys it; the end of "Open" passes through here without effect.
        a->onStateEnd.push_back([self](const std::string& state) {
            if (state == "Close" && self) platform::Destroy(self->gameObject());
        });
        a->Play("Open");
    }
}

void DialogRanking::PlaySe(const char* name) {
    if (SoundManager* s = soundManager.get()) s->PlaySeByName(name, 1.0f);
}

// The manager is stored before the request because DispRanking can fail at once when there is no
// server connection, and the message dialog it then opens is handed this manager.
void DialogRanking::SetInitialize(SoundManager* manager) {
    soundManager = manager;
    DispRanking("today");
}

// The tap handlers set the title themselves, since DispRanking leaves it alone. Code that calls
// DispRanking directly has to keep the title in step.
void DialogRanking::OnTapTodayBottun() {
    if (titleText) titleText->text = kTitleToday;
    PlaySe("decision22");
    DispRanking("today");
}

void DialogRanking::OnTapYesterdayBottun() {
    if (titleText) titleText->text = kTitleYesterday;
    PlaySe("decision22");
    DispRanking("yesterday");
}

void DialogRanking::OnTapAllBottun() {
    if (titleText) titleText->text = kTitleAll;
    PlaySe("decision22");
    DispRanking("all");
}

void DialogRanking::OnTapRewordViewButton() {
    PlaySe("decision22");
    GameObject* o = platform::Game().Instantiate("Common/Dialog/BasicDialog");
    auto* dialog = o != nullptr ? o->GetComponent<DialogSetting>() : nullptr;
    if (dialog == nullptr) return;
    // One step above the ordinary dialog layer puts the overview in front of the ranking.
    if (auto* c = o->GetComponent<platform::Canvas>()) c->sortingOrder = DialogLayer::DIALOG + 1;
    dialog->SetInitialize(soundManager.get());
    // One reward a line: a line never breaks inside "2位…".
    std::string text = kRankingRewordText;
    // Replacing single bytes is harmless to the Japanese text: in UTF-8 every byte of a multi-byte
    // character is 0x80 or higher, so none equals a blank.
    std::replace(text.begin(), text.end(), ' ', '\n');
    dialog->SetCloseDialog(kRewordTitle, text, {});
}

void DialogRanking::OnTapCloseButton() {
    // A second tap during the closing animation does nothing. DispRanking tests the same flag, so
    // no new request starts either.
    if (closing_) return;
    closing_ = true;
    PlaySe("button13");
    ++request_;  // replies still on their way are dropped
    // The dropped replies will no longer take the loading display away, so it has to go here.
    Loading(false);
    // The buttons stop reacting while the window is still visible during its closing animation.
    if (GameObject* w = gameObject()->FindChild("Window"))
        if (auto* g = w->GetComponent<platform::CanvasGroup>()) g->interactable = false;
    // Awake's handler destroys the dialog when "Close" ends. Without an active animator that end
    // never comes, so the dialog is destroyed directly.
    platform::Animator* a = animator.get();
    if (a != nullptr && a->isActiveAndEnabled())
        a->Play("Close");
    else
        platform::Destroy(gameObject());
}

// Repeated calls are harmless: switching on keeps a display that is already there, and switching
// off without one does nothing. At most one display per dialog exists, however many tabs are
// tapped.
void DialogRanking::Loading(bool on) {
    if (on && !loading_) loading_ = platform::Game().Instantiate("Common/Dialog/ServerLoading");
    if (!on && loading_) {
        platform::Destroy(loading_.get());
        loading_ = {};
    }
}

// A null `row` means the server answered but has no entry for the player. The pointer is used only
// during the call, so it may point into the caller's local list.
void DialogRanking::ShowOwnEntry(const RankingItemData* row) {
    RankingItem* mine = myselfRannkingObj.get();
    if (mine == nullptr) return;
    const SaveData& record = SaveData::Instance();
    if (row != nullptr) {
        if (mine->ranking) mine->ranking->text = row->ranking;
        if (mine->userName) mine->userName->text = row->user_name;
        if (mine->score) mine->score->text = row->score;
        if (mine->face) {
            mine->face->sprite = IconPicture(faceImages, row->icon_id);
            // Undoes the transparent colour that the branch without an entry leaves behind when
            // another tab was shown before.
            mine->face->color = Color::White();
        }
        // A later tab with an entry shows the row again.
        if (myRankingItemObj) myRankingItemObj->SetActive(true);
        return;
    }
    if (mine->ranking) mine->ranking->text.clear();
    if (mine->userName) mine->userName->text = record.playerName;
    if (mine->score) mine->score->text = kNoRecord;
    if (mine->face) {
        mine->face->sprite = IconPicture(faceImages, std::to_string(record.setIconId));
        // The icon is hidden by an alpha of 0 while its object stays active, so showing it again
        // takes only a colour change.
        mine->face->color = Color(1, 1, 1, 0);
    }
    if (myRankingItemObj) myRankingItemObj->SetActive(false);
}

// Common end of the failures in DispRanking: no connection, a failed request or an unreadable
// reply, for the list as well as for the own entry. The score is cleared instead of set to the "no
// record" text, because a failure does not tell whether a record exists.
void DialogRanking::OwnEntryFailed() {
    if (RankingItem* mine = myselfRannkingObj.get()) {
        const SaveData& record = SaveData::Instance();
        if (mine->ranking) mine->ranking->text.clear();
        if (mine->userName) mine->userName->text = record.playerName;
        if (mine->score) mine->score->text.clear();
        if (mine->face) {
            mine->face->sprite = IconPicture(faceImages, std::to_string(record.setIconId));
            mine->face->color = Color::White();
        }
    }
    // The loading display goes before the message opens.
    Loading(false);
    GameObject* o = platform::Game().Instantiate("Common/Dialog/BasicDialog");
    if (auto* dialog = o != nullptr ? o->GetComponent<DialogSetting>() : nullptr) {
        if (auto* c = o->GetComponent<platform::Canvas>()) c->sortingOrder = DialogLayer::DIALOG + 1;
        dialog->SetInitialize(soundManager.get());
        dialog->SetCloseDialog(kInformation, kFailed, {});
    }
}

void DialogRanking::DispRanking(const std::string& date) {
    if (closing_) return;
    date_ = date;
    // The literals become const char* in the pairs, so all three have one type. Comparing with
    // `date`, a std::string, compares the characters and not the addresses.
    for (auto [tab, name] : {std::pair{alldayButton, "all"}, std::pair{todayButton, "today"},
                             std::pair{yesterdayButton, "yesterday"}})
        if (platform::Image* image = tab.get()) image->sprite = date == name ? SelectButton : noSelectButton;
    // The reward overview can be opened for today and yesterday but not for the all-time ranking.
    if (RewordButton) RewordButton->interactable = date != "all";
    // The list goes back to its top, and its speed is cleared so that a flick made on the previous
    // tab does not carry on into the new ranking.
    if (platform::InfiniteScroll* list = infiniteScroll.get()) {
        list->gameObject()->rect.anchoredPosition = {0, 0};
        if (GameObject* p = scrollParent.get())
            if (auto* scroll = p->GetComponent<platform::ScrollRect>()) scroll->velocity = {0, 0};
    }
    Loading(true);
    ServerConnection* server = Server();
    if (server == nullptr) {
        OwnEntryFailed();
        return;
    }
    // If today's request has number 1 and the player taps yesterday, the counter becomes 2;
    // today's late reply still carries 1 and is dropped. The follow-up request for the own entry
    // keeps the same number, so a tab change cancels both steps.
    const uint64_t request = ++request_;
    Ref<DialogRanking> self(this);
    server->GetRanking(
        date, "",
        [self, request, date](const std::string& body) {
            DialogRanking* d = self.get();
            if (d == nullptr || request != d->request_) return;
            // `ok` separates an unreadable reply from an empty list. An empty list is a valid
            // result that shows no rows.
            bool ok = false;
            std::vector<RankingItemData> rows = DialogSetting::ListFromJson<RankingItemData>(body, &ok);
            if (!ok) {
                platform::Log("RankingDialog: the ranking reply is not a list");
                d->OwnEntryFailed();
                return;
            }
            if (ItemControllerLimited* c = d->itemControllerLimited.get()) {
                // The data and the count come first, since OnPostSetupItems computes the content
                // height from the count and the row updates read both. A reply of 620 entries
                // gives 500 rows, one of 12 gives 12.
                c->rankingItemData = std::move(rows);
                c->itemMaxCount =
                    std::min(static_cast<int>(c->rankingItemData.size()), ItemControllerLimited::kMaxRows);
                c->OnPostSetupItems();
            }
            // Runs after OnPostSetupItems, which has by then subscribed the row handler and set
            // the content's height.
            if (platform::InfiniteScroll* list = d->infiniteScroll.get()) list->CreateScrollItem();
            // The connection is looked up again because this runs when the reply arrives, not when
            // the request was sent.
            ServerConnection* s = Server();
            if (s == nullptr) {
                d->OwnEntryFailed();
                return;
            }
            // The same call with the player's id in place of the empty text. It is nested here so
            // that the own entry is requested only after a readable ranking.
            s->GetRanking(
                date, SaveData::Instance().userId,
                [self, request](const std::string& own) {
                    DialogRanking* d2 = self.get();
                    if (d2 == nullptr || request != d2->request_) return;
                    bool okOwn = false;
                    std::vector<RankingItemData> mine =
                        DialogSetting::ListFromJson<RankingItemData>(own, &okOwn);
                    if (!okOwn) {
                        d2->OwnEntryFailed();
                        return;
                    }
                    // The address of the first entry stays valid for the call, as `mine` lives
                    // until the handler ends.
                    d2->ShowOwnEntry(mine.empty() ? nullptr : &mine.front());
                    d2->Loading(false);
                },
                [self, request] {
                    if (DialogRanking* d2 = self.get(); d2 != nullptr && request == d2->request_)
                        d2->OwnEntryFailed();
                },
                d);
            // The loading display ends once the list is filled and the second request has been
            // sent; it does not wait for the own entry.
            d->Loading(false);
        },
        [self, request] {
            if (DialogRanking* d = self.get(); d != nullptr && request == d->request_) d->OwnEntryFailed();
        },
        this);
}

// The pictures move into the dialog's builder function and stay there, so each dialog built later
// copies them from the same table.
void RegisterRankingDialog(platform::Engine& engine, std::vector<platform::Sprite> iconPictures) {
    engine.RegisterTemplate(kRowTemplate, [](GameObject& root) { BuildRow(root); });
    engine.RegisterTemplate(
        "Common/Dialog/RankingDialog",
        [pictures = std::move(iconPictures)](GameObject& root) { BuildRankingDialog(root, pictures); });
}
