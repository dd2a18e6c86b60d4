// The address opener's check and the engine's opener, and the leaderboard service with its
// recording file.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/engine.h"
#include "platform/files.h"
#include "platform/leaderboard.h"
#include "platform/log.h"
#include "platform/open_url.h"
#include "support/harness.h"

namespace {

// Exercises the address check, the engine's opener and the recording leaderboard through their
// public calls. The address tests go from the bare check to an engine whose opener has been
// replaced by one that remembers what it was given, so a refused address can be shown never to
// arrive there. The leaderboard tests write into a temporary folder, read the scores back through
// a second object, and then provoke refusals. Each test builds its own objects, so the tests can
// run in any order.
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
    // The prefix is 20 characters long, so these two lines try 2020 and 2120 characters. The
    // length limit therefore lies somewhere between them and is not pinned to an exact value here.
    EXPECT_TRUE(platform::IsOpenableUrl("https://example.com/" + std::string(2000, 'a')));
    EXPECT_FALSE(platform::IsOpenableUrl("https://example.com/" + std::string(2100, 'a'))) << "too long";
}

TEST(OpenUrl, TheOpenerInUseGetsOnlyCheckedAddresses) {
    platform::Engine engine;
    auto opener = std::make_shared<platform::LoggingUrlOpener>();
    platform::SetUrlOpener(engine, opener);
    platform::LogCapture log;
    EXPECT_TRUE(platform::OpenURL(engine, "https://example.com/store"));
    // The space alone is enough for a refusal, as in the "a b" row of the table above. The
    // opener's list below must still hold just the first address.
    EXPECT_FALSE(platform::OpenURL(engine, "https://example.com/; rm -rf ~"));
    EXPECT_EQ(opener->opened(), std::vector<std::string>{"https://example.com/store"});
    EXPECT_TRUE(log.Contains("OpenURL: https://example.com/store"));
    EXPECT_FALSE(log.Contains("rm -rf")) << "a refused address is not written to the log";
    platform::Engine other;
    EXPECT_NE(&platform::UrlOpenerInUse(other), opener.get()) << "each engine has its own opener";
}

TEST(Leaderboard, KeepsTheBestScoreOfEachBoardInItsFile) {
    test::TempDir dir;
    const std::string file = dir.path() + "/leaderboard.tsv";
    std::vector<bool> answers;
    {
        // The inner block ends this board's life before the file is read, so the text compared
        // below is what a finished run leaves behind.
        platform::RecordingLeaderboard board(file);
        for (int64_t score : {1200, 900, 3000})
            board.ReportScore("high", score, [&](bool ok) { answers.push_back(ok); });
        board.ReportScore("other", 5, [&](bool ok) { answers.push_back(ok); });
        EXPECT_EQ(board.reports().size(), 4u);
        EXPECT_EQ(board.best().at("high"), 3000);
    }
    // The 900 after 1200 is answered true as well: the answer says that the report was recorded,
    // not that it was a new best.
    EXPECT_EQ(answers, (std::vector<bool>{true, true, true, true}));
    EXPECT_EQ(platform::ReadWholeFile(file).value_or(""), "high\t3000\nother\t5\n");
    // A new run reads it back; a broken line is skipped and named in the log.
    ASSERT_TRUE(platform::WriteWholeFileAtomic(file, "high\t3000\nnot a line\nother\t5\n"));
    platform::LogCapture log;
    platform::RecordingLeaderboard again(file);
    EXPECT_EQ(again.best().size(), 2u);
    EXPECT_EQ(again.best().at("other"), 5);
    // The log counts lines from 1, so the broken second line is named as ":2:".
    EXPECT_TRUE(log.Contains(file + ":2:"));
}

TEST(Leaderboard, AReportThatCannotBeRecordedIsAnsweredFalse) {
    test::TempDir dir;
    std::vector<bool> answers;
    // Neither folder in this path exists, so the file cannot be created and the report has to
    // fail.
    platform::RecordingLeaderboard unwritable(dir.path() + "/missing/folder/leaderboard.tsv");
    unwritable.ReportScore("high", 10, [&](bool ok) { answers.push_back(ok); });
    EXPECT_TRUE(unwritable.best().empty()) << "nothing kept that was not recorded";
    platform::RecordingLeaderboard refusing;
    refusing.accept = false;
    refusing.ReportScore("high", 10, [&](bool ok) { answers.push_back(ok); });
    refusing.ReportScore("bad\nid", 10, [&](bool ok) { answers.push_back(ok); });
    EXPECT_EQ(answers, (std::vector<bool>{false, false, false}));
}

}  // namespace
