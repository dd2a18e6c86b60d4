// The ranking dialog against the real game server: the list in nine recycled rows with medals by
// position, the own entry, the tabs, and what the player sees when the server fails.
#include "results/dialog_ranking.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "online/server_connection.h"
#include "platform/resources.h"
#include "record/save_data.h"
#include "server/server_fixture.h"
#include "server/server_time.h"
#include "support/content_results.h"
#include "ui/dialog_setting.h"

using namespace platform;

namespace {

// Makes n rows with falling scores and ranks counted from 1: index 0 is player0 with 10000 points
// and rank 1, index 499 has 9501 points and rank 500.
std::vector<RankingItemData> Rows(int n) {
    std::vector<RankingItemData> rows;
    for (int i = 0; i < n; ++i)
        rows.push_back(
            {"", "player" + std::to_string(i), std::to_string(10000 - i), "1", std::to_string(i + 1), "0"});
    return rows;
}

// Gives each test its own server and engine. The conn pointer is borrowed from the Manager object
// inside the harness, so it is valid only as long as h is.
class RankingDialogTest : public ::testing::Test {
  protected:
    server_test::ServerFixture fixture;
    std::unique_ptr<test::Harness> h;
    ServerConnection* conn = nullptr;

    // The order matters: the server must run before its address can be passed on, and the dialog
    // must be registered before Open can instantiate it. The saved user id is the one that tests
    // enter as the player's own.
    void SetUp() override {
        fixture.StartServer();
        h = std::make_unique<test::Harness>();
        ServerConnection::SetServerUrl(fixture.server().BaseUrl());
        std::vector<Sprite> pictures;
        // Four pictures give the valid icon indexes 0 to 3, which leaves 99 free to stand for an
        // unknown icon.
        for (int i = 0; i < 4; ++i)
            pictures.push_back(Resources::LoadSprite("Art/Icons/Icon_" + std::to_string(i)));
        RegisterRankingDialog(h->engine(), pictures);
        ASSERT_NE(test::OpenResultPanel(*h), nullptr);
        h->Step(2);
        conn = h->Find("Manager")->GetComponent<ServerConnection>();
        SaveData::Instance().userId = "Me0000000001";
        SaveData::Instance().playerName = "わたし";
        SaveData::Instance().setIconId = 2;
    }
    void TearDown() override { h.reset(); }
    // Writes an entry straight into the server's storage under the fixture's current day, without
    // going through a request. The submission time is copied from the score, so two equal scores
    // tie in both values. A failed assertion here leaves only this helper, not the calling test.
    void Enter(const std::string& userId, const std::string& name, int64_t score, int64_t icon = 1) {
        server::RankingEntry e;
        e.userId = userId;
        e.userName = name;
        e.score = score;
        e.character = 1;
        e.iconId = icon;
        e.scoreTime = "2026-05-10 12:00:00";
        e.submittedMs = score;
        ASSERT_TRUE(fixture.storage().PutRanking(server::LocalDayText(fixture.Now()), e));
    }
    // Opens the dialog and waits until its first list has arrived. The result is null if the
    // prefab or its component is missing, so callers assert it before use.
    DialogRanking* Open() {
        GameObject* o = h->engine().Instantiate("Common/Dialog/RankingDialog");
        auto* d = o != nullptr ? o->GetComponent<DialogRanking>() : nullptr;
        if (d != nullptr) d->SetInitialize(nullptr);
        Settle();
        return d;
    }
    /// Runs frames until the requests are answered and the loading overlay is gone.
    void Settle() {
        // Both conditions are needed, because the overlay may still stand when the last request is
        // answered. While something is pending, each pass waits up to 5 ms for the network instead
        // of burning through the frames: 6000 passes make the 30 s.
        h->StepUntil(
            [&] {
                if (conn->client().Pending() > 0) conn->client().WaitForActivity(5);
                return conn->client().Pending() == 0 && h->Find("ServerLoading(Clone)") == nullptr;
            },
            6000);  // up to 30 s of a loaded machine
        h->Step(2);
    }
    // The item list holds the recycled row objects, hidden ones included, so the active flag
    // decides what counts as shown. The list order is kept, and the pointers stay owned by the
    // list.
    std::vector<GameObject*> ShownRows(DialogRanking* d) const {
        std::vector<GameObject*> out;
        for (const auto& r : d->infiniteScroll->itemList)
            if (r->activeSelf()) out.push_back(r.get());
        return out;
    }
    // A missing child and an empty text both come back as an empty string, so comparing with a
    // non-empty text also proves that the child exists.
    static std::string Label(GameObject* row, const char* child) {
        GameObject* o = row->FindChild(std::string("Window/") + child);
        auto* t = o != nullptr ? o->GetComponent<Text>() : nullptr;
        return t != nullptr ? t->text : "";
    }
    // A dialog that is closing can still exist for some frames; skipping it keeps an old message
    // from being taken for a new one.
    DialogSetting* Message() {
        for (DialogSetting* m : h->engine().FindObjectsOfType<DialogSetting>())
            if (!m->closing()) return m;
        return nullptr;
    }
};

// Walks one dialog through today, all-time, yesterday and today again, so that anything a tab
// leaves behind would show on the next.
TEST_F(RankingDialogTest, ThreeRowsTiesAndTheOwnEntry) {
    Enter("Aa0000000001", "<b>いちばん</b>", 9000, 3);
    Enter("Me0000000001", "わたし", 9000, 2);  // tied with the first: both rank 1
    // The longest name the server keeps (32 characters) and an icon id the table has not.
    const std::string longName = "さんばんめのプレイヤーはとてもながいなまえをつけましたよ0123";
    Enter("Cc0000000003", longName, 100, 99);
    DialogRanking* d = Open();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->shownDate(), "today");
    EXPECT_EQ(d->titleText->text, "本日ランキング");
    {
        // The tab pills lie wholly above the list.
        GameObject* tab = d->todayButton->gameObject();
        GameObject* list = d->scrollParent.get();
        // The two rectangles have different parents, so both edges are converted to root
        // coordinates first. The tab's lower edge must be at or above the list's upper edge.
        EXPECT_GE(tab->LocalToRoot(tab->localRect().min()).y, list->LocalToRoot(list->localRect().max()).y)
            << "no tab hides under the list";
    }
    ASSERT_EQ(d->infiniteScroll->itemList.size(), 9u) << "nine row objects whatever the rows";
    auto shown = ShownRows(d);
    ASSERT_EQ(shown.size(), 3u) << "copies 3 to 8 are hidden";
    // The scroll height follows the number of data rows, not the nine pooled objects; otherwise
    // the player could scroll into empty space.
    EXPECT_FLOAT_EQ(d->infiniteScroll->gameObject()->rect.sizeDelta.y, 3 * d->infiniteScroll->itemScale())
        << "the content is three rows tall";
    EXPECT_EQ(Label(shown[0], "Ranking"), "1");
    EXPECT_EQ(Label(shown[1], "Ranking"), "1");
    EXPECT_EQ(Label(shown[0], "UserName"), "<b>いちばん</b>") << "names are shown as they are";
    auto background = [](GameObject* row) { return row->FindChild("Window")->GetComponent<Image>()->sprite; };
    const auto* c = d->itemControllerLimited.get();
    // The window picture goes by position and the number by rank: positions 0, 1 and 2 get gold,
    // silver and bronze although the first two rows both read 1.
    EXPECT_EQ(background(shown[0]).path, c->GoldWindow.path) << "only the first of two rank-1 rows is gold";
    EXPECT_EQ(background(shown[1]).path, c->SilverWindow.path);
    EXPECT_EQ(background(shown[2]).path, c->BronzeWindow.path);
    EXPECT_EQ(Label(shown[2], "UserName"), longName) << "kept whole; drawn smaller or cut to its box";
    EXPECT_EQ(shown[2]->GetComponent<RankingItem>()->face->sprite.path, d->faceImages[0].path)
        << "an unknown icon id shows the first icon, not an empty square";
    // Checks the row with the longest name and the separate own box, since both must keep name and
    // score apart.
    for (RankingItem* row : {shown[2]->GetComponent<RankingItem>(), d->myselfRannkingObj.get()}) {
        GameObject* name = row->userName->gameObject();
        GameObject* score = row->score->gameObject();
        const float nameRight = name->LocalToRoot(name->localRect().max()).x;
        const float scoreLeft = score->LocalToRoot(score->localRect().min()).x;
        EXPECT_LT(nameRight, scoreLeft) << "the name's box ends before the score's";
        EXPECT_TRUE(row->userName->shrinkToFit);
    }
    // The own entry: rank 1 with its icon in full colour.
    EXPECT_EQ(d->myselfRannkingObj->ranking->text, "1");
    EXPECT_EQ(d->myselfRannkingObj->score->text, "9000");
    EXPECT_EQ(d->myselfRannkingObj->face->color.a, 1.0f);
    EXPECT_TRUE(d->myRankingItemObj->activeSelf());
    EXPECT_TRUE(d->RewordButton->interactable);

