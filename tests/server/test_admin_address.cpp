// The operator's side of the server: the health check on both addresses and the counters on the
// admin address.
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "platform/crypto.h"
#include "server/metrics.h"
#include "server/raw_http.h"
#include "server/server_fixture.h"
#include "server/verifier.h"

namespace {

using server_test::FormRequest;
using server_test::RawConnection;
using server_test::RawResponse;
using server_test::ServerFixture;

// Reads the operator's pages of a running server over raw connections: the health check on the
// game's and the admin address, and the counters as text on the admin address. Each test first
// causes a known set of requests and then compares whole lines of the metrics text. For the
// verification counters a replayer stands in whose replays block until the test opens it, which
// holds the queue still while it is measured. The order of submitting, waiting for the first
// replay, reading, opening and waiting for idle is what makes those numbers exact.
constexpr const char* kUser = "Ab3dEf6hIj9k";
constexpr const char* kPass = "pW0rdpW0rd12";

/// A replayer of records written as "SEEDKEY SCORE": its replay scores SCORE (one piece), once
/// the test lets replays go.
class GatedReplayer final : public server::PlayReplayer {
  public:
    // Splits at the first space: what stands before it is the seed, and a record without one is
    // turned down with a reason. The character is fixed at 1, the one that Submit() sends with its
    // entries.
    bool Inspect(std::string_view record, server::RecordFacts* facts, std::string* why) override {
        size_t space = record.find(' ');
        if (space == std::string_view::npos) {
            *why = "not a test record";
            return false;
        }
        facts->seed = std::string(record.substr(0, space));
        facts->character = 1;
        facts->frames = 1;
        return true;
    }
    // Reports itself as started and then blocks until Open(). The score is read from the record,
    // so "S 200" replays to 200 whatever score the entry claimed; that is how a test makes an
    // honest or a forged play.
    server::ReplayOutcome Replay(std::string_view record) override {
        std::unique_lock lock(mutex_);
        ++started_;
        changed_.notify_all();
        // The wait releases the mutex, so WaitStarted() and Open() can get in meanwhile. The
        // condition also lets a replay pass at once when the gate was opened before it began.
        changed_.wait(lock, [&] { return open_; });
        server::ReplayOutcome o;
        o.ran = true;
        o.score = std::stoll(std::string(record.substr(record.find(' ') + 1)));
        o.pieces = 1;
        return o;
    }
    // Decimal digits hold no space, so a key can stand in front of the space at which records are
    // split.
    std::string SeedKey(uint64_t seed) override { return std::to_string(seed); }
    // Returns once at least `n` replays have begun; it has no time limit. Replays and waiting
    // tests share one condition variable, which is why both sides wake everyone.
    void WaitStarted(int n) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return started_ >= n; });
    }
    // The gate is not closed again, so replays that start later run straight through.
    void Open() {
        std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }

  private:
    // Guards started_ and open_, which the test's thread and the replaying thread both use.
    std::mutex mutex_;
    std::condition_variable changed_;
    int started_ = 0;
    bool open_ = false;
};

class AdminAddressTest : public ::testing::Test, public ServerFixture {
  protected:
    void SetUp() override {
        // Port 0 asks the system for a free port; the one it gave is read from adminPort().
        StartServer([](server::ServerConfig& c) { c.adminPort = 0; });
        ASSERT_GT(server().adminPort(), 0);
    }
    static std::optional<RawResponse> Get(int port, const std::string& path) {
        RawConnection c(port);
        if (!c.Send("GET " + path + " HTTP/1.1\r\nHost: x\r\n\r\n")) return std::nullopt;
        return c.Read();
    }
    // On a failed request it records the failure and returns an empty text, so the caller's line
    // checks fail too instead of reading a missing answer.
    std::string Metrics() {
        std::optional<RawResponse> r = Get(server().adminPort(), "/metrics");
        EXPECT_TRUE(r.has_value());
        if (!r) return {};
        EXPECT_EQ(r->status, 200);
        // Only the start is compared, which leaves room for a charset behind it.
        EXPECT_EQ(r->Header("content-type").rfind("text/plain; version=0.0.4", 0), 0u);
        return r->body;
    }
    // Matches a whole line, either after a line end or at the start of the text, so a value of 1
    // is not found in a line that ends in 10.
    static bool Has(const std::string& text, const std::string& line) {
        return text.find("\n" + line + "\n") != std::string::npos || text.rfind(line + "\n", 0) == 0;
    }
};

