// The first-play set-up and the daily grants against the real game server on loopback: the welcome,
// the account the first upload registers, the name, the daily bonus once a day, yesterday's ranking
// reward by place with new missions, the retry after a failed request, and the ranges of drawn
// missions.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "home/first_play_check.h"
#include "online/server_connection.h"
#include "platform/date_time.h"
#include "platform/prefs.h"
#include "platform/random.h"
#include "platform/ui.h"
#include "record/game_prefs.h"
#include "record/hearts.h"
#include "record/save_data.h"
#include "server/server_fixture.h"
#include "support/harness.h"
#include "tables/const.h"
#include "ui/dialog_setting.h"

using namespace platform;

namespace {

/// Base ranges of the mission ids drawn from a fixed range (16 to 18 depend on the high scores).
struct Range {
    // Both ends are included, and the values are those before the multiplication by a difficulty.
    int lo, hi;
};
// An id outside 1 to 22 would also fall through to the last line, so callers check the id first.
// The last range holds a single value.
Range BaseRange(int id) {
    if (id >= 1 && id <= 13) return {25, 49};
    if (id == 14) return {200, 499};
    if (id == 15) return {8, 14};
    if (id == 21) return {2, 4};
    if (id == 19 || id == 20 || id == 22) return {5, 9};
    return {20000, 20000};  // 16 to 18 while the high scores are below 10001
}

/// Whether `m` is a fresh mission drawn with one of the difficulties.
bool DrawnWith(const std::array<int32_t, 4>& m, std::vector<int> difficulties) {
    // Element 0 is the id and element 2 the base value times the difficulty. Elements 1 and 3 must
    // be 0 on a new mission, which is how the tests tell a renewed one from one already counted.
    if (m[0] < 1 || m[0] > 22 || m[1] != 0 || m[3] != 0) return false;
    const Range r = BaseRange(m[0]);
    // One fitting difficulty is enough. The remainder is tested because integer division would
    // hide a misfit: for id 21 (2 to 4) and difficulty 2, a value of 9 divides to 4 and looks in
    // range, but 9 % 2 is 1 and rejects it.
    return std::any_of(difficulties.begin(), difficulties.end(),
                       [&](int d) { return m[2] % d == 0 && m[2] / d >= r.lo && m[2] / d <= r.hi; });
}

// Text that can't be read becomes MinValue, so the comparison in the test fails with a message and
// no empty optional is dereferenced.
DateTime StoredTimeOf(const std::string& text) {
    auto t = DateTime::FromBinaryText(text);
    return t ? *t : DateTime::MinValue();
}

// The parts must form a real date, since the result is dereferenced unchecked. The default hour is
// noon, as in SetDay, so Local(2026, 5, 10) is exactly the moment that SetDay(2026, 5, 10) sets.
DateTime Local(int y, int mo, int d, int h = 12, int mi = 0, int s = 0) {
    return *DateTime::FromParts(y, mo, d, h, mi, s, DateTimeKind::Local);
}

// Runs FirstPlayCheck in a small scene of its own against a server on loopback. Nothing happens
// until a test calls check->Run(), so each test can first arrange the day, the record and the
// ranking.
class FirstPlayTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The server comes first because its address is needed below. The day is set before the
        // game boots, so nothing in the game sees the real date.
        fixture.StartServer();
        SetDay(2026, 5, 10);
        h = std::make_unique<test::Harness>();
        // Has to precede the boot, which creates the ServerConnection. Once that exists its client
        // keeps its own base address, as the test with the restarted server shows.
        ServerConnection::SetServerUrl(fixture.server().BaseUrl());
        h->engine().RegisterScene("HomeTest", [](Scene&) {
            GameObject* canvas = Game().CreateObject("TestCanvas");
            canvas->AddComponent<Canvas>();
            Game().CreateObject("Checks")->AddComponent<FirstPlayCheck>();
        });
        h->BootGame("HomeTest");
        ASSERT_TRUE(h->StepUntil(
            [&] {
                Scene* s = h->engine().GetSceneByName("HomeTest");
                return s != nullptr && s->isLoaded();
            },
            10));
        h->engine().SetActiveScene(h->engine().GetSceneByName("HomeTest"));
        conn = h->Find("Manager")->GetComponent<ServerConnection>();
        check = h->Find("Checks")->GetComponent<FirstPlayCheck>();
        // The links to other components are made by hand in this small scene, and must be in place
        // before the first Run().
        check->serverScript = conn;
        check->soundManager = SoundManager::Find();
        // The callback captures this fixture. That holds because TearDown destroys the game, and
        // the check with it, while shownName still exists.
        check->onNameChanged = [this](const std::string& n) { shownName = n; };
    }
    void TearDown() override {
        // The game goes first, while the server and the test clock are still in place. After this
        // line conn and check no longer point to anything.
        h.reset();
        DateTime::SetNowForTesting(std::nullopt);
    }
    /// Device and server on the same day and time.
    void SetDay(int y, int mo, int d, int hour = 12) {
        fixture.SetLocal(y, mo, d, hour);
        DateTime::SetNowForTesting(Local(y, mo, d, hour));
    }
    template <typename Pred>
    bool Answered(Pred done) {
        // Steps frames until done() holds, for at most 600 frames. While a request is out, each
        // frame first waits briefly for network activity, because frames run much faster than the
        // server answers and the limit would be used up. done() is asked again after the wait, so
        // an answer that came in during it counts in the same frame.
        return h->StepUntil(
            [&] {
                if (!done() && conn->client().Pending() > 0) conn->client().WaitForActivity(5);
                return done();
            },
            600);
    }
    bool NoRequestOut() {
        return Answered([&] { return conn->client().Pending() == 0; });
    }
    /// The open dialogs, oldest first.
    std::vector<DialogSetting*> Dialogs() {
        // Looks only at root objects and leaves out dialogs that are closing, so back() is the
        // newest open dialog. The pointers are borrowed and are fetched again after each close.
        std::vector<DialogSetting*> out;
        for (Scene* s : h->engine().loadedScenes())
            for (const auto& o : s->rootObjects())
                if (auto* d = o->GetComponent<DialogSetting>(); d != nullptr && !d->closing())
                    out.push_back(d);
        return out;
    }
    DialogSetting* DialogWith(const std::string& text) {
        for (DialogSetting* d : Dialogs()) {
            // The text may stand in the description or in the caption under the icon. The caption
            // is read only if there is an icon with a child, and is empty otherwise.
            const std::string caption =
                d->iconImage && d->iconImage->gameObject()->childCount() > 0
                    ? d->iconImage->gameObject()->GetChild(0)->GetComponent<Text>()->text
                    : std::string();
            if (d->discriptionText->text == text || caption == text) return d;
        }
        return nullptr;
    }
    // Frames are run before the tap so that the dialog is ready for it, and after it so that the
    // effects of closing have happened. A failed ASSERT leaves only this helper, and the calling
    // test goes on.
    void Close(DialogSetting* d) {
        ASSERT_NE(d, nullptr);
        h->Step(20);
        h->Tap(d->closeButtonObject.get());
        h->Step(20);
    }
    /// Closes the dialogs from the top down (a closed welcome opens the name dialog, which goes too).
    void CloseAll() {
        // The list is read again on each pass, since closing one dialog can open another. The
        // limit of 8 ends the loop if a dialog refuses to close.
        for (int i = 0; i < 8 && !Dialogs().empty(); ++i) Close(Dialogs().back());
    }
    bool Loading() { return h->Find("ServerLoading(Clone)") != nullptr; }
    /// The player's entry in a day's ranking, placed below `above` other players.
    void RankYesterday(const std::string& day, int above) {
        // The others score 100000, 99999 and so on, all far above the player's 500. The player's
        // place is therefore above + 1: with two others, place 3.
        for (int i = 0; i < above; ++i) {
            server::RankingEntry e;
            e.userId = "other" + std::to_string(i) + "xxxxxxx";
            e.userName = "ほか";
            e.score = 100000 - i;
            e.scoreTime = day + " 10:00:00";
            ASSERT_TRUE(fixture.storage().PutRanking(day, e));
        }
        server::RankingEntry me;
        // The entry is found by the account id, so the first start must have created the account
        // before this is called.
        me.userId = SaveData::Instance().userId;
        me.userName = SaveData::Instance().playerName;
        me.score = 500;
        me.scoreTime = day + " 11:00:00";
        ASSERT_TRUE(fixture.storage().PutRanking(day, me));
    }
    /// A player past the first start (yesterday), with missions taken and counted.
    void SetUpReturningPlayer() {
        // The first run makes the account and grants the welcome. Its upload is awaited and its
        // dialogs are closed, which also pays the first bonus, so tests begin with 13 tickets and
        // no request out.
        check->Run();
        ASSERT_TRUE(NoRequestOut());
        CloseAll();
        // A known mission with element 1 at 1. A freshly drawn one has 0 there, so this value
        // shows whether a later run renewed the missions or kept them.
        SaveData::Instance().dailyMission1 = {21, 1, 2, 0};
        SaveData::Instance().Save();
    }

    // Declared before the harness, so it is also destroyed after it and the server outlives the
    // game that talks to it.
    server_test::ServerFixture fixture;
    std::unique_ptr<test::Harness> h;
    ServerConnection* conn = nullptr;
    FirstPlayCheck* check = nullptr;
    std::string shownName;
};

