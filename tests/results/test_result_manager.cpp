// The result screen: the tally into the saved record, the cumulative-score bonuses, the day's clear
// count, the hand-over from a whole play, the reaction, the home button, and the ranking
// submissions (automatic and by the button with its two dialogs) against the real game server.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "flow/play_session.h"
#include "heroine/heroine_figure.h"
#include "online/server_connection.h"
#include "platform/date_time.h"
#include "record/save_data.h"
#include "results/result_manager.h"
#include "server/server_fixture.h"
#include "support/content_results.h"
#include "support/harness.h"
#include "ui/dialog_setting.h"

namespace {

using platform::DateTime;
using platform::DateTimeKind;

// The parts must form a date that exists, because the result is dereferenced unchecked. The hour
// defaults to noon, so cases that only care about the day stay clear of midnight.
DateTime Local(int y, int mo, int d, int h = 12) {
    return *DateTime::FromParts(y, mo, d, h, 0, 0, DateTimeKind::Local);
}

// Leaves the reward's text and picture at their defaults, as the bonus checks read only the id,
// the threshold, the type and the value.
EventStatus Entry(int id, int need, rewordType type, float value) {
    EventStatus e;
    e._eventId = id;
    e._necessaryScore = need;
    e._rewordType = type;
    e.value = value;
    return e;
}

// A gain is shown or hidden through the parent object that holds the label, so the parent's own
// active flag is read and not the label's. A null label counts as hidden.
bool Shown(const platform::Ref<platform::Text>& label) {
    return label && label->gameObject()->parent()->activeSelf();
}

/// The result panel booted as a play has it at its start, ready for a tally by hand.
class ResultTest : public ::testing::Test {
  protected:
    // Owns the engine and its objects; rm points into it and is valid only while it lives.
    test::Harness h;
    ResultManager* rm = nullptr;

