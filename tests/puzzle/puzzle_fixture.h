#pragma once
// A booted puzzle scene on the headless backend, with helpers to lay out a known board, find
// pieces by column and row, and trace chains with the pointer in board coordinates.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/engine.h"
#include "puzzle/bom_button.h"
#include "puzzle/puzzle_const.h"
#include "puzzle/puzzle_drag.h"
#include "puzzle/puzzle_manager.h"
#include "puzzle/puzzle_sound.h"
#include "puzzle/puzzle_vanishing.h"
#include "record/save_data.h"
#include "support/harness.h"
#include "ui/ui_factory.h"

namespace puzzletest {

using platform::GameObject;
using platform::Vec2;
using PV = PuzzleVanishing;

/// Local y of row r (0 = bottom) of a settled board.
inline float RowY(int r) {
    return PuzzleConst::FLOOR_TOP + PuzzleConst::PIECE_COLLIDER / 2 + r * PuzzleConst::PIECE_COLLIDER;
}

class PuzzleTest : public ::testing::Test {
  protected:
    explicit PuzzleTest(uint64_t seed = 7) : h(test::Harness::Options{true, seed, 540, 960}) {}

    void SetUp() override {
        h.BootGame("puzzle");
        ASSERT_TRUE(h.StepUntil([] { return PuzzleManager::Current() != nullptr; }, 10))
            << "the puzzle scene opens";
        pm = PuzzleManager::Current();
        ASSERT_TRUE(h.StepUntil([] { return PuzzleManager::Current()->startFlag; }, 200))
            << "the play starts after the lead-in";
        ASSERT_TRUE(Settle()) << "the fresh board comes to rest";
    }

    /// Runs frames until no refill is running and every board object is at rest.
    bool Settle(int maxFrames = 300) {
        return h.StepUntil(
            [&] {
                if (pm->isCreatePiece) return false;
                for (const auto& c : pm->puzzleBoard->children())
                    if (!c->destroyRequested() && (c->tag == "fall")) return false;
                return true;
            },
            maxFrames);
    }

    /// Replaces the board by these templates, row-major from the bottom row (6 per row), dropped
    /// in as the fresh fill does, and lets them settle. "-" leaves the place empty.
    void SetBoard(const std::vector<std::string>& names) {
        GameObject* board = pm->puzzleBoard.get();
        for (const auto& c : board->children()) platform::Destroy(c.get());
        h.Step();
        for (size_t i = 0; i < names.size(); ++i) {
            if (names[i] == "-") continue;
            const int c = static_cast<int>(i % 6), r = static_cast<int>(i / 6);
            GameObject* o = h.engine().Instantiate(names[i], board);
            if (auto* d = o->GetComponent<PuzzleDrag>()) d->SetManager(pm);
            if (auto* b = o->GetComponent<BomButton>()) b->SetManager(pm);
            o->SetLocalPosition({PuzzleConst::ColumnX(c), PuzzleConst::PUZZLE_ORIGIN_Y + r * 36.0f});
        }
        ASSERT_TRUE(Settle()) << "the laid-out board comes to rest";
    }

    /// The board object resting in column c, row r (0 = bottom), or null.
    GameObject* At(int c, int r) {
        for (const auto& o : pm->puzzleBoard->children()) {
            if (o->destroyRequested()) continue;
            Vec2 p = o->localPosition();
            if (p.x == PuzzleConst::ColumnX(c) && std::fabs(p.y - RowY(r)) < 1.0f) return o.get();
        }
        return nullptr;
    }
    /// Root position of a board-local point.
    Vec2 Root(Vec2 local) { return pm->puzzleBoard->LocalToRoot(local); }
    Vec2 RootOf(int c, int r) { return Root({PuzzleConst::ColumnX(c), RowY(r)}); }

    /// Piece route: press on the first cell, slide through the others, release on the last.
    void TracePieces(const std::vector<std::pair<int, int>>& cells, bool release = true) {
        h.Press(RootOf(cells[0].first, cells[0].second));
        for (size_t i = 1; i < cells.size(); ++i) {
            Vec2 a = RootOf(cells[i - 1].first, cells[i - 1].second),
                 b = RootOf(cells[i].first, cells[i].second);
            h.MoveTo(Vec2::Lerp(a, b, 0.6f));
            h.MoveTo(b);
        }
        if (release) h.Release(RootOf(cells.back().first, cells.back().second));
    }

    /// Board route: press in the left drag area beside row r0, then slide through the cells.
    void TraceBoard(int r0, const std::vector<std::pair<int, int>>& cells, bool release = true) {
        Vec2 start = Root({-125, RowY(r0)});
        h.Press(start);
        h.MoveTo(start + Vec2{6, 0});
        for (const auto& [c, r] : cells) h.MoveTo(RootOf(c, r));
        if (release) h.Release(RootOf(cells.back().first, cells.back().second));
    }

    test::Harness h;
    PuzzleManager* pm = nullptr;
};

}  // namespace puzzletest
