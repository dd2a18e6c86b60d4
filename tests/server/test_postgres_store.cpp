// The game server on PostgreSQL: a throwaway cluster that each test starts in a temporary folder.
// The same endpoints as on SQLite, two servers on one fresh database, and a store that goes away.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "platform/http.h"
#include "server/admin.h"
#include "server/migrations.h"
#include "server/pg_storage.h"
#include "server/server_fixture.h"
#include "server/throwaway_services.h"

namespace {

using json = nlohmann::ordered_json;
using server_test::Answer;
using server_test::ServerFixture;
using server_test::ThrowawayPostgres;
using server_test::ThrowawayRedis;

// SetUp makes the database but starts no server: each test passes uri as the server's dbPath
// itself, because the tests differ in configuration and one of them builds its own two servers.
class PostgresTest : public ::testing::Test, public ServerFixture {
  protected:
    // The cluster lives in the folder that holds DbPath(). A skip or a failed assertion here keeps
    // the test body from running, but gtest still calls TearDown, which therefore has to cope with
    // no server started.
    void SetUp() override {
        pg = std::make_unique<ThrowawayPostgres>(std::filesystem::path(DbPath()).parent_path());
        if (!pg->installed())
            GTEST_SKIP()
                << "PostgreSQL is not installed (scripts/packages.txt lists postgresql-15; make check "
                   "installs it)";
        ASSERT_TRUE(pg->started()) << "the throwaway PostgreSQL starts";
        uri = pg->Create("game");
        ASSERT_FALSE(uri.empty()) << "a database of the test's own";
    }
    // The server goes first, while its database can still answer; only then is the cluster given
    // up.
    void TearDown() override {
        StopServer();
        pg.reset();
    }
    // Doubles as registration: the first upload for an unknown id makes the account with this
    // password, and later uploads for that id have to bring the same one or get 403.
    Answer Upload(const std::string& user, const std::string& pass) {
        return Post("/SetSaveData.php", {{"userId", user},
                                         {"password", pass},
                                         {"saveData", "QUJD"},
                                         {"playTime", "0:00:01"},
                                         {"playCount", "1"}});
    }
    // Sends the password "pw" whatever the user, so the account must have been made by
    // Upload(user, "pw") before. The shown name is "n" plus the id, which lets a test tell from a
    // row whose entry it is.
    Answer Submit(const std::string& user, int score) {
        return Post("/SetRanking.php", {{"userId", user},
                                        {"userName", "n" + user},
                                        {"score", std::to_string(score)},
                                        {"piece", "1"},
                                        {"character", "2"},
                                        {"iconId", "3"},
                                        {"password", "pw"}});
    }
    // With a user the tests read that player's own row at index 0; without one they get the list
    // of the day. Parsing runs with exceptions off, so a body that is not JSON gives a discarded
    // value instead of throwing here.
    json Ranking(const std::string& date, const std::string& user = "") {
        platform::FormFields f = {{"date", date}};
        if (!user.empty()) f.emplace_back("userId", user);
        return json::parse(Post("/GetRanking.php", f).body, nullptr, false);
    }
    std::unique_ptr<ThrowawayPostgres> pg;
    std::string uri;
};

// A plain TEST without the fixture, since it compares two lists in memory: it also runs where
// PostgreSQL is not installed.
TEST(PostgresMigrations, HaveTheNumbersOfTheSqliteOnes) {
    // Has to be an ASSERT: the loop below indexes both lists with one counter and would run past
    // the end of a shorter PostgreSQL list.
    ASSERT_EQ(server::PostgresMigrations().size(), server::Migrations().size());
    for (size_t i = 0; i < server::Migrations().size(); ++i)
        EXPECT_EQ(server::PostgresMigrations()[i].name.substr(0, 4),
                  server::Migrations()[i].name.substr(0, 4))
            << "migration " << i;
}

// One long walk in which later steps build on earlier ones: the accounts made first enter the
// ranking, the ranking is then overwritten, and the event added through the admin command receives
// the reports.
TEST_F(PostgresTest, TheEndpointsWorkAsOnSqlite) {
    StartServer([&](server::ServerConfig& c) { c.dbPath = uri; });
    ASSERT_EQ(Upload("AAAAAAAAAAA1", "pw").status, 200) << "registers";
    EXPECT_EQ(Upload("AAAAAAAAAAA1", "other").status, 403) << "another password";
    EXPECT_EQ(Post("/GetSaveData.php", {{"userId", "AAAAAAAAAAA1"}, {"password", "pw"}}).body,
              R"([{"savedata":"QUJD"}])");
    // A wrong password on download shows as an empty list, where the upload above answers 403.
    EXPECT_EQ(Post("/GetSaveData.php", {{"userId", "AAAAAAAAAAA1"}, {"password", "x"}}).body, "[]");
    auto account = storage().FindAccount("AAAAAAAAAAA1");
    ASSERT_TRUE(account.has_value());
    // The salt is raw bytes. Cut at a zero byte or handed back in an escaped form, it would have
    // another length than 16.
    EXPECT_EQ(account->salt.size(), 16u) << "the salt comes back byte for byte";
    // Players 1 and 3 tie at 200 on purpose, below 300 and above 100, so that shared ranks and the
    // order within a tie both get tested.
    const std::vector<std::pair<std::string, int>> players = {
        {"AAAAAAAAAAA1", 200}, {"AAAAAAAAAAA2", 300}, {"AAAAAAAAAAA3", 200}, {"AAAAAAAAAAA4", 100}};
    for (auto& [id, score] : players) {
        ASSERT_EQ(Upload(id, "pw").status, 200) << id;
        ASSERT_EQ(Submit(id, score).status, 200) << id;
        // Moves the clock on between entries, so player 1 has submitted two seconds before player
        // 3 and their tie has a definite order.
        AdvanceMs(1000);
    }
    json top = Ranking("today");
    ASSERT_EQ(top.size(), 4u);
    // A rank is one plus the number of higher scores: 300 gives 1, both 200s give 2, and 100 has
    // three above it and gives 4, so 3 is left out. The endpoint sends ranks as strings.
    const char* ranks[] = {"1", "2", "2", "4"};
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(top[i]["ranking"], ranks[i]) << "place " << i;
    EXPECT_EQ(top[1]["user_name"], "nAAAAAAAAAAA1") << "equal scores: the earlier first";
    EXPECT_EQ(Ranking("today", "AAAAAAAAAAA3")[0]["ranking"], "2");
    // The 300 becomes 50, leaving 200, 200 and 100 above it, hence rank 4 below.
    ASSERT_EQ(Submit("AAAAAAAAAAA2", 50).status, 200) << "a lower entry replaces the day's";
    EXPECT_EQ(Ranking("today", "AAAAAAAAAAA2")[0]["ranking"], "4");
    // This player has entries on one day only, so once that day holds 50 the overall best must be
    // 50 too and not the 300 that was overwritten.
    EXPECT_EQ(Ranking("all", "AAAAAAAAAAA2")[0]["score"], "50") << "the best day follows the overwrite";
    std::ostringstream out, err;
    // The command works directly on the running server's store, and the requests that follow must
    // see its result without a restart.
    ASSERT_EQ(server::RunAdmin(
                  storage(),
                  {"event", "add", "--kind", "1", "--name", "E", "--start", "2026-05-01", "--end",
                   "2026-06-01", "--tickets", "7"},
                  [this] { return Now(); }, out, err),
              0)
        << err.str();
    ASSERT_EQ(server::RunAdmin(storage(), {"version", "set", "1.5"}, nullptr, out, err), 0) << err.str();
    EXPECT_EQ(Post("/GetVersion.php", {}).body, "1.5");
    // The id is taken from the reply, where it is a string; the report below needs it as a number.
    json e = json::parse(Post("/GetEventData.php", {}).body)[0];
    std::string report = json{
        {"event_id", std::stoll(e["event_id"].get<std::string>())},
        {"kind", 1},
        {"grimblot_count", 6},
        {"select_character", 0},
        {"select_chara_score", 0},
        {"user_name", ""},
        {"max_combo", 0},
        {"delete_piece", 0},
        {"puzzle_score", 0},
        {"user_id", ""}}.dump();
    EXPECT_EQ(Post("/SetEventData.php", {{"eventJson", report}}).status, 200);
    // The same report is sent twice and both count: 6 + 6 gives the 12 expected below.
    EXPECT_EQ(Post("/SetEventData.php", {{"eventJson", report}}).status, 200);
    EXPECT_EQ(json::parse(Post("/GetEventData.php", {}).body)[0]["event_value"], "12") << "standing summed";
    // Without this cast the test could pass on another store; it proves that the uri in dbPath
    // selected PostgreSQL.
    auto* pgStore = dynamic_cast<server::PgStorage*>(&storage());
    ASSERT_NE(pgStore, nullptr) << "the server runs on PostgreSQL";
    EXPECT_EQ(pgStore->SchemaVersion(), static_cast<int>(server::PostgresMigrations().size()));
}

TEST_F(PostgresTest, TwoServersOnOneFreshDatabase) {
    // Declared before the servers so that it is destroyed after them. If Redis is not ready the
    // servers run without it, and the same ranks are expected.
    ThrowawayRedis redis(std::filesystem::path(DbPath()).parent_path());
    // Both start at once on a database without a schema, then serve the same ranking.
    std::vector<std::unique_ptr<server::GameServer>> servers;
    // Sized before the threads start and never resized; each thread writes only its own element,
    // so no lock is needed, and the results are read after the joins.
    std::vector<int> ports(2, -1);
    std::vector<std::string> errors(2);
    for (int i = 0; i < 2; ++i) servers.push_back(std::make_unique<server::GameServer>());
    std::vector<std::thread> threads;
    for (int i = 0; i < 2; ++i)
        threads.emplace_back([&, i] {
            server::ServerConfig c;
            c.dbPath = uri;
            c.threads = 4;
            c.passwordIterations = 1000;
            // Both servers share the fixture's clock, so "today" names the same day on each.
            c.clock = [this] { return Now(); };
            c.log = [](const std::string&) {};
            if (redis.ready()) c.redisUrl = redis.Url();
            ports[i] = servers[i]->Start(c);
            errors[i] = servers[i]->LastError();
        });
    for (auto& t : threads) t.join();
    for (int i = 0; i < 2; ++i) ASSERT_GT(ports[i], 0) << "server " << i << ": " << errors[i];
    // A request that gets no reply becomes status -1, so it fails the comparison with 200 instead
    // of dereferencing an empty result.
    auto post = [&](int server, const char* path, const platform::FormFields& f) {
        httplib::Client c("127.0.0.1", ports[server]);
        auto r = c.Post(path, platform::HttpClient::EncodeForm(f), "application/x-www-form-urlencoded");
        return r ? Answer{r->status, r->body} : Answer{-1, ""};
    };
    // The two 40s share a rank: 90, 70 and 55 lie above, so both expect 4, while 10 expects 6.
    const int scores[] = {40, 90, 40, 10, 70, 55};
    for (int i = 0; i < 6; ++i) {
        std::string id = "Pg" + std::to_string(1000000 + i);
        ASSERT_EQ(post(i % 2, "/SetSaveData.php",
                       {{"userId", id},
                        {"password", "pw"},
                        {"saveData", "QUJD"},
                        {"playTime", "0:00:01"},
                        {"playCount", "1"}})
                      .status,
                  200);
        // The index 1 - i % 2 picks the server that did not take the upload: player 0 registers at
        // server 0 and enters the ranking at server 1.
        ASSERT_EQ(post(1 - i % 2, "/SetRanking.php",
                       {{"userId", id},
                        {"userName", "n"},
                        {"score", std::to_string(scores[i])},
                        {"piece", "1"},
                        {"character", "1"},
                        {"iconId", "0"},
                        {"password", "pw"}})
                      .status,
                  200)
            << "an account made through one server enters the ranking through the other";
    }
    for (int i = 0; i < 6; ++i) {
        int expected = 1;
        // Each comparison adds 0 or 1, which works out the expected rank independently of the
        // servers.
        for (int s : scores) expected += s > scores[i];
        for (int server = 0; server < 2; ++server) {
            json rows = json::parse(post(server, "/GetRanking.php",
                                         {{"date", "today"}, {"userId", "Pg" + std::to_string(1000000 + i)}})
                                        .body);
            ASSERT_EQ(rows.size(), 1u);
            EXPECT_EQ(rows[0]["ranking"], std::to_string(expected))
                << "player " << i << " through server " << server;
        }
    }
    // Stopped here while Redis and the cluster are still up; redis goes at the end of this scope
    // and the cluster in TearDown.
    for (auto& s : servers) s->Stop();
}

TEST_F(PostgresTest, AStoreThatGoesAwayAnswers500) {
    StartServer([&](server::ServerConfig& c) { c.dbPath = uri; });
    // These two succeed first, so the 500s further down can be put down to the outage and not to a
    // missing account.
    ASSERT_EQ(Upload("AAAAAAAAAAA1", "pw").status, 200);
    ASSERT_EQ(Submit("AAAAAAAAAAA1", 5).status, 200);
    pg->Stop();
    EXPECT_EQ(Submit("AAAAAAAAAAA1", 6).status, 500) << "a write with the database gone";
    EXPECT_EQ(Post("/GetRanking.php", {{"date", "today"}}).status, 500) << "a read with the database gone";
    EXPECT_EQ(Post("/GetSaveData.php", {{"userId", "AAAAAAAAAAA1"}, {"password", "pw"}}).status, 500);
    EXPECT_TRUE(WaitForLogLines("storage failure (")) << "logged with the store's reason";
}

TEST_F(PostgresTest, APostgresThatComesBackServesAgainWithoutARestart) {
    ThrowawayRedis redis(std::filesystem::path(DbPath()).parent_path());
    StartServer([&](server::ServerConfig& c) {
        c.dbPath = uri;
        if (redis.ready()) c.redisUrl = redis.Url();
    });
    for (const char* id : {"AAAAAAAAAAA1", "AAAAAAAAAAA2"}) ASSERT_EQ(Upload(id, "pw").status, 200);
    ASSERT_EQ(Submit("AAAAAAAAAAA1", 5).status, 200);
    ASSERT_EQ(Submit("AAAAAAAAAAA2", 9).status, 200);
    pg->Stop();
    EXPECT_EQ(Submit("AAAAAAAAAAA1", 50).status, 500) << "a write with PostgreSQL gone";
    // Redis is not stopped in this test, yet a rank must not be answered from it alone while the
    // store is gone.
    EXPECT_EQ(Post("/GetRanking.php", {{"date", "today"}, {"userId", "AAAAAAAAAAA1"}}).status, 500);
    EXPECT_EQ(Post("/GetSaveData.php", {{"userId", "AAAAAAAAAAA1"}, {"password", "pw"}}).status, 500);
    // Being the same cluster, it still holds the accounts and entries from before the stop; the
    // save data read below depends on that.
    ASSERT_TRUE(pg->Start()) << "the same cluster starts again";
    // The connections kept from before are broken; each is dropped once it fails, so within as
    // many requests as the pool holds the server answers again.
    int answered = 0;
    // The loop bound is a number of tries, the other 200 the HTTP status that ends it. Repeating
    // the entry does no harm, as it replaces the user's entry for the day.
    for (int i = 0; i < 200 && answered != 200; ++i) answered = Submit("AAAAAAAAAAA1", 50).status;
    ASSERT_EQ(answered, 200) << "the server reconnects to PostgreSQL";
    // One success proves one working connection; repeated reads give other kept connections a
    // chance to show that they are still broken.
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(Post("/GetSaveData.php", {{"userId", "AAAAAAAAAAA2"}, {"password", "pw"}}).body,
                  R"([{"savedata":"QUJD"}])");
        json own = Ranking("today", "AAAAAAAAAAA1");
        ASSERT_EQ(own.size(), 1u);
        // Before the outage 5 ranked second behind 9. With 50 stored the order turns, so a rank
        // still based on the old score would show 2.
        EXPECT_EQ(own[0]["ranking"], "1") << "the entry made after the outage counts";
        EXPECT_EQ(own[0]["score"], "50");
        EXPECT_EQ(Ranking("today", "AAAAAAAAAAA2")[0]["ranking"], "2");
    }
    // Two rows for two players: the repeated submissions left no extra entries.
    EXPECT_EQ(Ranking("today").size(), 2u);
}

}  // namespace
