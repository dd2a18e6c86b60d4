// Daily missions: what SetValue counts (same ids, past the target, after the reward, id 0), how a
// row shows a mission, the reward button paying one ticket once, and the window's tab opening and
// closing it. The window is driven through its own buttons.
#include <gtest/gtest.h>

#include <string>

#include "missions/daily_control.h"
#include "platform/ui.h"
#include "record/save_data.h"
#include "support/harness.h"
#include "ui/dialog_setting.h"

using namespace platform;

namespace {

using Mission = std::array<int32_t, 4>;

// SetValue is checked on the saved record alone, by a table of the three mission slots before and
// after one call. It adds the value to each slot whose id matches and whose reward is not yet
// taken, and id 0 never matches.
TEST(DailyMissionCount, SetValueCountsEveryMatchingMissionUntilItsRewardIsTaken) {
    // The harness is created but no scene is booted, as counting needs no window.
    test::Harness h;
    SaveData& save = SaveData::Instance();
    struct Case {
        const char* name;
        // A mission is {id, progress, target, reward taken}; m1 to m3 go in and e1 to e3 must come
        // out.
        Mission m1, m2, m3;
        // `index` is a mission id, not a slot number, and `value` is the amount added to the
        // progress.
        int index, value;
        Mission e1, e2, e3;
    };
    // In the last case 2147483000 + 5000 would pass the largest int32, 2147483647, so the progress
    // has to stop there instead of wrapping to a negative number. The target is no such limit: 0 +
    // 25000 stays 25000 against a target of 20000.
    const Case cases[] = {
        {"two missions of the same id both count",
         {15, 1, 9, 0},
         {15, 0, 27, 0},
         {3, 0, 30, 0},
         15,
         1,
         {15, 2, 9, 0},
         {15, 1, 27, 0},
         {3, 0, 30, 0}},
        {"progress keeps growing past the target",
         {21, 3, 3, 0},
         {1, 0, 30, 0},
         {2, 0, 30, 0},
         21,
         1,
         {21, 4, 3, 0},
         {1, 0, 30, 0},
         {2, 0, 30, 0}},
        {"a taken reward stops the count",
         {21, 3, 3, 1},
         {1, 0, 30, 0},
         {2, 0, 30, 0},
         21,
         1,
         {21, 3, 3, 1},
         {1, 0, 30, 0},
         {2, 0, 30, 0}},
        {"id 0 counts nothing, not even slots never drawn",
         {0, 0, 0, 0},
         {0, 0, 0, 0},
         {0, 0, 0, 0},
         0,
         1,
         {0, 0, 0, 0},
         {0, 0, 0, 0},
         {0, 0, 0, 0}},
        {"a play's score with rupina counts for mission 16 only",
         {16, 0, 20000, 0},
         {17, 0, 20000, 0},
         {18, 0, 20000, 0},
         16,
         25000,
         {16, 25000, 20000, 0},
         {17, 0, 20000, 0},
         {18, 0, 20000, 0}},
        {"progress stops at the largest count",
         {14, 2147483000, 400, 0},
         {1, 0, 30, 0},
         {2, 0, 30, 0},
         14,
         5000,
         {14, 2147483647, 400, 0},
         {1, 0, 30, 0},
         {2, 0, 30, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All three slots are written anew for each case, so no progress carries over from the one
        // before.
        save.dailyMission1 = c.m1;
        save.dailyMission2 = c.m2;
        save.dailyMission3 = c.m3;
        DailyControl::SetValue(c.index, c.value);
        EXPECT_EQ(save.dailyMission1, c.e1);
        EXPECT_EQ(save.dailyMission2, c.e2);
        EXPECT_EQ(save.dailyMission3, c.e3);
    }
}

// Builds a scene with nothing but a canvas and the daily window, over a record whose three
// missions are in different states. The tests press the window's own buttons and compare its rows
// with the record.
class DailyWindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        h.engine().RegisterScene("HomeTest", [](Scene&) {
            GameObject* canvas = Game().CreateObject("HomeCanvas");
            // Anchors at opposite corners with no extra size stretch the canvas over its whole
            // parent.
            canvas->rect.anchorMin = {0, 0};
            canvas->rect.anchorMax = {1, 1};
            canvas->rect.sizeDelta = {0, 0};
            canvas->AddComponent<Canvas>();
            MakeDailyWindow(canvas);
        });
        SaveData& save = SaveData::Instance();
        // One mission under way (12 of 30), one reached but not paid (4 of 3) and one already paid
        // (9 of 9, last slot 1). They are set before the boot, so the window's first drawing shows
        // them.
        save.dailyMission1 = {3, 12, 30, 0};
        save.dailyMission2 = {21, 4, 3, 0};
        save.dailyMission3 = {15, 9, 9, 1};
        save.ticketCount = 5;
        h.BootGame("HomeTest");
        ASSERT_TRUE(h.StepUntil([&] { return h.Find("DailyWindow") != nullptr; }, 10));
        h.engine().SetActiveScene(h.engine().GetSceneByName("HomeTest"));
        h.Step(2);
        dc = h.Find("DailyWindow")->GetComponent<DailyControl>();
        dc->onTicketChanged = [this] { ++ticketRedraws; };
    }
    // The tab is a toggle, so a second call closes the window. The 30 frames let the slide finish.
    void OpenWindow() {
        h.Tap(h.Find("HomeCanvas/DailyWindow/Tab"));
        h.Step(30);
    }

    test::Harness h;
    DailyControl* dc = nullptr;
    // Counts the calls of onTicketChanged, through which the window tells its owner that the
    // ticket count changed.
    int ticketRedraws = 0;
};

TEST_F(DailyWindowTest, RowsShowTitleProgressRateAndWhetherTheRewardCanBeTaken) {
    struct Row {
        const char* title;
        const char* progress;
        float rate;
        bool button;
        bool mark;
    };
    // The rate is progress over target, held at 1: 12 / 30 = 0.4, while 4 / 3 shows as 1. The
    // button is live only for a reached mission not yet paid, and the mark shows only for a paid
    // one.
    const Row rows[3] = {
        {"本ピース(赤)を消す", "12 / 30", 0.4f, false, false},
        {"パズルモードをプレイ", "達成！", 1.0f, true, false},
        {"ボム使用回数", "達成！", 1.0f, false, true},
    };
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE("row " + std::to_string(i));
        const auto r = static_cast<size_t>(i);
        EXPECT_EQ(dc->missionTitleText[r]->text, rows[i].title);
        EXPECT_EQ(dc->missionDiscriptionText[r]->text, rows[i].progress);
        EXPECT_FLOAT_EQ(dc->missionClearRate[r]->value(), rows[i].rate);
        EXPECT_EQ(dc->missionButton[r]->interactable, rows[i].button);
        EXPECT_EQ(dc->missionClearImage[r]->activeSelf(), rows[i].mark);
    }
    // Sprites are indexed by mission id, here 21, not by row.
    EXPECT_EQ(dc->iconImageObject[1]->sprite, dc->iconSprites[21]) << "the picture of the mission id";
    {
        // The taken mark leaves the button's "受取" (two characters in the middle) in view.
        GameObject* mark = dc->missionClearImage[2].get();
        GameObject* button = dc->missionButton[2]->gameObject();
        // Button and mark are both turned into root coordinates, as their local rectangles cannot
        // be compared. The label is taken as 34 by 18 around the button's centre, hence the
        // offsets of 17 and 9.
        const platform::Vec2 c = button->LocalToRoot(button->localRect().center());
        const platform::Rect label{c.x - 17, c.y - 9, 34, 18};
        const platform::Vec2 m0 = mark->LocalToRoot(mark->localRect().min());
        const platform::Vec2 m1 = mark->LocalToRoot(mark->localRect().max());
        const platform::Rect markRect{m0.x, m0.y, m1.x - m0.x, m1.y - m0.y};
        // The area is zero as soon as one side of the overlap is, so rectangles that only touch
        // pass.
        EXPECT_EQ(markRect.Intersect(label).w * markRect.Intersect(label).h, 0.0f)
            << "the mark covers no label";
    }