TEST_F(AdminAddressTest, MetricsCountRequestsRefusalsAndQueues) {
    ASSERT_EQ(Post("/SetSaveData.php", {{"userId", kUser},
                                        {"password", kPass},
                                        {"saveData", "QUJD"},
                                        {"playTime", "00:00:01"},
                                        {"playCount", "1"}})
                  .status,
              200);
    // Three calls give a number that has to appear alike in the request counter, the duration
    // count and the "+Inf" bucket.
    for (int i = 0; i < 3; ++i) ASSERT_EQ(Post("/GetTime.php", {{"purchaserId", "x"}}).status, 200);
    ASSERT_EQ(Post("/SetRanking.php", {{"userId", kUser},
                                       {"userName", "n"},
                                       {"score", "5"},
                                       {"piece", "1"},
                                       {"character", "1"},
                                       {"iconId", "0"},
                                       {"password", "wrongwrong12"}})
                  .status,
              403);
    ASSERT_EQ(Post("/Nothing.php", {}).status, 404);
    {
        RawConnection bad(server().port());
        // Sent by hand because the header holds a bare line feed, which must get an answer of its
        // own and count as a malformed request.
        ASSERT_TRUE(bad.Send("POST /GetTime.php HTTP/1.1\r\nX-A: a\nB: c\r\n\r\n"));
        ASSERT_TRUE(bad.Read().has_value());
    }
    // Without this wait the metrics could be read before the refusal has been counted.
    ASSERT_TRUE(WaitForLogLines(" 400 ")) << "the refusal is counted as it is logged";
    // Added by another part of the server: its families come out with the rest.
    server().metrics()->AddSource([](std::string& out) {
        server::Metrics::WriteFamily(out, "game_test_states", "gauge", "A source added from outside.", 2);
    });

    std::string m = Metrics();
    EXPECT_TRUE(Has(m, R"(game_http_requests_total{endpoint="/GetTime.php",code="200"} 3)")) << m;
    EXPECT_TRUE(Has(m, R"(game_http_requests_total{endpoint="/SetRanking.php",code="403"} 1)")) << m;
    EXPECT_TRUE(Has(m, R"(game_http_requests_total{endpoint="other",code="404"} 1)"))
        << "unknown paths make no label of their own\n"
        << m;
    EXPECT_TRUE(Has(m, R"(game_http_request_duration_seconds_count{endpoint="/GetTime.php"} 3)")) << m;
    // The "+Inf" bucket takes in every duration, so it must equal the count above.
    EXPECT_TRUE(Has(m, R"(game_http_request_duration_seconds_bucket{endpoint="/GetTime.php",le="+Inf"} 3)"))
        << m;
    EXPECT_TRUE(Has(m, R"(game_http_refusals_total{reason="forbidden"} 1)")) << m;
    EXPECT_TRUE(Has(m, R"(game_http_refusals_total{reason="malformed_request"} 1)")) << m;
    EXPECT_TRUE(Has(m, R"(game_http_refusals_total{reason="not_found"} 1)")) << m;
    EXPECT_TRUE(Has(m, "game_store_errors_total 0")) << m;
    EXPECT_TRUE(Has(m, "game_http_queued_requests 0")) << m;
    EXPECT_TRUE(Has(m, "game_ranking_queued_entries 0")) << m;
    EXPECT_TRUE(Has(m, "game_http_connections_max 10000")) << m;
    EXPECT_TRUE(Has(m, "game_test_states 2")) << m;
    // Every sample line is "name{labels} value" with a number; every family has its TYPE.
    size_t samples = 0;
    for (size_t at = 0; at < m.size();) {
        size_t end = m.find('\n', at);
        ASSERT_NE(end, std::string::npos) << "the text ends with a line end";
        std::string line = m.substr(at, end - at);
        at = end + 1;
        if (line.rfind("# ", 0) == 0) continue;
        ++samples;
        size_t space = line.rfind(' ');
        ASSERT_NE(space, std::string::npos) << line;
        // The name ends at the "{" or, on a line without labels, at the space: find() then gives
        // npos and min() picks the space.
        std::string name = line.substr(0, std::min(line.find('{'), space));
        EXPECT_NO_THROW((void)std::stod(line.substr(space + 1))) << line;
        // A histogram has its TYPE under the bare name, so
        // game_http_request_duration_seconds_bucket is cut to game_http_request_duration_seconds.
        // A name with a TYPE of its own keeps its ending, and the size check keeps the position
        // given to compare() inside the string.
        std::string family = name;
        for (const char* suffix : {"_bucket", "_sum", "_count"})
            if (m.find("# TYPE " + family + " ") == std::string::npos &&
                family.size() > std::strlen(suffix) &&
                family.compare(family.size() - std::strlen(suffix), std::string::npos, suffix) == 0)
                family.resize(family.size() - std::strlen(suffix));
        EXPECT_NE(m.find("# TYPE " + family + " "), std::string::npos) << line;
    }
    // Keeps the loop above from passing on a text with hardly any samples.
    EXPECT_GT(samples, 20u);

    // The metrics are the operator's: not on the game's address.
    std::optional<RawResponse> r = Get(server().port(), "/metrics");
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->status, 404);
}