    // The all-time tab: the same players, and no reward overview.
    d->OnTapAllBottun();
    // The rows of a tab come from the server, so nothing is checked until the requests are
    // answered.
    Settle();
    EXPECT_EQ(d->titleText->text, "全日ランキング");
    EXPECT_FALSE(d->RewordButton->interactable) << "no reward overview for the all-time ranking";
    EXPECT_EQ(ShownRows(d).size(), 3u);
    // Yesterday nobody played: the own box says so with the equipped icon made transparent.
    d->OnTapYesterdayBottun();
    Settle();
    EXPECT_TRUE(ShownRows(d).empty()) << "nobody played yesterday";
    EXPECT_TRUE(d->RewordButton->interactable);
    EXPECT_EQ(d->myselfRannkingObj->score->text, "記録なし");
    EXPECT_EQ(d->myselfRannkingObj->userName->text, "わたし");
    EXPECT_TRUE(d->myselfRannkingObj->ranking->text.empty());
    EXPECT_EQ(d->myselfRannkingObj->face->color.a, 0.0f) << "the equipped icon, made transparent";
    // Index 2 is the icon set in the save data, so the picture is chosen even though its alpha of
    // 0 hides it.
    EXPECT_EQ(d->myselfRannkingObj->face->sprite.path, d->faceImages[2].path);
    EXPECT_FALSE(d->myRankingItemObj->activeSelf());
    d->OnTapTodayBottun();
    Settle();
    EXPECT_TRUE(d->myRankingItemObj->activeSelf()) << "an entry on a later tab shows the row again";
}

