// The address opener's check, the leaderboard service and its recording file, and the resident
// component that reports to it.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/files.h"
#include "platform/leaderboard.h"
#include "platform/log.h"
#include "platform/open_url.h"
#include "results/send_leader_board.h"
#include "support/harness.h"

namespace {

TEST(OpenUrl, OnlyPlainWebAddressesAreOpened) {
    struct Case {
        const char* url;
        bool ok;
    } cases[] = {
        {"https://example.com/app?id=12&x=%E3%81%82#top", true},
        {"http://example.com", true},
        {"HTTPS://EXAMPLE.COM/", true},
        {"https://user@example.com:8080/path", true},
        {"", false},
        {"https://", false},
        {"https:///path", false},
        {"https://:8080/", false},
        {"ftp://example.com/", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"--help", false},
        {"-https://example.com", false},
        {"https://example.com/a b", false},
        {"https://example.com/$(reboot)`id`", false},
        {"https://example.com/\"quoted\"", false},
        {"https://example.com/a|b", false},
        {"https://example.com/\nsecond", false},
        {"https://example.com/\xE3\x81\x82", false},
    };
    for (const Case& c : cases) EXPECT_EQ(platform::IsOpenableUrl(c.url), c.ok) << c.url;
    EXPECT_TRUE(platform::IsOpenableUrl("https://example.com/" + std::string(2000, 'a')));
    EXPECT_FALSE(platform::IsOpenableUrl("https://example.com/" + std::string(2100, 'a'))) << "too long";
}

TEST(OpenUrl, TheOpenerInUseGetsOnlyCheckedAddresses) {
    auto opener = std::make_shared<platform::LoggingUrlOpener>();
    platform::SetUrlOpener(opener);
    platform::LogCapture log;
    EXPECT_TRUE(platform::OpenURL("https://example.com/store"));
    EXPECT_FALSE(platform::OpenURL("https://example.com/; rm -rf ~"));
    EXPECT_EQ(opener->opened(), std::vector<std::string>{"https://example.com/store"});
    EXPECT_TRUE(log.Contains("OpenURL: https://example.com/store"));
    EXPECT_FALSE(log.Contains("rm -rf")) << "a refused address is not written to the log";
    platform::SetUrlOpener(nullptr);
}

TEST(Leaderboard, KeepsTheBestScoreOfEachBoardInItsFile) {
    test::TempDir dir;
    const std::string file = dir.path() + "/leaderboard.tsv";
    std::vector<bool> answers;
    {
        platform::RecordingLeaderboard board(file);
        for (int64_t score : {1200, 900, 3000})
            board.ReportScore("high", score, [&](bool ok) { answers.push_back(ok); });
        board.ReportScore("other", 5, [&](bool ok) { answers.push_back(ok); });
        EXPECT_EQ(board.reports().size(), 4u);
        EXPECT_EQ(board.best().at("high"), 3000);
    }
    EXPECT_EQ(answers, (std::vector<bool>{true, true, true, true}));
    EXPECT_EQ(platform::ReadWholeFile(file).value_or(""), "high\t3000\nother\t5\n");
    // A new run reads it back; a broken line is skipped and named in the log.
    ASSERT_TRUE(platform::WriteWholeFileAtomic(file, "high\t3000\nnot a line\nother\t5\n"));
    platform::LogCapture log;
    platform::RecordingLeaderboard again(file);
    EXPECT_EQ(again.best().size(), 2u);
    EXPECT_EQ(again.best().at("other"), 5);
    EXPECT_TRUE(log.Contains(file + ":2:"));
}

TEST(Leaderboard, AReportThatCannotBeRecordedIsAnsweredFalse) {
    test::TempDir dir;
    std::vector<bool> answers;
    platform::RecordingLeaderboard unwritable(dir.path() + "/missing/folder/leaderboard.tsv");
    unwritable.ReportScore("high", 10, [&](bool ok) { answers.push_back(ok); });
    EXPECT_TRUE(unwritable.best().empty()) << "nothing kept that was not recorded";
    platform::RecordingLeaderboard refusing;
    refusing.accept = false;
    refusing.ReportScore("high", 10, [&](bool ok) { answers.push_back(ok); });
    refusing.ReportScore("bad\nid", 10, [&](bool ok) { answers.push_back(ok); });
    EXPECT_EQ(answers, (std::vector<bool>{false, false, false}));
}

TEST(SendLeaderBoard, ReportsThroughTheServiceAndLogsEachStep) {
    test::Harness h;
    auto board = std::make_shared<platform::RecordingLeaderboard>();
    platform::SetLeaderboardService(board);
    h.BootGame("Gallery");
    h.Step(2);
    platform::GameObject* manager = h.Find("Manager");
    ASSERT_NE(manager, nullptr);
    auto* send = manager->GetComponent<SendLeaderBoard>();
    ASSERT_NE(send, nullptr) << "on the resident object";
    EXPECT_TRUE(send->LeaderBoardAuthenticate());
    for (bool accept : {true, false}) {
        board->accept = accept;
        h.log().Clear();
        std::vector<bool> results;
        send->SendHighScore(4321, [&](bool ok) { results.push_back(ok); });
        EXPECT_EQ(results, std::vector<bool>{accept});
        std::vector<std::string> steps;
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
    platform::SetLeaderboardService(nullptr);
}

}  // namespace
