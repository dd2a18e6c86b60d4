// The resident reporter to the platform leaderboard: each report goes through the engine's
// leaderboard service, is logged step by step, and its answer reaches the caller.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/leaderboard.h"
#include "results/send_leader_board.h"
#include "support/harness.h"

namespace {

TEST(SendLeaderBoard, ReportsThroughTheServiceAndLogsEachStep) {
    test::Harness h;
    // Shared with the engine, so the test can change its answer and read what it received.
    auto board = std::make_shared<platform::RecordingLeaderboard>();
    platform::SetLeaderboardService(h.engine(), board);
    platform::GameObject* manager = h.engine().CreateObject("Manager");
    SendLeaderBoard::AddToManager(*manager);
    h.Step(1);
    auto* send = manager->GetComponent<SendLeaderBoard>();
    ASSERT_NE(send, nullptr);
    EXPECT_TRUE(send->LeaderBoardAuthenticate());
    // The same score is reported twice, accepted and then refused, so only the last log line and
    // the result may differ.
    for (bool accept : {true, false}) {
        board->accept = accept;
        // Drops the lines of the round before, so the steps belong to this report alone.
        h.log().Clear();
        std::vector<bool> results;
        // Collecting the answers in a list shows that the callback ran exactly once and, with no
        // step in between, before the call returned.
        send->SendHighScore(4321, [&](bool ok) { results.push_back(ok); });
        EXPECT_EQ(results, std::vector<bool>{accept});
        std::vector<std::string> steps;
        // Keeps only the four known messages, so other log lines cannot disturb the order check.
        for (const std::string& line : h.log().lines())
            if (line == "enter send high score" || line == "start report" || line == "success" ||
                line == "failed")
                steps.push_back(line);
        EXPECT_EQ(steps, (std::vector<std::string>{"enter send high score", "start report",
                                                   accept ? "success" : "failed"}))
            << "accept " << accept;
    }
    EXPECT_EQ(board->best().at(SendLeaderBoard::LEADERBOARD_ID), 4321);
    send->ShowLeaderBoardUI();
    EXPECT_EQ(board->shownCount(), 1);
}

}  // namespace
