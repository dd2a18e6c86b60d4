/*
 * Shows the current game event as a banner, opens its details on a tap and hands out its reward.
 * SetManager starts the fetch; Received turns the reply into the banner's look, the play session's
 * event fields and two stored preferences. getReword later reads the event's id and kind from
 * those preferences and either offers an icon draw or asks the server for a number of tickets.
 * Server callbacks hold a Ref to the banner and do nothing once it is gone.
 */
#include "results/event_bunner.h"

#include <climits>
#include <random>

#include "flow/play_session.h"
#include "online/server_connection.h"
#include "platform/format.h"
#include "platform/log.h"
#include "platform/math.h"
#include "platform/prefs.h"
#include "platform/random.h"
#include "platform/resources.h"
#include "protocol/event_kind.h"
#include "record/game_prefs.h"
#include "record/save_data.h"
#include "sound/sound_manager.h"

using platform::Color;
using platform::GameObject;
using platform::Ref;

namespace {

constexpr const char* kEnded = "-イベント終了!-";
constexpr const char* kAnnounced = "-イベント予告-";
constexpr const char* kRunning = "-イベント中!-";
// BuildEventBanner loads the pictures numbered 0 to 3, and this count must match the pictures
// present.
constexpr int kBannerPictures = 4;
constexpr Color kNavy = Color::Hex(0x2B3A67);

ServerConnection* Server() {
    return platform::FindObjectOfType<ServerConnection>();
}

// An empty text means no date; other texts are read as local time.
std::optional<platform::DateTime> DateOf(const std::string& text) {
    if (text.empty()) return std::nullopt;
    return platform::DateTime::Parse(text, platform::DateTimeKind::Local);
}

// Id and kind are written together because getReword reads them as a pair. Received and Failed
// store 0 for both when there is no event to use.
void StoreEvent(int id, int kind) {
    platform::Prefs::SetInt(PrefKeys::PP_GAME_EVENT_ID, id);
    platform::Prefs::SetInt(PrefKeys::PP_GAME_EVENT_KIND, kind);
}

}  // namespace

std::optional<EventData> ReadEventData(const EventDataJson& row) {
    EventData d;
    auto id = platform::ParseInt(row.event_id);
    auto kind = platform::ParseInt(row.kind);
    auto icon = platform::ParseInt(row.icon_id);
    auto r = platform::ParseInt(row.rupina_score);
    auto n = platform::ParseInt(row.nerika_score);
    auto y = platform::ParseInt(row.yunon_score);
    auto value = platform::DecimalNumber::Parse(row.event_value);
    // One unreadable number rejects the whole row, so a caller never gets a half-filled event. The
    // dates are not tested here: an event may come without them.
    if (!id || !kind || !icon || !r || !n || !y || !value) return std::nullopt;
    d.event_id = *id;
    d.kind = *kind;
    d.icon_id = *icon;
    d.name = row.name;
    d.description = row.description;
    d.event_start_day = DateOf(row.event_start_day);
    d.event_end_day = DateOf(row.event_end_day);
    d.reword_start_day = DateOf(row.reword_start_day);
    d.reword_end_day = DateOf(row.reword_end_day);
    d.rupina_score = *r;
    d.nerika_score = *n;
    d.yunon_score = *y;
    d.event_value = value->ToString();
    d.user_name = row.user_name;
    d.user_id = row.user_id;
    // Only the exact text "1" sets a flag; an empty text or "true" counts as not set.
    d.pre_flag = row.pre_flag == "1";
    d.end_flag = row.end_flag == "1";
    return d;
}

void EventBunner::PlaySe(const char* name) {
    if (SoundManager* s = soundManager.get()) s->PlaySeByName(name, 1.0f);
}

// The sound manager is stored first because GetEvent can end in Failed at once, which passes it on
// to the message dialog.
void EventBunner::SetManager(SoundManager* sound) {
    soundManager = sound;
    GetEvent();
}

void EventBunner::GetEvent() {
    ServerConnection* server = Server();
    if (server == nullptr) {
        Failed();
        return;
    }
    Ref<EventBunner> self(this);
    server->GetEventData(
        [self](const std::string& body) {
            if (EventBunner* b = self.get()) b->Received(body);
        },
        [self] {
            if (EventBunner* b = self.get()) b->Failed();
        },
        this);
}

