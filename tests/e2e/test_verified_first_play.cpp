// A new player's very first play against a game-server that verifies entries by replaying them:
// a fresh installation starts on the home screen, takes the welcome, plays once and enters the
// ranking (the automatic entry of a new best, then the ranking button, twice). The one entry of
// that play is verified: the account made by the first upload got its seeds before the play, and
// the button sent no second entry on the same seed.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "support/harness.h"
#include "support/programs.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST(VerifiedFirstPlay, ANewPlayersFirstPlayIsVerifiedAndEnteredOnce) {
    ASSERT_TRUE(fs::exists(test::ProgramPath("game"))) << "the game is not built";
    test::TempDir dir;
    test::ServerProcess server(dir.path() + "/server.db", {"--verify", "async", "--verify-workers", "1"});
    ASSERT_TRUE(server.Start()) << server.error();
    const std::string script =
        "until scene CharacterSelect\n"
        "# the welcome, the day's bonus, the name\n"
        "dialog close\n"
        "dialog close\n"
        "type はじめて\n"
        "dialog close\n"
        "frames 60\n"
        "tap PuzzleButton\n"
        "until object PuzzleDialog(Clone)\n"
        "frames 30\n"
        "tap PuzzleDialog(Clone)/Window/StartButton\n"
        "until scene puzzle\n"
        "frames 200\n"
        "drag 126 508 234 508 12\n"
        "until object ResultScreen 5000\n"
        "frames 120\n"
        "tap-text ランキングに反映\n"
        "dialog yes\n"
        "dialog close\n"
        "frames 30\n"
        "tap-text ランキングに反映\n"
        "dialog yes\n"
        "dialog close\n"
        "frames 30\n";
    const auto played = test::RunGameScript(dir.path() + "/data", script,
                                            {"--scene", "CharacterSelect", "--server", server.Url()});
    ASSERT_EQ(played.code, 0) << played.err;

    // The replay runs behind the answer: wait until nothing is left unverified.
    test::ProgramResult ranking;
    for (auto until = std::chrono::steady_clock::now() + 120s; std::chrono::steady_clock::now() < until;) {
        ranking = server.Admin({"ranking", "today"});
        ASSERT_EQ(ranking.code, 0) << ranking.err;
        if (ranking.out.find("unverified") == std::string::npos) break;
        std::this_thread::sleep_for(100ms);  // paces the polls; the condition ends the wait
    }
    EXPECT_NE(ranking.out.find(": 1 entries\n1\t"), std::string::npos) << "shown in today's ranking\n"
                                                                       << ranking.out;
    EXPECT_NE(ranking.out.find("submissions of every day: 1 verified\n"), std::string::npos)
        << "one entry of the play, verified\n"
        << ranking.out;
}

}  // namespace