    // An empty slot (nothing drawn yet, or an id the table does not know) shows nothing to take.
    for (const std::array<std::int32_t, 4>& empty :
         {std::array<std::int32_t, 4>{0, 0, 0, 0}, std::array<std::int32_t, 4>{0, 5, 0, 0},
          std::array<std::int32_t, 4>{99, 3, 1, 0}}) {
        // Progress alone would call these slots reached (0 >= 0, 5 >= 0, 3 >= 1), so the row has
        // to go by the id.
        dc->SetMission(0, empty);
        EXPECT_EQ(dc->missionTitleText[0]->text, "") << "no text for id " << empty[0];
        EXPECT_EQ(dc->missionDiscriptionText[0]->text, "");
        EXPECT_FALSE(dc->missionButton[0]->interactable);
        EXPECT_FLOAT_EQ(dc->missionClearRate[0]->value(), 0);
    }
    // A known id with no progress still shows its title and count, unlike an empty slot.
    dc->SetMission(0, {22, 0, 7, 0});
    EXPECT_EQ(dc->missionTitleText[0]->text, "好感度ゲージをMAXまで貯める");
    EXPECT_EQ(dc->missionDiscriptionText[0]->text, "0 / 7");
    EXPECT_FLOAT_EQ(dc->missionClearRate[0]->value(), 0);
}

