// What the player sees of the result screen at the end of a play: the whole layout on the usual and on tall
// phones, the heroine's head clear of the score card, her line clear of the buttons, and Japanese labels.
#include <gtest/gtest.h>

#include <string>

#include "platform/engine.h"
#include "platform/ui.h"
#include "puzzle/puzzle_manager.h"
#include "results/result_manager.h"
#include "support/harness.h"

namespace {

using platform::GameObject;
using platform::Rect;
using platform::Vec2;

// The object's rectangle in root (screen canvas) space.
Rect RootRect(const GameObject* o) {
    // Two opposite corners are carried over and put in order again, so a mirrored object still
    // gets a positive width and height. For an object turned at a slant the result would not be
    // its bounding box.
    const Rect r = o->localRect();
    const Vec2 a = o->LocalToRoot(r.min()), b = o->LocalToRoot(r.max());
    return {std::min(a.x, b.x), std::min(a.y, b.y), std::abs(b.x - a.x), std::abs(b.y - a.y)};
}

bool HasLatinLetter(const std::string& s) {
    // Bytes of Japanese characters in UTF-8 all lie outside the ASCII range, so they cannot be
    // taken for letters. Digits and signs pass as well.
    for (char c : s)
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return true;
    return false;
}

// A whole play left to end, the result screen shown and its animation over.
void PlayToTheResult(test::Harness& h) {
    h.BootGame("puzzle");
    // A failed ASSERT leaves only this helper, not the test that called it; the caller goes on
    // with its own checks.
    ASSERT_TRUE(h.StepUntil([] { return PuzzleManager::Current() != nullptr; }, 10));
    PuzzleManager* pm = PuzzleManager::Current();
    ASSERT_TRUE(h.StepUntil([] { return PuzzleManager::Current()->startFlag; }, 200));
    // The play is ended through its own clock, so the normal hand-over to the result screen runs.
    pm->nowSeconds = 0.05f;
    ASSERT_TRUE(h.StepUntil([&] { return pm->resultManager->gameObject()->activeInHierarchy(); }, 400));
    h.Step(180);
}

TEST(ResultScreen, TheWholeLayoutShowsOnUsualAndTallPhonesAndTheHeadClearsTheScoreCard) {
    // Width stays 540: 960 is a 16:9 screen and 1170 a 19.5:9 one. Each height gets a new harness
    // and a whole play.
    for (int height : {960, 1170}) {
        test::Harness h(test::Harness::Options{true, 5, 540, height});
        PlayToTheResult(h);
        const Vec2 screen = h.engine().screenSize();
        // Root space has its origin in the middle of the screen, so a 540 wide screen reaches from
        // -270 to 270.
        const Rect visible{-screen.x / 2, -screen.y / 2, screen.x, screen.y};
        for (const char* part : {"ScoreCard", "PlayFigures", "RankingButton", "HomeButton", "ResultRibbon"}) {
            GameObject* o = h.Find(part);
            ASSERT_NE(o, nullptr) << part;
            const Rect r = RootRect(o);
            // Both rectangles are upright, so two opposite corners inside mean the whole part is
            // inside.
            EXPECT_TRUE(visible.Contains(r.min()) && visible.Contains(r.max()))
                << "540x" << height << ": " << part << " lies on the screen (" << r.x << ", " << r.y << ", "
                << r.w << " x " << r.h << "; screen " << screen.x << " wide)";
        }
        const Rect card = RootRect(h.Find("ScoreCard"));
        const Rect figure = RootRect(h.Find("Figures"));
        // y grows upwards: the top of the figure may touch the bottom of the card but not pass it.
        EXPECT_LE(figure.max().y, card.min().y)
            << "540x" << height << ": the heroine stands below the score card";
        GameObject* box = h.Find("ResultMessageBox");
        ASSERT_NE(box, nullptr);
        ASSERT_TRUE(box->activeInHierarchy()) << "540x" << height << ": she says her closing line";
        for (const char* button : {"RankingButton", "HomeButton"})
            EXPECT_GE(RootRect(box).min().y, RootRect(h.Find(button)).max().y)
                << "540x" << height << ": her line stands above the " << button;
    }
}

TEST(ResultScreen, PlayAndResultLabelsAreJapanese) {
    test::Harness h(test::Harness::Options{true, 5, 540, 960});
    PlayToTheResult(h);
    int labels = 0;
    for (const char* root : {"MainCanvas", "ResultCanvas"}) {
        GameObject* o = h.Find(root);
        ASSERT_NE(o, nullptr) << root;
        for (platform::Text* t : o->GetComponentsInChildren<platform::Text>(true)) {
            ++labels;
            EXPECT_FALSE(HasLatinLetter(t->text)) << t->gameObject()->name << " shows \"" << t->text << "\"";
        }
    }
    // The banner is looked up by its own name, and its texts are not added to the count.
    GameObject* banner = h.Find("FinishBanner(Clone)");
    ASSERT_NE(banner, nullptr) << "the finish banner";
    for (platform::Text* t : banner->GetComponentsInChildren<platform::Text>(true))
        EXPECT_FALSE(HasLatinLetter(t->text)) << "the finish banner shows \"" << t->text << "\"";
    // Without a minimum the loops above would pass on canvases holding no text at all.
    EXPECT_GT(labels, 20) << "the labels were found";
}

}  // namespace
