// Two servers on one database sharing their rank index in Redis: a throwaway redis-server that the
// test starts in a temporary folder (on a Unix socket, no port).
#include <gtest/gtest.h>
#include <hiredis/hiredis.h>

#include <filesystem>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "platform/http.h"
#include "server/redis_rank_index.h"
#include "server/server_fixture.h"
#include "server/server_time.h"
#include "server/throwaway_services.h"

namespace {

using server_test::ServerFixture;

using server_test::ThrowawayRedis;

// Runs two game servers on one SQLite file and one Redis, and checks the ranks they give against
// ranks counted from the scores entered. The first test mixes players over both servers with Redis
// up throughout. The outage tests drive Redis through being hidden, stopped, restored from a
// snapshot and emptied: the helpers enter scores, keep a local copy of them and compare both
// servers with that copy. Redis has to answer before the servers start, since its URL goes into
// their configuration. The last test needs no Redis and checks which index URLs are refused.
class RedisIndexTest : public ::testing::Test, public ServerFixture {};

TEST_F(RedisIndexTest, TwoServersOnOneDatabaseAnswerTheSameRanks) {
    std::filesystem::path dir = std::filesystem::path(DbPath()).parent_path();
    ThrowawayRedis redis(dir);
    if (!redis.installed())
        GTEST_SKIP()
            << "redis-server is not installed (scripts/packages.txt lists it; make check installs it)";
    ASSERT_TRUE(redis.ready()) << "the throwaway redis-server answers";
    StartServer([&](server::ServerConfig& c) { c.redisUrl = redis.Url(); });
    // Declared after `redis`, so it is destroyed before it even when a failed assertion leaves the
    // test early.
    server::GameServer second;
    server::ServerConfig c;
    c.dbPath = DbPath();
    c.threads = 4;
    c.passwordIterations = 1000;
    // Both servers read the fixture's clock, so "today" names the same day on each.
    c.clock = [this] { return Now(); };
    c.log = [](const std::string&) {};
    c.redisUrl = redis.Url();
    ASSERT_GT(second.Start(c), 0) << second.LastError();
    httplib::Client other("127.0.0.1", second.port());
    auto post = [](httplib::Client& to, const char* path, const platform::FormFields& f) {
        auto r = to.Post(path, platform::HttpClient::EncodeForm(f), "application/x-www-form-urlencoded");
        // -1 means that no HTTP answer came at all, so the comparison with 200 fails instead of a
        // null result being read.
        return r ? r->status : -1;
    };
    httplib::Client first("127.0.0.1", server().port());
    // Ten players, each registered and entered through one server or the other.
    const int scores[] = {50, 70, 70, 10, 90, 30, 70, 20, 60, 40};
    for (int i = 0; i < 10; ++i) {
        // Even players go through the first server and odd ones through the second, so a right
        // rank on either server has to count entries that only the other one received.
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
        // Only strictly higher scores count, so equal scores share a rank and the next one skips.
        // With 90 on top, the three players at 70 are all 2nd, and 60 is 5th (1 + 4 higher).
        for (int s : scores) expected += s > scores[i];
        for (httplib::Client* via : {&first, &other}) {
            for (const char* date : {"today", "all"}) {
                auto r = via->Post("/GetRanking.php", "date=" + std::string(date) + "&userId=" + id,
                                   "application/x-www-form-urlencoded");
                ASSERT_TRUE(r);
                auto rows = nlohmann::json::parse(r->body);
                // Naming a userId narrows the answer to that player's own row.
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

/// Two servers on one database and one Redis, with players entered through both, for the outages.
class RedisOutageTest : public RedisIndexTest {
  protected:
    static constexpr int kPlayers = 6;
    void SetUp() override {
        redis = std::make_unique<ThrowawayRedis>(std::filesystem::path(DbPath()).parent_path());
        if (!redis->installed())
            GTEST_SKIP()
                << "redis-server is not installed (scripts/packages.txt lists it; make check installs it)";
        ASSERT_TRUE(redis->ready()) << "the throwaway redis-server answers";
        StartServer([&](server::ServerConfig& c) { c.redisUrl = redis->Url(); });
        StartSecond();
        // Players 0 to 5 start with 10, 20, up to 60, so player 5 is 1st and player 0 is 6th. Each
        // scenario then moves players away from this order.
        for (int i = 0; i < kPlayers; ++i) {
            ASSERT_EQ(Send(i % 2, "/SetSaveData.php",
                           {{"userId", Id(i)},
                            {"password", "pw"},
                            {"saveData", "QUJD"},
                            {"playTime", "0:00:01"},
                            {"playCount", "1"}})
                          .status,
                      200);
            ASSERT_EQ(Enter(i % 2, i, 10 * (i + 1)), 200);
        }
        ExpectRanks("before any outage");
    }
    // GoogleTest calls this even when SetUp skipped or failed, so `second` may still be null.
    // Stopping it here, while all members exist, matters because its log callback uses `secondLog`
    // and the mutex, which are declared after `second` and therefore destroyed before it.
    void TearDown() override {
        if (second) second->Stop();
        StopServer();
    }
    // Also used to start again after a stop: the assignment destroys the previous server object.
    // `secondLog` is not cleared, so line counts run on across restarts.
    void StartSecond() {
        second = std::make_unique<server::GameServer>();
        server::ServerConfig c;
        c.dbPath = DbPath();
        c.threads = 4;
        c.passwordIterations = 1000;
        c.clock = [this] { return Now(); };
        c.log = [this](const std::string& line) {
            std::lock_guard lock(secondLogMutex);
            secondLog.push_back(line);
        };
        c.redisUrl = redis->Url();
        ASSERT_GT(second->Start(c), 0) << second->LastError();
    }
    // Counts the lines that contain the text, not its occurrences. The lock is needed because the
    // server's callback may append from another thread meanwhile.
    int SecondLogLines(const std::string& text) {
        std::lock_guard lock(secondLogMutex);
        int n = 0;
        for (const std::string& line : secondLog) n += line.find(text) != std::string::npos;
        return n;
    }
    static std::string Id(int i) { return "Player" + std::to_string(200000 + i); }
    // `via` 0 is the fixture's server, anything else the second. A new client for each call reads
    // the current port, so requests still reach a server that was restarted on another one. No
    // answer gives status -1 and an empty body.
    server_test::Answer Send(int via, const char* path, const platform::FormFields& f) {
        httplib::Client to("127.0.0.1", via == 0 ? server().port() : second->port());
        auto r = to.Post(path, platform::HttpClient::EncodeForm(f), "application/x-www-form-urlencoded");
        return r ? server_test::Answer{r->status, r->body} : server_test::Answer{-1, ""};
    }
    // Updates the expected score only when the server accepted the entry, so `scores` follows what
    // was acknowledged. The new score replaces the old one even when lower: player 5 going from 60
    // to 5 is expected to drop in both lists, as all entries fall on one day.
    int Enter(int via, int player, int score) {
        int status = Send(via, "/SetRanking.php",
                          {{"userId", Id(player)},
                           {"userName", "n"},
                           {"score", std::to_string(score)},
                           {"piece", "1"},
                           {"character", "1"},
                           {"iconId", "0"},
                           {"password", "pw"}})
                         .status;
        if (status == 200) scores[player] = score;
        return status;
    }
    server_test::Answer Own(int via, const char* date, int player) {
        return Send(via, "/GetRanking.php", {{"date", date}, {"userId", Id(player)}});
    }
    /// Every player's own rank, today and all-time, through both servers, against the scores entered.
    void ExpectRanks(const std::string& when) {
        for (int i = 0; i < kPlayers; ++i) {
            int expected = 1;
            for (int s : scores) expected += s > scores[i];
            for (int via = 0; via < 2; ++via)
                for (const char* date : {"today", "all"}) {
                    server_test::Answer a = Own(via, date, i);
                    ASSERT_EQ(a.status, 200) << when << ": player " << i << " " << date << " via " << via;
                    auto rows = nlohmann::json::parse(a.body);
                    ASSERT_EQ(rows.size(), 1u) << when;
                    EXPECT_EQ(rows[0]["ranking"], std::to_string(expected))
                        << when << ": player " << i << " " << date << " through server " << via + 1;
                    EXPECT_EQ(rows[0]["score"], std::to_string(scores[i])) << when;
                }
        }
    }
    /// What needs no Redis still works, and own ranks answer 500 (never a rank) on both servers.
    void ExpectOutage(const std::string& when) {
        // Twenty own-rank requests, ten per server. The date alternates while the player cycles,
        // so players 0, 2 and 4 are asked for today and 1, 3 and 5 for all time.
        for (int round = 0; round < 10; ++round)
            for (int via = 0; via < 2; ++via) {
                server_test::Answer a = Own(via, round % 2 == 0 ? "today" : "all", round % kPlayers);
                EXPECT_EQ(a.status, 500)
                    << when << ": an own rank without Redis, via " << via << ": " << a.body;
                EXPECT_EQ(a.body.find("ranking"), std::string::npos) << when;
            }
        server_test::Answer top = Send(0, "/GetRanking.php", {{"date", "today"}});
        EXPECT_EQ(top.status, 200) << when << ": the top list needs no Redis";
        // Still one row per player, however many scores were entered, because a later entry of the
        // same day replaces the earlier one.
        EXPECT_EQ(nlohmann::json::parse(top.body).size(), static_cast<size_t>(kPlayers)) << when;
        EXPECT_EQ(Send(1, "/GetTime.php", {}).status, 200) << when;
        EXPECT_EQ(Send(1, "/GetSaveData.php", {{"userId", Id(1)}, {"password", "pw"}}).body,
                  R"([{"savedata":"QUJD"}])")
            << when;
    }

    std::unique_ptr<ThrowawayRedis> redis;
    std::unique_ptr<server::GameServer> second;
    std::mutex secondLogMutex;
    std::vector<std::string> secondLog;
    // The expected state: the last accepted score of each player, from which ExpectRanks counts
    // the ranks.
    int scores[kPlayers] = {};
};

TEST_F(RedisOutageTest, OwnRanksFailWhileRedisIsAwayAndAreRightOnceItIsBack) {
    const std::string today = server::LocalDayText(Now());
    // 1. Unreachable while it keeps its sets (a network split): entries go on into the store.
    ASSERT_TRUE(redis->Hide());
    // A fatal assertion inside a helper only returns from that helper. The wrapper ends the test
    // too, so later steps don't run on a state that is already wrong.
    ASSERT_NO_FATAL_FAILURE(ExpectOutage("Redis unreachable"));
    EXPECT_EQ(Enter(0, 5, 5), 200) << "the entry is in the store, the truth, and the sets fill again";
    EXPECT_EQ(Enter(1, 0, 100), 200);
    EXPECT_EQ(storage().FindRanking(today, Id(5))->score, 5) << "stored";
    EXPECT_EQ(CountLogLines("rank index: Redis fails"), 1)
        << "one notice for the outage, not one per request";
    EXPECT_EQ(SecondLogLines("rank index: Redis fails"), 1);
    ASSERT_TRUE(redis->Show());
    // The scores are now 100, 20, 30, 40, 50, 5. Sets kept from before the outage would still have
    // player 5 first with 60, where 6th is right.
    ASSERT_NO_FATAL_FAILURE(ExpectRanks("Redis back with its sets"));
    EXPECT_EQ(CountLogLines("rank index: Redis answers again"), 1);

    // 2. Restarted from an old snapshot: its sets were right once and lack what came after.
    ASSERT_TRUE(redis->Save());
    EXPECT_EQ(Enter(1, 2, 1000), 200);
    ASSERT_NO_FATAL_FAILURE(ExpectRanks("after the snapshot"));
    redis->Stop();
    ASSERT_NO_FATAL_FAILURE(ExpectOutage("Redis stopped"));
    // A second gap on top of the old snapshot: this entry arrives while Redis is down, so the
    // snapshot lacks it as well.
    EXPECT_EQ(Enter(0, 3, 1), 200);
    ASSERT_TRUE(redis->Start());
    ASSERT_NO_FATAL_FAILURE(ExpectRanks("Redis restarted from an old snapshot"));

    // 3. Restarted empty.
    redis->Stop();
    // Removed between stop and start, so that the new process finds no file to load and begins
    // without any sets.
    redis->RemoveSnapshot();
    ASSERT_NO_FATAL_FAILURE(ExpectOutage("Redis stopped again"));
    EXPECT_EQ(Enter(1, 4, 77), 200);
    ASSERT_TRUE(redis->Start());
    ASSERT_NO_FATAL_FAILURE(ExpectRanks("Redis restarted empty"));
    // Three outages so far: one hidden and two stopped. Each was followed by a recovery, hence the
    // same count for the other notice.
    EXPECT_EQ(CountLogLines("rank index: Redis fails"), 3) << "one notice per outage";
    EXPECT_EQ(CountLogLines("rank index: Redis answers again"), 3);
}

TEST_F(RedisOutageTest, AServerStoppedWhileRedisLackedItsEntriesHasTheSetsFilledAgain) {
    // Entries stored while Redis was away; every server stops before it is back. Whoever starts
    // next learns from the store that the sets lack them.
    ASSERT_TRUE(redis->Hide());
    EXPECT_EQ(Enter(0, 5, 500), 200);
    EXPECT_EQ(Enter(1, 1, 1), 200);
    // Both servers stop while Redis is still hidden, so nothing they held in memory about the
    // missed entries can help later.
    second->Stop();
    StopServer();
    ASSERT_TRUE(redis->Show());
    StartServer([&](server::ServerConfig& c) { c.redisUrl = redis->Url(); });
    StartSecond();
    // The store holds 10, 1, 30, 40, 50, 500. The old sets have 20 for player 1 and 60 for player
    // 5, which would put player 1 5th and player 0 6th; the right ranks are the other way round.
    ASSERT_NO_FATAL_FAILURE(ExpectRanks("servers started again after the outage"));
}

TEST(RedisIndexUrl, RefusesWhatItDoesNotUnderstand) {
    // In turn: a foreign scheme, port 0, a port above 65535, a path that is no database number,
    // and a Unix socket without a path.
    for (const char* url : {"http://x", "redis://h:0", "redis://h:99999", "redis://h/x", "unix://"}) {
        std::string error;
        // Refusal means a null result together with a filled error text, so a caller can report
        // why.
        EXPECT_EQ(server::RedisRankIndex::Connect(url, "t:", &error), nullptr) << url;
        EXPECT_FALSE(error.empty()) << url;
    }
}

}  // namespace