TEST_F(FirstPlayTest, TheFirstStartWelcomesGrantsRegistersTheAccountAndAsksForAName) {
    check->Run();
    SaveData& save = SaveData::Instance();
    EXPECT_TRUE(save.firstPlay);
    EXPECT_EQ(save.ticketCount, 10) << "the welcome tickets at once, the bonus on closing";
    EXPECT_EQ(Prefs::GetInt(Hearts::PP_HEART), 5);
    EXPECT_EQ(Hearts::RecoveryMoment(), Local(2026, 5, 10));
    // Both credentials are 12 characters long and drawn only from PASSWORD_CHAR. Comparing them
    // with the placeholder shows that new ones were really made.
    for (const std::string* cred : {&save.userId, &save.password}) {
        EXPECT_EQ(cred->size(), 12u);
        EXPECT_EQ(cred->find_first_not_of(Const::PASSWORD_CHAR), std::string::npos) << *cred;
        EXPECT_NE(*cred, std::string(SaveData::ACCOUNT_PLACEHOLDER));
    }
    EXPECT_NE(save.userId, save.password);
    // On the first day the three missions use difficulty 1, then 2 or 3, then 3 or 4. The choice
    // on later days is harder, as the test of the next day checks.
    EXPECT_TRUE(DrawnWith(save.dailyMission1, {1}));
    EXPECT_TRUE(DrawnWith(save.dailyMission2, {2, 3}));
    EXPECT_TRUE(DrawnWith(save.dailyMission3, {3, 4}));
    EXPECT_EQ(StoredTimeOf(save.getRankingItemTime), Local(2026, 5, 10))
        << "no ranking reward on the first day";
    EXPECT_TRUE(save.IconGetIds[53]) << "the icon every player owns";
    EXPECT_FALSE(Loading()) << "no ranking request on the first day";

    // The account reaches the storage only when the upload has been handled, so the lookup must
    // wait until no request is out.
    ASSERT_TRUE(NoRequestOut());
    auto account = fixture.storage().FindAccount(save.userId);
    ASSERT_TRUE(account.has_value()) << "the first upload registered the account";

    DialogSetting* welcome = DialogWith("ようこそ！ 初回プレイ記念として、チケットを10枚贈呈しました！");
    ASSERT_NE(welcome, nullptr);
    EXPECT_EQ(welcome->titleText->text, "おしらせ");
    ASSERT_EQ(Dialogs().size(), 2u) << "the welcome and the daily bonus";
    DialogSetting* bonus = Dialogs().back();
    // The bonus lies on top and is closed first. Its 3 tickets are added on closing, so the count
    // goes from 10 to 13 here.
    Close(bonus);
    EXPECT_EQ(save.ticketCount, 13);
    // Closing the welcome is what opens the name dialog, which is why a single dialog is open
    // afterwards.
    Close(welcome);
    auto open = Dialogs();
    ASSERT_EQ(open.size(), 1u);
    DialogSetting* name = open.front();
    EXPECT_EQ(name->discriptionText->text, "あなたの名前を入力してください！");
    // The text has to be in the field before the close button is tapped, because closing takes
    // over the name.
    name->nameInputField->SetText("ゆうしゃ");
    Close(name);
    EXPECT_EQ(save.playerName, "ゆうしゃ");
    EXPECT_EQ(shownName, "ゆうしゃ") << "the name plate shows it";
    // Forces the record to be loaded again, so the name is shown to be in the file and not just in
    // memory.
    SaveData::ResetForTesting();
    EXPECT_EQ(SaveData::Instance().playerName, "ゆうしゃ") << "saved";
}

