// The shop and the rewarded video in the built game, driven headless with `--drive` through the
// desktop's video overlay: a watched video grants one ticket, a skipped one none, and with
// `--no-video` every offer fails.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "platform/files.h"

namespace {

namespace fs = std::filesystem;

// Runs the built game as a separate process, feeds it a script, and judges the run by its exit
// status, its JSON dump and its log. SetUp makes a temporary folder for the files of one test, Run
// writes the script there, starts the game and parses the dump, and TearDown removes the folder.
// The tests supply only the steps in the middle of the script and the extra arguments. The game
// must already be built in GAME_BINARY_DIR.
class StoreDrive : public ::testing::Test {
  protected:
    void SetUp() override {
        game_ = std::string(GAME_BINARY_DIR) + "/game";
        ASSERT_TRUE(fs::exists(game_)) << "the game is not built: " << game_;
        // mkdtemp writes the generated name over the X characters, so this has to be a writable
        // array and not a pointer to a literal.
        char pattern[] = "/tmp/game-store-drive-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        // With an error code remove_all does not throw, so a folder that cannot be removed does
        // not fail the test.
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    std::string Path(const std::string& name) const { return dir_ + "/" + name; }

    /// Runs the script in the store gallery (whose first page is the shop) and returns the dump
    /// its last step writes; `status` is the exit status.
    nlohmann::json Run(const std::string& steps, const std::string& args, int* status) {
        // The closing frames are appended directly, so non-empty steps must end with a newline or
        // their last command would run into "frames 20".
        const std::string script = "frames 30\n" + steps + "frames 20\ndump " + Path("dump.json") + "\n";
        EXPECT_TRUE(platform::WriteWholeFileAtomic(Path("script.txt"), script));
        // The paths are quoted for the shell, while args is left bare so that it can be empty or
        // hold several options.
        const std::string command = "'" + game_ + "' --headless --scene StoreGallery --data-dir '" +
                                    Path("data") + "' --drive '" + Path("script.txt") + "' " + args +
                                    " >/dev/null 2>'" + Path("stderr") + "' </dev/null";
        // system returns a wait status, not an exit code. The code is taken out below, and -1
        // marks a shell that did not exit normally.
        const int rc = std::system(command.c_str());
        *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
        auto text = platform::ReadWholeFile(Path("dump.json"));
        EXPECT_TRUE(text.has_value()) << platform::ReadWholeFile(Path("stderr")).value_or("");
        // Parsing is told not to throw: an unreadable dump becomes JSON null and malformed text a
        // discarded value, so callers check the status before they use the result.
        return nlohmann::json::parse(text.value_or("null"), nullptr, false);
    }

    std::string game_, dir_;
};

constexpr const char* kOffer = "tap-text 動画を見る\ndialog yes\n";

TEST_F(StoreDrive, ASkippedVideoGrantsNothingAndAWatchedOneGrantsOneTicket) {
    int status = -1;
    // Both offers run in one process and on one record, so a final count of 1 shows that the
    // skipped video added nothing. The failure dialog is closed before the second offer.
    const std::string steps = std::string(kOffer) +
                              "until object RewardedVideo/SkipButton 120\n"
                              "frames 60\n"
                              "tap-text スキップ\n"
                              "frames 20\n"
                              "expect-label Discription 動画の再生に失敗しました…\n"
                              "dialog close\n"
                              "frames 20\n" +
                              kOffer +
                              "until object RewardedVideo/CloseButton 600\n"
                              "tap RewardedVideo/CloseButton\n"
                              "dialog close\n";
    nlohmann::json dump = Run(steps, "", &status);
    ASSERT_EQ(status, 0) << platform::ReadWholeFile(Path("stderr")).value_or("");
    EXPECT_EQ(dump["record"]["ticketCount"], 1) << "one ticket for the watched video, none for the skipped";
    EXPECT_EQ(dump["dialogs"], nlohmann::json::array({"ShopingDialog(Clone)"})) << "only the shop is left";
    const std::string log = platform::ReadWholeFile(Path("data/game.log")).value_or("");
    EXPECT_NE(log.find("the video was skipped"), std::string::npos);
    EXPECT_NE(log.find("the video was watched to the end after 6 s"), std::string::npos);
}

TEST_F(StoreDrive, WithoutAVideoTheOfferFailsAtOnce) {
    int status = -1;
    // The script has no step that waits for the overlay, because the failure dialog must follow
    // the confirmation directly.
    nlohmann::json dump = Run(
        std::string(kOffer) + "frames 20\nexpect-label Discription 動画の再生に失敗しました…\ndialog close\n",
        "--no-video", &status);
    ASSERT_EQ(status, 0) << platform::ReadWholeFile(Path("stderr")).value_or("");
    EXPECT_EQ(dump["record"]["ticketCount"], 0);
}

}  // namespace
