// The server event on the home screen, against the real game server: the banner's states, the
// stored event, the dialog's panels and reward button, and collecting the reward once.
#include "results/event_bunner.h"

#include <gtest/gtest.h>

#include "flow/play_session.h"
#include "online/server_connection.h"
#include "platform/prefs.h"
#include "record/game_prefs.h"
#include "record/save_data.h"
#include "server/server_fixture.h"
#include "support/content_results.h"

using namespace platform;

namespace {

// Builds the banner on a bare Home object, so no complete home screen is needed. As conn and
// banner point into the harness, neither may be used after TearDown.
class EventTest : public ::testing::Test {
  protected:
    server_test::ServerFixture fixture;  // its clock stands at 2026-05-10 12:00:00
    std::unique_ptr<test::Harness> h;
    ServerConnection* conn = nullptr;
    EventBunner* banner = nullptr;

    void SetUp() override {
        fixture.StartServer();
        h = std::make_unique<test::Harness>();
        ServerConnection::SetServerUrl(fixture.server().BaseUrl());
        ASSERT_NE(test::OpenResultPanel(*h), nullptr);
        h->Step(2);
        conn = h->Find("Manager")->GetComponent<ServerConnection>();
        GameObject* home = h->engine().CreateObject("Home");
        banner = BuildEventBanner(home, ui::Centered({0, 0}, {240, 90}));
        h->Step();
    }
    void TearDown() override { h.reset(); }
    // Stores an event on the server and returns its id. With tickets, the reward period runs from
    // the event's end to 30 June; an event ending on 9 May can thus be collected on 10 May but not
    // on 1 July. Without tickets the reward dates stay unset.
    int64_t AddEvent(int kind, const std::string& start, const std::string& end, int64_t tickets = 0,
                     int64_t icon = 1) {
        server::Event e;
        e.kind = kind;
        e.iconId = icon;
        e.name = "はなまるフェスタ";
        e.description = "期間中にブロッカーをみんなで消そう！";
        e.startAt = start;
        e.endAt = end;
        e.rewordTicket = tickets;
        if (tickets > 0) {
            e.rewordStartAt = end;
            e.rewordEndAt = "2026-06-30 00:00:00";
        }
        return fixture.storage().AddEvent(e, "2026-05-01 00:00:00");
    }
    void Settle() {
        // Waits for network activity while requests are pending, so that a slow answer uses up
        // real time and not just frames.
        h->StepUntil(
            [&] {
                if (conn->client().Pending() > 0) conn->client().WaitForActivity(5);
                return conn->client().Pending() == 0;
            },
            6000);  // up to 30 s of a loaded machine
        h->Step(2);
    }
    // Setting the manager makes the banner ask the server again, so a test can call this
    // repeatedly after changing the clock or the server.
    void Fetch() {
        banner->SetManager(nullptr);
        Settle();
    }
    // The banner's event dialog is a DialogSetting too and may be open beneath a message, so it is
    // left out. If several remain, the last one found wins.
    DialogSetting* TopMessage() {
        DialogSetting* top = nullptr;
        for (DialogSetting* m : h->engine().FindObjectsOfType<DialogSetting>())
            if (!m->closing() && m != banner->eventDialog()) top = m;
        return top;
    }
};

// One stored event is seen from three days: 10 May is before its start on the 15th, 16 May is
// within it, and 21 May is after its end on the 20th.
TEST_F(EventTest, TheBannerShowsTheStateAndStoresTheEvent) {
    const int64_t id = AddEvent(1, "2026-05-15 00:00:00", "2026-05-20 00:00:00", 5);
    struct Case {
        int day;
        const char* status;
        bool playing, cover;
    } cases[] = {
        {10, "-イベント予告-", false, false},
        {16, "-イベント中!-", true, false},
        {21, "-イベント終了!-", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        // The clock moves before the fetch, because the state has to match the server's day at the
        // time of the request.
        fixture.SetLocal(2026, 5, c.day);
        Fetch();
        EXPECT_TRUE(banner->eventBunnerObject->activeSelf());
        EXPECT_EQ(banner->eventTitle->text, "はなまるフェスタ");
        EXPECT_EQ(banner->eventStatus->text, c.status);
        EXPECT_EQ(banner->endObject->activeSelf(), c.cover);
        // Only a running event sets the playing flag, while the id is stored in all three states.
        EXPECT_EQ(PlaySession::Current().gameEventPlayingFlag, c.playing);
        EXPECT_EQ(PlaySession::Current().gameEventID, id);
        EXPECT_EQ(Prefs::GetInt(PrefKeys::PP_GAME_EVENT_ID), id);
        EXPECT_EQ(Prefs::GetInt(PrefKeys::PP_GAME_EVENT_KIND), 1);
        EXPECT_EQ(banner->bunnerImage->sprite.path, banner->eventicons[1].path) << "the event's picture";
    }
}

TEST_F(EventTest, NoEventHidesTheBannerAndAFailureSaysSo) {
    // A leftover id is planted so that the later 0 proves the fetch cleared it.
    Prefs::SetInt(PrefKeys::PP_GAME_EVENT_ID, 9);
    Fetch();
    EXPECT_FALSE(banner->eventBunnerObject->activeSelf());
    EXPECT_EQ(Prefs::GetInt(PrefKeys::PP_GAME_EVENT_ID), 0);
    EXPECT_EQ(TopMessage(), nullptr) << "no event is no failure";

    fixture.StopServer();
    // The first fetch has already cleared the id, so old values are planted again; without them
    // the checks after the failure would prove nothing.
    PlaySession::Current().gameEventPlayingFlag = true;
    Prefs::SetInt(PrefKeys::PP_GAME_EVENT_ID, 9);
    Fetch();
    DialogSetting* m = TopMessage();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->discriptionText->text, "イベントの取得に失敗しました…");
    EXPECT_EQ(Prefs::GetInt(PrefKeys::PP_GAME_EVENT_ID), 0);
    EXPECT_FALSE(PlaySession::Current().gameEventPlayingFlag);
}

TEST_F(EventTest, ReadingTheRecordBothFlagsAndARandomPicture) {
    EventDataJson row{"7",
                      "4",
                      "0",
                      "n",
                      "d",
                      "2026-05-01 00:00:00",
                      "2026-05-02 00:00:00",
                      "",
                      "",
                      "10",
                      "10",
                      "5",
                      "12.50",
                      "だれか",
                      "Other0000001",
                      "1",
                      "1"};
    auto e = ReadEventData(row);
    ASSERT_TRUE(e);
    EXPECT_TRUE(e->pre_flag && e->end_flag);
    EXPECT_FALSE(e->reword_start_day) << "an empty date is absent";
    EXPECT_EQ(e->event_value, "12.50") << "shown in its plain decimal form";
    // Each pass copies the good record and spoils one field through a member pointer, so a refusal
    // can only come from that field.
    for (auto broken : {&EventDataJson::event_id, &EventDataJson::kind, &EventDataJson::rupina_score,
                        &EventDataJson::event_value}) {
        EventDataJson bad = row;
        bad.*broken = "x";
        EXPECT_FALSE(ReadEventData(bad)) << "an unreadable number makes the record unreadable";
    }
    // Both flags: the event counts as ended. Icon 0: one of the pictures.
    AddEvent(1, "2026-05-01 00:00:00", "2026-05-09 00:00:00", 5, 0);
    // The clock stands at 10 May, one day after this event's end.
    Fetch();
    EXPECT_EQ(banner->eventStatus->text, "-イベント終了!-");
    bool known = false;
    // The picture is picked at random, so the test can only check that it belongs to the banner's
    // set.
    for (const Sprite& s : banner->eventicons) known = known || s.path == banner->bunnerImage->sprite.path;
    EXPECT_TRUE(known);
}

TEST_F(EventTest, PanelsCrownsAndTheRewardButton) {
    // Puts a made-up record into the banner and taps it, which lets a test choose scores and
    // winners without the server.
    auto open = [&](const EventData& d) {
        banner->eventData = d;
        banner->OnTapEventButton();
        h->Step();
        return banner->eventDialog();
    };
    // The panel's index is the event kind, and i picks a child of that panel.
    auto cellText = [](DialogSetting* d, int kind, size_t i) {
        GameObject* cell = d->eventDialogObject[static_cast<size_t>(kind)]->children()[i].get();
        return cell->GetComponentInChildren<Text>(true)->text;
    };
    // In this panel the score cells are children 0, 2 and 4, each followed by its crown. Scores of
    // 10, 10 and 5 therefore light crowns 1 and 3 and leave 5 dark.
    EventData three;
    three.event_id = 3;
    three.kind = 3;
    three.rupina_score = 10;
    three.nerika_score = 10;
    three.yunon_score = 5;
    DialogSetting* d = open(three);
    ASSERT_NE(d, nullptr);
    GameObject* panel = d->eventDialogObject[3].get();
    EXPECT_TRUE(panel->activeSelf());
    EXPECT_TRUE(panel->children()[1]->activeSelf()) << "tied leaders are both crowned";
    EXPECT_TRUE(panel->children()[3]->activeSelf());
    EXPECT_FALSE(panel->children()[5]->activeSelf());
    EXPECT_NE(cellText(d, 3, 4).find("5"), std::string::npos);
    // The button's parent is what gets shown or hidden; the button itself only switches between
    // usable and unusable.
    EXPECT_FALSE(d->getRewordButton->gameObject()->parent()->activeSelf()) << "not ended: no reward";
    d->OnTapCloseButton();

    EventData won;
    won.event_id = 4;
    won.kind = 4;
    won.end_flag = true;
    won.user_name = "だれか";
    won.user_id = "Other0000001";
    won.event_value = "31";
    // The own id must be known before the dialog opens, because it is compared with the winner's
    // id to decide whether the button can be used.
    SaveData::Instance().userId = "Me0000000001";
    d = open(won);
    EXPECT_EQ(cellText(d, 4, 0), "だれか");
    EXPECT_EQ(cellText(d, 4, 1), "31");
    EXPECT_TRUE(d->getRewordButton->gameObject()->parent()->activeSelf()) << "the button shows";
    EXPECT_FALSE(d->getRewordButton->interactable) << "but another player won";
    d->OnTapCloseButton();
    // Only the winner's id changes, so the button's new state can have no other cause.
    won.user_id = "Me0000000001";
    d = open(won);
    EXPECT_TRUE(d->getRewordButton->interactable) << "the winner may collect";
    d->OnTapCloseButton();

    // The event has ended, which leaves its kind as the reason for the hidden button.
    EventData quiet;
    quiet.kind = 2;
    quiet.end_flag = true;
    d = open(quiet);
    EXPECT_FALSE(d->getRewordButton->gameObject()->parent()->activeSelf()) << "kind 2 has no reward";
}

// Starts with 3 tickets and an event worth 7, so one payment gives 10 and a second would give 17.
TEST_F(EventTest, AnEndedEventPaysItsTicketsOnce) {
    const int64_t id = AddEvent(1, "2026-05-01 00:00:00", "2026-05-09 00:00:00", 7);
    SaveData::Instance().ticketCount = 3;
    Fetch();
    banner->OnTapEventButton();
    h->Step();
    DialogSetting* d = banner->eventDialog();
    ASSERT_NE(d, nullptr);
    ASSERT_TRUE(d->getRewordButton->interactable);
    d->OnTapRewordButton();
    Settle();
    DialogSetting* m = TopMessage();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->titleText->text, "イベント報酬");
    EXPECT_EQ(m->iconImage->sprite.path, d->ticketSprite.path);
    EXPECT_EQ(SaveData::Instance().ticketCount, 10);
    EXPECT_TRUE(SaveData::Instance().EventRewordGets[static_cast<int>(id)]);
    EXPECT_FALSE(d->getRewordButton->interactable);
    // Drops the save data held in memory, so the next access has to read back what was stored.
    SaveData::ResetForTesting();
    EXPECT_EQ(SaveData::Instance().ticketCount, 10) << "saved";
    m->OnTapCloseButton();
    d->OnTapCloseButton();
    h->Step(30);
    banner->OnTapEventButton();
    h->Step();
    // The save data was reloaded in between, so the button is disabled by the stored record of the
    // collected reward.
    EXPECT_FALSE(banner->eventDialog()->getRewordButton->interactable) << "collected stays collected";

    // A reward that the server does not give (the reward period is over) grants nothing.
    fixture.SetLocal(2026, 7, 1);
    // The local record of collected rewards is emptied so that it cannot be what prevents a second
    // payment. The reward is then requested directly, past the disabled button.
    SaveData::Instance().EventRewordGets.clear();
    banner->getReword();
    Settle();
    m = TopMessage();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->discriptionText->text, "報酬の取得に失敗しました");
    EXPECT_EQ(SaveData::Instance().ticketCount, 10);
}

}  // namespace
