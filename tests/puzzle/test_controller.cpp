// The play controller: play length, countdown, time up with a chain being traced, the finish and
// hand-over, the pause that stops and resumes the clock, tickets and the event report.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>

#include "flow/play_session.h"
#include "flow/scene_change_manager.h"
#include "platform/files.h"
#include "puzzle/puzzle_event_report.h"
#include "puzzle/puzzle_scene.h"
#include "puzzle_fixture.h"
#include "results/result_manager.h"
#include "ui/dialog_setting.h"
#include "ui/menu_dialog.h"

using namespace puzzletest;

namespace {

// The booster adds 5 seconds to whatever the icon gives: 60 becomes 65, icon 17's 64 becomes 69
// and icon 29's 40 becomes 45. Icon 23 together with the booster gives 70.
TEST(PuzzlePlayLength, BoostersAndIconsSetTheLength) {
    struct Case {
        bool plusTime;
        int icon;
        float seconds;
    } cases[] = {{false, 0, 60},  {true, 0, 65},   {true, 23, 70},  {false, 17, 64}, {true, 17, 69},
                 {false, 29, 40}, {false, 30, 45}, {false, 31, 50}, {true, 29, 45},  {true, 31, 55}};
    for (const Case& c : cases) {
        // A game of its own for each row, because the length is fixed as the play starts.
        test::Harness h;
        // Icon and booster must be in place before BootGame; the length is read as soon as the
        // manager exists.
        SaveData::Instance().setIconId = c.icon;
        PlaySession::Current().secondPlus = c.plusTime;
        h.BootGame("puzzle");
        ASSERT_TRUE(h.StepUntil([] { return PuzzleManager::Current() != nullptr; }, 10));
        EXPECT_EQ(PuzzleManager::Current()->seconds, c.seconds)
            << "plus time " << c.plusTime << ", icon " << c.icon;
        EXPECT_EQ(h.Label("TimerText"), std::to_string(static_cast<int>(c.seconds)));
    }
}

TEST_F(PuzzleTest, TheCountdownSoundsSixTimesAndNotAgainAfterTimeIsAdded) {
    pm->nowSeconds = 6.2f;  // the clock jumps to just before the count-down
    PuzzleSound::ClearHistory();
    // Stops part-way through the count-down, so that the time added next takes the clock back
    // above seconds that have already sounded.
    ASSERT_TRUE(h.StepUntil([&] { return pm->nowSeconds < 3.5f; }, 400));
    EXPECT_EQ(PuzzleSound::CountOf("decision9"), 3) << "5, 4 and 3 have sounded";
    // From just under 3.5 the clock returns to about 8.5 and passes 5, 4 and 3 a second time.
    // Sounding them again would make 9 in total where 6 are expected.
    pm->nowSeconds += 5;  // the happening that adds 5 seconds
    // About 8.5 s remain, some 510 frames, so 800 leaves room.
    ASSERT_TRUE(h.StepUntil([&] { return PuzzleManager::Current()->finishFlag; }, 800));
    // Goes on a little past time up, so a whistle or count repeated on later frames would be
    // caught by the totals.
    h.Step(10);
    EXPECT_EQ(PuzzleSound::CountOf("decision9"), 6) << "5, 4, 3, 2, 1, 0: each once";
    EXPECT_EQ(PuzzleSound::CountOf("police-whistle2"), 1) << "time up, once";
    EXPECT_EQ(h.Label("TimerText"), "0");
}

TEST_F(PuzzleTest, TimeUpReleasesAndScoresTheChainBeingTraced) {
    SetBoard(std::vector<std::string>(30, "Heart_Red"));
    // Leaves 0.2 s, about 12 frames: enough to build the chain, while time still runs out with the
    // pointer down.
    pm->nowSeconds = 0.2f;
    TracePieces({{0, 0}, {0, 1}, {0, 2}}, false);
    // Guards the set-up: if time had run out during the trace there would be no chain left for
    // time up to release.
    ASSERT_TRUE(PuzzleManager::Current()->draging);
    ASSERT_TRUE(h.StepUntil([&] { return PuzzleManager::Current()->finishFlag; }, 60));
    h.Step(2);
    EXPECT_FALSE(PuzzleManager::Current()->draging) << "the chain is released at time up";
    EXPECT_EQ(PuzzleManager::Current()->score, 240) << "and scored as a chain of 3";
    // The finish: banner, then 3.5 seconds later the result screen and the found tickets saved.
    EXPECT_NE(h.Find("FinishBanner(Clone)"), nullptr) << "the finish banner shows";
    // Tickets found after time up still count, because they go into the record only at the
    // hand-over to the result screen.
    pm->getTicketEvent(2);
    const int32_t tickets = SaveData::Instance().ticketCount;
    // startFlag stays set while the banner shows and drops at the hand-over. The 3.5 s are 210
    // frames, within the 400 allowed.
    ASSERT_TRUE(h.StepUntil([] { return !PuzzleManager::Current()->startFlag; }, 400));
    EXPECT_EQ(SaveData::Instance().ticketCount, tickets + 2) << "found tickets go into the record";
    ResultManager* result = pm->resultManager.get();
    ASSERT_NE(result, nullptr);
    EXPECT_TRUE(result->gameObject()->activeSelf()) << "the result screen shows";
    EXPECT_EQ(result->score, 240);
    EXPECT_TRUE(platform::ReadWholeFile(SaveData::GetSaveFilePath()).has_value()) << "the record was saved";
}

// Between time up and the result screen finishFlag and startFlag are both set. Input that looked
// only at startFlag would still be accepted in that span, so pause, both chain routes and the bomb
// are each tried there.
TEST_F(PuzzleTest, OnceTheFinishBannerShowsThereIsNoPauseNoChainAndNoBomb) {
    std::vector<std::string> board(30, "Heart_Red");
    // Index 14 is column 2, row 2, the cell tapped further down.
    board[14] = "Bom";
    SetBoard(board);
    pm->nowSeconds = 0.1f;
    ASSERT_TRUE(h.StepUntil([&] { return PuzzleManager::Current()->finishFlag; }, 60));
    ASSERT_TRUE(PuzzleManager::Current()->startFlag) << "the banner shows; the result screen is 3.5 s away";
    const int32_t score = PuzzleManager::Current()->score;
    h.Tap(h.Find("PauseButton"));
    EXPECT_EQ(h.Find("MenuDialog(Clone)"), nullptr) << "no pause";
    // A pause also clears startFlag, so an accepted one would look like the hand-over to the wait
    // at the end of this test.
    EXPECT_TRUE(PuzzleManager::Current()->startFlag) << "the hand-over goes on";
    TracePieces({{0, 0}, {0, 1}, {0, 2}});
    EXPECT_EQ(PuzzleManager::Current()->score, score) << "no chain on the pieces";
    TraceBoard(0, {{0, 0}, {0, 1}, {0, 2}});
    EXPECT_EQ(PuzzleManager::Current()->score, score) << "no chain beside the board";
    h.Tap(RootOf(2, 2));
    EXPECT_EQ(PuzzleManager::Current()->bomUseCount, 0) << "no bomb";
    EXPECT_FALSE(PuzzleManager::Current()->bomTouch) << "and the refused touch leaves no flag";
    ASSERT_TRUE(h.StepUntil([] { return !PuzzleManager::Current()->startFlag; }, 400));
    EXPECT_TRUE(pm->resultManager->gameObject()->activeSelf()) << "the result screen follows";
}

TEST_F(PuzzleTest, ThePauseStopsTheClockAndTheMenuResumesIt) {
    GameObject* pause = h.Find("PauseButton");
    ASSERT_NE(pause, nullptr);
    h.Tap(pause);
    EXPECT_FALSE(PuzzleManager::Current()->startFlag) << "paused";
    GameObject* dialog = h.Find("MenuDialog(Clone)");
    ASSERT_NE(dialog, nullptr) << "the menu opens";
    // Both timers are compared for exact equality after 120 frames, so even a single frame's
    // advance during the pause would fail.
    const float left = pm->nowSeconds;
    const float blocker = pm->blockerTime;
    h.Step(120);
    EXPECT_EQ(pm->nowSeconds, left) << "the clock stands still";
    EXPECT_EQ(pm->blockerTime, blocker) << "so does the blocker timer";
    h.Tap(h.Find("MenuDialog(Clone)/Window/PuzzleMenuButton/ContinueButton"));
    EXPECT_TRUE(PuzzleManager::Current()->startFlag) << "continue";
    // 60 frames are one second of play; the tolerance of 0.05 s allows three frames either way.
    h.Step(60);
    EXPECT_NEAR(left - pm->nowSeconds, 1.0f, 0.05f) << "the clock runs again";
    // The menu is looked for only after further frames, as the play resumes before the dialog has
    // to be gone.
    h.Step(2);
    EXPECT_EQ(h.Find("MenuDialog(Clone)"), nullptr) << "the menu is gone";
}

TEST_F(PuzzleTest, QuittingFromThePauseMenuAsksFirstAndGoesHomeOnYes) {
    // The fixture has no home scene, and quitting is refused without one. An empty scene is
    // enough, since only the arrival is checked.
    h.engine().RegisterScene("CharacterSelect",
                             [](platform::Scene&) { platform::Game().CreateObject("HomeRoot"); });
    h.Tap(h.Find("PauseButton"));
    h.Tap(h.Find("MenuDialog(Clone)/Window/PuzzleMenuButton/QuitButton"));
    h.Step(20);  // the dialog opens
    // Looks the dialog up on each call instead of keeping a pointer: the one answered with no is
    // gone, and the second attempt opens another. Null means that no question is open.
    auto ask = [&]() -> DialogSetting* {
        GameObject* o = h.Find("BasicDialog(Clone)");
        return o != nullptr ? o->GetComponent<DialogSetting>() : nullptr;
    };
    ASSERT_NE(ask(), nullptr) << "quitting asks first";
    EXPECT_EQ(ask()->titleText->text, "中断");
    EXPECT_EQ(ask()->discriptionText->text, "パズルモードを中断して、ホーム画面に戻りますか？");
    EXPECT_GT(ask()->canvas->sortingOrder,
              h.Find("MenuDialog(Clone)")->GetComponent<platform::Canvas>()->sortingOrder)
        << "over the menu";
    // feedOutChange names the kind of scene wipe, so a radial value here would mean that leaving
    // had begun before the answer.
    EXPECT_NE(pm->managerScript->feedOutChange, Const::SCENE_CHANGE::RADIAL90) << "nothing left yet";
    h.Tap(h.Find("BasicDialog(Clone)/Window/YesNoButtons/NoButton"));
    h.Step(20);
    EXPECT_EQ(ask(), nullptr) << "no closes the question";
    EXPECT_NE(h.Find("MenuDialog(Clone)"), nullptr) << "and leaves the menu open";
    EXPECT_FALSE(PuzzleManager::Current()->startFlag) << "and the play paused";
    h.Tap(h.Find("MenuDialog(Clone)/Window/PuzzleMenuButton/QuitButton"));
    h.Step(20);
    ASSERT_NE(ask(), nullptr);
    // Calls the handler directly, so the wipe's kind can be checked before another frame runs.
    ask()->OnTapYesButton();
    ASSERT_TRUE(pm->managerScript);
    EXPECT_EQ(pm->managerScript->feedOutChange, Const::SCENE_CHANGE::RADIAL90) << "a radial wipe home";
    EXPECT_FALSE(PuzzleManager::Current()->startFlag) << "the play does not go on";
    // Arrival and departure are awaited separately, because the new scene may be loaded while the
    // old one still exists.
    ASSERT_TRUE(h.StepUntil([&] { return h.engine().GetSceneByName("CharacterSelect") != nullptr; }, 300));
    EXPECT_TRUE(h.StepUntil([&] { return h.engine().GetSceneByName("puzzle") == nullptr; }, 300))
        << "the play is left";
}

TEST_F(PuzzleTest, QuittingWhileTheHomeSceneIsMissingLetsThePlayGoOn) {
    // The whole test rests on this scene being absent; if the fixture ever registered it, quitting
    // would succeed.
    ASSERT_FALSE(h.engine().HasScene("CharacterSelect"));
    h.Tap(h.Find("PauseButton"));
    // Taken once paused, so the later comparison measures only the time that runs after the
    // refused quit.
    const float left = pm->nowSeconds;
    // Emptied first, so a mention of the scene in the log can only come from this attempt.
    h.log().Clear();
    h.Tap(h.Find("MenuDialog(Clone)/Window/PuzzleMenuButton/QuitButton"));
    h.Step(20);  // the question opens
    GameObject* ask = h.Find("BasicDialog(Clone)");
    ASSERT_NE(ask, nullptr) << "quitting asks first";
    ask->GetComponent<DialogSetting>()->OnTapYesButton();
    EXPECT_TRUE(h.log().Contains("CharacterSelect")) << "the log names the missing scene";
    EXPECT_TRUE(PuzzleManager::Current()->startFlag) << "the play goes on instead of standing still";
    EXPECT_EQ(pm->managerScript->feedOutChange, Const::SCENE_CHANGE::FEED) << "the refused wipe is dropped";
    h.Step(60);
    // One second of frames should take about 1 s off the clock; 0.9 leaves room for a few frames
    // lost while resuming.
    EXPECT_LT(pm->nowSeconds, left - 0.9f) << "the clock runs again";
    EXPECT_EQ(pm->managerScript->screen->color.a, 0) << "nothing was covered";
    // Checked apart from the colour, since a fully transparent screen could still catch every tap.
    EXPECT_FALSE(pm->managerScript->screen->raycastTarget) << "taps reach the board";
    EXPECT_NE(h.engine().GetSceneByName("puzzle"), nullptr);
    h.Tap(h.Find("PauseButton"));
    EXPECT_NE(h.Find("MenuDialog(Clone)"), nullptr) << "the pause works again";
}

TEST_F(PuzzleTest, HappeningMarkersArePlacedAndFireAsTheTimeFallsPastThem) {
    // Marker times are fractions of the bar, and 0 stands for a marker that was dropped or has
    // fired. Each kept marker is compared with all kept ones before it: 0.62 and 0.55, for
    // instance, could not both stay, being only 0.07 apart.
    for (size_t i = 0; i < 3; ++i) {
        const float t = pm->happningTime[i];
        if (t == 0) {
            EXPECT_FALSE(pm->happninngIcon[i]->activeSelf()) << "a dropped marker is hidden, marker " << i;
            continue;
        }
        EXPECT_GE(t, 0.1f) << "marker " << i;
        EXPECT_LE(t, 0.9f) << "marker " << i;
        EXPECT_TRUE(pm->happninngIcon[i]->activeSelf()) << "marker " << i;
        EXPECT_EQ(pm->happninngIcon[i]->rect.pivot.x, t)
            << "the pivot places marker " << i << " along the bar";
        for (size_t j = 0; j < i; ++j)
            if (pm->happningTime[j] != 0) {
                EXPECT_LT(t, pm->happningTime[j]) << "largest first";
                EXPECT_GT(pm->happningTime[j] - t, 0.1f) << "markers closer than 0.1 are dropped";
            }
    }
    // Two markers just below the present level: the first fires, the second 4 seconds later,
    // and not while a chain is being traced.
    SetBoard(std::vector<std::string>(30, "Heart_Red"));
    const float fill = pm->timerFill();
    // The two markers lie 0.005 apart, closer than placed ones ever are, so the level passes both
    // almost together and only the waiting time can separate them.
    pm->happningTime = {fill - 0.01f, fill - 0.015f, 0};
    for (auto& m : pm->happninngIcon) m->SetActive(true);
    // Cleared so that no wait left from earlier in the play holds back the first marker.
    pm->HappningWaitTime = 0;
    ASSERT_TRUE(h.StepUntil([&] { return pm->happningTime[0] == 0; }, 120)) << "the first marker fires";
    EXPECT_FALSE(pm->happninngIcon[0]->activeSelf()) << "and is hidden";
    // The wait is measured on the play clock from here. After 120 frames, or 2 s, only half of the
    // 4 s has passed.
    const float firstAt = pm->nowSeconds;
    h.Step(120);
    EXPECT_NE(pm->happningTime[1], 0) << "the second waits";
    // The press is held until 4.2 s have gone by, so by then the wait is over and the chain being
    // traced is the one thing holding the marker back.
    h.Press(RootOf(0, 0));  // a chain is being traced when the wait ends
    ASSERT_TRUE(h.StepUntil([&] { return firstAt - pm->nowSeconds > 4.2f; }, 400));
    EXPECT_NE(pm->happningTime[1], 0) << "no happening while a chain is being traced";
    h.Release(RootOf(0, 0));
    h.Step(2);
    EXPECT_EQ(pm->happningTime[1], 0) << "it fires once the chain is released";
}

TEST_F(PuzzleTest, TicketDrawsFollowTheDropTable) {
    std::map<int, int> counts;
    // With 20000 draws the 80 % figure should come to about 16000, and the tolerance of 0.02
    // allows 400 either way.
    for (int i = 0; i < 20000; ++i) ++counts[pm->getTicketCount()];
    EXPECT_NEAR(counts[0] / 20000.0, 0.80, 0.02) << "no ticket in about 80 % of draws";
    EXPECT_NEAR(counts[1] / 20000.0, 0.07, 0.01) << "one ticket in about 7 %";
    // The map is ordered by ticket count, so its last key is the largest draw and its first key
    // the smallest.
    EXPECT_LE(counts.rbegin()->first, 10) << "at most 10";
    EXPECT_GE(counts.begin()->first, 0);
    pm->getTicketEvent(3);
    // The label shows the total for this play, which was 0 until now; drawing with getTicketCount
    // gave out nothing.
    EXPECT_EQ(h.Label("GetTicketText"), "3");
    EXPECT_TRUE(pm->happeningEventIcon[6]->activeSelf()) << "the tickets status icon shows";
}

TEST(PuzzleEventReport, FiguresByEventKind) {
    // Every figure has a different value, so one that landed in the wrong field would show in the
    // JSON.
    PlayFigures f;
    f.selectCharactorIndex = 2;
    f.score = 12345;
    f.maxCombo = 17;
    f.clearPiece = 180;
    f.blockerVanishCount = 3;
    // Doubles as the list of kinds that report at all. Each fills in only its own figures and
    // leaves the others 0 or empty; name and id appear for kinds 4 and 5 only, which is how 5
    // differs from 6 although both carry delete_piece.
    const std::map<int, std::string> expected = {
        {1,
         R"({"event_id":7,"kind":1,"grimblot_count":3,"select_character":0,"select_chara_score":0,"user_name":"","max_combo":0,"delete_piece":0,"puzzle_score":0,"user_id":""})"},
        {3,
         R"({"event_id":7,"kind":3,"grimblot_count":0,"select_character":2,"select_chara_score":12345,"user_name":"","max_combo":0,"delete_piece":0,"puzzle_score":0,"user_id":""})"},
        {4,
         R"({"event_id":7,"kind":4,"grimblot_count":0,"select_character":0,"select_chara_score":0,"user_name":"ねこ","max_combo":17,"delete_piece":0,"puzzle_score":0,"user_id":"abcdefghijkl"})"},
        {5,
         R"({"event_id":7,"kind":5,"grimblot_count":0,"select_character":0,"select_chara_score":0,"user_name":"ねこ","max_combo":0,"delete_piece":180,"puzzle_score":0,"user_id":"abcdefghijkl"})"},
        {6,
         R"({"event_id":7,"kind":6,"grimblot_count":0,"select_character":0,"select_chara_score":0,"user_name":"","max_combo":0,"delete_piece":180,"puzzle_score":0,"user_id":""})"},
        {7,
         R"({"event_id":7,"kind":7,"grimblot_count":0,"select_character":0,"select_chara_score":0,"user_name":"","max_combo":0,"delete_piece":0,"puzzle_score":12345,"user_id":""})"},
    };
    // Runs past both ends and over the gap at 2, so 0, 2 and 8 must yield no report.
    for (int kind = 0; kind <= 8; ++kind) {
        auto r = PuzzleEventReport::Build(f, 7, kind, "ねこ", "abcdefghijkl");
        if (expected.count(kind)) {
            ASSERT_TRUE(r.has_value()) << "kind " << kind;
            EXPECT_EQ(r->ToJson(), expected.at(kind)) << "kind " << kind;
        } else {
            EXPECT_FALSE(r.has_value()) << "kind " << kind << " sends nothing";
        }
    }
}

TEST(PuzzleNarrowScreen, TallScreensKeepTheReferenceWidthSoNothingMoves) {
    for (auto [w, hgt] : {std::pair{450, 975}, std::pair{540, 1170}}) {  // taller than 9:16
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(hgt));
        // Both sizes have the same shape, 450 / 975 = 540 / 1170 = 0.46 against 0.5625 for 9:16,
        // so the results must not depend on the pixel count.
        test::Harness h(test::Harness::Options{true, 1, w, hgt});
        h.BootGame("puzzle");
        ASSERT_TRUE(h.StepUntil([] { return PuzzleManager::Current() != nullptr; }, 10));
        PuzzleManager* pm = PuzzleManager::Current();
        EXPECT_FLOAT_EQ(h.engine().screenSize().x, 360) << "the reference width in view";
        // The left edge lies at world x -2.8125, left of -2.75: the layout of the reference screen.
        EXPECT_NE(pm->pauseButton->localPosition(), (Vec2{95, 7}));
        // Root coordinates have their origin in the middle of the screen, so a width of 360
        // reaches from -180 to 180.
        const float half = h.engine().screenSize().x / 2;
        for (platform::GameObject* o : {pm->pauseButton.get(), pm->timerObject.get(), pm->rect.get()}) {
            const platform::Rect r = o->localRect();
            // The corners are converted to root coordinates, because each object's rectangle is
            // given relative to itself; the 0.01 absorbs rounding.
            EXPECT_GE(o->LocalToRoot(r.min()).x, -half - 0.01f) << o->name << " on the screen";
            EXPECT_LE(o->LocalToRoot(r.max()).x, half + 0.01f) << o->name << " on the screen";
        }
    }
}

}  // namespace

