// Scoring of a clear: the worked table, single-precision edge cases, the combo counters, the
// heroine's line, the roll-up of the shown score and the difference to the next target.
#include <gtest/gtest.h>

#include "flow/play_session.h"
#include "missions/daily_control.h"
#include "puzzle/puzzle_charactor_controller.h"
#include "puzzle_fixture.h"

using namespace puzzletest;
using MT = MessageKind::MessageType;

namespace {

// One clear and its expected points. With links = pieces - 1, the rows follow links x (base +
// happeningScore) x (1 + (combo - 1) x (links + shapes)), cut to a whole number. The blocker bonus
// is added after that: 9 pieces give 8 x 100 x 1.8 = 1440, and 2500 makes 3940.
struct ScoreCase {
    const char* what;
    int pieces;
    // Links between pieces of one shape but different colours. They raise the factor and not the
    // number of links: 5 pieces with 2 of them give 400 x 1.6 = 640, against 400 x 1.4 = 560
    // without.
    float shapes;
    float base, combo;
    // Added to the base before multiplying, so it can turn the points negative: -150 leaves -50 a
    // link, and 4 x -50 x 1.4 = -280.
    int happeningScore;
    float happeningCombo;
    int blockerBonus;
    int icon;
    int32_t points;
};

const ScoreCase kScores[] = {
    {"2 pieces", 2, 0, 100, 1.1f, 0, 0, 0, 0, 110},
    {"5 pieces", 5, 0, 100, 1.1f, 0, 0, 0, 0, 560},
    {"5 pieces, 2 shape links", 5, 2, 100, 1.1f, 0, 0, 0, 0, 640},
    {"10 pieces", 10, 0, 100, 1.1f, 0, 0, 0, 0, 1710},
    {"10 pieces, 3 shape links", 10, 3, 100, 1.1f, 0, 0, 0, 0, 1980},
    {"30 pieces", 30, 0, 100, 1.1f, 0, 0, 0, 0, 11310},
    {"300 x 1.3 x 5: 1.3 - 1 is 0.29999995 in single precision", 5, 0, 300, 1.3f, 0, 0, 0, 0, 2639},
    // 0.38 x 19 + 1 rounded once (fused) gives 10686.0005; rounded step by step, 10685.999.
    {"14 pieces, 6 shape links at x 1.38: the multiply and the add are not fused", 14, 6, 100, 1.38f, 0, 0, 0,
     0, 10685},
    {"points per link lowered by 100: nothing", 5, 0, 100, 1.1f, -100, 0, 0, 0, 0},
    {"two lowering happenings (-150): the score goes down", 5, 0, 100, 1.1f, -150, 0, 0, 0, -280},
    {"a bomb of 9 with one blocker", 9, 0, 100, 1.1f, 0, 0, 2500, 0, 3940},
    {"the same with icon 15's blocker bonus", 9, 0, 100, 1.1f, 0, 0, 10000, 0, 11440},
    {"icon 31: x 1.1", 5, 0, 100, 1.1f, 0, 0, 0, 31, 616},
    {"icon 49 without shape links: x 1.5", 5, 0, 100, 1.1f, 0, 0, 0, 49, 840},
    {"icon 49 with a shape link: unchanged", 5, 1, 100, 1.1f, 0, 0, 0, 49, 600},
};

TEST_F(PuzzleTest, ClearPointsFollowTheSinglePrecisionFormula) {
    for (const ScoreCase& c : kScores) {
        // Every input of the formula is written anew for each row, because the fixture and its
        // manager are shared by the whole loop.
        SaveData::Instance().setIconId = c.icon;
        PlaySession::Current().baseScore = c.base;
        PlaySession::Current().comboMagnification = c.combo;
        pm->happningScoreUp = c.happeningScore;
        pm->happningComboUp = c.happeningCombo;
        PuzzleManager::Current()->blockerBonus = c.blockerBonus;
        PuzzleManager::Current()->pieceChain = c.pieces;
        PuzzleManager::Current()->formBonus = c.shapes;
        // The score runs on from row to row, so each row is checked as a difference.
        const int32_t before = PuzzleManager::Current()->score;
        pm->PuzzleGenerate();
        EXPECT_EQ(PuzzleManager::Current()->addScore, c.points) << c.what;
        EXPECT_EQ(PuzzleManager::Current()->score, before + c.points) << c.what;
        // Whole-number division cuts towards zero: 110 gives 6, -280 gives -16 and a clear of 0
        // gives 0.
        EXPECT_EQ(pm->scoreRollSpead, c.points / 17) << c.what;
        // Taken back before the board settles, so the bonus does not linger in the frames that
        // follow.
        PuzzleManager::Current()->blockerBonus = 0;
        ASSERT_TRUE(Settle()) << c.what;
    }
}

TEST_F(PuzzleTest, IconFortyOneMultipliesOnlyTheFirstClear) {
    SaveData::Instance().setIconId = 41;
    // The order matters: both clears happen in one play, and only the first gets 560 x 5 = 2800.
    for (int32_t expected : {2800, 560}) {
        PuzzleManager::Current()->pieceChain = 5;
        PuzzleManager::Current()->formBonus = 0;
        pm->PuzzleGenerate();
        EXPECT_EQ(PuzzleManager::Current()->addScore, expected) << "first clear x 5, later ones as they are";
        ASSERT_TRUE(Settle());
    }
}

TEST_F(PuzzleTest, ComboCountersAndLinesByChainSize) {
    // The combo is pieces - 1 + shape links. The ten counter moves at exactly 10 and not at 11 or
    // 19, while the twenty counter moves at 20 and also at 29.
    struct Case {
        int pieces;
        float shapes;
        int ten, twenty;
        MT line;
    } cases[] = {
        {11, 0, 1, 0, MT::DeleteMark},   // combo 10
        {10, 1, 1, 0, MT::DeleteMark},   // combo 10 with a shape link
        {12, 0, 0, 0, MT::DeleteMark},   // combo 11
        {20, 0, 0, 0, MT::DeleteGreat},  // combo 19
        {21, 0, 0, 1, MT::DeleteGreat},  // combo 20
        {30, 0, 0, 1, MT::DeleteAll},
    };
    auto* chara = pm->puzzleCharactor.get();
    ASSERT_NE(chara, nullptr);
    for (const Case& c : cases) {
        // The counters add up over the whole play, so what one clear adds is the difference from
        // here.
        const int ten = pm->tenComboCount, twenty = pm->twentyComboCount;
        PuzzleManager::Current()->pieceChain = c.pieces;
        PuzzleManager::Current()->formBonus = c.shapes;
        pm->PuzzleGenerate();
        EXPECT_EQ(pm->tenComboCount - ten, c.ten) << c.pieces << " pieces, " << c.shapes << " shape links";
        EXPECT_EQ(pm->twentyComboCount - twenty, c.twenty)
            << c.pieces << " pieces, " << c.shapes << " shape links";
        // Calling back() on an empty list would be undefined, so the test stops here if nothing
        // was said.
        ASSERT_FALSE(chara->spoken().empty());
        EXPECT_EQ(chara->spoken().back(), c.line) << c.pieces << " pieces";
        ASSERT_TRUE(Settle());
    }
}

TEST_F(PuzzleTest, TracedChainWithShapeLinksScoresAndSetsTheBestCombo) {
    // Each source line is one row of six, and TracePieces takes {column, row}; the chain below
    // runs through the first name of every line.
    SetBoard({"Flower_Blue", "Heart_Red", "Heart_Red", "Heart_Red", "Heart_Red", "Heart_Red",  //
              "Flower_Blue", "Heart_Red", "Heart_Red", "Heart_Red", "Heart_Red", "Heart_Red",  //
              "Flower_Red",  "Heart_Red", "Heart_Red", "Heart_Red", "Heart_Red", "Heart_Red",  //
              "Flower_Red",  "Heart_Red", "Heart_Red", "Heart_Red", "Heart_Red", "Heart_Red",  //
              "Flower_Blue", "Heart_Red", "Heart_Red", "Heart_Red", "Heart_Red", "Heart_Red"});
    TracePieces({{0, 0}, {0, 1}, {0, 2}, {0, 3}, {0, 4}});
    // Equal neighbours add no shape link. Only the changes blue to red and red to blue count, so
    // the points are 4 x 100 x 1.6.
    EXPECT_EQ(PuzzleManager::Current()->addScore, 640) << "blue, blue, red, red, blue: two shape links";
    EXPECT_EQ(PuzzleManager::Current()->maxCombo, 6) << "4 links + 2 shape links";
    EXPECT_EQ(pm->chainText->text, "6") << "the combo display shows the last chain's count";
}

TEST_F(PuzzleTest, TheShownScoreRollsUpToTheScoreAlsoAfterClearsOfZeroOrLess) {
    SetBoard(std::vector<std::string>(30, "Heart_Red"));
    auto shown = [&] { return pm->scoreText->text; };
    EXPECT_EQ(pm->nextHighScoreText->text, "5000") << "first high-score reward above a high score of 0";
    EXPECT_EQ(pm->highScoreSabun->text, "-5000");
    EXPECT_EQ(pm->highScoreSabun->color, ui::Palette::Red);
    TracePieces({{0, 0}, {0, 1}});
    // Steps of 6 do not meet 110 exactly (18 x 6 = 108), so the last step has to be cut short; the
    // check a few frames later would show an overshoot.
    EXPECT_EQ(pm->scoreRollSpead, 6) << "110 / 17";
    ASSERT_TRUE(h.StepUntil([&] { return shown() == "110"; }, 60)) << "rolls up to 110";
    h.Step(5);
    EXPECT_EQ(shown(), "110") << "and stays";
    EXPECT_EQ(pm->highScoreSabun->text, "-4890") << "difference to the target, red";
    ASSERT_TRUE(Settle());
    // A clear worth nothing, then one worth -280.
    pm->happningScoreUp = -100;
    // Each trace uses a column that no earlier one cleared, so its pieces are still the Heart_Red
    // set at the start and not random refills.
    TracePieces({{3, 0}, {3, 1}, {3, 2}, {3, 3}, {3, 4}});
    EXPECT_EQ(PuzzleManager::Current()->addScore, 0);
    h.Step(10);
    EXPECT_EQ(shown(), "110") << "a clear worth 0 leaves the shown score";
    ASSERT_TRUE(Settle());
    pm->happningScoreUp = -150;
    TracePieces({{4, 0}, {4, 1}, {4, 2}, {4, 3}, {4, 4}});
    // 110 + 0 - 280 = -170. The shown score must now roll downwards, with a negative step.
    EXPECT_EQ(PuzzleManager::Current()->score, -170);
    ASSERT_TRUE(h.StepUntil([&] { return shown() == "-170"; }, 120))
        << "the shown score comes down to the score";
    h.Step(5);
    EXPECT_EQ(shown(), "-170") << "and stays there";
    EXPECT_EQ(pm->highScoreSabun->text, "-5170");
    // Past the target: "+" in blue.
    ASSERT_TRUE(Settle());
    // One link is now worth 100 + 10000 before the factor, enough to carry the score from -170
    // past the target of 5000 in a single clear.
    pm->happningScoreUp = 10000;
    TracePieces({{5, 0}, {5, 1}});
    ASSERT_TRUE(h.StepUntil([&] { return shown() == std::to_string(PuzzleManager::Current()->score); }, 120));
    EXPECT_EQ(pm->highScoreSabun->text, "+" + std::to_string(PuzzleManager::Current()->score - 5000));
    EXPECT_EQ(pm->highScoreSabun->color, ui::Palette::Blue);
}

TEST_F(PuzzleTest, KindMissionsCountTheChainsPieces) {
    SaveData& s = SaveData::Instance();
    // The four numbers are the mission's id, its progress, its target and whether it has been
    // taken.
    s.dailyMission1 = {3, 0, 10, 0};  // red books (Flower_Red)
    s.dailyMission2 = {13, 0, 5, 0};  // wildcards
    s.dailyMission3 = {3, 0, 10, 1};  // taken: no longer counts
    DailyControl::SetValue(3, 0);
    SetBoard({"Flower_Red", "Heart_Red", "Heart_Red", "Heart_Red", "Heart_Red", "Heart_Red",     //
              "Wildcard_Free", "Heart_Red", "Heart_Red", "Heart_Red", "Heart_Red", "Heart_Red",  //
              "Flower_Red", "Heart_Red", "Heart_Red", "Heart_Red", "Heart_Red", "Heart_Red"});
    // The chain is red, wildcard, red; the wildcard counts for its own mission, not as a red book.
    TracePieces({{0, 0}, {0, 1}, {0, 2}});
    EXPECT_EQ(s.dailyMission1[1], 2) << "two red books";
    EXPECT_EQ(s.dailyMission2[1], 1) << "one wildcard";
    EXPECT_EQ(s.dailyMission3[1], 0) << "a taken mission stops counting";
    s.dailyMission3 = {3, 9, 1, 0};
    // SetValue adds to the progress: slot 1 goes from 2 to 4, and slot 3, no longer marked as
    // taken, from 9 to 11.
    DailyControl::SetValue(3, 2);
    EXPECT_EQ(s.dailyMission1[1], 4) << "two missions of one id both count";
    EXPECT_EQ(s.dailyMission3[1], 11) << "progress goes on past the target";
    s.dailyMission2 = {0, 0, 0, 0};
    ASSERT_TRUE(Settle());
    TracePieces({{3, 0}, {3, 1}});
    EXPECT_EQ(s.dailyMission2[1], 0) << "a slot with no mission drawn counts nothing";
}

}  // namespace