TEST_F(FirstPlayTest, AnEmptyNameKeepsTheDefault) {
    check->Run();
    Close(Dialogs().back());  // the bonus
    Close(Dialogs().back());  // the welcome
    auto open = Dialogs();
    ASSERT_EQ(open.size(), 1u);
    // Closed without typing, which must not replace the default name with an empty one.
    Close(open.front());
    EXPECT_EQ(SaveData::Instance().playerName, "プレイヤー");
    EXPECT_EQ(shownName, "");
}

TEST_F(FirstPlayTest, TheSameServerDayGrantsNothingMore) {
    SetUpReturningPlayer();
    ASSERT_EQ(SaveData::Instance().ticketCount, 13);
    const auto missions = SaveData::Instance().dailyMission1;
    // Eleven hours later but still the same calendar day, so no second grant is due.
    SetDay(2026, 5, 10, 23);
    check->Run();
    h->Step(30);
    EXPECT_TRUE(Dialogs().empty());
    EXPECT_FALSE(Loading());
    EXPECT_EQ(SaveData::Instance().ticketCount, 13);
    EXPECT_EQ(SaveData::Instance().dailyMission1, missions);
}

TEST_F(FirstPlayTest, TheNextDayPaysYesterdaysPlaceAndRenewsTheMissions) {
    // An icon of 0 means that the place earns none.
    struct Case {
        int place;
        int tickets;
        int icon;
        const char* text;
    };
    const Case cases[] = {
        {1, 50, 29, "昨日ランキングは1位でした！ 報酬として専用アイコン、チケット50枚を贈呈しました！"},
        {3, 30, 31, "昨日ランキングは3位でした！ 報酬として専用アイコン、チケット30枚を贈呈しました！"},
        {4, 20, 0, "昨日ランキングは4位でした！ 報酬としてチケット20枚を贈呈しました！"},
    };
    SetUpReturningPlayer();
    int day = 11;
    for (const Case& c : cases) {
        SCOPED_TRACE("place " + std::to_string(c.place));
        // The days run from 10 to 12, so the number always has two digits and the text is a valid
        // date key. Each pass uses its own day, which keeps the rankings apart.
        const std::string yesterday = "2026-05-" + std::to_string(day - 1);
        RankYesterday(yesterday, c.place - 1);
        // Any value other than 0 would do: it makes the reset visible.
        Prefs::SetInt(PrefKeys::PP_TODAY_HIGH_SCORE, 777);
        SetDay(2026, 5, day);
        const int before = SaveData::Instance().ticketCount;
        check->Run();
        // No frame has run since Run(), so the reset doesn't depend on the server's answer.
        EXPECT_EQ(Prefs::GetInt(PrefKeys::PP_TODAY_HIGH_SCORE), 0) << "reset at once";
        EXPECT_TRUE(Loading());
        ASSERT_TRUE(Answered([&] { return !check->rankingRequestPending(); }));
        h->Step();
        EXPECT_FALSE(Loading());
        DialogSetting* reward = DialogWith(c.text);
        ASSERT_NE(reward, nullptr);
        EXPECT_EQ(reward->titleText->text, "昨日ランキング！");
        EXPECT_EQ(reward->canvas->sortingOrder, DialogLayer::DIALOG + 1) << "above the bonus dialog";
        // For place 1 the count goes from 13 to 63 when the answer arrives, and to 66 when the
        // bonus dialog is closed.
        EXPECT_EQ(SaveData::Instance().ticketCount, before + c.tickets) << "granted before closing";
        if (c.icon != 0) {
            EXPECT_TRUE(SaveData::Instance().IconGetIds[c.icon]);
        }
        const SaveData& save = SaveData::Instance();
        // From the second day on, the second and third missions are harder: difficulty 3 or 4, and
        // 5 to 7.
        EXPECT_TRUE(DrawnWith(save.dailyMission1, {1}));
        EXPECT_TRUE(DrawnWith(save.dailyMission2, {3, 4}));
        EXPECT_TRUE(DrawnWith(save.dailyMission3, {5, 6, 7}));
        EXPECT_EQ(StoredTimeOf(save.getRankingItemTime), Local(2026, 5, day));
        CloseAll();
        EXPECT_EQ(SaveData::Instance().ticketCount, before + c.tickets + 3) << "and the day's bonus";
        ++day;
    }
}