TEST_F(AdminAddressTest, HealthFollowsTheStoreOnBothAddresses) {
    for (int port : {server().port(), server().adminPort()}) {
        std::optional<RawResponse> r = Get(port, "/healthz");
        ASSERT_TRUE(r.has_value());
        EXPECT_EQ(r->status, 200) << r->body;
        EXPECT_EQ(r->body, "ok\n");
    }
    EXPECT_EQ(storage().RankingCount("2026-05-10"), 0) << "a health check stores nothing";
    // The database taken away under the server: the store no longer answers.
    for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(DbPath() + suffix);
    for (int port : {server().port(), server().adminPort()}) {
        std::optional<RawResponse> r = Get(port, "/healthz");
        ASSERT_TRUE(r.has_value());
        EXPECT_EQ(r->status, 503) << r->body;
    }
    EXPECT_TRUE(WaitForLogLines("/healthz 503", 2)) << "failed checks are logged, also the admin address's";
    EXPECT_EQ(Post("/GetRanking.php", {{"date", "today"}}).status, 500);
    std::string m = Metrics();
    // Two failed health checks and one failed ranking request went before; a total of 1 means that
    // the health checks are not counted as store errors.
    EXPECT_TRUE(Has(m, "game_store_errors_total 1")) << m;
    // Both addresses answered 503, but only the game address's check is in this counter, hence 1.
    EXPECT_TRUE(Has(m, R"(game_http_requests_total{endpoint="/healthz",code="503"} 1)"))
        << "the game address's checks are counted\n"
        << m;
}

class VerifyMetricsTest : public AdminAddressTest {
  protected:
    // Takes the place of the base class's SetUp, so the admin port has to be asked for again. One
    // worker means one replay at a time, on which the queue depth expected below depends.
    void SetUp() override {
        StartServer([this](server::ServerConfig& c) {
            c.adminPort = 0;
            c.verify = "async";
            c.replayer = replayer;
            c.verifyWorkers = 1;
        });
    }
    // `score` is what the player claims and `record` what the replay will give. An empty record
    // leaves the field out of the form altogether.
    int Submit(int score, const std::string& record) {
        platform::FormFields f = {{"userId", kUser},  {"userName", "n"},  {"score", std::to_string(score)},
                                  {"piece", "1"},     {"character", "1"}, {"iconId", "0"},
                                  {"password", kPass}};
        if (!record.empty()) f.emplace_back("playRecord", platform::Base64Encode(record));
        return Post("/SetRanking.php", f).status;
    }
    // Made with the fixture, before SetUp() hands it to the server; the test keeps its share to
    // open the gate.
    std::shared_ptr<GatedReplayer> replayer = std::make_shared<GatedReplayer>();
};

