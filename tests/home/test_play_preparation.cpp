// From the home screen's puzzle button through the preparation dialog into the play: what the
// player chose reaches the play (its length, base score and combo), the payment is taken (tickets or
// a heart), the play is counted, and the mission window on the home screen shows the day's missions.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "flow/play_session.h"
#include "home/charactor_select_manager.h"
#include "missions/daily_control.h"
#include "online/server_connection.h"
#include "platform/date_time.h"
#include "platform/prefs.h"
#include "puzzle/dialog_setting_puzzle.h"
#include "puzzle/puzzle_manager.h"
#include "record/game_prefs.h"
#include "record/hearts.h"
#include "record/save_data.h"
#include "server/server_fixture.h"
#include "support/harness.h"
#include "ui/dialog_setting.h"

using namespace platform;

namespace {

// The fixture runs a local game server, boots the real game to the CharacterSelect scene and
// closes its three opening dialogs, so a test starts on the home screen with 13 tickets and 5
// hearts. A test opens the preparation dialog with OpenPreparation, presses its buttons with Tap
// and, when it starts a play, waits for it with Until. Results are read from the shared SaveData
// record, the hearts in Prefs and the current PlaySession. The server address is set before the
// boot, so the requests made while booting already go to the local server.
class PlayPreparationTest : public ::testing::Test {
  protected:
    void SetUp() override {
        fixture.StartServer();
        // Noon on a fixed local day keeps the day's bonus and missions independent of when the
        // test runs. TearDown gives the real clock back.
        DateTime::SetNowForTesting(*DateTime::FromParts(2026, 5, 10, 12, 0, 0, DateTimeKind::Local));
        h = std::make_unique<test::Harness>();
        ServerConnection::SetServerUrl(fixture.server().BaseUrl());
        h->BootGame("CharacterSelect");
        ASSERT_TRUE(Until([&] { return h->Find("BasicDialog(Clone)") != nullptr; })) << "the welcome";
        // The welcome, the day's bonus and the name: closed from the top down.
        for (int i = 0; i < 3; ++i) {
            // The frames give the dialog closed in the previous pass time to go and the next one
            // time to appear.
            h->Step(30);
            GameObject* top = TopDialog();
            ASSERT_NE(top, nullptr) << "dialog " << i;
            h->Tap(top->GetComponent<DialogSetting>()->closeButtonObject.get());
        }
        h->Step(30);
        // The tests count from these two numbers, for example 13 - 1 = 12 tickets and 5 - 1 = 4
        // hearts after a heart-paid play with one booster.
        ASSERT_EQ(SaveData::Instance().ticketCount, 13);
        ASSERT_EQ(Prefs::GetInt(Hearts::PP_HEART), 5);
    }
    void TearDown() override {
        // The harness goes first, so the game shuts down while the clock is still fixed.
        h.reset();
        DateTime::SetNowForTesting(std::nullopt);
    }
    // Steps frames until `done` holds or the frame budget is spent, and returns whether it held.
    // `done` can run twice in a frame, so it must have no side effects.
    template <typename Pred>
    bool Until(Pred done, int frames = 1200) {
        ServerConnection* conn = nullptr;
        return h->StepUntil(
            [&] {
                // The connection is looked up on demand and then kept, because the Manager object
                // may not exist yet in the first frames.
                if (conn == nullptr)
                    if (GameObject* m = h->Find("Manager")) conn = m->GetComponent<ServerConnection>();
                // Frames can pass much faster than the server answers. Waiting while a request is
                // pending keeps the budget from running out before the reply.
                if (!done() && conn != nullptr && conn->client().Pending() > 0)
                    conn->client().WaitForActivity(5);
                return done();
            },
            frames);
    }
    // The last open dialog in scene and root order wins; sorting order is not looked at. Dialogs
    // already closing are skipped, and the result is null when none is open.
    GameObject* TopDialog() {
        GameObject* top = nullptr;
        for (Scene* s : h->engine().loadedScenes())
            for (const auto& o : s->rootObjects())
                if (auto* d = o->GetComponent<DialogSetting>(); d != nullptr && !d->closing()) top = o.get();
        return top;
    }
    DialogSettingPuzzle* OpenPreparation() {
        h->Tap(h->Find("PuzzleButton"));
        h->Step(30);
        GameObject* o = h->Find("PuzzleDialog(Clone)");
        EXPECT_NE(o, nullptr);
        return o != nullptr ? o->GetComponent<DialogSettingPuzzle>() : nullptr;
    }
    // The ASSERT leaves only this helper: a missing button marks the test as failed, but the test
    // body goes on. `d` is not touched after the tap, which may close the dialog.
    void Tap(DialogSettingPuzzle* d, const std::string& button) {
        GameObject* b = d->window->FindChild(button);
        ASSERT_NE(b, nullptr) << button;
        h->Tap(b);
        h->Step();
    }