TEST_F(FirstPlayTest, NoEntryYesterdayGivesNoRewardButNewMissions) {
    SetUpReturningPlayer();
    SetDay(2026, 5, 11);
    check->Run();
    ASSERT_TRUE(Answered([&] { return !check->rankingRequestPending(); }));
    h->Step();
    EXPECT_EQ(Dialogs().size(), 1u) << "only the daily bonus";
    EXPECT_TRUE(DrawnWith(SaveData::Instance().dailyMission1, {1}));
    // The day is marked as done even without an entry, so the ranking is not asked for again on
    // the same day.
    EXPECT_EQ(StoredTimeOf(SaveData::Instance().getRankingItemTime), Local(2026, 5, 11)) << "the day is done";
}

TEST_F(FirstPlayTest, AFailedRankingRequestRenewsNothingAndIsTriedAgainNextTime) {
    SetUpReturningPlayer();
    // Kept for comparison: this stamp must stay unchanged after a failure, since it is what lets
    // the next run ask again.
    const std::string checked = SaveData::Instance().getRankingItemTime;
    RankYesterday("2026-05-10", 1);
    // Stopped after the entry is stored, which stays in the storage for the retry.
    fixture.StopServer();
    SetDay(2026, 5, 11);
    Prefs::SetInt(PrefKeys::PP_TODAY_HIGH_SCORE, 900);
    check->Run();
    ASSERT_TRUE(Answered([&] { return !check->rankingRequestPending(); }));
    h->Step();
    EXPECT_FALSE(Loading()) << "the overlay goes";
    EXPECT_EQ(Prefs::GetInt(PrefKeys::PP_TODAY_HIGH_SCORE), 0);
    EXPECT_EQ(SaveData::Instance().dailyMission1, (std::array<int32_t, 4>{21, 1, 2, 0}))
        << "yesterday's missions stay";
    EXPECT_EQ(SaveData::Instance().getRankingItemTime, checked);
    CloseAll();  // the day's bonus

    fixture.StartServer();
    // The restarted server may have another address. Both the general setting and the running
    // client's own base are updated, because the client was created with the old one.
    ServerConnection::SetServerUrl(fixture.server().BaseUrl());
    conn->client().SetBaseUrl(fixture.server().BaseUrl());
    // Taken after the day's bonus was paid, so the expected gain is the 40 tickets for place 2 and
    // nothing else.
    const int before = SaveData::Instance().ticketCount;
    check->Run();
    ASSERT_TRUE(Answered([&] { return !check->rankingRequestPending(); }));
    h->Step();
    EXPECT_NE(DialogWith("昨日ランキングは2位でした！ 報酬として専用アイコン、チケット40枚を贈呈しました！"),
              nullptr);
    EXPECT_EQ(SaveData::Instance().ticketCount, before + 40)
        << "the bonus was granted already; no second one";
    EXPECT_EQ(SaveData::Instance().dailyMission1[1], 0) << "renewed now";
}

