// A recorded busy play (396 chains and 49 bombs by the benchmark's bot, seed 12) replays to the
// score, figures and board recorded with it: the engine's caches and shortcuts change nothing a
// play can see. If a deliberate change of the rules moves these figures, record the play again with
// `build/bench/bench_play --benchmark_filter=draw:0 --record=tests/fixtures/replays/busy_play.txt`
// (it writes busy_play.txt.dump.json beside it; rename it to busy_play.dump.json).
#include <gtest/gtest.h>

#include "platform/files.h"
#include "puzzle/puzzle_manager.h"
#include "puzzle/replay.h"
#include "support/harness.h"

namespace {

TEST(PuzzleReplayFixed, ABusyRecordedPlayEndsOnItsRecordedScoreAndBoard) {
    const std::string dir = std::string(GAME_TEST_FIXTURES) + "/replays/";
    auto text = platform::ReadWholeFile(dir + "busy_play.txt");
    auto expectedText = platform::ReadWholeFile(dir + "busy_play.dump.json");
    ASSERT_TRUE(text && expectedText) << "fixtures in " << dir;
    std::string error;
    auto events = PuzzleReplay::Parse(*text, "busy_play.txt", &error);
    ASSERT_TRUE(events.has_value()) << error;
    const auto expected = nlohmann::ordered_json::parse(*expectedText);

    test::Harness h(test::Harness::Options{true, 12, 540, 960});
    PuzzleReplay::Session s;
    s.SetEvents(*events);
    h.BootGame("puzzle");
    for (int frame = 0; frame < 20000 && (!PuzzleManager::finishFlag || PuzzleManager::startFlag); ++frame) {
        h.Step();
        s.AfterFrame(h.engine());
    }
    ASSERT_TRUE(s.replayDone()) << "every event was played";
    const auto got = PuzzleReplay::Dump();
    EXPECT_EQ(got["score"], 475720) << "the recorded score";
    EXPECT_EQ(got["score"], expected["score"]);
    for (const char* key : {"addScore", "maxCombo", "clearPiece", "bomUseCount", "blockerVanishCount",
                            "tikectCount", "heart", "_FillAmount"})
        EXPECT_EQ(got[key], expected[key]) << key;
    ASSERT_EQ(got["board"].size(), expected["board"].size()) << "pieces on the board";
    for (size_t i = 0; i < expected["board"].size(); ++i)
        EXPECT_EQ(got["board"][i], expected["board"][i]) << "board child " << i;
}

}  // namespace