void EventBunner::Received(const std::string& body) {
    platform::Log("GetEventData: " + body);
    bool ok = false;
    const std::vector<EventDataJson> rows = DialogSetting::ListFromJson<EventDataJson>(body, &ok);
    // Only the first row counts. An unreadable reply, an empty list and a row ReadEventData
    // rejects all end as "no event": the banner is hidden without a message, unlike in Failed.
    std::optional<EventData> event = ok && !rows.empty() ? ReadEventData(rows.front()) : std::nullopt;
    PlaySession& session = PlaySession::Current();
    if (!event) {
        if (GameObject* b = eventBunnerObject.get()) b->SetActive(false);
        StoreEvent(0, 0);
        session.gameEventPlayingFlag = false;
        return;
    }
    eventData = *event;
    if (eventTitle) eventTitle->text = eventData.name;
    if (bunnerImage && !eventicons.empty()) {
        // The picture of the event's icon id; 0 (or an id beyond the pictures) picks one at random,
        // from a source of its own so the banner never changes the boards of the plays.
        static platform::RandomSource pictures(std::random_device{}());
        const int count = static_cast<int>(eventicons.size());
        // With four pictures, icon id 3 shows picture 3, while 0, 4 and -1 go to the draw. Picture
        // 0 can therefore appear only through the draw.
        const int pick = eventData.icon_id >= 1 && eventData.icon_id < count ? eventData.icon_id
                                                                             : pictures.RangeInt(0, count);
        bunnerImage->sprite = eventicons[static_cast<size_t>(pick)];
    }
    // The end flag is tested first and wins if both flags are set. Only an event with neither flag
    // counts as being played.
    if (eventData.end_flag) {
        if (endObject) endObject->SetActive(true);
        session.gameEventPlayingFlag = false;
        if (eventStatus) eventStatus->text = kEnded;
    } else if (eventData.pre_flag) {
        if (endObject) endObject->SetActive(false);
        session.gameEventPlayingFlag = false;
        if (eventStatus) eventStatus->text = kAnnounced;
    } else {
        if (endObject) endObject->SetActive(false);
        session.gameEventPlayingFlag = true;
        if (eventStatus) eventStatus->text = kRunning;
    }
    // Id and kind are kept for announced and ended events too, so getReword can still name an
    // event that is over; whether it is running is told by gameEventPlayingFlag alone.
    session.gameEventID = eventData.event_id;
    session.gameEventKind = eventData.kind;
    if (GameObject* b = eventBunnerObject.get()) b->SetActive(true);
    StoreEvent(eventData.event_id, eventData.kind);
}

// Tells the player about a failed request and clears the stored event. The banner itself is not
// touched, so before the first successful fetch it stays hidden as built.
void EventBunner::Failed() {
    GameObject* o = platform::Game().Instantiate("Common/Dialog/BasicDialog");
    if (auto* d = o != nullptr ? o->GetComponent<DialogSetting>() : nullptr) {
        d->SetInitialize(soundManager.get());
        d->SetCloseDialog("おしらせ", "イベントの取得に失敗しました…", {});
    }
    StoreEvent(0, 0);
    PlaySession::Current().gameEventPlayingFlag = false;
}

void EventBunner::OnTapEventButton() {
    PlaySe("decision22");
    GameObject* o = platform::Game().Instantiate("Common/Dialog/BasicDialog");
    auto* d = o != nullptr ? o->GetComponent<DialogSetting>() : nullptr;
    if (d == nullptr) return;
    d->SetInitialize(soundManager.get());
    Ref<EventBunner> self(this);
    // The dialog receives the event's data and, as its last argument, the action that leads to
    // getReword.
    d->SetEventCloseDialogScroll(eventData, {}, [self] {
        if (EventBunner* b = self.get()) b->getReword();
    });
    // Kept so that getReword can disable the reward button in this dialog and DialogAbove can
    // place messages in front of it.
    eventDialog_ = d;
}

