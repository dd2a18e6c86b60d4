// Two servers on one database sharing their rank index in Redis: a throwaway redis-server that the
// test starts in a temporary folder (on a Unix socket, no port).
#include <gtest/gtest.h>
#include <hiredis/hiredis.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <thread>

#include "platform/http.h"
#include "server/redis_rank_index.h"
#include "server/server_fixture.h"
#include "server/throwaway_services.h"

namespace {

using server_test::ServerFixture;

using server_test::ThrowawayRedis;

class RedisIndexTest : public ::testing::Test, public ServerFixture {};

TEST_F(RedisIndexTest, TwoServersOnOneDatabaseAnswerTheSameRanks) {
    std::filesystem::path dir = std::filesystem::path(DbPath()).parent_path();
    ThrowawayRedis redis(dir);
    if (!redis.installed())
        GTEST_SKIP()
            << "redis-server is not installed (scripts/packages.txt lists it; make check installs it)";
    ASSERT_TRUE(redis.ready()) << "the throwaway redis-server answers";
    StartServer([&](server::ServerConfig& c) { c.redisUrl = redis.Url(); });
    server::GameServer second;
    server::ServerConfig c;
    c.dbPath = DbPath();
    c.threads = 4;
    c.passwordIterations = 1000;
    c.clock = [this] { return Now(); };
    c.log = [](const std::string&) {};
    c.redisUrl = redis.Url();
    ASSERT_GT(second.Start(c), 0) << second.LastError();
    httplib::Client other("127.0.0.1", second.port());
    auto post = [](httplib::Client& to, const char* path, const platform::FormFields& f) {
        auto r = to.Post(path, platform::HttpClient::EncodeForm(f), "application/x-www-form-urlencoded");
        return r ? r->status : -1;
    };
    httplib::Client first("127.0.0.1", server().port());
    // Ten players, each registered and entered through one server or the other.
    const int scores[] = {50, 70, 70, 10, 90, 30, 70, 20, 60, 40};
    for (int i = 0; i < 10; ++i) {
        httplib::Client& via = i % 2 == 0 ? first : other;
        std::string id = "Player" + std::to_string(100000 + i);
        ASSERT_EQ(post(via, "/SetSaveData.php",
                       {{"userId", id},
                        {"password", "pw"},
                        {"saveData", "QUJD"},
                        {"playTime", "0:00:01"},
                        {"playCount", "1"}}),
                  200);
        ASSERT_EQ(post(via, "/SetRanking.php",
                       {{"userId", id},
                        {"userName", "n"},
                        {"score", std::to_string(scores[i])},
                        {"piece", "1"},
                        {"character", "1"},
                        {"iconId", "0"},
                        {"password", "pw"}}),
                  200);
    }
    for (int i = 0; i < 10; ++i) {
        std::string id = "Player" + std::to_string(100000 + i);
        int expected = 1;
        for (int s : scores) expected += s > scores[i];
        for (httplib::Client* via : {&first, &other}) {
            for (const char* date : {"today", "all"}) {
                auto r = via->Post("/GetRanking.php", "date=" + std::string(date) + "&userId=" + id,
                                   "application/x-www-form-urlencoded");
                ASSERT_TRUE(r);
                auto rows = nlohmann::json::parse(r->body);
                ASSERT_EQ(rows.size(), 1u) << id;
                EXPECT_EQ(rows[0]["ranking"], std::to_string(expected))
                    << id << " " << date << " through server " << (via == &first ? 1 : 2);
            }
        }
    }
    EXPECT_TRUE(server().service()->book().indexInUse()) << "the shared index stays in use";
    EXPECT_TRUE(second.service()->book().indexInUse()) << "the shared index stays in use";
    second.Stop();
}

TEST(RedisIndexUrl, RefusesWhatItDoesNotUnderstand) {
    for (const char* url : {"http://x", "redis://h:0", "redis://h:99999", "redis://h/x", "unix://"}) {
        std::string error;
        EXPECT_EQ(server::RedisRankIndex::Connect(url, "t:", &error), nullptr) << url;
        EXPECT_FALSE(error.empty()) << url;
    }
}

}  // namespace
