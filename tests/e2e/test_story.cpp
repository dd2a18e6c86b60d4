// The story in the whole game, driven as QA drives it: the prologue from its first line to the
// home screen, the skip, and a story told beside the board until the play's time is up.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/engine.h"
#include "platform/files.h"
#include "platform/resources.h"
#include "story/scenario_reader.h"
#include "support/programs.h"

namespace {

namespace fs = std::filesystem;

// Each test gets its own fixture object, and with it a temporary folder holding a returning
// player's data. The game runs as a separate program; the tests see it only through its exit code,
// error output, log and dumps.
class StoryDrive : public ::testing::Test {
  protected:
    platform::Engine engine_;  // reads the shipped scenarios as a running game does
    void SetUp() override {
        ASSERT_TRUE(fs::exists(test::ProgramPath("game"))) << "the game is not built";
        // A writable array, because mkdtemp replaces the X's in place with the name it made.
        char pattern[] = "/tmp/game-story-test-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir_ = pattern;
        std::string error;
        ASSERT_TRUE(test::WriteReturningPlayer(Path("data"), &error)) << error;
    }
    void TearDown() override {
        // With an error code, remove_all reports a failure instead of throwing out of the
        // teardown.
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    std::string Path(const std::string& name) const { return dir_ + "/" + name; }

    /// Runs the game headless on its own data directory (and its own embedded server).
    int Game(const std::string& script, const std::vector<std::string>& args) {
        // The error output is kept in err_ and replaced by each run, so a failed assertion on the
        // exit code can print it.
        test::ProgramResult r = test::RunGameScript(Path("data"), script, args);
        err_ = r.err;
        return r.code;
    }
    std::string Log() const { return platform::ReadWholeFile(Path("data/game.log")).value_or(""); }
    nlohmann::json Json(const std::string& name) const {
        auto text = platform::ReadWholeFile(Path(name));
        // EXPECT and not ASSERT, which cannot be used in a function that returns a value. The test
        // goes on with JSON null after the failure is recorded.
        EXPECT_TRUE(text.has_value()) << name << " was not written";
        return nlohmann::json::parse(text.value_or("null"), nullptr, false);
    }

    std::string dir_, err_;
};

// A player's walk through a scenario: a tap for each line once it is typed, the first choice each
// time, and the branch skipping of the player, so the script follows the file as it changes.
std::string WalkThrough(const std::string& file) {
    auto text = platform::Resources::LoadText("Scenarios/" + file);
    // An empty script tells the caller that the scenario could not be loaded.
    if (!text) return "";
    std::string script = "until object TapArea\n";
    std::string skipping;
    for (const std::string& line : scenario::SplitLines(*text)) {
        const auto f = scenario::SplitFields(line);
        // While a label is set, lines are dropped until the one that is its target. That line only
        // ends the skipping and adds no step itself, as the continue covers it too.
        if (!skipping.empty()) {
            if (scenario::IsBranchTarget(f, skipping)) skipping.clear();
            continue;
        }
        if (f[0] == "セリフ") {
            // The 400 frames let the text finish typing, so that the tap moves on to the next
            // line.
            script += "frames 400\ntap TapArea\n";
        } else if (f[0] == "選択肢" && f.size() >= 5 && f[1] == "表示") {
            // The third field serves twice: as the text of the first choice to tap, and as the
            // label whose branch is read next. The lines before that label are skipped, just as
            // the player skips them.
            script += "until object Choice1 600\nframes 30\ntap-text " + f[2] + "\nframes 90\n";
            skipping = f[2];
        } else if (f[0] == "ジャンプ" && f.size() >= 3 && f[1] == "START") {
            // A jump needs no tap; only the lines up to its target are left out.
            skipping = f[2];
        }
    }
    return script;
}

TEST_F(StoryDrive, ThePrologueReadsFromTheHomeScreenToItsEndAndBack) {
    std::string script =
        "until object PrologeButton 3000\nframes 60\ntap PrologeButton\n"
        "expect-label Discription プロローグを閲覧しますか？\ndialog yes\nuntil scene Adventure 600\n";
    const std::string walk = WalkThrough("Prologue");
    ASSERT_FALSE(walk.empty());
    // The home scene being active is not the end of the wait: its button has to be there too
    // before the state is dumped.
    script += walk + "until scene CharacterSelect 1200\nuntil object PrologeButton 3000\ndump " +
              Path("home.json") + "\n";
    ASSERT_EQ(Game(script, {"--scene", "CharacterSelect", "--seed", "3"}), 0) << err_;
    EXPECT_EQ(Json("home.json")["scene"], "CharacterSelect");
    // A refused line is logged under the scenario's path followed by a colon, so finding no such
    // prefix means that none was refused.
    EXPECT_EQ(Log().find("Scenarios/Prologue:"), std::string::npos) << "no line of the prologue was refused";
    EXPECT_EQ(Log().find("シナリオファイルが見つかりません。"), std::string::npos);
}

TEST_F(StoryDrive, ATutorialStoryFromTheTutorialDialogAndTheSkipHome) {
    const std::string script =
        "until object TutorialButton 3000\nframes 60\ntap TutorialButton\nuntil object TutorialDialog(Clone) "
        "300\n"
        "frames 30\ntap-text ピースをつなげて消そう\nframes 30\nexpect-label Heading "
        "ピースをつなげて消そう\n"
        "tap-text もどる\nframes 30\ndrag 180 420 180 120 12\nframes 60\ntap-text 1. つなげて消そう\n"
        "until scene Adventure 600\nuntil object TapArea\nframes 400\n"
        "expect-label MessageText パズル部の特訓、第1回！ 先生はわたし、るぴなだよ！\ntap SkipButton\n"
        "expect-label Title 物語の中断\ndialog yes\nuntil scene CharacterSelect 600\n";
    // The exit code carries the script's own checks: a label that differs or a wait that runs out
    // makes it non-zero.
    ASSERT_EQ(Game(script, {"--scene", "CharacterSelect", "--seed", "4"}), 0) << err_;
    EXPECT_EQ(Log().find("Scenarios/Tutorial1:"), std::string::npos);
}

TEST_F(StoryDrive, EveryScenarioReadsThroughInTheStoryScene) {
    // Every shipped story is read to its end, and the end leads home.
    for (const char* file : {"Tutorial1", "Tutorial4", "Rupina2", "Nerika3", "Yunon1"}) {
        const std::string script = WalkThrough(file) + "frames 300\ndump " + Path("end.json") + "\n";
        // The program takes a story by number while the walk is built from its file name, so the
        // list is used to translate.
        const std::string list = platform::Resources::LoadText("Scenarios/ScenarioList.tsv").value_or("");
        // Stays -1 when the file is not listed, which the check below reports before a game is
        // started.
        int number = -1;
        for (const auto& e : scenario::ParseList(list))
            if (e.file == file) number = e.scenarioNumber;
        ASSERT_GE(number, 0) << file;
        // Must pass before the dump is read: end.json lies outside the data folder and is not
        // removed between stories, so a failed run could leave the previous story's.
        ASSERT_EQ(Game(script, {"--scene", "Adventure", "--seed", "2", "--story", std::to_string(number)}), 0)
            << file << ": " << err_;
        EXPECT_EQ(Json("end.json")["scene"], "CharacterSelect") << file << " ends at home";
        EXPECT_EQ(Log().find(std::string("Scenarios/") + file + ":"), std::string::npos) << file;
        std::error_code ec;
        // Gives the next story a log of its own. The returning player's data goes too, so later
        // stories start on an empty data folder.
        fs::remove_all(Path("data"), ec);
    }
}

TEST_F(StoryDrive, AStoryBesideTheBoardRunsUntilTheTimeIsUp) {
    // Two dumps from one run: the first with the story's box beside the running board, the second
    // once the result screen has come.
    const std::string script =
        "until scene puzzle\nuntil object StoryMessageBox 300\nframes 400\nscreenshot " + Path("mid.png") +
        "\ndump " + Path("mid.json") + "\nuntil object ResultScreen 6000\ndump " + Path("end.json") + "\n";
    ASSERT_EQ(Game(script, {"--scene", "puzzle", "--story", "4", "--seed", "5"}), 0) << err_;
    nlohmann::json mid = Json("mid.json");
    EXPECT_TRUE(mid["puzzle"]["startFlag"].get<bool>()) << "the play runs with the story";
    nlohmann::json end = Json("end.json");
    EXPECT_TRUE(end["puzzle"]["finishFlag"].get<bool>());
    // In the story scene the end leads home; here the play decides when to leave, so the scene
    // must still be the puzzle.
    EXPECT_EQ(end["scene"], "puzzle") << "the story's end changes no scene";
    const std::string log = Log();
    EXPECT_EQ(log.find("シナリオファイルが見つかりません。"), std::string::npos);
    EXPECT_EQ(log.find("Scenarios/Nerika1:"), std::string::npos);
    // Shows only that a picture of some size was written, not what is on it; file_size throws if
    // there is none.
    EXPECT_GT(fs::file_size(Path("mid.png")), 1000u);
}

}  // namespace
