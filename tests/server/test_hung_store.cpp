// A database (or Redis) that hangs rather than refuses: its processes stopped with SIGSTOP, so
// that connections stay open and nothing answers. The game-server program must go on answering
// the clock and the version check, answer every request that needs the store with 500 within
// its time-out, and end within 5 s of SIGTERM; what it acknowledged before stays stored.
#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/http.h"
#include "server/pg_storage.h"
#include "server/server_program.h"
#include "server/server_time.h"
#include "server/throwaway_services.h"

namespace {

using namespace std::chrono_literals;
using server_test::Child;
using server_test::ThrowawayPostgres;
using server_test::ThrowawayRedis;

constexpr int kStoreTimeoutMs = 1000;
/// What a request may take beyond the store time-out (scheduling on a loaded machine).
constexpr auto kSlack = 1500ms;
constexpr const char* kUser = "HungStore001";
constexpr const char* kPass = "pw";

struct Timed {
    int status = -1;
    std::string body;
    std::chrono::milliseconds took{0};
};

class HungStoreTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = std::filesystem::temp_directory_path() / ("game-server-hung-" + std::to_string(::getpid()));
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        errPath = (dir / "server.err").string();
    }
    void TearDown() override {
        if (server.pid > 0) {
            ::kill(server.pid, SIGKILL);
            server_test::Wait(server.pid);
        }
        if (server.out >= 0) ::close(server.out);
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    void Start(std::vector<std::string> args) {
        // NOTE: entries go straight to the lists (no replays), so that the one acknowledged is there.
        for (const char* a :
             {"--verify", "off", "--port", "0", "--threads", "8", "--io-threads", "1", "--store-timeout"})
            args.push_back(a);
        args.push_back(std::to_string(kStoreTimeoutMs));
        server = server_test::Spawn(args, errPath);
        ASSERT_GT(server.pid, 0);
        port = server_test::ReadPort(server);
        ASSERT_GT(port, 0) << "the server starts: " << ErrorText();
    }
    /// One request on a connection of its own; a client that never hears back gives up after 10 s.
    Timed Send(const std::string& path, const platform::FormFields& fields) const {
        httplib::Client client("127.0.0.1", port);
        client.set_read_timeout(10, 0);
        auto began = std::chrono::steady_clock::now();
        auto res = client.Post(path.c_str(), platform::HttpClient::EncodeForm(fields),
                               "application/x-www-form-urlencoded");
        Timed t;
        t.took =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - began);
        if (res) {
            t.status = res->status;
            t.body = res->body;
        }
        return t;
    }
    /// `GET /healthz` on a connection of its own.
    Timed Health() const {
        httplib::Client client("127.0.0.1", port);
        client.set_read_timeout(10, 0);
        auto began = std::chrono::steady_clock::now();
        auto res = client.Get("/healthz");
        Timed t;
        t.took =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - began);
        if (res) {
            t.status = res->status;
            t.body = res->body;
        }
        return t;
    }
    /// The health check answers `status` with `body` within the store's time-out, twice (the
    /// first meets the hang, the second a store known to hang); while it asks, the clock answers
    /// (the check waits on a worker, never on the event loop).
    void ExpectHealth(int status, const std::string& body, const std::string& when) const {
        for (int i = 0; i < 2; ++i) {
            Timed t;
            std::thread check([&] { t = Health(); });
            for (int n = 0; n < 4; ++n) {
                Timed clock = Send("/GetTime.php", {{"purchaserId", "x"}});
                EXPECT_EQ(clock.status, 200) << when << ": GetTime beside the health check";
                EXPECT_LT(clock.took, kSlack) << when << ": GetTime beside the health check";
            }
            check.join();
            EXPECT_EQ(t.status, status) << when << ": " << t.body;
            EXPECT_EQ(t.body, body) << when;
            EXPECT_LT(t.took, std::chrono::milliseconds(kStoreTimeoutMs) + kSlack) << when;
        }
    }
    /// Once the store answers again, so does the health check (with no restart).
    void ExpectHealthyAgain(const std::string& when) const {
        Timed t;
        for (auto until = std::chrono::steady_clock::now() + 20s; std::chrono::steady_clock::now() < until;) {
            t = Health();
            if (t.status == 200 && t.body == "ok\n") break;
            std::this_thread::sleep_for(20ms);  // paces the polls; the condition ends the wait
        }
        EXPECT_EQ(t.status, 200) << when << ": " << t.body;
        EXPECT_EQ(t.body, "ok\n") << when;
    }
    Timed Upload() const {
        return Send("/SetSaveData.php", {{"userId", kUser},
                                         {"password", kPass},
                                         {"saveData", "QUJD"},
                                         {"playTime", "0:00:01"},
                                         {"playCount", "1"}});
    }
    Timed Submit(int score) const {
        return Send("/SetRanking.php", {{"userId", kUser},
                                        {"userName", "n"},
                                        {"score", std::to_string(score)},
                                        {"piece", "1"},
                                        {"character", "2"},
                                        {"iconId", "3"},
                                        {"password", kPass}});
    }
    std::string ErrorText() const {
        std::ifstream in(errPath);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    /// While the store hangs: every request of `requests` at once (each on its own connection)
    /// answers `expected` within the time-out, and the clock answers all along.
    void ExpectAnswersWhileHung(const std::vector<std::pair<std::string, platform::FormFields>>& requests,
                                const std::vector<int>& expected, const std::string& when) {
        std::vector<Timed> got(requests.size());
        std::vector<std::thread> threads;
        for (size_t i = 0; i < requests.size(); ++i)
            threads.emplace_back([&, i] { got[i] = Send(requests[i].first, requests[i].second); });
        for (int i = 0; i < 12; ++i) {
            Timed t = Send("/GetTime.php", {{"purchaserId", "x"}});
            EXPECT_EQ(t.status, 200) << when << ": GetTime " << i << " answers while the store hangs";
            EXPECT_LT(t.took, kSlack) << when << ": GetTime waits for nothing";
        }
        for (auto& t : threads) t.join();
        for (size_t i = 0; i < requests.size(); ++i) {
            EXPECT_EQ(got[i].status, expected[i]) << when << ": " << requests[i].first << " " << got[i].body;
            EXPECT_LT(got[i].took, std::chrono::milliseconds(kStoreTimeoutMs) + kSlack)
                << when << ": " << requests[i].first << " answers within the store's time-out";
        }
    }
    /// SIGTERM ends the program within 5 s, cleanly.
    void ExpectStopWithin5s(const std::string& when) {
        auto began = std::chrono::steady_clock::now();
        ASSERT_EQ(::kill(server.pid, SIGTERM), 0);
        int code = server_test::WaitWithin(server.pid, 5s);
        EXPECT_EQ(code, 0) << when << ": SIGTERM ends the server within 5 s (-2: still running) after "
                           << std::chrono::duration_cast<std::chrono::milliseconds>(
                                  std::chrono::steady_clock::now() - began)
                                  .count()
                           << " ms: " << ErrorText();
        if (code != -2) server.pid = -1;
    }

    std::filesystem::path dir;
    std::string errPath;
    Child server;
    int port = -1;
};

