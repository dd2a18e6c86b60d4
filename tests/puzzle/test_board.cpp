// The board: the fresh fill, the refill after clears (order, columns, heights, queueing) and the
// gauge target each refill raises.
#include <gtest/gtest.h>

#include "puzzle_fixture.h"

using namespace puzzletest;

namespace {

// Follows the board through its list of children as pieces are cleared and refilled. New pieces
// are added at the end of that list, so position in it stands for order of creation, and the tests
// read columns and heights from it frame by frame. Children already marked for destruction can
// still be listed, so they are filtered out before counting. The gauge checks depend on chain
// lengths, so changing a traced path changes the expected gain too.
std::vector<GameObject*> LiveChildren(GameObject* board) {
    std::vector<GameObject*> out;
    for (const auto& c : board->children())
        if (!c->destroyRequested()) out.push_back(c.get());
    return out;
}

// Matches on the start of the name only, since created objects carry a colour and "(Clone)" after
// it. Wildcards, bombs and blockers give false.
bool IsColoured(const std::string& name) {
    for (const char* m : {"Flower_", "Heart_", "Ribbon_", "Pencil_"})
        if (name.rfind(m, 0) == 0) return true;
    return false;
}

TEST_F(PuzzleTest, AFreshBoardIsThirtyColouredPiecesOneRowPerFrame) {
    pm->PuzzleReset();
    // The first row is checked before any Step, so PuzzleReset itself must clear the old board and
    // lay row 1. Each Step after that adds one row.
    for (int row = 1; row <= 5; ++row) {
        auto kids = LiveChildren(pm->puzzleBoard.get());
        ASSERT_EQ(kids.size(), static_cast<size_t>(6 * row)) << "after row " << row;
        for (int c = 0; c < 6; ++c) {
            // Rows follow each other in the list, six to a row: row 3, column 2 is child 6 x 2 + 2
            // = 14.
            GameObject* o = kids[static_cast<size_t>(6 * (row - 1) + c)];
            EXPECT_TRUE(IsColoured(o->name)) << o->name << " in row " << row;
            EXPECT_EQ(o->localPosition().x, PuzzleConst::ColumnX(c)) << "column " << c << " of row " << row;
        }
        h.Step();
    }
    EXPECT_EQ(LiveChildren(pm->puzzleBoard.get()).size(), 30u) << "nothing more after five rows";
    ASSERT_TRUE(Settle());
    for (int c = 0; c < 6; ++c)
        for (int r = 0; r < 5; ++r)
            EXPECT_NE(At(c, r), nullptr) << "a piece rests in column " << c << " row " << r;
    // Settled rows are 35 apart, while the fixture drops them in 36 apart, so each piece has a
    // little way to fall.
    EXPECT_NEAR(RowY(1) - RowY(0), 35.0f, 1e-4) << "resting pieces lie less than 36 apart";
}

TEST_F(PuzzleTest, AClearIsRefilledInItsColumnsInChainOrderOnePerFrame) {
    // One colour everywhere lets any path over neighbouring cells count as a chain.
    SetBoard(std::vector<std::string>(30, "Heart_Red"));
    const size_t before = LiveChildren(pm->puzzleBoard.get()).size();
    // Columns 0, 0, 1, 2, 2 in chain order.
    TracePieces({{0, 0}, {0, 1}, {1, 1}, {2, 1}, {2, 0}});
    struct Spawn {
        float x, y;
    };
    // The first new piece of a column starts at 142.5 and a second one in the same column 36
    // higher, so that the two do not overlap. A new column starts at 142.5 again.
    const std::vector<Spawn> expected = {{PuzzleConst::ColumnX(0), 142.5f},
                                         {PuzzleConst::ColumnX(0), 178.5f},
                                         {PuzzleConst::ColumnX(1), 142.5f},
                                         {PuzzleConst::ColumnX(2), 142.5f},
                                         {PuzzleConst::ColumnX(2), 178.5f}};
    std::vector<GameObject*> seen;
    for (size_t i = 0; i < expected.size(); ++i) {
        auto kids = LiveChildren(pm->puzzleBoard.get());
        // The first new piece is already there when the release returns: 30 - 5 + 0 + 1 = 26, then
        // one more after each Step.
        ASSERT_EQ(kids.size(), before - 5 + i + 1) << "one new piece per frame, piece " << i + 1;
        GameObject* fresh = kids.back();
        EXPECT_EQ(fresh->localPosition().x, expected[i].x) << "column of new piece " << i + 1;
        // The tolerance leaves room for a piece that has begun to fall.
        EXPECT_NEAR(fresh->localPosition().y, expected[i].y, 3.0f) << "height of new piece " << i + 1;
        h.Step();
    }
    EXPECT_EQ(LiveChildren(pm->puzzleBoard.get()).size(), before) << "each cleared piece is replaced by one";
    EXPECT_FALSE(pm->isCreatePiece) << "the refill has ended";
    // The gain is m x m / 1000, where m adds the size of the cleared set to the latest chain: 5 +
    // 5 = 10 gives 0.1.
    EXPECT_FLOAT_EQ(pm->heart, 0.1f) << "m = 2n = 10: 1 x 100 / 1000";
    EXPECT_EQ(PuzzleManager::Current()->clearPiece, 5);
    ASSERT_TRUE(Settle());
    for (int c = 0; c < 6; ++c)
        for (int r = 0; r < 5; ++r)
            EXPECT_NE(At(c, r), nullptr) << "the board is full again at " << c << "," << r;
}

TEST_F(PuzzleTest, AClearDuringARefillIsQueuedAndRefilledAfterIt) {
    SetBoard(std::vector<std::string>(30, "Heart_Red"));
    // Ten pieces of columns 0 and 1, then two of column 5 while the first refill runs.
    TracePieces({{0, 0}, {0, 1}, {0, 2}, {0, 3}, {0, 4}, {1, 4}, {1, 3}, {1, 2}, {1, 1}, {1, 0}});
    // At one piece per frame, ten pieces keep the refill running long enough for the next chain to
    // be traced.
    ASSERT_TRUE(pm->isCreatePiece);
    // This makes the latest chain 2 before the queued set is worked out. The first set gains 20 x
    // 20 / 1000 = 0.4, the queued one (2 + 2) squared / 1000 = 0.016.
    TracePieces({{5, 0}, {5, 1}});
    EXPECT_TRUE(pm->isCreatePiece) << "the second clear came while the first refill ran";
    EXPECT_EQ(pm->piecePointQueue.size(), 1u) << "its set waits in the queue";
    ASSERT_TRUE(Settle());
    // The new pieces are the last twelve children, in creation order.
    auto kids = LiveChildren(pm->puzzleBoard.get());
    ASSERT_EQ(kids.size(), 30u);
    std::vector<float> xs;
    // Twelve of the thirty pieces are new, so they begin at index 18.
    for (size_t i = 18; i < 30; ++i) xs.push_back(kids[i]->localPosition().x);
    for (size_t i = 0; i < 10; ++i)
        EXPECT_NE(xs[i], PuzzleConst::ColumnX(5)) << "the first set comes first, piece " << i + 1;
    EXPECT_EQ(xs[10], PuzzleConst::ColumnX(5)) << "then the queued set";
    EXPECT_EQ(xs[11], PuzzleConst::ColumnX(5)) << "then the queued set";
    // First set: m = 10 + 10; the queued set starts m at the latest chain's 2: m = 4.
    EXPECT_NEAR(pm->heart, 0.4f + 0.016f, 1e-6) << "gauge gains of both sets";
    EXPECT_EQ(PuzzleManager::Current()->clearPiece, 12);
}

TEST_F(PuzzleTest, IconFourteenRaisesTheGaugeGain) {
    // Set after the scene has started, so the icon must be read when the gain is worked out, not
    // when the play opens.
    SaveData::Instance().setIconId = 14;
    SetBoard(std::vector<std::string>(30, "Heart_Red"));
    TracePieces({{0, 0}, {0, 1}, {0, 2}, {0, 3}, {0, 4}});
    ASSERT_TRUE(Settle());
    // The same m of 10 as for any clear of five, with the factor 1.3 in place of 1.
    EXPECT_FLOAT_EQ(pm->heart, 0.13f) << "1.3 x 100 / 1000 for a clear of 5";
}

TEST_F(PuzzleTest, APieceTaggedChangeStaysChangeAtRest) {
    GameObject* p = At(2, 2);
    ASSERT_NE(p, nullptr);
    p->tag = "change";
    // The piece is already at rest, so these frames give the resting check its chance to overwrite
    // the tag.
    h.Step(5);
    EXPECT_EQ(p->tag, "change") << "a piece being replaced is not taken as resting";
}

}  // namespace