// Escape pauses the play as the pause button does, and closes the pause menu again: the play goes
// on. Once the finish banner shows it pauses nothing.
TEST_F(PuzzleTest, EscapePausesThePlayAndClosesThePauseMenu) {
    h.engine().Key("Escape");
    // A key press takes effect on the next frame, so each one is followed by a step before
    // anything is checked.
    h.Step();
    EXPECT_FALSE(PuzzleManager::Current()->startFlag) << "paused";
    ASSERT_NE(h.Find("MenuDialog(Clone)"), nullptr) << "the menu opens";
    // Half a second with the menu open, so the second Escape meets a menu that is already up.
    h.Step(30);
    h.engine().Key("Escape");
    h.Step();
    EXPECT_TRUE(PuzzleManager::Current()->startFlag) << "Escape on the menu continues the play";
    // The play resumes at once, while the dialog may take up to 60 more frames to disappear. It
    // has to be gone before the last check, which looks for the same name.
    ASSERT_TRUE(h.StepUntil([&] { return h.Find("MenuDialog(Clone)") == nullptr; }, 60)) << "the menu goes";
    pm->nowSeconds = 0.1f;
    ASSERT_TRUE(h.StepUntil([&] { return PuzzleManager::Current()->finishFlag; }, 60));
    h.engine().Key("Escape");
    h.Step();
    EXPECT_EQ(h.Find("MenuDialog(Clone)"), nullptr) << "no pause after the finish";
}
