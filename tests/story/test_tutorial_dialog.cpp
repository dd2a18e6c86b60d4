// The tutorial dialog: pages and the contents' saved scroll position, the return button, close,
// and the four tutorial stories.
#include <gtest/gtest.h>

#include <algorithm>

#include "flow/play_session.h"
#include "flow/scene_change_manager.h"
#include "platform/ui.h"
#include "sound/sound_manager.h"
#include "story/adventure_main_manager.h"
#include "story/dialog_setting_tudorial.h"
#include "support/harness.h"

using platform::GameObject;

namespace {

// Each test gets a dialog newly opened over the home scene, so no scroll position or open page
// carries over from another test.
class TutorialTest : public ::testing::Test {
  protected:
    // The dialog is made only once the home screen's object is there. It gets its sound manager
    // before the first step, and two steps then let it settle. A failed ASSERT in SetUp keeps the
    // test body from running, so t is not used while null.
    void SetUp() override {
        h.BootGame("CharacterSelect");
        ASSERT_TRUE(h.StepUntil([&] { return h.Find("HomeStandIn") != nullptr; }, 300));
        GameObject* d = h.engine().Instantiate("Common/Dialog/TutorialDialog");
        ASSERT_NE(d, nullptr);
        t = d->GetComponent<DialogSettingTudorial>();
        t->SetInitialize(SoundManager::Find());
        h.Step(2);
    }
    // The scroll position is the content's vertical offset, with 0 as the top. ScrollTo sets it
    // directly, without a drag.
    float ContentY() const { return t->contentsView->rect.anchoredPosition.y; }
    void ScrollTo(float y) { t->contentsView->rect.anchoredPosition.y = y; }

    test::Harness h;
    // Belongs to the dialog's object, so it must not be used once the dialog has been destroyed.
    DialogSettingTudorial* t = nullptr;
};

TEST_F(TutorialTest, PagesStartAtTheTopAndTheContentsComeBackWhereTheyWere) {
    ASSERT_GE(t->pages.size(), 6u) << "a page per rule";
    EXPECT_FALSE(t->returnButton->interactable) << "nothing to return to from the contents";
    ScrollTo(140);
    // Entries are numbered from 1 and pages from 0, so Entry5 opens pages[4].
    h.Tap(t->tableContents->FindChild("Entry5/Button"));
    h.Step(2);
    EXPECT_TRUE(t->pages[4]->activeSelf());
    EXPECT_FALSE(t->tableContents->activeSelf());
    EXPECT_EQ(ContentY(), 0.0f) << "the page starts at its top";
    EXPECT_TRUE(t->returnButton->interactable);
    // The offset goes 140, 0, 90 and back to 140: opening a page stores the contents' place, while
    // the place reached in a page is dropped.
    ScrollTo(90);  // reading down the page
    h.Tap(t->returnButton->gameObject());
    h.Step(2);
    EXPECT_TRUE(t->tableContents->activeSelf());
    EXPECT_FALSE(t->pages[4]->activeSelf());
    EXPECT_EQ(ContentY(), 140.0f) << "the contents where they were";
    EXPECT_FALSE(t->returnButton->interactable);
    t->OnTapContentsButton(t->pages[1].get());
    EXPECT_EQ(ContentY(), 0.0f) << "another page starts at its top too";
    t->OnTapReturnButton();
    EXPECT_EQ(ContentY(), 140.0f);
}

TEST_F(TutorialTest, EveryPictureRowIsCentredInItsFrame) {
    int rows = 0;
    for (const auto& page : t->pages) {
        // Goes from page to page without returning to the contents in between, so opening a page
        // must also work while another one is open.
        t->OnTapContentsButton(page.get());
        h.Step(1);
        for (const auto& stripRef : page->children()) {
            GameObject* strip = stripRef.get();
            if (strip->name.rfind("Pictures", 0) != 0) continue;
            ++rows;
            // Both limits start beyond any real position and on the wrong side, so the first
            // picture sets them both.
            float left = 1e9f, right = -1e9f;
            for (const auto& picRef : strip->children()) {
                GameObject* pic = picRef.get();
                if (pic->name == "Frame") continue;
                // Pictures and frame have different parents, so their edges can only be compared
                // after conversion to root coordinates.
                left = std::min(left, pic->LocalToRoot(pic->localRect().min()).x);
                right = std::max(right, pic->LocalToRoot(pic->localRect().max()).x);
            }
            const float frameLeft = strip->LocalToRoot(strip->localRect().min()).x;
            const float frameRight = strip->LocalToRoot(strip->localRect().max()).x;
            SCOPED_TRACE(page->name + "/" + strip->name);
            EXPECT_GE(left, frameLeft) << "inside its frame";
            EXPECT_LE(right, frameRight);
            EXPECT_NEAR((left + right) / 2, (frameLeft + frameRight) / 2, 1.0f) << "centred";
        }
    }
    // Rows are found by their name's prefix. Without this count, renaming them would let the test
    // pass having checked nothing.
    EXPECT_GE(rows, 6);
}

TEST_F(TutorialTest, TheReturnButtonDoesNothingOnTheContents) {
    ScrollTo(60);
    h.Tap(t->returnButton->gameObject());
    h.Step(2);
    EXPECT_TRUE(t->tableContents->activeSelf());
    EXPECT_EQ(ContentY(), 60.0f);
    t->OnTapReturnButton();  // even called directly
    EXPECT_EQ(ContentY(), 60.0f);
}

// closing() is read right after the tap, while the dialog still exists. From then on the test only
// searches by name, since t may point to a destroyed object.
TEST_F(TutorialTest, CloseDestroysTheDialog) {
    h.Step(30);  // opened
    h.Tap(h.Find("CloseButton"));
    EXPECT_TRUE(t->closing());
    EXPECT_TRUE(h.StepUntil([&] { return h.Find("TutorialDialog(Clone)") == nullptr; }, 60))
        << "closed and gone";
}

TEST_F(TutorialTest, ATutorialButtonPlaysItsStoryAfterARadialWipe) {
    // Fetched before the tap and polled until the new scene is active, so that the wipe can be
    // seen while it runs.
    SceneChangeManager* m = h.Find("Manager")->GetComponent<SceneChangeManager>();
    ScrollTo(280);  // the story buttons are at the end of the contents
    h.Step(1);
    h.Tap(t->tableContents->FindChild("Tutorial3/Button"));
    // The story number must be in the session as soon as the button is tapped, because the player
    // of the next scene picks it up from there.
    EXPECT_EQ(PlaySession::Of(h.engine()).SELECT_STORY_INDEX, 1003);
    // The wipe shows only during the change, so it is noted on each step and checked afterwards.
    bool radial = false;
    ASSERT_TRUE(h.StepUntil(
        [&] {
            if (m->screen && m->screen->type == platform::ImageType::Filled &&
                m->screen->fillMethod == platform::FillMethod::Radial180)
                radial = true;
            auto* s = h.engine().activeScene();
            return s != nullptr && s->name == "Adventure";
        },
        600));
    EXPECT_TRUE(radial) << "the way to the story wipes over 180 degrees";
    AdventureMainManager* a = nullptr;
    ASSERT_TRUE(h.StepUntil(
        [&] {
            // The scene becomes active before its player is reading, so the player is searched for
            // on each step and may be null at first.
            auto all = h.engine().FindObjectsOfType<AdventureMainManager>();
            a = all.empty() ? nullptr : all[0];
            return a != nullptr && a->readingScenarioCortin.running();
        },
        300));
    EXPECT_EQ(a->readFileName, "Tutorial3");
}

}  // namespace
