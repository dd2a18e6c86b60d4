// `game --drive`: scripts of steps run against the whole game, as QA runs them.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "platform/files.h"
#include "support/programs.h"

namespace {

namespace fs = std::filesystem;

class Drive : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(fs::exists(test::ProgramPath("game"))) << "the game is not built";
        char pattern[] = "/tmp/game-drive-test-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

    std::string Path(const std::string& name) const { return dir_ + "/" + name; }

    /// Runs the game headless on its own data directory (and its own embedded server).
    test::ProgramResult Game(const std::string& script, std::vector<std::string> args) const {
        return test::RunGameScript(Path("data"), script, args);
    }

    nlohmann::json Json(const std::string& name) const {
        auto text = platform::ReadWholeFile(Path(name));
        EXPECT_TRUE(text.has_value()) << name << " was not written";
        return nlohmann::json::parse(text.value_or("null"), nullptr, false);
    }

    std::string dir_;
};

// A whole play from the puzzle scene to the result screen: a traced chain scores, the result
// screen tallies it into the record, its ranking button asks and answers through dialogs, and the
// dumps carry the scene, the dialogs, the record, the preferences and the play.
TEST_F(Drive, PlaysAWholePlayToTheResultScreenAndDumps) {
    const std::string script =
        "until scene puzzle\n"
        "frames 200\n"
        "dump " +
        Path("mid.json") +
        "\n"
        "# four reds along the bottom row of this seed's board\n"
        "drag 126 508 234 508 12\n"
        "until object ResultScreen 5000\n"
        "frames 120\n"
        "tap-text ランキングに反映\n"
        "dump " +
        Path("asked.json") +
        "\n"
        "dialog yes\n"
        "dialog close\n"
        "frames 30\n"
        "screenshot " +
        Path("end.png") +
        "\n"
        "dump " +
        Path("end.json") + "\n";
    auto r = Game(script, {"--scene", "puzzle", "--seed", "7"});
    ASSERT_EQ(r.code, 0) << r.err;

    nlohmann::json mid = Json("mid.json");
    ASSERT_TRUE(mid.is_object());
    EXPECT_EQ(mid["scene"], "puzzle");
    ASSERT_TRUE(mid.contains("puzzle"));
    EXPECT_TRUE(mid["puzzle"]["startFlag"].get<bool>());
    EXPECT_EQ(mid["puzzle"]["board"].size(), 30u) << "the board is full before the first chain";

    nlohmann::json asked = Json("asked.json");
    ASSERT_EQ(asked["dialogs"].size(), 1u);
    EXPECT_EQ(asked["dialogs"][0], "BasicDialog(Clone)");

    nlohmann::json end = Json("end.json");
    ASSERT_TRUE(end.is_object());
    EXPECT_EQ(end["scene"], "puzzle");
    EXPECT_TRUE(end["dialogs"].empty()) << "both dialogs were answered";
    const int score = end["puzzle"]["score"].get<int>();
    EXPECT_GT(score, 0) << "the traced chain scored";
    EXPECT_TRUE(end["puzzle"]["finishFlag"].get<bool>());
    EXPECT_EQ(end["record"]["rupinaSumScore"].get<int>(), score) << "the result screen tallied the play";
    EXPECT_TRUE(end["record"]["RewordGetSaved"].is_object()) << "the record is in its readable form";
    EXPECT_TRUE(end["prefs"].is_object());
    EXPECT_TRUE(fs::file_size(Path("end.png")) > 1000) << "a screenshot was drawn";
}

// A tap step waits for its button to take the tap and goes on once it did: the gallery's button
// counts the click before the next step reads the count.
TEST_F(Drive, ATapStepTapsWhatTakesTheTap) {
    auto r = Game(
        "tap-text ふつう\n"
        "frames 1\n"
        "expect-label Clicks 押した回数 1\n"
        "tap NormalButton\n"
        "frames 1\n"
        "expect-label Clicks 押した回数 2\n",
        {"--scene", "Gallery"});
    EXPECT_EQ(r.code, 0) << r.err;
}

