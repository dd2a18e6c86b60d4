// Chain tracing through the pointer: both routes' neighbour and kind rules, shape links and the
// icon hooks on them, going back, single-piece releases and the 30-piece limit.
#include <gtest/gtest.h>

#include "puzzle/board_object.h"
#include "puzzle/puzzle_board_tocuh.h"
#include "puzzle_fixture.h"

using namespace puzzletest;

namespace {

// Bottom row first.
const std::vector<std::string> kBoard = {
    "Flower_Blue", "Flower_Red",   "Heart_Red",    "Heart_Blue",   "Wildcard_Free", "Pencil_Green",  // row 0
    "Heart_Blue",  "Blocker",      "Heart_Green",  "Ribbon_Green", "Pencil_Red",    "Ribbon_Red",    // row 1
    "Ribbon_Blue", "Pencil_Blue",  "Ribbon_Red",   "Pencil_Green", "Ribbon_Blue",   "Heart_Green",   // row 2
    "Pencil_Red",  "Ribbon_Green", "Pencil_Blue",  "Heart_Red",    "Flower_Green",  "Ribbon_Blue",   // row 3
    "Ribbon_Red",  "Heart_Green",  "Flower_Green", "Pencil_Blue",  "Heart_Blue",    "Pencil_Red",    // row 4
};

// One row of either route's table. Cells are (column, row) pairs with row 0 at the bottom, so {4,
// 1} is kBoard[1 * 6 + 4], Pencil_Red. The expected counts are read while the pointer is still
// down.
struct ChainCase {
    const char* what;
    std::vector<std::pair<int, int>> cells;
    // Written to setIconId before each trace; 0 in the rows that check the plain linking rules.
    int icon;
    int chain;     // pieces in the chain before release
    float shapes;  // formBonus
};

class ChainRules : public PuzzleTest, public ::testing::WithParamInterface<bool> {};

// A refused cell leaves the chain at its old length, so a refusal shows as chain 1. In the
// wildcard row, Pencil_Red and Heart_Blue share neither motif nor colour and are joined only
// through the wildcard between them. In the out-of-reach row both ends are hearts, so distance
// alone can refuse the second one.
const std::vector<ChainCase> kPieceCases = {
    {"same motif, other colour: a shape link", {{0, 0}, {1, 0}}, 0, 2, 1},
    {"same colour, other motif: no shape link", {{0, 0}, {0, 1}}, 0, 2, 0},
    {"neither motif nor colour: refused", {{1, 0}, {0, 1}}, 0, 1, 0},
    {"diagonal neighbour with the same motif", {{3, 0}, {2, 1}}, 0, 2, 1},
    {"a wildcard takes anything after it, without a shape link", {{4, 0}, {5, 0}}, 0, 2, 0},
    {"anything takes a wildcard, and the wildcard anything", {{4, 1}, {4, 0}, {3, 0}}, 0, 3, 0},
    {"a blocker is never taken", {{1, 0}, {1, 1}}, 0, 1, 0},
    {"going back over a piece neither removes nor repeats it", {{0, 0}, {1, 0}, {0, 0}}, 0, 2, 1},
    {"two columns away, past a refused piece, is out of reach", {{0, 1}, {2, 1}}, 0, 1, 0},
    {"icon 50: a shape link counts 2", {{0, 0}, {1, 0}}, 50, 2, 2},
    {"icon 13: appending a wildcard adds a shape link", {{4, 1}, {4, 0}}, 13, 2, 1},
    {"icon 13 does not count a wildcard's follower", {{4, 0}, {5, 0}}, 13, 2, 0},
};

// All rows run in one game, so each must finish its chain and let the board settle before the next
// lays a new board.
TEST_F(PuzzleTest, PieceRouteNeighbourAndKindRules) {
    for (const ChainCase& c : kPieceCases) {
        // Icons 13 and 50 change how shape links are counted. Writing the icon in every row, 0
        // included, keeps one row's setting out of the next.
        SaveData::Instance().setIconId = c.icon;
        SetBoard(kBoard);
        // The false keeps the pointer down after the last cell, so the chain can be inspected
        // before it is released and scored.
        TracePieces(c.cells, false);
        EXPECT_EQ(PuzzleManager::Current()->pieceChain, c.chain) << c.what;
        EXPECT_EQ(PuzzleManager::Current()->formBonus, c.shapes) << c.what;
        EXPECT_TRUE(PuzzleManager::Current()->draging) << c.what;
        // Read between trace and release: points from earlier rows then play no part in the
        // comparison.
        const int32_t before = PuzzleManager::Current()->score;
        // The release happens over the last cell listed, even where that cell was refused. For {1,
        // 0}, {0, 1} the pointer is over a piece outside the chain, and the tracing must still
        // end.
        h.Release(RootOf(c.cells.back().first, c.cells.back().second));
        EXPECT_FALSE(PuzzleManager::Current()->draging) << c.what << ": release ends the tracing";
        if (c.chain >= 2)
            EXPECT_GT(PuzzleManager::Current()->score, before) << c.what << ": a chain of two or more scores";
        else
            EXPECT_EQ(PuzzleManager::Current()->score, before) << c.what << ": a single piece scores nothing";
        // An assertion, because a board still in motion would make the following rows fail for
        // reasons of their own.
        ASSERT_TRUE(Settle()) << c.what;
    }
}

// The board route begins beside column 0 and takes the first piece within reach of any kind.
const std::vector<ChainCase> kBoardCases = {
    {"the first piece may be of any kind; then the shape link", {{0, 0}, {1, 0}}, 0, 2, 1},
    {"same colour", {{0, 0}, {0, 1}}, 0, 2, 0},
    {"neither motif nor colour: refused", {{0, 1}, {1, 0}}, 0, 1, 0},
    {"a blocker is never taken", {{0, 0}, {1, 1}}, 0, 1, 0},
    {"going back neither removes nor repeats", {{0, 0}, {1, 0}, {0, 0}}, 0, 2, 1},
    {"icon 50: a shape link counts 2", {{0, 0}, {1, 0}}, 50, 2, 2},
    {"a jump to a piece two columns away takes nothing", {{0, 0}, {2, 0}}, 0, 1, 0},
};

TEST_F(PuzzleTest, BoardRouteNeighbourAndKindRules) {
    for (const ChainCase& c : kBoardCases) {
        SaveData::Instance().setIconId = c.icon;
        SetBoard(kBoard);
        // The first argument is the row beside which the pointer starts. Every case begins in
        // column 0, so the first piece is the direct neighbour of that start point.
        TraceBoard(c.cells[0].second, c.cells, false);
        EXPECT_EQ(PuzzleManager::Current()->pieceChain, c.chain) << c.what;
        EXPECT_EQ(PuzzleManager::Current()->formBonus, c.shapes) << c.what;
        const int32_t before = PuzzleManager::Current()->score;
        h.Release(RootOf(c.cells.back().first, c.cells.back().second));
        EXPECT_FALSE(PuzzleManager::Current()->draging) << c.what;
        if (c.chain >= 2)
            EXPECT_GT(PuzzleManager::Current()->score, before) << c.what;
        else
            EXPECT_EQ(PuzzleManager::Current()->score, before) << c.what;
        ASSERT_TRUE(Settle()) << c.what;
    }
}

// Traces one column twice, pressing the wildcard itself and then starting beside it, and requires
// equal scores. With icon 13 an appended wildcard earns a shape link, so the second route would
// score more if the start point counted as a link.
TEST_F(PuzzleTest, AChainBegunBesideTheBoardOnAWildcardScoresAsBegunOnThePiece) {
    // Column 0 from the bottom: a wildcard, then two red hearts.
    std::vector<std::string> board(30, "Pencil_Blue");
    // With six pieces to a row, indices 0, 6 and 12 are column 0 in rows 0, 1 and 2.
    board[0] = "Wildcard_Free";
    board[6] = "Heart_Red";
    board[12] = "Heart_Red";
    const std::vector<std::pair<int, int>> cells = {{0, 0}, {0, 1}, {0, 2}};
    for (int icon : {0, 13}) {
        SaveData::Instance().setIconId = icon;
        SetBoard(board);
        int32_t before = PuzzleManager::Current()->score;
        TracePieces(cells);
        // Taken straight after the trace, which released the chain itself, so nothing scored while
        // the board settles can enter the figure.
        const int32_t onPiece = PuzzleManager::Current()->score - before;
        ASSERT_TRUE(Settle());
        // The first run changed the board, so the same one is laid again to give both routes equal
        // conditions.
        SetBoard(board);
        before = PuzzleManager::Current()->score;
        TraceBoard(0, cells);
        const int32_t beside = PuzzleManager::Current()->score - before;
        // Without this check two scores of zero would satisfy the equality below.
        EXPECT_GT(onPiece, 0) << "icon " << icon;
        EXPECT_EQ(beside, onPiece) << "icon " << icon << ": the start point is no link";
        ASSERT_TRUE(Settle());
    }
}

TEST_F(PuzzleTest, GreyPiecesLinkByMotifAndToEachOther) {
    std::vector<std::string> board = kBoard;
    // Index 7 is column 1, row 1. A blocker is never taken, so the grey pair needs an ordinary
    // piece there.
    board[7] = "Heart_Red";  // a heart where the blocker is
    // What a happening does to a piece.
    auto grey = [](GameObject* o, const char* name) {
        // The name carries motif and colour around the underscore, which is what linking goes by;
        // the "(Clone)" ending matches that of spawned pieces. Name and flag are changed together.
        o->name = name;
        o->GetComponent<BoardObject>()->grey = true;
    };
    SetBoard(board);
    grey(At(0, 1), "Flower_Gray(Clone)");
    grey(At(1, 1), "Heart_Gray(Clone)");
    TracePieces({{0, 0}, {0, 1}, {1, 0}}, false);
    EXPECT_EQ(PuzzleManager::Current()->pieceChain, 3) << "Flower_Blue, Flower_Gray, Flower_Red";
    EXPECT_EQ(PuzzleManager::Current()->formBonus, 2) << "both links are shape links";
    h.Release(RootOf(1, 0));
    ASSERT_TRUE(Settle());
    SetBoard(board);
    // SetBoard has laid new pieces, so the grey state given to the earlier ones must be applied
    // again.
    grey(At(0, 1), "Flower_Gray(Clone)");
    grey(At(1, 1), "Heart_Gray(Clone)");
    TracePieces({{0, 1}, {1, 1}}, false);
    EXPECT_EQ(PuzzleManager::Current()->pieceChain, 2) << "grey links to grey by its colour part";
    EXPECT_EQ(PuzzleManager::Current()->formBonus, 0) << "grey to grey is no shape link";
    h.Release(RootOf(1, 1));
}

TEST_F(PuzzleTest, SingleReleaseHidesTheMarkerAndEmptiesTheSlots) {
    SetBoard(kBoard);
    // Fetched before the press. A lone piece is not cleared on release, so the same object can be
    // checked afterwards.
    GameObject* piece = At(0, 0);
    h.Press(RootOf(0, 0));
    EXPECT_TRUE(piece->GetChild(1)->activeSelf()) << "the marker shows while the piece is in the chain";
    // Slot 1 belongs to the first piece of the chain. Its name, Flower_Blue(Clone), is split at
    // the underscore, so the colour part keeps the clone ending.
    EXPECT_EQ(PuzzleManager::Current()->selectList[1][0], "Flower");
    EXPECT_EQ(PuzzleManager::Current()->selectList[1][1], "Blue(Clone)");
    h.Release(RootOf(0, 0));
    EXPECT_FALSE(piece->GetChild(1)->activeSelf()) << "released alone: marker hidden";
    EXPECT_EQ(PuzzleManager::Current()->selectList[1][0], "hoge") << "slots emptied";
    EXPECT_EQ(PuzzleManager::Current()->piecePoint[1], Vec3{}) << "slots emptied";
    EXPECT_EQ(PuzzleManager::Current()->score, 0) << "nothing scored";
    // pieceChain therefore cannot tell whether a chain is being traced; draging does.
    EXPECT_EQ(PuzzleManager::Current()->pieceChain, 1) << "the chain length stays until the next chain";
}

TEST_F(PuzzleTest, ChainSoundRisesByTwoHundredthsPerPiece) {
    SetBoard(kBoard);
    PuzzleSound::ClearHistory();
    // Four linked pieces, two of the three links by way of the wildcard, should give pitches 1.00,
    // 1.02, 1.04 and 1.06.
    TracePieces({{4, 1}, {4, 0}, {3, 0}, {2, 1}}, false);
    std::vector<float> pitches;
    for (const auto& p : PuzzleSound::History())
        if (p.name == "small-bell02") pitches.push_back(p.pitch);
    ASSERT_EQ(pitches.size(), 4u) << "one chain sound per appended piece";
    for (size_t i = 0; i < pitches.size(); ++i)
        EXPECT_FLOAT_EQ(pitches[i], 1.0f + 0.02f * i) << "piece " << i + 1;
    h.Release(RootOf(2, 1));
}

TEST_F(PuzzleTest, TheLineRunsThroughTheChainFromTheFirstPiece) {
    SetBoard(kBoard);
    TracePieces({{4, 1}, {4, 0}, {3, 0}}, false);
    // The line hangs below the first piece, so its vertices are offsets from that piece: the first
    // is {0, 0} and the third is the distance from column 4, row 1 to column 3, row 0.
    auto* line = At(4, 1)->GetComponentInChildren<platform::LineRenderer>(true);
    ASSERT_NE(line, nullptr);
    ASSERT_EQ(line->positionCount(), 3) << "one vertex per piece";
    EXPECT_EQ(line->positions[0], (Vec2{0, 0})) << "starts at the first piece";
    EXPECT_NEAR(line->positions[2].x, PuzzleConst::ColumnX(3) - PuzzleConst::ColumnX(4), 1e-3)
        << "third piece";
    EXPECT_NEAR(line->positions[2].y, RowY(0) - RowY(1), 1e-3) << "third piece";
    h.Release(RootOf(3, 0));
}

TEST_F(PuzzleTest, AChainTakesTheWholeBoardAndNoMore) {
    // Identical pieces link without earning shape links, so the expected score depends on chain
    // length alone.
    std::vector<std::string> all(30, "Heart_Red");
    SetBoard(all);
    // A snake through every cell, column by column.
    std::vector<std::pair<int, int>> cells;
    // Even columns run upwards and odd ones downwards: column 0 ends at row 4, where column 1
    // begins. Each step thus goes to a direct neighbour, and no cell is visited twice.
    for (int c = 0; c < 6; ++c)
        for (int i = 0; i < 5; ++i) cells.push_back({c, c % 2 == 0 ? i : 4 - i});
    TracePieces(cells, false);
    EXPECT_EQ(PuzzleManager::Current()->pieceChain, 30) << "the 30th piece is the last possible";
    h.Release(RootOf(cells.back().first, cells.back().second));
    EXPECT_EQ(PuzzleManager::Current()->addScore, 11310) << "a 30-piece chain without shape links";
    EXPECT_EQ(PuzzleManager::Current()->clearPiece, 30);
}

}  // namespace
