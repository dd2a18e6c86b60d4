// The backup across two installations, as a player does it: the game on one data directory backs
// up its record from the play's menu; the game on another restores it with the id and password
// shown, returns to the logo, and from then on holds the same record, its tickets and icons.
// Both talk to one game-server process started by the test.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/files.h"
#include "support/harness.h"
#include "support/programs.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kId = "E2eBackup001";
constexpr const char* kPassword = "E2ePassw0rd9";

class BackupDrive : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(fs::exists(test::ProgramPath("game"))) << "the game is not built";
        server_ = std::make_unique<test::ServerProcess>(Path("server.db"));
        ASSERT_TRUE(server_->Start()) << server_->error();
    }

    std::string Path(const std::string& name) const { return dir_.path() + "/" + name; }

    /// Runs the game headless from a play on data directory `data`, against the test's server.
    test::ProgramResult Game(const std::string& data, const std::string& script,
                             const std::string& size = "540x960", const std::string& scene = "puzzle") {
        return test::RunGameScript(
            Path(data), script,
            {"--scene", scene, "--seed", "3", "--size", size, "--server", server_->Url()});
    }
    nlohmann::json Json(const std::string& name) const {
        auto text = platform::ReadWholeFile(Path(name));
        EXPECT_TRUE(text.has_value()) << name << " was not written";
        return nlohmann::json::parse(text.value_or("null"), nullptr, false);
    }
    /// The record in a data directory's save file, as game-save decodes it.
    nlohmann::json SavedRecord(const std::string& data) {
        const test::ProgramResult r = test::RunProgram("game-save", {"decode", Path(data) + "/SaveData"});
        EXPECT_EQ(r.code, 0) << r.err;
        return nlohmann::json::parse(r.out, nullptr, false);
    }

    test::TempDir dir_;  // first, so that it is removed after the servers that use it
    std::unique_ptr<test::ServerProcess> server_;
};