    // A fatal failure here keeps the test body from running, so the tests use rm without checking
    // it again.
    void SetUp() override {
        rm = test::OpenResultPanel(h);
        ASSERT_NE(rm, nullptr) << "the scene has its result panel";
        h.Step(2);
    }
    // The test clock is static and would otherwise stay fixed for whatever test runs next in the
    // same process.
    void TearDown() override { DateTime::SetNowForTesting(std::nullopt); }
};

// Each case starts from a stored high score and cumulative score, tallies one play for heroine 2
// and compares the record, the gains and the labels. In the threshold case 500 + 1000 = 1500
// reaches entry 11 at 1500, while entry 12 at 1501 stays one point out of reach.
TEST(ResultTally, HighScoreCumulativeScoreAndBonuses) {
    struct Case {
        const char* name;
        int32_t storedHigh, storedSum, icon, score;
        std::vector<EventStatus> table;
        bool record;
        int32_t high, sum, plusScore;
        // Compared as a float with tolerance, since 0.05 + 0.02 need not give exactly 0.07.
        float plusCombo;
        const char* scoreUp;  // "" = hidden
        const char* comboUp;
        // Ids of the entries that SetData itself marks as received. Ticket 32 and Heart 33 have
        // their thresholds met but must not appear here.
        std::vector<int> granted;
    } cases[] = {
        {"equal score is no record", 1000, 500, 0, 1000, {}, false, 1000, 1500, 0, 0, "", "", {}},
        {"one point above is a record", 1000, 500, 0, 1001, {}, true, 1001, 1501, 0, 0, "", "", {}},
        {"icon 26 doubles the cumulative score only", 0, 0, 26, 1234, {}, true, 1234, 2468, 0, 0, "", "", {}},
        {"a threshold exactly reached is granted",
         0,
         500,
         0,
         1000,
         {Entry(11, 1500, rewordType::ScoreUp, 50), Entry(12, 1501, rewordType::ScoreUp, 70)},
         true,
         1000,
         1500,
         50,
         0,
         "+50",
         "",
         {11}},
        {"combo gains 0.05 and 0.02 read +7%",
         0,
         0,
         0,
         100,
         {Entry(21, 10, rewordType::ComboUp, 0.05f), Entry(22, 100, rewordType::ComboUp, 0.02f)},
         true,
         100,
         100,
         0,
         0.07f,
         "",
         "+7%",
         {21, 22}},
        {"a fractional score gain in its short form, other types left to the reward list",
         0,
         0,
         0,
         100,
         {Entry(31, 0, rewordType::ScoreUp, 12.5f), Entry(32, 0, rewordType::Ticket, 5),
          Entry(33, 0, rewordType::Heart, 1)},
         true,
         100,
         100,
         12,
         0,
         "+12.5",
         "",
         {31}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A harness per case keeps gains from adding up: one case leaves plusScore at 50 and the
        // next expects 0.
        test::Harness fresh;
        ResultManager* r = test::OpenResultPanel(fresh);
        ASSERT_NE(r, nullptr);
        // Selects the heroine whose nerika fields, gain slots and table at index 2 the tally uses,
        // so it has to be set before SetData.
        PlaySession::Current().selectCharactorIndex = 2;
        SaveData& d = SaveData::Instance();
        d.nerikaHighScore = c.storedHigh;
        d.nerikaSumScore = c.storedSum;
        d.setIconId = c.icon;
        // Icon 26 doubles what the play adds to the cumulative score (the icon table's bonus).
        r->sumRewordSettings = {{}, {}, {c.table}, {}};
        // Reads the stored record, the icon and the table, so all three must be in place by now.
        // With icon 26 a score of 1234 adds 2468 to the cumulative score, while the high score
        // takes the plain 1234.
        r->SetData(c.score, 2, 7, 88);
        EXPECT_EQ(r->newScoreFlag, c.record) << c.name;
        EXPECT_EQ(r->reactionOfGood, c.record) << c.name;
        // Read back from the saved file, as the next start would.
        SaveData::ResetForTesting();
        SaveData& saved = SaveData::Instance();
        EXPECT_EQ(saved.nerikaHighScore, c.high) << c.name;
        EXPECT_EQ(saved.nerikaSumScore, c.sum) << c.name;
        // The stored score gain is a whole number: 12.5 is kept as 12, although the label still
        // reads "+12.5".
        EXPECT_EQ(saved.plusScore[2], c.plusScore) << c.name;
        EXPECT_FLOAT_EQ(saved.plusCombo[2], c.plusCombo) << c.name;
        EXPECT_EQ(saved.rupinaSumScore + saved.yunonSumScore, 0) << c.name << ": other heroines untouched";
        // Collected in the record's own order, so the expected ids have to be listed in that order
        // too.
        std::vector<int> granted;
        for (const auto& [id, got] : saved.RewordGetSaved) granted.push_back(id);
        EXPECT_EQ(granted, c.granted) << c.name;
        EXPECT_EQ(r->sumScoreText->text, std::to_string(c.sum)) << c.name;
        // Visibility is checked for every case, the text only where a gain is expected, so the
        // text of a hidden label is left open.
        EXPECT_EQ(Shown(r->scoreUpText), *c.scoreUp != 0) << c.name;
        if (*c.scoreUp) {
            EXPECT_EQ(r->scoreUpText->text, c.scoreUp) << c.name;
        }
        EXPECT_EQ(Shown(r->comboUpText), *c.comboUp != 0) << c.name;
        if (*c.comboUp) {
            EXPECT_EQ(r->comboUpText->text, c.comboUp) << c.name;
        }
        // The panel is not activated in this test, so the marker step is called by hand. It turns
        // the flag left by SetData into the visible marker.
        r->NewScoreCheck();
        EXPECT_EQ(r->newObject->activeSelf(), c.record) << c.name << ": the new-record marker";
    }
}

// Two plays of 300 give cumulative scores of 300 and 600, both above the thresholds of 100. Only
// the record of received entries can therefore keep the second play from granting them again.
TEST_F(ResultTest, ABonusIsGrantedOnceAlsoAfterLaterPlays) {
    PlaySession::Current().selectCharactorIndex = 1;
    // The outer index is the heroine, so slot 0 stays empty and slot 1 belongs to the heroine
    // selected above.
    rm->sumRewordSettings = {
        {}, {{Entry(41, 100, rewordType::ScoreUp, 50), Entry(42, 100, rewordType::ComboUp, 0.1f)}}};
    rm->SetData(300, 0, 0, 0);
    EXPECT_EQ(SaveData::Instance().plusScore[1], 50) << "first play reaches the entries";
    EXPECT_FLOAT_EQ(SaveData::Instance().plusCombo[1], 0.1f) << "first play reaches the entries";
    // The first play switched both gain displays on. They are hidden by hand so that the checks
    // after the second play can tell whether it shows them again.
    rm->scoreUpText->gameObject()->parent()->SetActive(false);
    rm->comboUpText->gameObject()->parent()->SetActive(false);
    rm->SetData(300, 0, 0, 0);
    // 300 + 300 = 600 proves that the second tally ran, which gives the unchanged gains below
    // their meaning.
    EXPECT_EQ(SaveData::Instance().rupinaSumScore, 600) << "second play adds up";
    EXPECT_EQ(SaveData::Instance().plusScore[1], 50) << "second play: not granted again";
    EXPECT_FLOAT_EQ(SaveData::Instance().plusCombo[1], 0.1f) << "second play: not granted again";
    EXPECT_FALSE(Shown(rm->scoreUpText)) << "second play shows no gain";
    EXPECT_FALSE(Shown(rm->comboUpText)) << "second play shows no gain";
}

// The count restarts at 1 when today's day number is greater than the saved one, and otherwise
// goes up by one. From the 9th at 23:00 to the 10th at 1:00 only two hours pass, yet 3 becomes 1;
// from May 31 to June 1 the number falls from 31 to 1, so 3 becomes 4.
TEST_F(ResultTest, TheDayCountComparesOnlyTheDayOfTheMonth) {
    struct Case {
        const char* name;
        DateTime last, now;
        int before, after;
    } cases[] = {
        {"same day counts on", Local(2026, 5, 10, 9), Local(2026, 5, 10, 20), 3, 4},
        {"a later day of the month restarts", Local(2026, 5, 9, 23), Local(2026, 5, 10, 1), 3, 1},
        {"31st then the 1st of the next month counts on", Local(2026, 5, 31), Local(2026, 6, 1), 3, 4},
        {"never played before restarts", DateTime::MinValue(), Local(2026, 5, 2), 7, 1},
    };
    // The cases share one panel and one record, so each writes its own last play time and count
    // before the tally.
    for (const Case& c : cases) {
        SaveData& d = SaveData::Instance();
        d.SaveDateTime = c.last;
        d.clearCountDay = c.before;
        // Has to come before SetData, which takes the current time from this clock.
        DateTime::SetNowForTesting(c.now);
        rm->SetData(10, 0, 0, 0);
        EXPECT_EQ(SaveData::Instance().clearCountDay, c.after) << c.name;
        // The saved time is replaced by this play's time, so the next tally compares against it.
        EXPECT_EQ(SaveData::Instance().SaveDateTime, c.now) << c.name << ": the play's time is kept";
    }
}

// Drops the managers the panel got when it was opened, then tallies and activates it. The start
// must log its error and stop before the heroine reacts.
TEST_F(ResultTest, WithoutTheSoundManagerTheStartDoesNothing) {
    rm->SetManager(nullptr, nullptr, nullptr);
    PlaySession::Current().selectCharactorIndex = 1;
    rm->SetData(100, 0, 0, 0);
    rm->gameObject()->SetActive(true);
    // Long enough for a reaction to begin if the start had gone on, so the check of the mouth
    // below is not merely too early.
    h.Step(200);
    EXPECT_TRUE(h.log().Contains("エラー！：先にSetMangerで各種Managerを設定してください！"));
    EXPECT_EQ(rm->RupinaCharacter->GetComponent<HeroineFigure>()->mouthId(), 0) << "no reaction";
}

// ---- ranking against the real server ----

class RankingTest : public ::testing::Test {
  protected:
    // Declared before the harness, so it is destroyed after it and the server outlives the client.
    server_test::ServerFixture fixture;
    // Held by pointer so that it can be created after the server has started and dropped in
    // TearDown before the server goes.
    std::unique_ptr<test::Harness> h;
    // Like conn, points to an object inside the harness. It has to be looked up again when the
    // result scene is reloaded.
    ResultManager* rm = nullptr;
    ServerConnection* conn = nullptr;

    void SetUp() override {
        fixture.StartServer();
        h = std::make_unique<test::Harness>();
        // Set before the panel is opened and before any request is made, so that all of them reach
        // the test server.
        ServerConnection::SetServerUrl(fixture.server().BaseUrl());
        rm = test::OpenResultPanel(*h);
        ASSERT_NE(rm, nullptr);
        h->Step(2);
        conn = h->Find("Manager")->GetComponent<ServerConnection>();
        PlaySession::Current().selectCharactorIndex = 1;
    }
    void TearDown() override { h.reset(); }
    /// An account the server knows: its id and password backed up once.
    void RegisterAccount() {
        SaveData& d = SaveData::Instance();
        // The same id is looked up in RankedScore, so the two have to change together.
        d.userId = "Ab12Cd34Ef56";
        d.password = "pAss9word8xy";
        d.playerName = "てすと";
        bool done = false, failed = false;
        conn->SetSaveData([&] { done = true; }, [&] { failed = true; });
        // Waits for either callback, so a refused backup ends the wait at once instead of using up
        // every step.
        ASSERT_TRUE(Answered([&] { return done || failed; }));
        ASSERT_TRUE(done) << "the backup registers the account";
    }
    template <typename Pred>
    bool Answered(Pred done) {
        // Steps the engine until done holds or 600 steps have passed. While a request is out it
        // waits for network activity instead of racing through the steps, then asks done again so
        // that an answer just received counts at once. done may run twice in a step and must not
        // change anything.
        return h->StepUntil(
            [&] {
                if (!done() && conn->client().Pending() > 0) conn->client().WaitForActivity(5);
                return done();
            },
            600);
    }
    std::optional<int> RankedScore() {
        // Reads the server's storage directly for the server's current day, so it shows what was
        // really stored and not what the client believes. No entry for today gives nullopt, which
        // the tests use as proof that nothing was ranked.
        auto own = fixture.storage().OwnRanking(server::LocalDayText(fixture.Now()), "Ab12Cd34Ef56");
        if (!own) return std::nullopt;
        return own->entry.score;
    }
    /// The open dialog that is not closing.
    DialogSetting* OpenDialog() {
        // A closing dialog still exists for a while and would be taken for the next one. Skipping
        // it lets the tests wait after a tap on yes until the report dialog appears.
        for (DialogSetting* d : h->engine().FindObjectsOfType<DialogSetting>())
            if (!d->closing()) return d;
        return nullptr;
    }
    void ShowResult(int32_t score) {
        // The tally has to come before the activation, because activation runs the start, which
        // decides on the automatic submission from the score. Today's best must be set even
        // earlier, before this helper is called.
        rm->SetData(score, 1, 5, 64);
        rm->gameObject()->SetActive(true);
        h->Step(2);
    }
};

// The comparison is strict: 900 against a best of 900 sends nothing, 800 against 500 is sent.
TEST_F(RankingTest, TheStartSubmitsOnlyAboveTodaysBest) {
    RegisterAccount();
    ResultManager::setTodayHighScore(900);
    ShowResult(900);
    EXPECT_EQ(conn->client().Pending(), 0u) << "a score equal to today's best sends nothing";
    // Gives a late submission time to show up before the ranking is checked for being empty.
    h->Step(30);
    EXPECT_FALSE(RankedScore().has_value()) << "nothing in the ranking";

    // A better play in a new result screen.
    ResultManager::setTodayHighScore(500);
    rm->gameObject()->SetActive(false);
    test::Harness& hh = *h;
    hh.engine().UnloadScene(hh.engine().GetSceneByName("result"));
    // Lets the unload finish before the scene is loaded again. The old rm is invalid from here
    // until it is fetched anew below.
    hh.Step(2);
    hh.engine().LoadSceneAdditive("result");
    rm = test::ResultPanelOf(hh);
    ASSERT_NE(rm, nullptr);
    hh.Step(2);
    ShowResult(800);
    // Today's best changes only after the server has accepted the entry, so reaching 800 also
    // means that the answer has arrived.
    ASSERT_TRUE(Answered([&] { return ResultManager::todayHighScore() == 800; }))
        << "sent and kept as today's best";
    EXPECT_EQ(RankedScore(), 800);
    EXPECT_EQ(OpenDialog(), nullptr) << "the automatic path shows no dialog";
    EXPECT_EQ(h->Find("ServerLoading(Clone)"), nullptr) << "nor the loading overlay";
}

TEST_F(RankingTest, AFreshRecordsAutomaticSubmissionFailsSilently) {
    // The precondition of the test: without a backup the record still carries the placeholder id,
    // which the server refuses.
    ASSERT_EQ(SaveData::Instance().userId, SaveData::ACCOUNT_PLACEHOLDER);
    // 700 is above today's best of 0, so the start does submit.
    ShowResult(700);
    ASSERT_TRUE(Answered([&] { return conn->client().Pending() == 0; }));
    // The request is answered by now; a few more steps give a failure dialog the chance to appear
    // before its absence is checked.
    h->Step(5);
    EXPECT_TRUE(fixture.WaitForLogLines("POST /SetRanking.php 403"))
        << "the submission was sent and refused for the placeholder id";
    EXPECT_EQ(ResultManager::todayHighScore(), 0) << "a failure keeps today's best";
    EXPECT_EQ(OpenDialog(), nullptr) << "and says nothing";
}

TEST_F(RankingTest, TheButtonAsksThenSubmitsAndReports) {
    RegisterAccount();
    ResultManager::setTodayHighScore(5000);  // the automatic path sends nothing
    ShowResult(1200);
    h->Tap(h->Find("RankingButton"));
    DialogSetting* ask = OpenDialog();
    ASSERT_NE(ask, nullptr) << "the button asks first";
    EXPECT_EQ(ask->titleText->text, "おしらせ");
    EXPECT_EQ(ask->discriptionText->text,
              "この記録をランキングに反映します ※今日既に反映した記録は上書きされます");
    ask->OnTapNoButton();
    // Lets the refused dialog finish closing and gives an unwanted request time to go out.
    h->Step(30);
    EXPECT_EQ(OpenDialog(), nullptr) << "no: nothing more";
    EXPECT_FALSE(RankedScore().has_value()) << "no: nothing sent";

    h->Tap(h->Find("RankingButton"));
    ask = OpenDialog();
    ASSERT_NE(ask, nullptr);
    ask->OnTapYesButton();
    EXPECT_NE(h->Find("ServerLoading(Clone)"), nullptr) << "yes: the loading overlay while it is sent";
    // The question dialog is already closing and does not count, so the first open dialog is the
    // report of the result.
    ASSERT_TRUE(Answered([&] { return OpenDialog() != nullptr; }));
    DialogSetting* told = OpenDialog();
    EXPECT_EQ(told->discriptionText->text, "ランキングの反映に成功しました！");
    h->Step(2);
    EXPECT_EQ(h->Find("ServerLoading(Clone)"), nullptr) << "the overlay goes";
    EXPECT_EQ(RankedScore(), 1200) << "in today's ranking";
    EXPECT_EQ(ResultManager::todayHighScore(), 5000) << "the manual path leaves today's best";

    // A second tap on the same play: told it is in, not sent again (its record is good for one entry).
    told->OnTapCloseButton();
    h->Step(30);
    // The count further down reads the log as it stands, so the line of the first entry must have
    // arrived before the second tap.
    ASSERT_TRUE(fixture.WaitForLogLines("POST /SetRanking.php 200"));
    h->Tap(h->Find("RankingButton"));
    ASSERT_NE(OpenDialog(), nullptr);
    OpenDialog()->OnTapYesButton();
    ASSERT_TRUE(Answered([&] { return OpenDialog() != nullptr; }));
    EXPECT_EQ(OpenDialog()->discriptionText->text, "ランキングの反映に成功しました！");
    h->Step(2);
    EXPECT_EQ(h->Find("ServerLoading(Clone)"), nullptr);
    EXPECT_EQ(conn->client().Pending(), 0u) << "nothing sent";
    EXPECT_EQ(fixture.CountLogLines("POST /SetRanking.php"), 1) << "one entry of the play";

    // The next play, refused for a wrong password: the failure dialog, and a tap again sends again.
    OpenDialog()->OnTapCloseButton();
    h->Step(30);
    // A new tally on the same panel counts as a new play, so the button may send again even though
    // the previous play is in.
    rm->SetData(1300, 1, 5, 64);
    // Changed only in the local record after the account was registered, so the server still
    // expects the old password and answers 403.
    SaveData::Instance().password = "wrongPass000";
    // The second round shows that a failed entry does not mark the play as sent.
    for (int tap = 1; tap <= 2; ++tap) {
        h->Tap(h->Find("RankingButton"));
        ASSERT_NE(OpenDialog(), nullptr);
        OpenDialog()->OnTapYesButton();
        ASSERT_TRUE(Answered([&] { return OpenDialog() != nullptr; }));
        EXPECT_EQ(OpenDialog()->discriptionText->text, "ランキングの反映に失敗しました…");
        h->Step(2);
        EXPECT_EQ(h->Find("ServerLoading(Clone)"), nullptr) << "the overlay goes after a failure too";
        // The round number is also the number of refused requests expected so far: one after the
        // first tap, two after the second.
        EXPECT_TRUE(fixture.WaitForLogLines("POST /SetRanking.php 403", tap)) << "tap " << tap << " sent";
        OpenDialog()->OnTapCloseButton();
        h->Step(30);
    }
}

// The automatic entry and the button share one submission per play. A tap while the entry is out
// waits for its answer and reports that, and a later tap reports success without a request.
TEST_F(RankingTest, TheButtonAfterTheAutomaticEntrySendsNoSecondOne) {
    RegisterAccount();
    ResultManager::setTodayHighScore(100);
    ShowResult(2500);  // a new best: the start sends it
    // Tapped while the automatic entry is out, and again once it is in: one entry in all.
    h->Tap(h->Find("RankingButton"));
    ASSERT_NE(OpenDialog(), nullptr);
    // No step is awaited for the automatic answer before this, so the tap on yes can meet the
    // entry while it is still out.
    OpenDialog()->OnTapYesButton();
    ASSERT_TRUE(Answered([&] { return OpenDialog() != nullptr; }));
    EXPECT_EQ(OpenDialog()->discriptionText->text, "ランキングの反映に成功しました！");
    EXPECT_EQ(ResultManager::todayHighScore(), 2500) << "the automatic path kept today's best";
    OpenDialog()->OnTapCloseButton();
    h->Step(30);
    h->Tap(h->Find("RankingButton"));
    ASSERT_NE(OpenDialog(), nullptr);
    OpenDialog()->OnTapYesButton();
    ASSERT_TRUE(Answered([&] { return OpenDialog() != nullptr; }));
    EXPECT_EQ(OpenDialog()->discriptionText->text, "ランキングの反映に成功しました！");
    EXPECT_EQ(conn->client().Pending(), 0u);
    ASSERT_TRUE(fixture.WaitForLogLines("POST /SetRanking.php 200"));
    // The one line in the log covers the automatic entry and both taps.
    EXPECT_EQ(fixture.CountLogLines("POST /SetRanking.php"), 1) << "the play was sent once";
    EXPECT_EQ(RankedScore(), 2500);
}

}  // namespace
