// A store that fails under a running server: every request answers 500 and is logged; none
// answers an empty list or an "OK" for a write that was lost. And a fresh database opened by
// several stores at once.
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "server/migrations.h"
#include "server/server_fixture.h"
#include "server/sqlite_storage.h"

namespace {

using server_test::Answer;
using server_test::ServerFixture;

constexpr const char* kUser = "Ab3dEf6hIj9k";
constexpr const char* kPass = "pW0rdpW0rd12";

class StoreFaultTest : public ::testing::Test, public ServerFixture {};

TEST_F(StoreFaultTest, AFailingStoreAnswers500) {
    enum class Fault { DatabaseDeleted, WalDeleted, DiskFull };
    struct Case {
        const char* what;
        Fault fault;
        bool readsFail;  // false: only writes fail, reads still answer what is stored
    };
    // NOTE: with the WAL deleted, SQLite goes on writing into the unlinked file and its commits
    // succeed; only the sync before the answer finds that none of it would outlive the process.
    // From then on the store answers nothing, since what it holds may not survive.
    const Case cases[] = {{"database deleted", Fault::DatabaseDeleted, true},
                          {"WAL deleted", Fault::WalDeleted, true},
                          {"disk full", Fault::DiskFull, false}};
    for (const Case& c : cases) {
        std::filesystem::remove(DbPath());
        StartServer();
        ASSERT_EQ(Post("/SetSaveData.php", {{"userId", kUser},
                                            {"password", kPass},
                                            {"saveData", "QUJD"},
                                            {"playTime", "00:00:01"},
                                            {"playCount", "1"}})
                      .status,
                  200)
            << c.what;
        const platform::FormFields ranking = {{"userId", kUser},  {"userName", "n"},  {"score", "5"},
                                              {"piece", "1"},     {"character", "1"}, {"iconId", "0"},
                                              {"password", kPass}};
        ASSERT_EQ(Post("/SetRanking.php", ranking).status, 200) << c.what;
        if (c.fault == Fault::DatabaseDeleted) {
            for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(DbPath() + suffix);
        } else if (c.fault == Fault::WalDeleted) {
            ASSERT_TRUE(std::filesystem::remove(DbPath() + "-wal")) << c.what;
        } else {
            auto* sqlite = dynamic_cast<server::SqliteStorage*>(&storage());
            ASSERT_NE(sqlite, nullptr);
            ASSERT_TRUE(sqlite->SetMaxPageCount(1)) << "the disk is full from now on";
        }
        struct Request {
            const char* path;
            platform::FormFields fields;
            bool write;
            bool answersAnyway = false;  ///< the version check falls back on the version last read
        };
        const Request requests[] = {
            {"/SetSaveData.php",
             {{"userId", kUser},
              {"password", kPass},
              {"saveData", std::string(300000, 'A')},
              {"playTime", "00:00:02"},
              {"playCount", "2"}},
             true},
            // An entry that replaces the same one in place needs no new page on a full disk.
            {"/SetRanking.php", ranking, c.fault != Fault::DiskFull},
            {"/GetRanking.php", {{"date", "today"}}, false},
            {"/GetRanking.php", {{"date", "all"}, {"userId", kUser}}, false},
            {"/GetSaveData.php", {{"userId", kUser}, {"password", kPass}}, false},
            {"/GetVersion.php", {{"VersionNumber", "1.0"}}, false, true},
            {"/GetEventData.php", {{"Dammy", "Dammy"}}, false},
        };
        size_t failures = 0;
        for (const Request& r : requests) {
            bool fails = (r.write || c.readsFail) && !r.answersAnyway;
            failures += fails;
            Answer a = Post(r.path, r.fields);
            EXPECT_EQ(a.status, fails ? 500 : 200) << c.what << ": " << r.path << " answered " << a.body;
            if (!fails && std::string(r.path) == "/GetSaveData.php") {
                EXPECT_EQ(a.body, R"([{"savedata":"QUJD"}])")
                    << c.what << ": the backup before the lost write";
            }
        }
        EXPECT_TRUE(WaitForLogLines("500 in=", failures)) << c.what << ": each failure is logged";
        EXPECT_TRUE(WaitForLogLines("storage failure (")) << c.what << ": with the store's reason";
        StopServer();
    }
}

TEST(StoreOpen, StoresOpeningOneFreshDatabaseTogetherAllSucceed) {
    ServerFixture f;
    for (int round = 0; round < 10; ++round) {
        std::string db = f.DbPath() + std::to_string(round);
        constexpr int kStores = 4;
        std::vector<std::string> errors(kStores);
        std::vector<std::unique_ptr<server::SqliteStorage>> stores(kStores);
        std::vector<std::thread> threads;
        for (int i = 0; i < kStores; ++i)
            threads.emplace_back([&, i] { stores[i] = server::SqliteStorage::Open(db, &errors[i]); });
        for (auto& t : threads) t.join();
        for (int i = 0; i < kStores; ++i) {
            ASSERT_TRUE(stores[i] != nullptr) << "round " << round << ", store " << i << ": " << errors[i];
            EXPECT_EQ(stores[i]->SchemaVersion(), static_cast<int>(server::Migrations().size()))
                << "round " << round;
        }
    }
}

}  // namespace