TEST_F(BackupDrive, ABackupMadeOnOneDeviceRestoresOnAnotherWithTheSameRecord) {
    // Device A: a player with an account, tickets and three icons, one of them equipped.
    fs::create_directories(Path("a"));
    // The day's bonus and yesterday's ranking are taken already, so no daily dialog covers the screens.
    const test::ProgramResult later = test::RunProgram("game-save", {"time", "2099-01-01 00:00:00"});
    ASSERT_EQ(later.code, 0) << later.err;
    const std::string taken = later.out.substr(0, later.out.find('\n'));
    nlohmann::json record = {{"firstPlay", true},
                             {"getPlamiumTicketTime", taken},
                             {"getRankingItemTime", taken},
                             {"userId", kId},
                             {"password", kPassword},
                             {"playerName", "バックアップ"},
                             {"ticketCount", 345},
                             {"setIconId", 7},
                             {"IconGetIds", {{"2", true}, {"7", true}, {"31", true}}}};
    ASSERT_TRUE(platform::WriteWholeFileAtomic(Path("record.json"), record.dump()));
    const test::ProgramResult encoded = test::RunProgram("game-save", {"encode", Path("record.json")});
    ASSERT_EQ(encoded.code, 0) << encoded.err;
    ASSERT_TRUE(platform::WriteWholeFileAtomic(Path("a") + "/SaveData", encoded.out));

    const std::string backup =
        "until scene puzzle\n"
        "frames 200\n"
        "tap PauseButton\n"
        "frames 30\n"
        "tap BackupSaveButton\n"
        "until object BackupDialog(Clone) 600\n"
        "frames 30\n"
        "expect-label BackupDialog(Clone)/Window/IdFrame/IdField " +
        std::string(kId) +
        "\n"
        "expect-label BackupDialog(Clone)/Window/PasswordFrame/PasswordField " +
        kPassword +
        "\n"
        "screenshot " +
        Path("backup.png") +
        "\n"
        "dialog close\n"
        "frames 30\n";
    {
        const auto r = Game("a", backup);
        ASSERT_EQ(r.code, 0) << r.err;
    }
    EXPECT_TRUE(fs::exists(Path("backup.png")));

    // Device B: a fresh installation restores with what device A showed.
    fs::create_directories(Path("b"));
    const std::string restore = test::RestoreFormSteps(kId, kPassword) +
                                "frames 5\n"
                                "screenshot " +
                                Path("restore.png") +
                                "\n"
                                "tap LoadButton\n"
                                "until object BasicDialog(Clone) 600\n"
                                "frames 20\n"
                                "expect-label BasicDialog(Clone)/Window/Discription "
                                "バックアップの読み込みに成功しました！ タイトルへ戻ります。\n"
                                "dialog close\n"
                                "until scene Logo 600\n"
                                "frames 30\n"
                                "dump " +
                                Path("restored.json") + "\n";
    {
        const auto r = Game("b", restore, "540x1170");
        ASSERT_EQ(r.code, 0) << r.err;
    }
    const nlohmann::json dump = Json("restored.json");
    EXPECT_EQ(dump["scene"], "Logo");
    const nlohmann::json& restored = dump["record"];
    EXPECT_EQ(restored["userId"], kId);
    EXPECT_EQ(restored["password"], kPassword);
    EXPECT_EQ(restored["ticketCount"], 345);
    EXPECT_EQ(restored["setIconId"], 7);
    EXPECT_EQ(restored["IconGetIds"], record["IconGetIds"]);
    EXPECT_EQ(restored["playerName"], "バックアップ");

    // The restored record is device B's own now: its file holds it, and the game opened again on
    // it shows it.
    const nlohmann::json file = SavedRecord("b");
    EXPECT_EQ(file["userId"], kId);
    EXPECT_EQ(file["ticketCount"], 345);
    EXPECT_EQ(file["IconGetIds"], record["IconGetIds"]);
    {
        // The home screen shows the restored tickets, and its menu button opens the menu.
        const auto r = Game("b",
                            "until scene CharacterSelect\n"
                            "frames 90\n"
                            "expect-label TicketCount 345\n"
                            "tap MenuButton\n"
                            "until object MenuDialog(Clone)/Window/HomeMenuButton/CloseButton\n"
                            "frames 30\n"
                            "screenshot " +
                                Path("home_menu.png") +
                                "\n"
                                "dump " +
                                Path("again.json") + "\n",
                            "540x960", "CharacterSelect");
        ASSERT_EQ(r.code, 0) << r.err;
    }
    const nlohmann::json again = Json("again.json");
    EXPECT_EQ(again["record"]["ticketCount"], 345);
    // The home screen also gives back the icons every player owns from the start.
    for (const auto& [id, owned] : record["IconGetIds"].items())
        EXPECT_EQ(again["record"]["IconGetIds"].value(id, false), owned.get<bool>()) << "icon " << id;
    EXPECT_EQ(again["record"]["setIconId"], 7);
    EXPECT_EQ(again["dialogs"], nlohmann::json::array({"MenuDialog(Clone)"}));
}

TEST_F(BackupDrive, AWrongPasswordOnTheOtherDeviceRestoresNothing) {
    fs::create_directories(Path("b"));
    const std::string restore =
        test::RestoreFormSteps(kId, "wrongpass000") +
        "tap LoadButton\n"
        "until object BasicDialog(Clone) 600\n"
        "frames 20\n"
        "expect-label BasicDialog(Clone)/Window/Discription IDとPasswordが一致しません\n"
        "dialog close\n"
        "frames 200\n"
        "dump " +
        Path("after.json") + "\n";
    {
        const auto r = Game("b", restore);
        ASSERT_EQ(r.code, 0) << r.err;
    }
    const nlohmann::json dump = Json("after.json");
    EXPECT_EQ(dump["scene"], "puzzle") << "the play's menu stays";
    EXPECT_NE(dump["record"]["userId"], kId);
}

}  // namespace