TEST_F(FirstPlayTest, RunningAgainWhileTheRankingIsAskedForPaysOnce) {
    SetUpReturningPlayer();
    RankYesterday("2026-05-10", 0);
    SetDay(2026, 5, 11);
    const int before = SaveData::Instance().ticketCount;
    check->Run();
    // Called without a frame in between, so the first request is still out and its answer has not
    // been handled.
    check->Run();  // the shop closed meanwhile
    ASSERT_TRUE(Answered([&] { return conn->client().Pending() == 0 && !check->rankingRequestPending(); }));
    h->Step();
    int rewards = 0;
    for (DialogSetting* d : Dialogs())
        if (d->titleText->text == "昨日ランキング！") ++rewards;
    EXPECT_EQ(rewards, 1);
    EXPECT_EQ(SaveData::Instance().ticketCount, before + 50);
    // Both bonus dialogs were opened; closing both grants the day's bonus once.
    CloseAll();
    // Starting at 13, the reward makes 63 and the first closed bonus 66. The second bonus dialog
    // must add nothing.
    EXPECT_EQ(SaveData::Instance().ticketCount, before + 50 + 3);
}

TEST_F(FirstPlayTest, TheBonusFollowsTheCalendarDayOfServerNow) {
    struct Case {
        DateTime stored;
        bool granted;
    };
    // The second and third cases are one second apart but on either side of midnight. This shows
    // that the calendar day decides, not the number of hours passed.
    const Case cases[] = {
        {DateTime::MinValue(), true},
        {Local(2026, 5, 9, 23, 59, 59), true},
        {Local(2026, 5, 10, 0, 0, 0), false},
        {Local(2026, 5, 11, 8, 0, 0), false},  // a stored time ahead of server now
    };
    SaveData& save = SaveData::Instance();
    // The first start and the day's ranking are marked as done, so Run() has only the bonus left
    // to decide and the dialog count is 1 or 0.
    save.firstPlay = true;
    save.dailyMission1 = {1, 0, 30, 0};
    save.getRankingItemTime = Local(2026, 5, 10).ToBinaryText();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored.ToString());
        // The stamp and the tickets are set again on each pass, because a granted bonus changes
        // both.
        save.getPlamiumTicketTime = c.stored.ToBinaryText();
        save.ticketCount = 0;
        check->Run();
        EXPECT_EQ(Dialogs().size(), c.granted ? 1u : 0u);
        CloseAll();
        EXPECT_EQ(save.ticketCount, c.granted ? 3 : 0);
    }
}

