// A recorded busy play (the benchmark's bot: a chain traced every few frames, every bomb tapped,
// seed 12) replays to the score, figures and board recorded with it, 3,000 frames in (about 47 s of
// play, 300 chains and 36 bombs): the engine's caches and shortcuts change nothing a play can see.
// The expected dump was written by the game before those caches, with the command below. The whole
// play (to its end) then comes out byte for byte the same whatever the heap looks
// like: a colour change once took a piece that fell in for one already walked when the piece got
// the memory of one destroyed before it, which made the end depend on the allocator.
// To record again after a deliberate change of the rules:
//   build/bench/bench_play --benchmark_filter=draw:0 --record=tests/fixtures/replays/busy_play.txt
//   build/game --headless --scene puzzle --seed 12 --frames 3000
//              --replay tests/fixtures/replays/busy_play.txt
//              --dump-json tests/fixtures/replays/busy_play.dump.json
#include <gtest/gtest.h>

#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>

#include "platform/files.h"
#include "support/harness.h"

namespace {

TEST(PuzzleReplayFixed, ABusyRecordedPlayReachesItsRecordedScoreAndBoard) {
    const std::string fixtures = std::string(GAME_TEST_FIXTURES) + "/replays/";
    auto expectedText = platform::ReadWholeFile(fixtures + "busy_play.dump.json");
    ASSERT_TRUE(expectedText.has_value()) << "fixtures in " << fixtures;
    const auto expected = nlohmann::ordered_json::parse(*expectedText);
    test::TempDir dir;
    const std::string out = dir.path() + "/dump.json";
    const std::string cmd = "'" + std::string(GAME_BINARY_DIR) +
                            "/game' --headless --scene puzzle --seed 12 --replay '" + fixtures +
                            "busy_play.txt' --frames 3000 --data-dir '" + dir.path() +
                            "/data' --dump-json '" + out + "' > /dev/null 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    auto gotText = platform::ReadWholeFile(out);
    ASSERT_TRUE(gotText.has_value());
    const auto got = nlohmann::ordered_json::parse(*gotText);
    EXPECT_EQ(got["score"], 352380) << "the recorded score";
    for (const char* key :
         {"score", "addScore", "maxCombo", "clearPiece", "bomUseCount", "blockerVanishCount", "tikectCount",
          "nowSeconds", "heart", "_FillAmount", "pieceChain", "formBonus"})
        EXPECT_EQ(got[key], expected[key]) << key;
    ASSERT_EQ(got["board"].size(), expected["board"].size()) << "pieces on the board";
    for (size_t i = 0; i < expected["board"].size(); ++i)
        EXPECT_EQ(got["board"][i], expected["board"][i]) << "board child " << i;
}

// The whole play, to the hand-over to the result screen, twice: once as usual and once with the
// allocator's per-thread cache off and a long variable in the environment (another heap layout).
TEST(PuzzleReplayFixed, TheWholeBusyPlayEndsAlikeUnderTwoHeapLayouts) {
    const std::string fixtures = std::string(GAME_TEST_FIXTURES) + "/replays/";
    test::TempDir dir;
    auto run = [&](const std::string& name, const std::string& environment) {
        const std::string out = dir.path() + "/" + name + ".json";
        const std::string cmd = environment + " '" + std::string(GAME_BINARY_DIR) +
                                "/game' --headless --scene puzzle --seed 12 --replay '" + fixtures +
                                "busy_play.txt' --data-dir '" + dir.path() + "/" + name + "' --dump-json '" +
                                out + "' > /dev/null 2>&1";
        EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
        return platform::ReadWholeFile(out).value_or("");
    };
    const std::string plain = run("plain", "");
    const std::string other =
        run("other",
            "env GLIBC_TUNABLES=glibc.malloc.tcache_count=0 GAME_TEST_PADDING=" + std::string(4000, 'x'));
    ASSERT_FALSE(plain.empty());
    EXPECT_EQ(other, plain) << "the same play under another heap layout";
    const auto got = nlohmann::ordered_json::parse(plain);
    EXPECT_EQ(got["finishFlag"], true) << "the play ended";
    EXPECT_EQ(got["startFlag"], false) << "and was handed over";
    EXPECT_EQ(got["score"], 396520) << "the score of the whole play";
    EXPECT_EQ(got["clearPiece"], 2391);
}

}  // namespace
