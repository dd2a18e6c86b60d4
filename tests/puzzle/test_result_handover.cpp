// The hand-over from a whole play to its result screen: the figures and boosters of the play reach
// the panel as one value, are tallied and saved, and the heroine reacts.
#include <gtest/gtest.h>

#include "flow/play_session.h"
#include "heroine/heroine_figure.h"
#include "puzzle/puzzle_manager.h"
#include "record/save_data.h"
#include "results/result_manager.h"
#include "support/harness.h"

namespace {

TEST(ResultScreen, AWholePlayEndsOnTheResultScreenWithItsFigures) {
    test::Harness h;
    PlaySession::Current().selectCharactorIndex = 3;
    SaveData::Instance().yunonHighScore = 0;
    PlaySession::Current().secondPlus = true;  // a booster of the play, shown lit
    h.BootGame("puzzle");
    ASSERT_TRUE(h.StepUntil([] { return PuzzleManager::Current() != nullptr; }, 10));
    PuzzleManager* pm = PuzzleManager::Current();
    ResultManager* rm = pm->resultManager.get();
    ASSERT_NE(rm, nullptr);
    EXPECT_FALSE(rm->gameObject()->activeSelf()) << "hidden during the play";
    EXPECT_TRUE(rm->YunonCharacter->activeSelf()) << "her figure is chosen at play start";
    EXPECT_FALSE(rm->RupinaCharacter->activeSelf()) << "the other figures stay hidden";
    ASSERT_TRUE(h.StepUntil([] { return PuzzleManager::Current()->startFlag; }, 300));
    PuzzleManager::Current()->score = 4321;  // as if chains had scored
    PuzzleManager::Current()->clearPiece = 77;
    PuzzleManager::Current()->maxCombo = 6;
    PuzzleManager::Current()->bomUseCount = 2;
    pm->nowSeconds = 0.5f;  // the clock jumps to the end of the play
    ASSERT_TRUE(h.StepUntil([&] { return rm->gameObject()->activeSelf(); }, 600)) << "the play ends";
    EXPECT_EQ(h.Label("GetScoreText"), "4321");
    EXPECT_EQ(h.Label("ClearPieceText"), "77");
    EXPECT_EQ(h.Label("MaxChainText"), "6");
    EXPECT_EQ(h.Label("UseBombCountText"), "2");
    EXPECT_EQ(h.Label("SumScoreText"), "4321");
    const std::optional<PlayFigures>& played = PlaySession::Current().finishedPlay;
    ASSERT_TRUE(played.has_value()) << "the play left its figures in the session";
    EXPECT_EQ(played->score, 4321);
    EXPECT_EQ(played->clearPiece, 77);
    EXPECT_EQ(played->selectCharactorIndex, 3);
    EXPECT_TRUE(played->secondPlus);
    EXPECT_EQ(rm->figures.score, 4321) << "the panel received the same value";
    EXPECT_EQ(rm->timePlusIcon->color, platform::Color::White()) << "the booster used is lit";
    EXPECT_EQ(rm->scoreUpIcon->color, rm->unselectedColor) << "boosters not used are greyed";
    EXPECT_EQ(rm->scoreUpIcon->gameObject()->children().front()->GetComponent<platform::Image>()->color,
              rm->unselectedColor)
        << "with their glyph";
    // The result animation shows the marker; two seconds in, she reacts with joy.
    h.Step(150);
    EXPECT_TRUE(rm->newObject->activeSelf()) << "the animation shows the new-record marker";
    auto* figure = rm->YunonCharacter->GetComponent<HeroineFigure>();
    ASSERT_TRUE(figure->parameterAnimator);
    EXPECT_EQ(figure->parameterAnimator->GetInteger("ReactionId"), 1) << "her good reaction has run";
    EXPECT_TRUE(h.Find("ResultMessageBox") != nullptr) << "and she says a closing line";
    EXPECT_TRUE(h.log().Contains("リザルト処理")) << "the tally is logged";
    SaveData::ResetForTesting();
    EXPECT_EQ(SaveData::Instance().yunonHighScore, 4321) << "saved";
    EXPECT_EQ(SaveData::Instance().yunonSumScore, 4321) << "saved";

    // Home: the home screen does not exist yet; the change is refused and logged.
    h.Tap(h.Find("HomeButton"));
    h.Step(5);
    EXPECT_TRUE(h.log().Contains("no scene named 'CharacterSelect'")) << "the missing scene is reported";
    EXPECT_NE(h.engine().GetSceneByName("puzzle"), nullptr) << "and the result screen stays";
    EXPECT_TRUE(rm->gameObject()->activeInHierarchy());
}

}  // namespace
