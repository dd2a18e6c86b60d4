// Bombs and blockers: placement rules, the blast and its score, refused touches, the gauge that
// releases a bomb and the blocker timer.
#include <gtest/gtest.h>

#include "flow/scene_change_manager.h"
#include "puzzle/bom_button.h"
#include "puzzle_fixture.h"

using namespace puzzletest;

namespace {

// Sets bombs and blockers on known boards, touches or generates them, and reads the outcome from
// the PuzzleManager counters and the objects left on the board. Blasts and chains share pieceChain
// and addScore, so a bomb can be checked with the same figures as a traced chain. Objects are
// counted here by their full name with "(Clone)", although the game itself goes by what they are.
// Generation runs in routines, so frames must be stepped before counting.
int CountNamed(GameObject* board, const std::string& name) {
    int n = 0;
    for (const auto& c : board->children())
        if (!c->destroyRequested() && c->name == name) ++n;
    return n;
}

// Places are numbered from the bottom left, six to a row, so index = row x 6 + column: 14 is
// column 2, row 2. The places not listed get the rest template.
std::vector<std::string> BoardWith(std::initializer_list<std::pair<int, const char*>> at,
                                   const char* rest = "Heart_Red") {
    std::vector<std::string> b(30, rest);
    for (const auto& [i, name] : at) b[static_cast<size_t>(i)] = name;
    return b;
}

TEST_F(PuzzleTest, AMidBoardBombCatchesNineAndABlockerPaysTheBonus) {
    // Bomb in column 2, row 2 (index 14); a blocker beside it (column 3, row 2).
    SetBoard(BoardWith({{14, "Bom"}, {15, "Blocker"}}));
    h.Tap(RootOf(2, 2));
    EXPECT_EQ(PuzzleManager::Current()->pieceChain, 9) << "the bomb and the eight around it";
    // 1.8 x 800 is 1440, and 2500 on top makes 3940.
    EXPECT_EQ(PuzzleManager::Current()->addScore, 3940) << "2500 + 1.8 x 800";
    EXPECT_EQ(PuzzleManager::Current()->bomUseCount, 1);
    EXPECT_EQ(PuzzleManager::Current()->blockerVanishCount, 1);
    EXPECT_EQ(PuzzleManager::Current()->maxCombo, 8);
    EXPECT_EQ(PuzzleManager::Current()->blockerBonus, 0) << "the bonus lasts for that clear only";
    EXPECT_EQ(PuzzleManager::Current()->formBonus, 0) << "a bomb has no shape links";
    ASSERT_TRUE(Settle());
    EXPECT_EQ(CountNamed(pm->puzzleBoard.get(), "Bom(Clone)"), 0) << "the bomb is gone with its catch";
    EXPECT_EQ(CountNamed(pm->puzzleBoard.get(), "Blocker(Clone)"), 0);
    // Score popups are children of the board as well, so they are taken off before comparing with
    // the thirty places.
    EXPECT_EQ(pm->puzzleBoard->childCount() - CountNamed(pm->puzzleBoard.get(), "GetScore(Clone)"), 30)
        << "nine new pieces refill the blast";
}

TEST_F(PuzzleTest, ACornerBombCatchesFourAndTakesANeighbourBombWithoutSettingItOff) {
    SetBoard(BoardWith({{0, "Bom"}, {1, "Bom"}}));
    h.Tap(RootOf(0, 0));
    // The three neighbours of column 0, row 0 are (1,0), (0,1) and (1,1). The second bomb is the
    // one at (1,0).
    EXPECT_EQ(PuzzleManager::Current()->pieceChain, 4) << "a corner: itself and three";
    EXPECT_EQ(PuzzleManager::Current()->addScore, 390) << "scored like a chain of 4";
    // Had the second bomb gone off as well, this would be 2 and the catch would reach beyond four.
    EXPECT_EQ(PuzzleManager::Current()->bomUseCount, 1) << "the other bomb went without going off";
    ASSERT_TRUE(Settle());
    EXPECT_EQ(CountNamed(pm->puzzleBoard.get(), "Bom(Clone)"), 0);
}

TEST_F(PuzzleTest, ABombRefusesWhilePiecesChangeOrThePlayIsPausedAndStaysUsable) {
    SetBoard(BoardWith({{14, "Bom"}}));
    PuzzleManager::Current()->pieceChangingFlag = true;
    h.Tap(RootOf(2, 2));
    EXPECT_EQ(PuzzleManager::Current()->bomUseCount, 0) << "refused during a piece-changing happening";
    // Seeing the bomb still there matters as much as the count, since a refusal must not use it
    // up.
    EXPECT_EQ(CountNamed(pm->puzzleBoard.get(), "Bom(Clone)"), 1) << "the bomb stays";
    PuzzleManager::Current()->pieceChangingFlag = false;
    PuzzleManager::Current()->startFlag = false;
    h.Tap(RootOf(2, 2));
    EXPECT_EQ(PuzzleManager::Current()->bomUseCount, 0) << "refused while paused";
    PuzzleManager::Current()->startFlag = true;
    // The same bomb is touched for the third time, so neither refusal may have left it disabled.
    h.Tap(RootOf(2, 2));
    EXPECT_EQ(PuzzleManager::Current()->bomUseCount, 1) << "a refused bomb can be touched again";
}

TEST_F(PuzzleTest, ARefusedBombTouchLeavesChainsBesideTheBoardWorking) {
    std::vector<std::string> board = BoardWith({{14, "Bom"}});
    SetBoard(board);
    // A tap, and a touch that turns into a drag off the bomb, both refused.
    PuzzleManager::Current()->pieceChangingFlag = true;
    h.Tap(RootOf(2, 2));
    EXPECT_EQ(PuzzleManager::Current()->bomUseCount, 0) << "refused";
    EXPECT_FALSE(PuzzleManager::Current()->bomTouch) << "the tap is over: the flag goes with it";
    // The pointer leaves the bomb while held down, so the touch ends as a drag over other pieces
    // and not as a tap. Both endings have to clear the flag.
    h.Press(RootOf(2, 2));
    h.MoveTo(RootOf(1, 2));
    h.MoveTo(RootOf(0, 2));
    EXPECT_FALSE(PuzzleManager::Current()->draging) << "the drag of a touch begun on a bomb starts no chain";
    h.Release(RootOf(0, 2));
    EXPECT_FALSE(PuzzleManager::Current()->bomTouch) << "the drag is over: the flag goes with it";
    // Only this flag is lifted by hand. bomTouch must already be clear from the end of the touch,
    // or the chain below would not start.
    PuzzleManager::Current()->pieceChangingFlag = false;
    // No refill has run since: a chain begun beside the board works at once.
    const int32_t before = PuzzleManager::Current()->score;
    TraceBoard(0, {{0, 0}, {0, 1}, {0, 2}});
    EXPECT_EQ(PuzzleManager::Current()->score - before, 240) << "a chain of 3 beside the board scores";
}

TEST(PuzzleBombFlag, AFlagLeftByTheLastPlayDoesNotReachTheNext) {
    // Boots its own harness without the fixture, as it only needs a manager to exist, not a
    // settled board.
    test::Harness h(test::Harness::Options{true, 7, 540, 960});
    h.BootGame("puzzle");
    ASSERT_TRUE(h.StepUntil([] { return PuzzleManager::Current() != nullptr; }, 10));
    // This reference reads as empty once its object is gone, which lets the wait below tell the
    // old manager from the new one.
    platform::Ref<PuzzleManager> first = PuzzleManager::Current();
    first->bomTouch = true;  // a touch on a bomb when the last play's scene went
    first->draging = true;
    auto* manager = h.Find("Manager")->GetComponent<SceneChangeManager>();
    ASSERT_NE(manager, nullptr);
    ASSERT_TRUE(manager->ChangeScene("puzzle"));
    // Checking Current alone would pass at once on the old manager, whose flags were just set.
    ASSERT_TRUE(h.StepUntil([&] { return !first && PuzzleManager::Current() != nullptr; }, 900))
        << "the next play opens";
    EXPECT_FALSE(PuzzleManager::Current()->bomTouch) << "a new play starts with no touch on a bomb";
    EXPECT_FALSE(PuzzleManager::Current()->draging) << "and no chain being traced";
}

TEST_F(PuzzleTest, BlockersAndBombsAreKnownByWhatTheyAreNotByTheirNames) {
    // A blocker and a bomb whose names read like pieces: the play goes by what they are.
    SetBoard(BoardWith({{14, "Bom"}, {15, "Blocker"}}));
    // Renamed only after the board has settled. At finds both by position, so the new names do not
    // get in its way.
    At(3, 2)->name = "Heart_Red(Clone)";
    At(2, 2)->name = "Heart_Red(Clone)";
    // The chain starts on a real piece and slides onto the blocker, which must not join, so there
    // is nothing to score.
    TracePieces({{4, 2}, {3, 2}});
    EXPECT_EQ(PuzzleManager::Current()->score, 0) << "the blocker is never taken into a chain";
    h.Tap(RootOf(2, 2));
    EXPECT_EQ(PuzzleManager::Current()->bomUseCount, 1) << "the bomb goes off";
    EXPECT_EQ(PuzzleManager::Current()->blockerVanishCount, 1) << "and its blast counts the blocker";
    EXPECT_EQ(PuzzleManager::Current()->addScore, 3940) << "with the blocker's bonus";
}

TEST_F(PuzzleTest, PlacementTakesOnlyRestingOrdinaryPiecesOutsideTheChain) {
    // Only wildcards, bombs and blockers, and one ordinary piece (not the last child).
    std::vector<std::string> b(30, "Wildcard_Free");
    b[3] = "Bom";
    b[4] = "Blocker";
    // Index 7 is column 1, row 1, the only piece that placement may take.
    b[7] = "Pencil_Green";
    SetBoard(b);
    // Kept as a copied position, because the piece itself is about to be replaced.
    const platform::Vec2 target = At(1, 1)->localPosition();
    pm->StartRoutine(pm->BlockGenerate());
    h.Step(20);
    EXPECT_EQ(CountNamed(pm->puzzleBoard.get(), "Pencil_Green(Clone)"), 0)
        << "the one ordinary piece was taken";
    GameObject* blocker = nullptr;
    // The blocker laid out at index 4 stands in column 4, so matching the x of column 1 picks out
    // the new one.
    for (const auto& c : pm->puzzleBoard->children())
        if (c->name == "Blocker(Clone)" && c->localPosition().x == target.x) blocker = c.get();
    ASSERT_NE(blocker, nullptr) << "the blocker took its place";
    EXPECT_EQ(CountNamed(pm->puzzleBoard.get(), "Blocker(Clone)"), 2);
    // Now nothing ordinary is left: no new blocker or bomb.
    pm->StartRoutine(pm->BlockGenerate());
    pm->StartRoutine(pm->BomGenerate());
    // Both routines get time to finish, so the unchanged counts mean a refusal and not a delay.
    h.Step(40);
    EXPECT_EQ(CountNamed(pm->puzzleBoard.get(), "Blocker(Clone)"), 2)
        << "a board of such objects gets no blocker";
    EXPECT_EQ(CountNamed(pm->puzzleBoard.get(), "Bom(Clone)"), 1) << "nor a bomb";
}

TEST_F(PuzzleTest, PlacementLeavesThePiecesOfTheChainBeingTraced) {
    std::vector<std::string> b(30, "Wildcard_Free");
    b[0] = "Heart_Red";
    b[1] = "Heart_Blue";
    b[2] = "Heart_Green";
    SetBoard(b);
    // Left unreleased so that the chain is still open while the bomb is placed. A red and a blue
    // heart link by their shape.
    TracePieces({{0, 0}, {1, 0}}, false);
    ASSERT_EQ(PuzzleManager::Current()->pieceChain, 2);
    // With the wildcards ruled out and two hearts held by the chain, the green heart is the only
    // candidate, so the result does not hang on a random pick.
    pm->StartRoutine(pm->BomGenerate());
    h.Step(20);
    EXPECT_EQ(CountNamed(pm->puzzleBoard.get(), "Heart_Green(Clone)"), 0)
        << "the piece outside the chain became the bomb";
    EXPECT_EQ(CountNamed(pm->puzzleBoard.get(), "Heart_Red(Clone)"), 1) << "chain pieces stay";
    EXPECT_EQ(CountNamed(pm->puzzleBoard.get(), "Heart_Blue(Clone)"), 1) << "chain pieces stay";
    EXPECT_EQ(CountNamed(pm->puzzleBoard.get(), "Bom(Clone)"), 1);
    h.Release(RootOf(1, 0));
}

TEST_F(PuzzleTest, AFullGaugeReleasesOneBombAndTheExcessIsLost) {
    PuzzleSound::ClearHistory();
    // The first entry is the mission number and the second its progress, which the full gauge must
    // raise from 0 to 1.
    SaveData::Instance().dailyMission1 = {22, 0, 3, 0};
    pm->heart = 1.5f;
    // Only a reset brings the gauge to exactly 0, so this waits for the moment it fills.
    ASSERT_TRUE(h.StepUntil([&] { return pm->heart == 0; }, 200)) << "the gauge fills";
    EXPECT_EQ(pm->heartMaterial->GetFloat("_FillAmount"), 0) << "and starts again from empty";
    // Extra frames in which the surplus 0.5, if it were carried over, would show in the gauge or
    // bring a second bomb.
    h.Step(30);
    EXPECT_EQ(CountNamed(pm->puzzleBoard.get(), "Bom(Clone)"), 1) << "one bomb only";
    EXPECT_EQ(PuzzleSound::CountOf("shine1"), 1);
    EXPECT_EQ(SaveData::Instance().dailyMission1[1], 1) << "mission 22 counts the full gauge";
    EXPECT_EQ(pm->heartMaterial->GetFloat("_FillAmount"), 0) << "the excess above 1 is lost";
}

TEST_F(PuzzleTest, ABlockerAppearsEveryTenSeconds) {
    const float start = pm->seconds;  // the timer runs from the start of the play
    ASSERT_TRUE(h.StepUntil([&] { return CountNamed(pm->puzzleBoard.get(), "Blocker(Clone)") == 1; }, 1200));
    // nowSeconds runs down, so start minus nowSeconds is the play time gone by.
    EXPECT_NEAR(start - pm->nowSeconds, 10.0f, 0.05f) << "the first blocker after 10 seconds";
    ASSERT_TRUE(h.StepUntil([&] { return CountNamed(pm->puzzleBoard.get(), "Blocker(Clone)") == 2; }, 1200));
    // Measured from the start again and not from the first blocker, so lateness adding up from one
    // interval to the next would show here.
    EXPECT_NEAR(start - pm->nowSeconds, 20.0f, 0.05f) << "the second 10 seconds later";
}

}  // namespace