// The table holds both sides of each limit: 4 and 100 pay 20, 101 and 300 pay 15, 301 and 500 pay
// 10, and 501 pays 3. A place of 0 or below is no real place and gets the lowest tier. Only the
// first three places earn an icon.
TEST(FirstPlayRules, PlacesPayByTier) {
    struct Case {
        int place, tickets, icon;
    };
    for (const Case c : {Case{1, 50, 29}, Case{2, 40, 30}, Case{3, 30, 31}, Case{4, 20, 0}, Case{100, 20, 0},
                         Case{101, 15, 0}, Case{300, 15, 0}, Case{301, 10, 0}, Case{500, 10, 0},
                         Case{501, 3, 0}, Case{0, 3, 0}, Case{-2, 3, 0}}) {
        const RankingReword r = FirstPlayCheck::RankingRewordOf(c.place);
        EXPECT_EQ(r.tickets, c.tickets) << "place " << c.place;
        EXPECT_EQ(r.iconId, c.icon) << "place " << c.place;
    }
}

TEST(FirstPlayRules, DrawnMissionsStayInTheirRanges) {
    test::Harness h;
    SaveData& save = SaveData::Instance();
    struct Case {
        const char* name;
        int rupina;
        int difficult;
    };
    // The scores 10000 and 10001 sit on either side of the limit at which mission 16 stops using
    // the fixed 20000 and follows the high score.
    for (const Case c : {Case{"rupina 10000, difficulty 1", 10000, 1},
                         Case{"rupina 10001, difficulty 1", 10001, 1}, Case{"difficulty 7", 10000, 7}}) {
        SCOPED_TRACE(c.name);
        save.rupinaHighScore = c.rupina;
        save.nerikaHighScore = 0;
        save.yunonHighScore = 50000;
        std::map<int, int> seen;
        // If the 22 ids are drawn evenly, 3000 draws give each about 136 hits, so a missing id
        // points to the drawing and not to chance.
        for (int i = 0; i < 3000; ++i) {
            // Starts with old values in all four places, so an element that is not overwritten
            // shows up.
            std::array<int32_t, 4> m{9, 9, 9, 1};
            FirstPlayCheck::createMissionData(m, c.difficult);
            ++seen[m[0]];
            // Stops at a wrong id, because BaseRange has no meaningful answer for one.
            ASSERT_TRUE(m[0] >= 1 && m[0] <= 22) << m[0];
            EXPECT_EQ(m[1], 0);
            EXPECT_EQ(m[3], 0);
            const int id = m[0];
            if (id == 16 && c.rupina == 10000) {
                EXPECT_EQ(m[2], 20000 * c.difficult);
            } else if (id == 16) {
                // The bounds are 0.9 and 2 times the high score of 10001: 9000.9 cut to 9000, and
                // 20002. No difficulty appears here because this score is used only with
                // difficulty 1.
                EXPECT_GE(m[2], 9000);
                EXPECT_LE(m[2], 20002);
            } else if (id == 17) {
                EXPECT_EQ(m[2], 20000 * c.difficult);
            } else if (id == 18) {
                // The same rule for a score of 50000: 45000 to 100000, each times the difficulty.
                EXPECT_GE(m[2], 45000 * c.difficult);
                EXPECT_LE(m[2], 100000 * c.difficult);
            } else {
                const Range r = BaseRange(id);
                // The difficulty multiplies the drawn base and does not widen the range, so with
                // difficulty 7 only multiples of 7 may appear.
                EXPECT_EQ(m[2] % c.difficult, 0) << "id " << id;
                EXPECT_GE(m[2], r.lo * c.difficult) << "id " << id;
                EXPECT_LE(m[2], r.hi * c.difficult) << "id " << id;
            }
        }
        EXPECT_EQ(seen.size(), 22u) << "every id is drawn";
        if (c.difficult == 7) {
            // Mission 14 with difficulty 7: 1400 to 3493.
            EXPECT_GT(seen[14], 0);
        }
    }
}

}  // namespace