    // Declared before the harness and so destroyed after it: the server outlives the game that
    // talks to it.
    server_test::ServerFixture fixture;
    std::unique_ptr<test::Harness> h;
};

TEST_F(PlayPreparationTest, BoostersAndTicketPaymentReachThePlay) {
    SaveData::Instance().setIconId = 22;  // the double-up booster adds 0.25
    // The slots are mission id, progress, target and whether the reward was taken.
    SaveData::Instance().dailyMission1 = {DailyMissionId::PLAY_STARTED, 0, 3, 0};
    DialogSettingPuzzle* d = OpenPreparation();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->ticketNowCountText->text, "13");
    Tap(d, "PlusTimeButton");
    Tap(d, "SumUpButton");
    Tap(d, "DoubleUpButton");
    Tap(d, "TicketButton");
    // A preview: 13 less one ticket for each of the three boosters and three for the payment is 7.
    // The record itself is charged by the start button.
    EXPECT_EQ(d->ticketChangeCountText->text, "7");
    // The dialog shows the bonus alone, 0.10 + 0.25 = 35%. The session's magnification below also
    // holds the base of 1, which makes 1.35.
    EXPECT_EQ(d->comboText->text, "35.00％");
    Tap(d, "StartButton");
    ASSERT_TRUE(Until([&] { return PuzzleManager::Current() != nullptr; }, 600)) << "the play opens";
    h->Step(5);
    const PlaySession& session = PlaySession::Current();
    // 60 seconds is the plain length, as the heart-paid play below shows, and the booster adds 5.
    // The base score of 200 is likewise the plain 100 doubled.
    EXPECT_FLOAT_EQ(PuzzleManager::Current()->seconds, 65) << "the plus-time booster";
    EXPECT_FLOAT_EQ(session.baseScore, 200);
    EXPECT_FLOAT_EQ(session.comboMagnification, 0.1f + 1.0f + 0.25f);
    EXPECT_EQ(SaveData::Instance().ticketCount, 7) << "three boosters and the ticket payment";
    EXPECT_EQ(Prefs::GetInt(Hearts::PP_HEART), 5) << "no heart for a ticket-paid play";
    EXPECT_EQ(SaveData::Instance().playCount, 1);
    EXPECT_EQ(SaveData::Instance().dailyMission1[1], 1) << "the play counts for mission 21";
}

// A booster's name under its button is part of the button: a tap on the name chooses it.
TEST_F(PlayPreparationTest, ATapOnABoostersNameChoosesIt) {
    DialogSettingPuzzle* d = OpenPreparation();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->ticketChangeCountText->text, "13");
    // Choices add up, since nothing is deselected between taps: the preview goes 12, 11, 10, 9, 8.
    int chosen = 0;
    for (const char* name : {"SumUp", "DoubleUp", "PlusTime", "PlusWild", "NoBlocker"}) {
        SCOPED_TRACE(name);
        Tap(d, std::string(name) + "Label");
        ++chosen;
        EXPECT_EQ(d->ticketChangeCountText->text, std::to_string(13 - chosen)) << "one ticket more";
    }
}