TEST_F(DailyWindowTest, TheRewardPaysOneTicketOnceWithANotice) {
    // The closed window lies off the screen, where a tap could not reach the row's button.
    OpenWindow();
    h.Tap(dc->missionButton[1]->gameObject());
    h.Step();
    SaveData& save = SaveData::Instance();
    EXPECT_EQ(save.ticketCount, 6);
    EXPECT_EQ(save.dailyMission2[3], 1);
    EXPECT_EQ(ticketRedraws, 1);
    EXPECT_FALSE(dc->missionButton[1]->interactable);
    EXPECT_TRUE(dc->missionClearImage[1]->activeSelf());
    GameObject* notice = h.Find("BasicDialog(Clone)");
    ASSERT_NE(notice, nullptr);
    auto* d = notice->GetComponent<DialogSetting>();
    EXPECT_EQ(d->titleText->text, "おしらせ");
    EXPECT_EQ(d->iconImage->gameObject()->GetChild(0)->GetComponent<Text>()->text,
              "チケットを1枚入手しました！")
        << "the message is the caption of the ticket picture";
    // Drops the record in memory, so the next Instance() has to load the saved file. From here on
    // the test asks for Instance() again instead of using `save`.
    SaveData::ResetForTesting();
    EXPECT_EQ(SaveData::Instance().ticketCount, 6) << "saved at once";
    EXPECT_EQ(SaveData::Instance().dailyMission2[3], 1);

    h.Step(20);
    // The first notice must be gone, or the check for no new notice below would find it.
    h.Tap(d->closeButtonObject.get());
    h.Step(20);
    // The handler is called directly, past the disabled buttons, so it must refuse by itself: row
    // 0 has 12 of 30, and rows 1 and 2 carry the taken flag.
    dc->OnTapGetButton(1);  // a second tap however it arrives
    dc->OnTapGetButton(0);  // a mission not reached
    dc->OnTapGetButton(2);  // taken already
    EXPECT_EQ(SaveData::Instance().ticketCount, 6);
    EXPECT_EQ(h.Find("BasicDialog(Clone)"), nullptr);

    // Empty slots (0 >= 0) pay nothing.
    SaveData::Instance().dailyMission1 = {0, 0, 0, 0};
    SaveData::Instance().dailyMission3 = {0, 0, 0, 0};
    // The record was changed behind the window's back, so the rows are drawn again before their
    // buttons are checked.
    dc->ShowAll();
    EXPECT_FALSE(dc->missionButton[0]->interactable);
    EXPECT_FALSE(dc->missionButton[2]->interactable);
    dc->OnTapGetButton(0);
    dc->OnTapGetButton(2);
    EXPECT_EQ(SaveData::Instance().ticketCount, 6);
    EXPECT_EQ(SaveData::Instance().dailyMission1[3], 0);
    EXPECT_EQ(h.Find("BasicDialog(Clone)"), nullptr);
}

TEST_F(DailyWindowTest, TheTabOpensAndClosesTheWindow) {
    GameObject* w = h.Find("DailyWindow");
    // Kept to check that opening and closing brings the window back to exactly where it started.
    const float closedX = w->rect.anchoredPosition.x;
    EXPECT_LT(closedX, -200) << "closed at first, only the tab shows";
    EXPECT_FALSE(dc->isOpen());
    OpenWindow();
    EXPECT_TRUE(dc->isOpen());
    EXPECT_GT(w->rect.anchoredPosition.x, 0);
    EXPECT_EQ(dc->animator->currentState(), "Open");
    // Progress counted meanwhile shows when the window opens again.
    OpenWindow();
    EXPECT_FALSE(dc->isOpen());
    EXPECT_FLOAT_EQ(w->rect.anchoredPosition.x, closedX);
    // 12 + 18 = 30 just meets the target, which counts as reached. The window is closed at this
    // point, and the row shows it after the next opening.
    DailyControl::SetValue(3, 18);
    OpenWindow();
    EXPECT_EQ(dc->missionDiscriptionText[0]->text, "達成！");
    EXPECT_TRUE(dc->missionButton[0]->interactable);
}

}  // namespace
