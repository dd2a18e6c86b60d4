// What the player sees of a play's feedback: score pop-ups that fade and never pile up, a blast's
// pop-up drawn whole over the board's edge, happening texts on one line on the usual and on tall
// phones, and the pause button's picture.
#include <gtest/gtest.h>

#include "puzzle/get_score_text.h"
#include "puzzle/happening.h"
#include "puzzle_fixture.h"
#include "ui/dialog_setting.h"

using namespace puzzletest;

namespace {

// Collects the pop-ups still alive under the main canvas. Those already asked to be destroyed are
// left out, as they can linger in the tree for a while and would spoil the counts.
std::vector<GetScoreText*> PopUps(platform::Engine& e) {
    std::vector<GetScoreText*> out;
    for (GameObject* root : {e.Find("MainCanvas")})
        for (GetScoreText* p : root->GetComponentsInChildren<GetScoreText>())
            if (!p->gameObject()->destroyRequested()) out.push_back(p);
    return out;
}

TEST_F(PuzzleTest, ScorePopUpsFadeAndANewOneReplacesTheOld) {
    // With thirty equal pieces any traced neighbours form a valid chain, also after the first
    // clear has taken two of them.
    SetBoard(std::vector<std::string>(30, "Heart_Red"));
    TracePieces({{0, 0}, {0, 1}});
    h.Step();
    std::vector<GetScoreText*> pops = PopUps(h.engine());
    ASSERT_EQ(pops.size(), 1u) << "one clear, one pop-up";
    EXPECT_EQ(pops[0]->alpha(), 1.0f) << "shown at first";
    // The reference shows whether the first pop-up still exists, so the alpha check below tests
    // fading and not a pop-up that has simply been removed.
    platform::Ref<GetScoreText> first = pops[0];
    h.Step(10);
    TracePieces({{3, 0}, {3, 1}, {3, 2}});
    h.Step(20);  // a third of a second
    ASSERT_TRUE(first) << "the first is still there";
    EXPECT_EQ(first->alpha(), 0.0f) << "the newer pop-up has made the older one fade away";
    int shown = 0;
    for (GetScoreText* p : PopUps(h.engine())) shown += p->alpha() > 0 ? 1 : 0;
    EXPECT_EQ(shown, 1) << "one number shows at a time";
    // Together with the twenty frames above this makes 120 since the second clear. Pop-ups that
    // are already gone satisfy the loop as well.
    h.Step(100);  // two seconds after the second clear
    for (GetScoreText* p : PopUps(h.engine()))
        EXPECT_EQ(p->alpha(), 0.0f) << "a pop-up fades out well before it goes";
}

TEST_F(PuzzleTest, ABlastsPopUpIsNotCutByTheBoard) {
    std::vector<std::string> board(30, "Heart_Red");
    board[0] = "Bom";  // a corner: the number reaches past the board's edge
    SetBoard(board);
    h.Tap(RootOf(0, 0));
    h.Step();
    GameObject* pop = nullptr;
    for (GetScoreText* p : h.Find("MainCanvas")->GetComponentsInChildren<GetScoreText>())
        pop = p->gameObject();
    ASSERT_NE(pop, nullptr) << "the blast shows its points";
    // A mask on any ancestor would cut the number at its edge, so the walk goes from the parent up
    // to the root instead of looking at the board alone.
    for (const GameObject* o = pop->parent(); o != nullptr; o = o->parent())
        EXPECT_EQ(o->GetComponent<platform::RectMask2D>(), nullptr) << "no clipping parent: " << o->name;
    const Vec2 at = pop->position();
    EXPECT_NEAR(at.x, RootOf(0, 0).x, 0.5f) << "at the bomb's place";
    EXPECT_NEAR(at.y, RootOf(0, 0).y, 1.0f);
}

// This is a plain test with its own harness per height, because the screen size is fixed when the
// harness is created. The width stays 540 while the height goes from 16:9 to 19.5:9.
TEST(PuzzleHappeningText, EveryKindFitsOneLineOnUsualAndTallPhones) {
    for (int height : {960, 1170}) {
        test::Harness h(test::Harness::Options{true, 7, 540, height});
        h.BootGame("puzzle");
        ASSERT_TRUE(h.StepUntil([] { return PuzzleManager::Current() != nullptr; }, 10));
        PuzzleManager* pm = PuzzleManager::Current();
        h.Step();
        const float screen = h.engine().screenSize().x;
        for (int kind = 1; kind <= PuzzleConst::HAPPNING_KING_COUNT; ++kind) {
            Happening::ShowText(pm->happeningText.get(), Happening::TextOf(kind));
            platform::Text* t = pm->happeningText.get();
            GameObject* box = t->gameObject()->parent();
            EXPECT_EQ(t->text, Happening::TextOf(kind));
            EXPECT_EQ(EstimateTextLines(t->text, t->fontSize, t->gameObject()->size().x), 1)
                << "540x" << height << ", kind " << kind << ": one line at size " << t->fontSize;
            // Text size scales with the height over 640 units. At 960 that is 1.5 pixels per unit,
            // so the font needs at least size 12; at 1170 about 9.9 is enough.
            EXPECT_GE(t->fontSize * static_cast<float>(height) / 640.0f, 18.0f)
                << "540x" << height << ", kind " << kind << ": at least 18 pixels, still readable";
            EXPECT_LE(box->size().x, screen) << "540x" << height << ": the box fits the screen";
        }
        GameObject* back = h.Find("HappeningBack");
        ASSERT_NE(back, nullptr) << "the text sits on a plate";
        EXPECT_GE(back->GetComponent<platform::Image>()->color.a, 0.9f) << "an opaque one";
    }
}

TEST_F(PuzzleTest, ThePauseButtonShowsItsPicture) {
    GameObject* pause = h.Find("PauseButton");
    ASSERT_NE(pause, nullptr);
    bool picture = false;
    // One matching image among the button's children is enough, while the loop below demands that
    // every text in it is empty.
    for (platform::Image* i : pause->GetComponentsInChildren<platform::Image>())
        picture = picture || i->sprite.path.find("Icon_Pause") != std::string::npos;
    EXPECT_TRUE(picture) << "the pause picture";
    for (platform::Text* t : pause->GetComponentsInChildren<platform::Text>())
        EXPECT_EQ(t->text, "") << "no letters in its place";
}

}  // namespace
