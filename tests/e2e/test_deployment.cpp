// The game against the deployment for many machines: two game-server processes on one
// PostgreSQL database with the rank index in Redis (both throwaway, started by the test in a
// temporary folder). A player backs up through the first server, plays and enters the ranking
// there, backs up again; a fresh installation restores through the second server and holds the
// same record, and both servers answer the same ranking entry.
#include <gtest/gtest.h>
#include <httplib.h>

#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/http.h"
#include "server/throwaway_services.h"
#include "support/harness.h"
#include "support/programs.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kId = "E2eDeploy001";
constexpr const char* kPassword = "E2eDeployPw9";
constexpr const char* kName = "ふたつのサーバー";

class DeploymentE2E : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(fs::exists(test::ProgramPath("game"))) << "the game is not built";
        // PostgreSQL runs as its own user when the tests run as root: the folder is theirs to enter.
        fs::permissions(dir_.path(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
        postgres_ = std::make_unique<server_test::ThrowawayPostgres>(dir_.path());
        if (!postgres_->installed())
            GTEST_SKIP()
                << "PostgreSQL is not installed (scripts/packages.txt lists it; make check installs it)";
        redis_ = std::make_unique<server_test::ThrowawayRedis>(dir_.path());
        if (!redis_->installed())
            GTEST_SKIP()
                << "redis-server is not installed (scripts/packages.txt lists it; make check installs it)";
        ASSERT_TRUE(postgres_->started()) << "the throwaway PostgreSQL starts";
        ASSERT_TRUE(redis_->ready()) << "the throwaway redis-server answers";
        const std::string db = postgres_->Create("game");
        ASSERT_FALSE(db.empty()) << "the database is created";
        for (auto* s : {&first_, &second_}) {
            *s =
                std::make_unique<test::ServerProcess>(db, std::vector<std::string>{"--redis", redis_->Url()});
            ASSERT_TRUE((*s)->Start()) << (*s)->error();
        }
    }

    std::string Path(const std::string& name) const { return dir_.path() + "/" + name; }

    /// Runs the game headless from a play on data directory `data`, against `server`.
    test::ProgramResult Game(const std::string& data, const test::ServerProcess& server,
                             const std::string& script, const std::string& seed = "3",
                             const std::string& size = "540x960") {
        return test::RunGameScript(
            Path(data), script,
            {"--scene", "puzzle", "--seed", seed, "--size", size, "--server", server.Url()});
    }
    nlohmann::json Json(const std::string& name) const {
        auto text = platform::ReadWholeFile(Path(name));
        EXPECT_TRUE(text.has_value()) << name << " was not written";
        return nlohmann::json::parse(text.value_or("null"), nullptr, false);
    }
    /// The backup from the play's menu, which shows the account; the record is dumped meanwhile.
    std::string BackupScript(const std::string& dump) const {
        return "until scene puzzle\n"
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
               kPassword + "\n" + "dump " + Path(dump) +
               "\n"
               "dialog close\n"
               "frames 30\n";
    }
    /// The player's own row of today's ranking as `server` answers it.
    static nlohmann::json OwnRow(const test::ServerProcess& server) {
        httplib::Client c(server.Url().substr(0, server.Url().size() - 1));
        auto r =
            c.Post("/GetRanking.php", platform::HttpClient::EncodeForm({{"date", "today"}, {"userId", kId}}),
                   "application/x-www-form-urlencoded");
        if (!r || r->status != 200) return nullptr;
        nlohmann::json rows = nlohmann::json::parse(r->body, nullptr, false);
        return rows.is_array() && rows.size() == 1 ? rows[0] : nlohmann::json(nullptr);
    }

    test::TempDir dir_;  // first, so that it is removed after the servers that use it
    std::unique_ptr<server_test::ThrowawayPostgres> postgres_;
    std::unique_ptr<server_test::ThrowawayRedis> redis_;
    std::unique_ptr<test::ServerProcess> first_, second_;
};

TEST_F(DeploymentE2E, PlaysEntersTheRankingBacksUpAndRestoresAcrossTwoServers) {
    // Device A: a returning player with an account of their own, tickets and icons.
    std::string error;
    ASSERT_TRUE(test::WriteReturningPlayer(Path("a"), &error,
                                           nlohmann::json{{"userId", kId},
                                                          {"password", kPassword},
                                                          {"playerName", kName},
                                                          {"ticketCount", 77},
                                                          {"setIconId", 7},
                                                          {"IconGetIds", {{"2", true}, {"7", true}}}}
                                               .dump()))
        << error;
    {
        // The first backup registers the account on the database both servers share.
        const auto r = Game("a", *first_, BackupScript("registered.json"));
        ASSERT_EQ(r.code, 0) << r.err;
    }
    {
        // A play whose chain scores, entered into today's ranking through the first server.
        const auto r = Game("a", *first_,
                            "until scene puzzle\n"
                            "frames 200\n"
                            "drag 126 508 234 508 12\n"
                            "until object ResultScreen 5000\n"
                            "frames 120\n"
                            "tap-text ランキングに反映\n"
                            "dialog yes\n"
                            "dialog close\n"
                            "frames 30\n"
                            "dump " +
                                Path("played.json") + "\n",
                            "7");
        ASSERT_EQ(r.code, 0) << r.err;
    }
    const nlohmann::json played = Json("played.json");
    const int score = played["puzzle"]["score"].get<int>();
    ASSERT_GT(score, 0) << "the traced chain scored";
    {
        // The record with the play in it is backed up through the first server again.
        const auto r = Game("a", *first_, BackupScript("backed_up.json"));
        ASSERT_EQ(r.code, 0) << r.err;
    }
    const nlohmann::json backedUp = Json("backed_up.json")["record"];
    EXPECT_EQ(backedUp["rupinaSumScore"].get<int>() + backedUp["nerikaSumScore"].get<int>() +
                  backedUp["yunonSumScore"].get<int>(),
              score)
        << "the play is in the record that was backed up";

    // Device B: a fresh installation restores through the second server.
    fs::create_directories(Path("b"));
    {
        const auto r = Game("b", *second_,
                            test::RestoreFormSteps(kId, kPassword) +
                                "frames 5\n"
                                "tap LoadButton\n"
                                "until object BasicDialog(Clone) 600\n"
                                "frames 20\n"
                                "expect-label BasicDialog(Clone)/Window/Discription "
                                "バックアップの読み込みに成功しました！ タイトルへ戻ります。\n"
                                "dialog close\n"
                                "until scene Logo 600\n"
                                "frames 30\n"
                                "dump " +
                                Path("restored.json") + "\n",
                            "3", "540x1170");
        ASSERT_EQ(r.code, 0) << r.err;
    }
    const nlohmann::json restored = Json("restored.json")["record"];
    for (const char* member : {"userId", "password", "playerName", "ticketCount", "setIconId", "IconGetIds",
                               "playCount", "rupinaSumScore", "nerikaSumScore", "yunonSumScore"})
        EXPECT_EQ(restored[member], backedUp[member]) << member << " restored as it was backed up";

    // The entry made through the first server, as each server answers it (the rank from Redis).
    const nlohmann::json viaFirst = OwnRow(*first_), viaSecond = OwnRow(*second_);
    ASSERT_TRUE(viaFirst.is_object()) << "the first server finds the entry";
    EXPECT_EQ(viaFirst["score"], std::to_string(score));
    EXPECT_EQ(viaFirst["user_name"], kName);
    EXPECT_EQ(viaFirst["ranking"], "1");
    EXPECT_EQ(viaSecond, viaFirst) << "the second server answers the same entry and rank";
}

}  // namespace