TEST_F(PlayPreparationTest, ATicketFromTheVideoOfferShowsInTheDialogAtOnce) {
    SaveData::Instance().ticketCount = 0;
    DialogSettingPuzzle* d = OpenPreparation();
    ASSERT_NE(d, nullptr);
    Tap(d, "SumUpButton");
    // A booster can be chosen without the tickets for it; the preview simply goes below zero, 0 -
    // 1 = -1.
    EXPECT_EQ(d->ticketChangeCountText->text, "-1");
    Tap(d, "StartButton");
    h->Step(30);
    // Not enough tickets: closing the notice offers a video; it is watched to its end.
    h->Tap(TopDialog()->GetComponent<DialogSetting>()->closeButtonObject.get());
    h->Step(30);
    GameObject* offer = TopDialog();
    ASSERT_NE(offer, nullptr);
    offer->GetComponent<DialogSetting>()->OnTapYesButton();
    ASSERT_TRUE(Until([&] { return SaveData::Instance().ticketCount == 1; }, 600)) << "the video's ticket";
    h->Step(2);
    // The preparation dialog stayed open under the notice and the offer, so `d` is still valid
    // here. The booster is still chosen too, which makes the preview 1 - 1 = 0.
    EXPECT_EQ(d->ticketNowCountText->text, "1") << "the dialog shows the record's tickets";
    EXPECT_EQ(d->ticketChangeCountText->text, "0");
    EXPECT_EQ(d->ticketChangeCountText->color, DialogSettingPuzzle::PLAIN_COLOR) << "no longer short";
}

TEST_F(PlayPreparationTest, AHeartPaidPlayUsesOneHeartAndStartsTheRecoveryClock) {
    DialogSettingPuzzle* d = OpenPreparation();
    ASSERT_NE(d, nullptr);
    Tap(d, "PlusWildButton");
    Tap(d, "StartButton");
    ASSERT_TRUE(Until([&] { return PuzzleManager::Current() != nullptr; }, 600));
    h->Step(5);
    // Without a tap on TicketButton the play costs a heart, and only the booster takes a ticket.
    EXPECT_EQ(Prefs::GetInt(Hearts::PP_HEART), 4);
    EXPECT_EQ(SaveData::Instance().ticketCount, 12);
    EXPECT_FLOAT_EQ(PuzzleManager::Current()->seconds, 60);
    EXPECT_TRUE(PlaySession::Current().wildPlus);
    EXPECT_FLOAT_EQ(PlaySession::Current().baseScore, 100);
}

TEST_F(PlayPreparationTest, CancelPaysNothingAndTheMissionWindowShowsTheDay) {
    DialogSettingPuzzle* d = OpenPreparation();
    ASSERT_NE(d, nullptr);
    Tap(d, "SumUpButton");
    Tap(d, "NoButton");
    h->Step(30);
    EXPECT_EQ(h->Find("PuzzleDialog(Clone)"), nullptr);
    // Choosing SumUp changed only the preview, so there is nothing to give back on cancel.
    EXPECT_EQ(SaveData::Instance().ticketCount, 13);
    EXPECT_EQ(Prefs::GetInt(Hearts::PP_HEART), 5);

    GameObject* window = h->Find("DailyWindow");
    ASSERT_NE(window, nullptr) << "the mission window hangs on the home screen";
    auto* dc = window->GetComponent<DailyControl>();
    h->Tap(window->FindChild("Tab"));
    h->Step(30);
    EXPECT_TRUE(dc->isOpen());
    const auto& m = SaveData::Instance().dailyMission1;
    // The expected text is built from the record, because the test does not fix which mission the
    // day drew.
    EXPECT_EQ(dc->missionTitleText[0]->text, DailyControl::MissionText(m[0]));
    EXPECT_EQ(dc->missionDiscriptionText[0]->text, "0 / " + std::to_string(m[2]));
}

}  // namespace