DialogSetting* EventBunner::DialogAbove() {
    GameObject* o = platform::Game().Instantiate("Common/Dialog/BasicDialog");
    auto* d = o != nullptr ? o->GetComponent<DialogSetting>() : nullptr;
    if (d == nullptr) return nullptr;
    d->SetInitialize(soundManager.get());
    if (auto* c = o->GetComponent<platform::Canvas>()) {
        // The result is one above the higher of the dialog layer and the event dialog. With no
        // event dialog, or one sent back to -1000, that is DIALOG + 1.
        int below = DialogLayer::DIALOG;
        if (DialogSetting* e = eventDialog_.get())
            if (auto* ec = e->gameObject()->GetComponent<platform::Canvas>())
                below = std::max(below, ec->sortingOrder);
        c->sortingOrder = below + 1;
    }
    return d;
}

// Can be called repeatedly: an existing display is reused, and switching off without one has no
// effect.
void EventBunner::Loading(bool on) {
    if (on && !loading_) loading_ = platform::Game().Instantiate("Common/Dialog/ServerLoading");
    if (!on && loading_) {
        platform::Destroy(loading_.get());
        loading_ = {};
    }
}

// Kinds that crown one player lead to a question and then an icon draw without asking the server.
// Other kinds, including numbers KindOf does not know, take the ticket path through the server.
void EventBunner::getReword() {
    const int kind = platform::Prefs::GetInt(PrefKeys::PP_GAME_EVENT_KIND);
    const int id = platform::Prefs::GetInt(PrefKeys::PP_GAME_EVENT_ID);
    Ref<EventBunner> self(this);
    // Called only after the reward has been marked as received, so a failed request leaves the
    // button as it was for another try. Banner and dialog are both tested, as either may be gone
    // when the answer comes.
    auto buttonDone = [self] {
        if (EventBunner* b = self.get())
            if (DialogSetting* d = b->eventDialog_.get())
                if (platform::Button* button = d->getRewordButton.get()) button->interactable = false;
    };
    std::optional<protocol::EventKind> known = protocol::KindOf(kind);
    if (known && protocol::CrownsOnePlayer(*known)) {
        platform::Prefs::SetInt(PrefKeys::PP_GAME_EVENT_SPECIAL_REWORD, 1);
        PlaySe("button16");
        DialogSetting* ask = DialogAbove();
        if (ask == nullptr) return;
        ask->SetYesNoDialog(
            "おめでとうございます！",
            "イベント報酬として、【未所持アイコン確定+チケット取得】演出が必ず出現してアイコンゲット"
            "できます。 アイコンをゲットしますか？",
            [self, id, buttonDone] {
                EventBunner* b = self.get();
                if (b == nullptr) return;
                SaveData& record = SaveData::Instance();
                // The mark is made and saved before the draw starts, so an interrupted draw does
                // not leave the reward unmarked.
                record.EventRewordGets[id] = true;
                buttonDone();
                record.Save();
                // The draw plays in front of everything: the event dialog goes behind.
                if (DialogSetting* d = b->eventDialog_.get())
                    if (auto* c = d->gameObject()->GetComponent<platform::Canvas>()) c->sortingOrder = -1000;
                if (b->iconGacha) b->iconGacha();
            });
        return;
    }
    PlaySe("decision4");
    // The connection is tested before the loading display appears, so this early return leaves
    // none behind.
    ServerConnection* server = Server();
    if (server == nullptr) {
        if (DialogSetting* d = DialogAbove())
            d->SetCloseDialog("接続エラー", "サーバーに接続できませんでした...", {});
        return;
    }
    Loading(true);
    server->GetEventReword(
        id,
        [self, id, buttonDone](const std::string& body) {
            EventBunner* b = self.get();
            if (b == nullptr) return;
            platform::Log("GetEventReword: " + body);
            // Both callbacks remove the loading display before they open a result dialog.
            b->Loading(false);
            bool ok = false;
            auto rows = DialogSetting::ListFromJson<EventGetTicketCountModel>(body, &ok);
            // A ticket text of "5" gives 5; an unreadable reply, an empty list or a text that is
            // no number gives no value and ends in the error message below.
            std::optional<int32_t> n =
                ok && !rows.empty() ? platform::ParseInt(rows.front().ticket) : std::nullopt;
            if (!n || *n < 0) {
                // A count that is not a number of tickets (also a negative one) grants nothing.
                if (DialogSetting* d = b->DialogAbove())
                    d->SetCloseDialog("接続エラー", "報酬の取得に失敗しました", {});
                return;
            }
            SaveData& record = SaveData::Instance();
            // `id` was captured when the request was sent, so the mark goes to the event that was
            // asked about even if the stored id has changed since.
            record.EventRewordGets[id] = true;
            buttonDone();
            b->PlaySe("button04");
            if (DialogSetting* d = b->DialogAbove())
                d->SetCloseDialog("イベント報酬",
                                  "イベント報酬により、チケットを" + std::to_string(*n) + "枚入手しました！",
                                  {}, d->ticketSprite);
            // The sum stops at the limit instead of overflowing. Saving comes last, so the mark
            // set above and the new ticket count are written together.
            record.ticketCount = platform::SaturatingAdd(record.ticketCount, *n);
            record.Save();
        },
        [self] {
            EventBunner* b = self.get();
            if (b == nullptr) return;
            b->Loading(false);
            if (DialogSetting* d = b->DialogAbove())
                d->SetCloseDialog("接続エラー", "サーバーに接続できませんでした...", {});
        },
        this);
}