// A key step presses the key as the window would: Escape answers "no" to the result screen's
// ranking question, and leaves the result screen as it is.
TEST_F(Drive, AKeyStepPressesEscapeOnTheTopmostDialog) {
    auto r = Game(
        "until object ResultScreen 5000\n"
        "frames 120\n"
        "tap-text ランキングに反映\n"
        "until object BasicDialog(Clone)\n"
        "frames 30\n"
        "dump " +
            Path("asked.json") +
            "\n"
            "key Escape\n"
            "frames 30\n"
            "dump " +
            Path("answered.json") + "\n",
        {"--scene", "puzzle", "--seed", "7"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(Json("asked.json")["dialogs"].size(), 1u);
    EXPECT_TRUE(Json("answered.json")["dialogs"].empty()) << "Escape answered the question";
    EXPECT_EQ(Json("answered.json")["scene"], "puzzle") << "and did not pause or leave anything";
}

// A caption that lies in its button's tap area is tapped as the button: once the first start's
// notices are answered, "アイコン" under its round button opens the icon list.
TEST_F(Drive, ATapOnACaptionPressesItsButton) {
    auto r = Game(
        "until object PuzzleButton 3600\n"
        "frames 120\n"
        "dialog close\n"
        "dialog close\n"
        "type なまえ\n"
        "dialog close\n"
        "tap-text アイコン\n"
        "until object IconDialog(Clone) 60\n",
        {"--scene", "CharacterSelect"});
    EXPECT_EQ(r.code, 0) << r.err;
}

// Outside a play, --dump-json writes the game's state rather than the play's.
TEST_F(Drive, DumpJsonOutsideAPlayWritesTheGameState) {
    auto r = Game("frames 3\n", {"--scene", "Gallery", "--dump-json", Path("state.json")});
    ASSERT_EQ(r.code, 0) << r.err;
    nlohmann::json state = Json("state.json");
    EXPECT_EQ(state["scene"], "Gallery");
    EXPECT_FALSE(state.contains("puzzle"));
    EXPECT_TRUE(state["record"].is_object());
}

// A step that cannot be done (or read) ends the run with exit status 3 and FILE:LINE: reason.
TEST_F(Drive, AStepThatCannotBeDoneExitsThreeWithItsLine) {
    struct Case {
        const char* script;
        std::vector<std::string> args;
        const char* where;
        const char* reason;
    } cases[] = {
        {"frames 1\nfly away\n", {"--scene", "puzzle"}, ":2: ", "unknown step \"fly\""},
        {"frames x\n", {"--scene", "puzzle"}, ":1: ", "frames N"},
        {"# comment\n\ndialog maybe\n", {"--scene", "puzzle"}, ":3: ", "dialog yes"},
        {"frames 2\ntap NoSuchObject\n", {"--scene", "puzzle"}, ":2: ", "no active object \"NoSuchObject\""},
        {"until scene CharacterSelect 20\n",
         {"--scene", "puzzle"},
         ":1: ",
         "was not reached after 20 frames"},
        {"tap-text 存在しないボタン\n", {"--scene", "puzzle"}, ":1: ", "no active button or label shows"},
        // A tap that would do nothing: on a button that takes none, on a plain label.
        {"frames 2\ntap DisabledButton\n",
         {"--scene", "Gallery"},
         ":2: ",
         "the button \"DisabledButton\" takes no tap"},
        {"frames 2\ntap-text 無効\n",
         {"--scene", "Gallery"},
         ":2: ",
         "the button \"DisabledButton\" takes no tap"},
        {"tap-text ふつう\ntap-text 押した回数 1\n",
         {"--scene", "Gallery"},
         ":2: ",
         "the tap on \"Clicks\" lands on nothing"},
        {"until scene puzzle\nexpect-label ScoreText 12345\n",
         {"--scene", "puzzle"},
         ":2: ",
         "expected \"12345\""},
        // The first start's notices cover the home screen's buttons.
        {"until object PuzzleButton 3600\nframes 120\ntap-text アイコン\n",
         {"--scene", "CharacterSelect"},
         ":3: ",
         "\"IconButton\" is covered by"},
        {"frames 1\nkey Space\n", {"--scene", "puzzle"}, ":2: ", "expected \"key Escape"},
        {"frames 10\nframes 1000\n",
         {"--scene", "puzzle", "--frames", "50"},
         ":2: ",
         "before the script did"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        auto r = Game(c.script, c.args);
        EXPECT_EQ(r.code, 3) << r.err;
        EXPECT_NE(r.err.find("drive.txt" + std::string(c.where)), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
    }
}

}  // namespace