// The entries by the verification state they reached, and the replays waiting, as an operator
// watches them: an honest play waiting for its replay, a forged one queued behind it, a second
// entry on a seed already taken and an entry without a record; then once the replays are done.
TEST_F(VerifyMetricsTest, EntriesByVerificationStateAndTheReplayQueue) {
    ASSERT_EQ(Post("/SetSaveData.php", {{"userId", kUser},
                                        {"password", kPass},
                                        {"saveData", "QUJD"},
                                        {"playTime", "00:00:01"},
                                        {"playCount", "1"}})
                  .status,
              200);
    server_test::Answer seeds =
        Post("/GetPlaySeeds.php", {{"userId", kUser}, {"password", kPass}, {"count", "2"}});
    ASSERT_EQ(seeds.status, 200) << seeds.body;
    nlohmann::json list = nlohmann::json::parse(seeds.body);
    ASSERT_EQ(list.size(), 2u);
    const std::string first = list[0]["seed"], second = list[1]["seed"];

    ASSERT_EQ(Submit(100, first + " 100"), 200);
    replayer->WaitStarted(1);                      // being replayed
    ASSERT_EQ(Submit(999, second + " 200"), 200);  // forged, queued behind the first (one player)
    ASSERT_EQ(Submit(100, first + " 100"), 200);   // the first seed again: rejected at once
    ASSERT_EQ(Submit(5000, ""), 200);              // no record: unverifiable
    // Of the four entries two wait for a replay, one was rejected for its used seed and one has no
    // record. The first has left the queue for the worker, so two are pending but only one is
    // queued; without WaitStarted() above the depth could still be 2.
    std::string m = Metrics();
    EXPECT_TRUE(Has(m, R"(game_ranking_entries_total{state="pending"} 2)")) << m;
    EXPECT_TRUE(Has(m, R"(game_ranking_entries_total{state="verified"} 0)")) << m;
    EXPECT_TRUE(Has(m, R"(game_ranking_entries_total{state="rejected"} 1)")) << m;
    EXPECT_TRUE(Has(m, R"(game_ranking_entries_total{state="unverifiable"} 1)")) << m;
    EXPECT_TRUE(Has(m, "game_verify_pending_entries 2")) << m;
    EXPECT_TRUE(Has(m, "game_verify_queue_depth 1")) << "one replayed, one waiting\n" << m;
    EXPECT_NE(m.find("# TYPE game_ranking_entries_total counter"), std::string::npos) << m;

    replayer->Open();
    // The numbers are final only when both replays have ended and their results are stored.
    server().service()->checks().pool()->WaitIdle();
    m = Metrics();
    // Still 2, because this counter tells how many entries ever reached the state; the gauge of
    // entries pending now falls to 0 below.
    EXPECT_TRUE(Has(m, R"(game_ranking_entries_total{state="pending"} 2)")) << m;
    EXPECT_TRUE(Has(m, R"(game_ranking_entries_total{state="verified"} 1)")) << m;
    EXPECT_TRUE(Has(m, R"(game_ranking_entries_total{state="rejected"} 2)")) << "the forged one too\n" << m;
    EXPECT_TRUE(Has(m, R"(game_ranking_entries_total{state="unverifiable"} 1)")) << m;
    EXPECT_TRUE(Has(m, "game_verify_pending_entries 0")) << m;
    EXPECT_TRUE(Has(m, "game_verify_queue_depth 0")) << m;
}

}  // namespace
