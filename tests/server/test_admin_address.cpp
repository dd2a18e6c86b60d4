// The operator's side of the server: the health check on both addresses and the counters on the
// admin address.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

#include "server/metrics.h"
#include "server/raw_http.h"
#include "server/server_fixture.h"

namespace {

using server_test::FormRequest;
using server_test::RawConnection;
using server_test::RawResponse;
using server_test::ServerFixture;

constexpr const char* kUser = "Ab3dEf6hIj9k";
constexpr const char* kPass = "pW0rdpW0rd12";

class AdminAddressTest : public ::testing::Test, public ServerFixture {
  protected:
    void SetUp() override {
        StartServer([](server::ServerConfig& c) { c.adminPort = 0; });
        ASSERT_GT(server().adminPort(), 0);
    }
    static std::optional<RawResponse> Get(int port, const std::string& path) {
        RawConnection c(port);
        if (!c.Send("GET " + path + " HTTP/1.1\r\nHost: x\r\n\r\n")) return std::nullopt;
        return c.Read();
    }
    std::string Metrics() {
        std::optional<RawResponse> r = Get(server().adminPort(), "/metrics");
        EXPECT_TRUE(r.has_value());
        if (!r) return {};
        EXPECT_EQ(r->status, 200);
        EXPECT_EQ(r->Header("content-type").rfind("text/plain; version=0.0.4", 0), 0u);
        return r->body;
    }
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
        ASSERT_TRUE(bad.Send("POST /GetTime.php HTTP/1.1\r\nX-A: a\nB: c\r\n\r\n"));
        ASSERT_TRUE(bad.Read().has_value());
    }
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
        std::string name = line.substr(0, std::min(line.find('{'), space));
        EXPECT_NO_THROW((void)std::stod(line.substr(space + 1))) << line;
        std::string family = name;
        for (const char* suffix : {"_bucket", "_sum", "_count"})
            if (m.find("# TYPE " + family + " ") == std::string::npos &&
                family.size() > std::strlen(suffix) &&
                family.compare(family.size() - std::strlen(suffix), std::string::npos, suffix) == 0)
                family.resize(family.size() - std::strlen(suffix));
        EXPECT_NE(m.find("# TYPE " + family + " "), std::string::npos) << line;
    }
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
    EXPECT_TRUE(Has(m, "game_store_errors_total 1")) << m;
    EXPECT_TRUE(Has(m, R"(game_http_requests_total{endpoint="/healthz",code="503"} 1)"))
        << "the game address's checks are counted\n"
        << m;
}

}  // namespace