const platform::FormFields kTop = {{"date", "today"}};

TEST_F(HungStoreTest, APostgresThatHangsNeverStopsTheServer) {
    ThrowawayPostgres pg(dir);
    if (!pg.installed()) GTEST_SKIP() << "PostgreSQL is not installed (make check installs it)";
    ASSERT_TRUE(pg.started());
    std::string uri = pg.Create("hung");
    ASSERT_FALSE(uri.empty());
    std::string out;
    ASSERT_EQ(server_test::RunProgram({"--db", uri, "version", "set", "1.5"}, &out), 0) << out;
    ASSERT_NO_FATAL_FAILURE(Start({"--db", uri}));
    ASSERT_EQ(Upload().status, 200);
    ASSERT_EQ(Submit(4321).status, 200) << "acknowledged before the database hangs";
    ASSERT_EQ(Send("/GetVersion.php", {{"VersionNumber", "1.0"}}).body, "1.5");

    ExpectHealth(200, "ok\n", "PostgreSQL answers");

    ASSERT_TRUE(pg.Freeze()) << "the cluster hangs";
    const platform::FormFields own = {{"date", "today"}, {"userId", kUser}};
    const platform::FormFields restore = {{"userId", kUser}, {"password", kPass}};
    const platform::FormFields newcomer = {{"userId", "HungStore002"}, {"password", kPass}};
    // Two rounds: the requests that meet the hang first wait for the time-out; later ones meet a
    // store known to hang.
    for (const char* round : {"first requests", "later requests"}) {
        ExpectAnswersWhileHung({{"/GetEventData.php", {{"Dammy", "Dammy"}}},
                                {"/GetRanking.php", kTop},
                                {"/GetRanking.php", own},
                                {"/GetSaveData.php", restore},
                                {"/GetSaveData.php", newcomer},
                                {"/GetEventRewordData.php", {{"eventId", "1"}}},
                                {"/SetRanking.php",
                                 {{"userId", kUser},
                                  {"userName", "n"},
                                  {"score", "9999"},
                                  {"piece", "1"},
                                  {"character", "2"},
                                  {"iconId", "3"},
                                  {"password", kPass}}},
                                {"/GetVersion.php", {{"VersionNumber", "1.0"}}}},
                               {500, 500, 500, 500, 500, 500, 500, 200}, round);
        Timed version = Send("/GetVersion.php", {{"VersionNumber", "1.0"}});
        EXPECT_EQ(version.body, "1.5") << round << ": the version last read";
    }
    ExpectHealth(503, "store unavailable\n", "PostgreSQL hangs");
    pg.Thaw();
    ExpectHealthyAgain("PostgreSQL thawed");
    ASSERT_TRUE(pg.Freeze()) << "the cluster hangs again";
    ASSERT_NO_FATAL_FAILURE(ExpectStopWithin5s("PostgreSQL hangs"));
    pg.Thaw();

    std::string error;
    std::unique_ptr<server::PgStorage> store = server::PgStorage::Open(uri, &error);
    ASSERT_TRUE(store) << error;
    std::optional<server::RankingEntry> kept =
        store->FindRanking(server::LocalDayText(std::chrono::system_clock::now()), kUser);
    ASSERT_TRUE(kept.has_value()) << "the acknowledged entry is stored";
    // The entry sent while the database hung was answered 500: it may or may not have gone in.
    EXPECT_TRUE(kept->score == 4321 || kept->score == 9999) << kept->score;
}

