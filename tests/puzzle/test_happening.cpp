// Happenings: the markers and their spacing, every kind's effect and its undoing, the timed
// changes that add up and survive the pause, the chain being traced left alone, and icon 20.
#include <gtest/gtest.h>

#include <set>

#include "flow/play_session.h"
#include "puzzle/happening.h"
#include "puzzle_fixture.h"
#include "ui/menu_dialog.h"

using namespace puzzletest;

namespace {

// Counts the board's direct children that are active, not about to be destroyed and accepted by
// the given test. Replaced pieces can stay in the tree for a moment, so a plain child count would
// be too high.
int CountWhere(GameObject* board, const std::function<bool(GameObject*)>& f) {
    int n = 0;
    for (const auto& c : board->children())
        if (!c->destroyRequested() && c->activeSelf() && f(c.get())) ++n;
    return n;
}
bool Has(GameObject* o, const char* part) {
    return o->name.find(part) != std::string::npos;
}

// The fixture silences markers and blockers so that a test meets just the happenings it starts
// itself, either through the tick with Fire or directly with StartNow.
class HappeningTest : public PuzzleTest {
  protected:
    void SetUp() override {
        // The base set-up comes first because it provides the manager that the next lines change.
        PuzzleTest::SetUp();
        pm->happningTime = {0, 0, 0};            // no marker fires by itself
        PlaySession::Current().blokLess = true;  // and no blocker timer
    }
    // The forced kind is static and would otherwise carry over into the next test, where the
    // random draw has to be free.
    void TearDown() override { Happening::SetForcedKind(0); }
    /// Fires the happening of marker 0 as the tick does, as kind `kind`.
    void Fire(int kind) {
        Happening::SetForcedKind(kind);
        pm->happningTime[0] = 2.0f;  // above any fill, also after time was added
        // Clearing the waiting time lifts the pause kept between two happenings, so the marker
        // fires in the very next frame. The manager marks a used marker by setting its level to 0,
        // which the check below relies on.
        pm->HappningWaitTime = 0;
        h.Step();
        ASSERT_EQ(pm->happningTime[0], 0) << "the marker fired, kind " << kind;
    }
    /// Starts a happening of kind `kind` at once, as marker 0's, also while a chain is traced
    /// (which the tick waits for): as when the finger starts a chain while one is running.
    void StartNow(int kind) {
        Happening::SetForcedKind(kind);
        // The routine is stored in slot 0, just as the tick would do for marker 0, so RunToEnd can
        // wait for it.
        pm->HappningAction[0] = pm->StartRoutine(pm->HappninngEventAction());
    }
    // The default of 2000 frames is about 33 seconds, well over the longest timed kind with its
    // 15. The result is false if the routine is still running by then, so callers assert it.
    bool RunToEnd(size_t i = 0, int frames = 2000) {
        return h.StepUntil([&] { return !pm->HappningAction[i].running(); }, frames);
    }
    bool Icon(size_t i) { return pm->happeningEventIcon[i]->activeSelf(); }
};

TEST_F(HappeningTest, MarkersCloserThanATenthAreDroppedAndTheRestFireInOrder) {
    // Levels are fractions of the play time and need a distance of at least 0.1. The last one lies
    // 0.4 below the first, so it stays although the one between them is dropped.
    pm->PlaceHappeningMarkers({0.8f, 0.75f, 0.4f});
    EXPECT_EQ(pm->happningTime[0], 0.8f);
    EXPECT_EQ(pm->happningTime[1], 0) << "0.75 lies 0.05 below 0.8: dropped";
    EXPECT_FALSE(pm->happninngIcon[1]->activeSelf()) << "and its marker hidden";
    EXPECT_EQ(pm->happningTime[2], 0.4f);
    EXPECT_EQ(pm->happninngIcon[0]->rect.pivot.x, 0.8f) << "the marker sits at its level";
    PuzzleSound::ClearHistory();
    // Every happening here is kind 5, which adds five seconds to the clock. That is why the clock
    // is set anew before each marker instead of being left to run on.
    Happening::SetForcedKind(5);
    // The clock jumps to just above each marker and then to the end, instead of running 60 s.
    pm->nowSeconds = pm->seconds * 0.81f;
    ASSERT_TRUE(h.StepUntil([&] { return pm->happningTime[0] == 0; }, 120)) << "the first marker fires";
    EXPECT_NE(pm->happningTime[2], 0) << "before the second";
    pm->nowSeconds = pm->seconds * 0.41f;
    // The second marker gets more frames than the first, since the waiting time after the first
    // happening has to pass as well.
    ASSERT_TRUE(h.StepUntil([&] { return pm->happningTime[2] == 0; }, 400)) << "the second marker fires";
    pm->nowSeconds = std::min(pm->nowSeconds, 1.0f);
    ASSERT_TRUE(h.StepUntil([&] { return PuzzleManager::Current()->finishFlag; }, 600));
    EXPECT_EQ(PuzzleSound::CountOf("correct5"), 2) << "two happenings in the play";
    EXPECT_EQ(pm->happningTime, (std::array<float, 3>{0, 0, 0})) << "both markers used";
}

TEST_F(HappeningTest, TimedKindsChangeScoreAndComboAndUndoExactly) {
    // Each row gives the kind, the points added per link, the change to the combo, the status
    // icons that must show, and the duration in running seconds.
    struct Case {
        int kind;
        int32_t score;
        float combo;
        std::vector<size_t> icons;
        float seconds;
    } cases[] = {{6, 100, 0, {0}, 15},         {7, 0, 0.2f, {3}, 15}, {10, 200, -0.2f, {1, 5}, 10},
                 {11, -100, 0.4f, {2, 4}, 10}, {12, -50, 0, {2}, 10}, {13, 0, -0.1f, {5}, 10}};
    for (const Case& c : cases) {
        Fire(c.kind);
        EXPECT_EQ(h.Label("HappeningText"), Happening::TextOf(c.kind)) << "kind " << c.kind;
        EXPECT_EQ(pm->happningScoreUp, c.score) << "kind " << c.kind;
        EXPECT_FLOAT_EQ(pm->happningComboUp, c.combo) << "kind " << c.kind;
        for (size_t i : c.icons) EXPECT_TRUE(Icon(i)) << "kind " << c.kind << " shows status icon " << i;
        // Stops ten frames short of the end: 15 seconds are 900 frames, so 890 pass here with the
        // change still on, and the thirty frames allowed below must be enough to finish it.
        h.Step(static_cast<int>(c.seconds * 60) - 10);
        EXPECT_EQ(pm->happningScoreUp, c.score) << "kind " << c.kind << " still on just before its end";
        ASSERT_TRUE(RunToEnd(0, 30)) << "kind " << c.kind;
        EXPECT_EQ(pm->happningScoreUp, 0) << "kind " << c.kind << " undone";
        // The comparison is exact on purpose. A tiny rest left after adding and subtracting a
        // fraction such as 0.2 would stay in the combo for the remainder of the play.
        EXPECT_EQ(pm->happningComboUp, 0.0f) << "kind " << c.kind << " undone exactly";
        for (size_t i : c.icons) EXPECT_FALSE(Icon(i)) << "kind " << c.kind << " hides status icon " << i;
    }
}

TEST_F(HappeningTest, OverlappingChangesAddUpAndAChainScoresWithTheirSum) {
    Fire(11);  // -100 points per link
    pm->HappningWaitTime = 0;
    Happening::SetForcedKind(12);  // -50
    // Marker 1 has its own routine slot, so the second happening runs beside the first instead of
    // taking its place. Both must be undone separately, as the two waits below show.
    pm->happningTime[1] = 2.0f;
    h.Step();
    EXPECT_EQ(pm->happningScoreUp, -150) << "the two add up";
    SetBoard(std::vector<std::string>(30, "Heart_Red"));
    TracePieces({{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}});
    // ((1.1 + 0.4 - 1) x 4 + 1) x (4 x (100 - 150)): below zero.
    EXPECT_EQ(PuzzleManager::Current()->addScore, -600) << "a chain of 5 scores below zero";
    ASSERT_TRUE(RunToEnd(0) && RunToEnd(1));
    EXPECT_EQ(pm->happningScoreUp, 0) << "both undone";
    // Kinds 11 and 12 both light icon 2, so it has to be off once the later of them has ended.
    EXPECT_FALSE(Icon(2)) << "the shared status icon is hidden";
}

TEST_F(HappeningTest, APausedHappeningKeepsItsRemainingSeconds) {
    Fire(6);
    h.Step(300);  // 5 of its 15 seconds
    h.Tap(h.Find("PauseButton"));
    ASSERT_FALSE(PuzzleManager::Current()->startFlag);
    // These 1200 frames exceed the whole duration of 15 seconds, so a timer that ran on during the
    // pause would have undone the change by now.
    h.Step(1200);  // 20 seconds with the menu open
    EXPECT_EQ(pm->happningScoreUp, 100) << "still on after 25 seconds, 5 of them running";
    auto* menu = h.Find("MenuDialog(Clone)")->GetComponent<DialogSettingMenu>();
    ASSERT_NE(menu, nullptr);
    menu->OnTapCloseButton();
    // Nine more seconds make 5 + 9 = 14 running ones, one short of the end.
    h.Step(540);
    EXPECT_EQ(pm->happningScoreUp, 100) << "14 running seconds: not yet over";
    ASSERT_TRUE(RunToEnd(0, 120));
    EXPECT_EQ(pm->happningScoreUp, 0) << "over after its 15 running seconds";
}

TEST_F(HappeningTest, ColourChangesReplaceEveryPieceOfTheColourButTheChain) {
    const std::pair<int, std::pair<const char*, const char*>> kinds[] = {
        {1, {"Red", "Blue"}}, {2, {"Blue", "Green"}}, {3, {"Green", "Red"}}};
    for (const auto& [kind, colours] : kinds) {
        // NOTE: plain variables, not bindings: the lambdas below capture them.
        const char* const from = colours.first;
        const char* const to = colours.second;
        std::vector<std::string> b;
        // Two shapes alternate across the board, so the change is shown to go by colour and not by
        // shape.
        for (int i = 0; i < 30; ++i) b.push_back(std::string(i % 2 ? "Heart_" : "Pencil_") + from);
        SetBoard(b);
        // The last argument leaves the finger down, so the chain is still open when the happening
        // starts. It is closed by the release further down.
        TracePieces({{0, 0}, {0, 1}, {0, 2}}, false);
        ASSERT_TRUE(PuzzleManager::Current()->draging);
        // The chain is remembered by object, not by cell, so a replacement of the same name in the
        // same place would not pass as the original.
        std::set<GameObject*> chain = {At(0, 0), At(0, 1), At(0, 2)};
        StartNow(kind);
        // No frame has passed since the start: the routine runs up to its first wait at once, and
        // the flag must already be set then.
        EXPECT_TRUE(PuzzleManager::Current()->pieceChangingFlag)
            << "kind " << kind << ": pieces are changing";
        ASSERT_TRUE(RunToEnd());
        EXPECT_FALSE(PuzzleManager::Current()->pieceChangingFlag) << "kind " << kind;
        GameObject* board = pm->puzzleBoard.get();
        for (GameObject* c : chain) {
            EXPECT_FALSE(c->destroyRequested()) << "kind " << kind << ": a chain piece stays";
            EXPECT_TRUE(Has(c, from)) << "kind " << kind << ": " << c->name;
        }
        EXPECT_EQ(CountWhere(board, [&](GameObject* o) { return Has(o, from); }), 3)
            << "kind " << kind << ": only the chain keeps " << from;
        // Pieces being replaced carry the tag change and are left out, which makes 30 - 3 = 27 new
        // ones.
        EXPECT_EQ(CountWhere(board, [&](GameObject* o) { return Has(o, to) && o->tag != "change"; }), 27)
            << "kind " << kind << ": the others became " << to;
        h.Release(RootOf(0, 2));
        // Three pieces make two links, so the chain is worth (0.1 x 2 + 1) x (2 x 100) = 240, the
        // same as without a happening.
        EXPECT_EQ(PuzzleManager::Current()->addScore, 240)
            << "kind " << kind << ": the chain clears as traced";
        ASSERT_TRUE(Settle());
    }
}

TEST_F(HappeningTest, WildcardsGreyAndScrambleLeaveTheChainAlone) {
    // Kind 9 brings wildcards, 17 grey pieces and 14 the scramble. They share the set-up and the
    // chain checks, and each has its own count of what became of the other pieces.
    for (int kind : {9, 17, 14}) {
        SetBoard(std::vector<std::string>(30, "Ribbon_Green"));
        TracePieces({{2, 2}, {3, 2}, {4, 2}}, false);
        std::set<GameObject*> chain = {At(2, 2), At(3, 2), At(4, 2)};
        StartNow(kind);
        if (kind != 17) {
            EXPECT_TRUE(PuzzleManager::Current()->pieceChangingFlag) << "kind " << kind;
        }
        ASSERT_TRUE(RunToEnd());
        EXPECT_FALSE(PuzzleManager::Current()->pieceChangingFlag) << "kind " << kind;
        for (GameObject* c : chain) {
            EXPECT_FALSE(c->destroyRequested()) << "kind " << kind;
            EXPECT_EQ(c->name, "Ribbon_Green(Clone)") << "kind " << kind << ": a chain piece is untouched";
        }
        GameObject* board = pm->puzzleBoard.get();
        const int wild = CountWhere(board, [](GameObject* o) { return o->name == "Wildcard_Free(Clone)"; });
        const int grey = CountWhere(board, [](GameObject* o) { return o->name == "Ribbon_Gray(Clone)"; });
        const int same = CountWhere(board, [](GameObject* o) { return o->name == "Ribbon_Green(Clone)"; });
        if (kind == 9) {
            EXPECT_GE(wild, 1) << "wildcards appear";
            EXPECT_LE(wild, 7) << "at most seven";
            // Wildcards and untouched pieces together still fill all thirty places, so none was
            // added on top of a piece or left a gap.
            EXPECT_EQ(wild + same, 30) << "each took a piece's place";
        } else if (kind == 17) {
            EXPECT_GE(grey, 1) << "grey pieces appear";
            EXPECT_LE(grey, 10) << "at most ten";
            for (const auto& c : board->children())
                if (c->name == "Ribbon_Gray(Clone)") {
                    EXPECT_EQ(c->GetChild(0)->GetComponent<platform::Image>()->material,
                              pm->grayscaleMaterial)
                        << "a grey piece is drawn grey";
                }
        } else {
            // The three chain pieces are in this count too, so below 27 means that at least four
            // others changed. A scrambled piece may turn out the same as before, so an exact
            // number cannot be expected.
            EXPECT_LT(same, 27) << "scramble replaced some pieces";
            EXPECT_EQ(CountWhere(board, [](GameObject* o) { return o->tag == "change"; }), 0)
                << "every replaced piece is gone";
        }
        h.Release(RootOf(4, 2));
        EXPECT_EQ(PuzzleManager::Current()->addScore, 240)
            << "kind " << kind << ": the chain clears as traced";
        ASSERT_TRUE(Settle());
    }
}

TEST_F(HappeningTest, BombsBlockersTimeTicketsAndThePatch) {
    GameObject* board = pm->puzzleBoard.get();
    auto named = [&](const char* n) {
        return CountWhere(board, [n](GameObject* o) { return o->name == n; });
    };
    PuzzleSound::ClearHistory();
    Fire(4);
    ASSERT_TRUE(RunToEnd());
    EXPECT_EQ(named("Bom(Clone)"), 2) << "kind 4: two bombs";
    EXPECT_EQ(PuzzleSound::CountOf("blink1"), 2) << "each with its sound";
    Fire(15);
    ASSERT_TRUE(RunToEnd());
    EXPECT_EQ(named("Blocker(Clone)"), 2) << "kind 15: two blockers";
    const float left = pm->nowSeconds;
    Fire(5);
    // Fire runs one frame, which takes about 0.017 seconds off the clock; the tolerance covers
    // that.
    EXPECT_NEAR(pm->nowSeconds, left + 5, 0.05f) << "kind 5: five seconds more";
    Fire(8);
    EXPECT_GE(pm->tikectCount, 1) << "kind 8: one or two tickets";
    EXPECT_LE(pm->tikectCount, 2);
    EXPECT_TRUE(Icon(6)) << "the tickets status icon";
    Fire(16);
    GameObject* patch = pm->blockerEffect.get();
    EXPECT_TRUE(patch->activeSelf()) << "kind 16: the patch hides part of the board";
    // Ten frames short of the 300 that make up five seconds; the thirty frames allowed below then
    // reach past the end.
    h.Step(290);
    EXPECT_TRUE(patch->activeSelf()) << "still there before 5 seconds";
    ASSERT_TRUE(RunToEnd(0, 30));
    EXPECT_FALSE(patch->activeSelf()) << "gone after 5 seconds";
}

TEST_F(HappeningTest, ThePatchHidesPiecesWhereverItFallsAndReachesEveryRow) {
    SetBoard(std::vector<std::string>(30, "Heart_Red"));
    GameObject* patch = pm->blockerEffect.get();
    std::set<int> rowsHidden;
    for (int i = 0; i < 24; ++i) {
        // A fixed seed for each draw makes the 24 places vary among themselves but repeat from run
        // to run, so a failure can be reproduced by its number.
        platform::Random().Seed(100 + static_cast<uint64_t>(i));
        pm->nowSeconds = pm->seconds;  // the draws outlast one play
        Fire(16);
        h.Step(30);  // its entrance is over
        ASSERT_TRUE(patch->activeSelf());
        // The two opposite corners are converted to root coordinates, the same space as the cell
        // positions. This must wait until the entrance is over, as the patch has its final size
        // and place only then.
        const Vec2 lo = patch->LocalToRoot(-patch->rect.sizeDelta / 2);
        const Vec2 hi = patch->LocalToRoot(patch->rect.sizeDelta / 2);
        int hidden = 0;
        for (int c = 0; c < 6; ++c)
            for (int r = 0; r < 5; ++r) {
                const Vec2 p = RootOf(c, r);
                // A piece counts as hidden when its centre lies strictly inside the patch. Each
                // draw must cover at least 6 of the 30 cells, while the rows are gathered over all
                // draws.
                if (p.x > lo.x && p.x < hi.x && p.y > lo.y && p.y < hi.y) {
                    ++hidden;
                    rowsHidden.insert(r);
                }
            }
        EXPECT_GE(hidden, 6) << "draw " << i << ": the patch hides pieces, not the board's rim";
        ASSERT_TRUE(RunToEnd(0, 400));
    }
    EXPECT_EQ(rowsHidden, (std::set<int>{0, 1, 2, 3, 4})) << "every row can be hidden, the top ones too";
}

TEST_F(HappeningTest, AColourChangeAlsoChangesPiecesThatFallInWhileItWalks) {
    SetBoard(std::vector<std::string>(30, "Heart_Red"));
    StartNow(1);  // red to blue
    // Three frames bring the change under way without finishing it, so the pieces added next were
    // not on the board when it began.
    h.Step(3);
    // A refill drops red pieces in above the board while the walk is under way.
    for (int c = 0; c < 3; ++c) {
        // These pieces are added by hand in place of a real refill, so they need their manager
        // set. Being pencils on a board of hearts, they can be told apart from the others after
        // the change.
        GameObject* o = h.engine().Instantiate("Pencil_Red", pm->puzzleBoard.get());
        o->GetComponent<PuzzleDrag>()->SetManager(pm);
        o->SetLocalPosition({PuzzleConst::ColumnX(c), PuzzleConst::PUZZLE_ORIGIN_Y + 36});
    }
    ASSERT_TRUE(RunToEnd());
    GameObject* board = pm->puzzleBoard.get();
    EXPECT_EQ(CountWhere(board, [](GameObject* o) { return Has(o, "Red"); }), 0) << "no red piece is left";
    EXPECT_EQ(CountWhere(board, [](GameObject* o) { return Has(o, "Pencil_Blue"); }), 3)
        << "the pieces that fell in changed too";
}

TEST_F(HappeningTest, Icon20DrawsOnlyGoodKinds) {
    std::set<std::string> good, bad;
    // Kinds 1 to 11 count as good and 12 to 17 as bad. Kind 11 is on the good side although it
    // lowers the score, since it raises the combo. The kinds are recognised by their texts, so the
    // sizes checked below also need every text to be different.
    for (int k = 1; k <= 17; ++k) (k <= 11 ? good : bad).insert(Happening::TextOf(k));
    for (int icon : {20, 0}) {
        SaveData::Instance().setIconId = icon;
        std::set<std::string> seen;
        for (int i = 0; i < 120; ++i) {
            // No kind is forced here, so each start makes a real draw. The text is set before the
            // routine first waits, so the label can be read without stepping a frame.
            pm->StartRoutine(pm->HappninngEventAction());
            seen.insert(h.Label("HappeningText"));
        }
        int negatives = 0;
        for (const auto& t : seen) negatives += bad.count(t) ? 1 : 0;
        if (icon == 20) {
            EXPECT_EQ(negatives, 0) << "icon 20 never draws a negative kind";
            EXPECT_EQ(seen.size(), 11u) << "and draws every good one";
        } else {
            EXPECT_EQ(seen.size(), 17u) << "without it every kind is drawn";
        }
    }
}

}  // namespace
