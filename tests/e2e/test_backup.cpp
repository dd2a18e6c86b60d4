// The backup across two installations, as a player does it: the game on one data directory backs
// up its record from the play's menu; the game on another restores it with the id and password
// shown, returns to the logo, and from then on holds the same record, its tickets and icons.
// Both talk to one game server started by the test.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "platform/files.h"

#ifdef GAME_EMBEDDED_SERVER
#include "server/game_server.h"
#endif

namespace {

namespace fs = std::filesystem;

constexpr const char* kId = "E2eBackup001";
constexpr const char* kPassword = "E2ePassw0rd9";

class BackupDrive : public ::testing::Test {
  protected:
    void SetUp() override {
#ifndef GAME_EMBEDDED_SERVER
        GTEST_SKIP() << "built without the game server";
#else
        game_ = std::string(GAME_BINARY_DIR) + "/game";
        save_ = std::string(GAME_BINARY_DIR) + "/game-save";
        ASSERT_TRUE(fs::exists(game_)) << game_;
        ASSERT_TRUE(fs::exists(save_)) << save_;
        char pattern[] = "/tmp/game-backup-e2e-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir_ = pattern;
        server::ServerConfig c;
        c.dbPath = dir_ + "/server.db";
        c.passwordIterations = 1000;
        c.log = [](const std::string&) {};
        ASSERT_GT(server_.Start(c), 0) << server_.LastError();
#endif
    }
    void TearDown() override {
#ifdef GAME_EMBEDDED_SERVER
        server_.Stop();
#endif
        std::error_code ec;
        if (!dir_.empty()) fs::remove_all(dir_, ec);
    }

    std::string Path(const std::string& name) const {
        return dir_ + "/" + name;
    }

    /// Runs the game headless on data directory `data` against the test's server.
    int Game(const std::string& data, const std::string& script, const std::string& size = "540x960") {
        EXPECT_TRUE(platform::WriteWholeFileAtomic(Path("script.txt"), script));
        std::string url;
#ifdef GAME_EMBEDDED_SERVER
        url = server_.BaseUrl();
#endif
        const std::string command = "'" + game_ + "' --headless --scene puzzle --seed 3 --size " + size +
                                    " --server '" + url + "' --data-dir '" + Path(data) + "' --drive '" +
                                    Path("script.txt") + "' >/dev/null 2>'" + Path("stderr") + "' </dev/null";
        const int status = std::system(command.c_str());
        err_ = platform::ReadWholeFile(Path("stderr")).value_or("");
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    nlohmann::json Json(const std::string& name) const {
        auto text = platform::ReadWholeFile(Path(name));
        EXPECT_TRUE(text.has_value()) << name << " was not written";
        return nlohmann::json::parse(text.value_or("null"), nullptr, false);
    }
    /// The record in a data directory's save file, as game-save decodes it.
    nlohmann::json SavedRecord(const std::string& data) {
        const std::string out = Path("decoded.json");
        const std::string command =
            "'" + save_ + "' decode '" + Path(data) + "/SaveData' > '" + out + "' 2>/dev/null";
        EXPECT_EQ(std::system(command.c_str()), 0);
        return Json("decoded.json");
    }

    std::string game_, save_, dir_, err_;
#ifdef GAME_EMBEDDED_SERVER
    server::GameServer server_;
#endif
};

TEST_F(BackupDrive, ABackupMadeOnOneDeviceRestoresOnAnotherWithTheSameRecord) {
    // Device A: a player with an account, tickets and three icons, one of them equipped.
    fs::create_directories(Path("a"));
    nlohmann::json record = {{"firstPlay", true},
                             {"userId", kId},
                             {"password", kPassword},
                             {"playerName", "バックアップ"},
                             {"ticketCount", 345},
                             {"setIconId", 7},
                             {"IconGetIds", {{"2", true}, {"7", true}, {"31", true}}}};
    ASSERT_TRUE(platform::WriteWholeFileAtomic(Path("record.json"), record.dump()));
    ASSERT_EQ(
        std::system(
            ("'" + save_ + "' encode '" + Path("record.json") + "' > '" + Path("a") + "/SaveData'").c_str()),
        0);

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
    ASSERT_EQ(Game("a", backup), 0) << err_;
    EXPECT_TRUE(fs::exists(Path("backup.png")));

    // Device B: a fresh installation restores with what device A showed.
    fs::create_directories(Path("b"));
    const std::string restore =
        "until scene puzzle\n"
        "frames 200\n"
        "tap PauseButton\n"
        "frames 30\n"
        "tap BackupLoadButton\n"
        "until object BackupDialog(Clone) 600\n"
        "frames 20\n"
        "tap BackupDialog(Clone)/Window/IdFrame/IdField\n"
        "type " +
        std::string(kId) +
        "\n"
        "tap BackupDialog(Clone)/Window/PasswordFrame/PasswordField\n"
        "type " +
        kPassword +
        "\n"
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
    ASSERT_EQ(Game("b", restore, "540x1170"), 0) << err_;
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
    ASSERT_EQ(Game("b", "until scene puzzle\nframes 10\ndump " + Path("again.json") + "\n"), 0) << err_;
    const nlohmann::json again = Json("again.json");
    EXPECT_EQ(again["record"]["ticketCount"], 345);
    EXPECT_EQ(again["record"]["IconGetIds"], record["IconGetIds"]);
    EXPECT_EQ(again["record"]["setIconId"], 7);
}

TEST_F(BackupDrive, AWrongPasswordOnTheOtherDeviceRestoresNothing) {
    fs::create_directories(Path("b"));
    const std::string restore =
        "until scene puzzle\n"
        "frames 200\n"
        "tap PauseButton\n"
        "frames 30\n"
        "tap BackupLoadButton\n"
        "until object BackupDialog(Clone) 600\n"
        "frames 20\n"
        "tap BackupDialog(Clone)/Window/IdFrame/IdField\n"
        "type " +
        std::string(kId) +
        "\n"
        "tap BackupDialog(Clone)/Window/PasswordFrame/PasswordField\n"
        "type wrongpass000\n"
        "tap LoadButton\n"
        "until object BasicDialog(Clone) 600\n"
        "frames 20\n"
        "expect-label BasicDialog(Clone)/Window/Discription IDとPasswordが一致しません\n"
        "dialog close\n"
        "frames 200\n"
        "dump " +
        Path("after.json") + "\n";
    ASSERT_EQ(Game("b", restore), 0) << err_;
    const nlohmann::json dump = Json("after.json");
    EXPECT_EQ(dump["scene"], "puzzle") << "the play's menu stays";
    EXPECT_NE(dump["record"]["userId"], kId);
}

}  // namespace