TEST_F(HungStoreTest, ARedisThatHangsNeverStopsTheServer) {
    ThrowawayRedis redis(dir);
    if (!redis.installed()) GTEST_SKIP() << "redis-server is not installed (make check installs it)";
    ASSERT_TRUE(redis.ready());
    std::string db = (dir / "server.db").string();
    ASSERT_NO_FATAL_FAILURE(Start({"--db", db, "--redis", redis.Url()}));
    ASSERT_EQ(Upload().status, 200);
    ASSERT_EQ(Submit(10).status, 200);
    const platform::FormFields own = {{"date", "today"}, {"userId", kUser}};
    ASSERT_EQ(Send("/GetRanking.php", own).status, 200);

    ExpectHealth(200, "ok\n", "Redis answers");

    ASSERT_TRUE(redis.Freeze()) << "Redis hangs";
    for (const char* round : {"first requests", "later requests"}) {
        // An entry is stored in the database, the truth, and acknowledged; own ranks cannot be told.
        ExpectAnswersWhileHung({{"/GetRanking.php", own},
                                {"/GetRanking.php", {{"date", "all"}, {"userId", kUser}}},
                                {"/SetRanking.php",
                                 {{"userId", kUser},
                                  {"userName", "n"},
                                  {"score", "20"},
                                  {"piece", "1"},
                                  {"character", "2"},
                                  {"iconId", "3"},
                                  {"password", kPass}}},
                                {"/GetRanking.php", kTop},
                                {"/GetSaveData.php", {{"userId", kUser}, {"password", kPass}}}},
                               {500, 500, 200, 200, 200}, round);
    }
    // The database serves all but own ranks: the check tells the index's state without failing.
    ExpectHealth(200, "ok; the rank index does not answer (own ranks answer 500)\n", "Redis hangs");
    redis.Thaw();
    ExpectHealthyAgain("Redis thawed");
    ASSERT_TRUE(redis.Freeze()) << "Redis hangs again";
    ASSERT_NO_FATAL_FAILURE(ExpectStopWithin5s("Redis hangs"));
    redis.Thaw();
}

}  // namespace