// Drives the row controller directly with made-up data, so the limits are tested without a server
// answer or scrolling.
TEST_F(RankingDialogTest, AtMostFiveHundredRowsAndRowsPastTheData) {
    GameObject* o = h->engine().Instantiate("Common/Dialog/RankingDialog");
    auto* c = o->FindChild("Window/RankingList/Viewport/Content")->GetComponent<ItemControllerLimited>();
    ASSERT_NE(c, nullptr);
    c->rankingItemData = Rows(600);
    c->itemMaxCount = std::min(600, ItemControllerLimited::kMaxRows);
    GameObject* row = h->engine().Instantiate("Common/Dialog/RankingItem");
    // Indexes 0 and 499 are the first and last allowed. Index 500 has data among the 600 rows but
    // exceeds the limit, -1 lies before the list and 700 beyond the data. The same object is
    // reused throughout, as a recycled row would be.
    for (auto [n, shown] : {std::pair{0, true}, {499, true}, {500, false}, {-1, false}, {700, false}}) {
        c->OnUpdateItem(n, row);
        EXPECT_EQ(row->activeSelf(), shown) << n;
    }
    // The loop left the row hidden by index 700, so it has to be filled again before its contents
    // are read.
    c->OnUpdateItem(499, row);
    EXPECT_EQ(Label(row, "Ranking"), "500");
    EXPECT_EQ(row->FindChild("Window")->GetComponent<Image>()->sprite.path, c->OtherWindow.path);
}

TEST_F(RankingDialogTest, AFailedServerSaysSoAndTheOverviewListsTheRewards) {
    fixture.StopServer();
    DialogRanking* d = Open();
    ASSERT_NE(d, nullptr);
    DialogSetting* m = Message();
    ASSERT_NE(m, nullptr) << "a close dialog tells the player";
    EXPECT_EQ(m->titleText->text, "おしらせ");
    EXPECT_EQ(m->discriptionText->text, "ランキングの取得に失敗しました");
    EXPECT_EQ(d->myselfRannkingObj->userName->text, "わたし");
    // An empty score sets a failed request apart from an answered one without an own entry, which
    // shows a text there instead.
    EXPECT_TRUE(d->myselfRannkingObj->score->text.empty());
    EXPECT_EQ(h->Find("ServerLoading(Clone)"), nullptr) << "the overlay is gone";
    m->OnTapCloseButton();
    h->Step(30);
    // The server is still stopped here, so the reward overview has to work without it.
    d->OnTapRewordViewButton();
    h->Step(2);
    m = Message();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->titleText->text, "報酬一覧");
    EXPECT_EQ(
        m->discriptionText->text,
        "1位…専用アイコン,チケット+50枚\n2位…専用アイコン,チケット+40枚\n3位…専用アイコン,チケット+30枚\n"
        "4位～100位…チケット+20枚\n101位～300位…チケット+15枚\n301位～500位…チケット+10枚\n"
        "500位未満…チケット+3枚")
        << "one reward a line";
    d->OnTapCloseButton();
    h->Step(30);
    EXPECT_EQ(h->Find("RankingDialog(Clone)"), nullptr) << "closed";
}

}  // namespace