// Builds the banner hidden and returns its component; nothing is fetched until the caller uses
// SetManager. The component sits on the holder, not on the banner picture, so hiding the picture
// leaves the holder active.
EventBunner* BuildEventBanner(GameObject* parent, const ui::Layout& layout) {
    GameObject* holder = ui::MakeObject("EventBunner", parent, layout);
    auto* b = holder->AddComponent<EventBunner>();
    for (int i = 0; i < kBannerPictures; ++i)
        b->eventicons.push_back(platform::Resources::LoadSprite("Art/UI/EventBanner_" + std::to_string(i)));
    GameObject* banner =
        ui::MakeImage("EventBunnerObject", holder, "Art/UI/EventBanner_0", Color::White(), ui::Stretch());
    // The picture has to take pointer hits for the button on it to be tapped.
    banner->GetComponent<platform::Image>()->raycastTarget = true;
    Ref<EventBunner> self(b);
    auto* button = banner->AddComponent<platform::Button>();
    button->AddListener([self] {
        if (EventBunner* e = self.get()) e->OnTapEventButton();
    });
    GameObject* plate = ui::MakeImage("TitlePlate", banner, "", Color(1, 1, 1, 0.82f),
                                      ui::Anchored({0.5f, 0}, {0, 4}, {-12, 34}, {0.5f, 0}));
    // The anchors now span the banner's lower edge, so the width of -12 is an amount taken off: on
    // a banner 300 wide the plate is 288 wide.
    plate->rect.anchorMin = {0, 0};
    plate->rect.anchorMax = {1, 0};
    // The texts span the plate (less a margin) and shrink to fit a small banner.
    auto spanPlate = [](GameObject* o) {
        // The same stretching replaces the fixed width of 200 the texts are made with; on a plate
        // 288 wide each text gets 282.
        o->rect.anchorMin.x = 0;
        o->rect.anchorMax.x = 1;
        o->rect.sizeDelta.x = -6;
        auto* t = o->GetComponent<platform::Text>();
        t->bold = true;
        t->wrap = false;
        t->shrinkToFit = true;
    };
    GameObject* title =
        ui::MakeText("EventTitle", plate, "", 13, kNavy, ui::Anchored({0.5f, 1}, {0, -1}, {200, 18}));
    spanPlate(title);
    GameObject* status = ui::MakeText("EventStatus", plate, "", 11, Color::Hex(0xE5577F),
                                      ui::Anchored({0.5f, 0}, {0, 1}, {200, 16}));
    spanPlate(status);
    GameObject* ended =
        ui::MakeImage("EndObject", banner, "", Color(0.16f, 0.2f, 0.3f, 0.45f), ui::Stretch());
    // The tint covers the whole banner and stays off until Received finds the end flag set.
    ended->SetActive(false);
    b->eventBunnerObject = banner;
    b->bunnerImage = banner->GetComponent<platform::Image>();
    b->eventTitle = title->GetComponent<platform::Text>();
    b->eventStatus = status->GetComponent<platform::Text>();
    b->endObject = ended;
    // Hidden until Received has a valid event, so the empty title and status are not seen.
    banner->SetActive(false);
    return b;
}
