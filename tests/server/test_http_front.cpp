// The game server's HTTP front under clients that misbehave: bodies cut short, lying lengths,
// trickled bytes, many requests on one connection, and a sweep where every answer must arrive.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/http.h"
#include "server/raw_http.h"
#include "server/server_fixture.h"

namespace {

using server_test::FormRequest;
using server_test::RawConnection;
using server_test::RawResponse;
using server_test::ServerFixture;

// The account that Start registers and RankingBody uploads for; both must use the same pair.
constexpr const char* kUser = "Ab3dEf6hIj9k";
constexpr const char* kPass = "pW0rdpW0rd12";

// Runs a server inside the test process and talks to it over raw connections, so a test controls
// exactly which bytes are sent and when. There is no SetUp: each test calls Start first, with the
// deadline and worker count it needs. Effects are checked in the storage and the log as well as in
// the answers, since a refusal must also leave nothing behind.
class HttpFrontTest : public ::testing::Test, public ServerFixture {
  protected:
    // The assertion in here returns from Start alone; after a failure the test's own body still
    // runs on.
    void Start(int deadlineMs = 10000, int threads = 4) {
        StartServer([&](server::ServerConfig& c) {
            c.requestDeadlineMs = deadlineMs;
            c.threads = threads;
        });
        // This upload registers the user whose rankings the tests send. It also leaves one " 200 "
        // line in the log, which ASweepLosesNoAnswer has to count.
        ASSERT_EQ(Post("/SetSaveData.php", {{"userId", kUser},
                                            {"password", kPass},
                                            {"saveData", "QUJD"},
                                            {"playTime", "00:00:01"},
                                            {"playCount", "1"}})
                      .status,
                  200);
    }
    static std::string RankingBody(const std::string& score) {
        return platform::HttpClient::EncodeForm({{"userId", kUser},
                                                 {"userName", "n"},
                                                 {"score", score},
                                                 {"piece", "1"},
                                                 {"character", "1"},
                                                 {"iconId", "0"},
                                                 {"password", kPass}});
    }
    // Reads the storage directly rather than through an endpoint. The day is fixed; the count of 1
    // after a whole upload shows that stored entries do land on it, which gives the zeros
    // elsewhere their meaning.
    int64_t Entries() { return storage().RankingCount("2026-05-10"); }
};

TEST_F(HttpFrontTest, BodyCutShortIsRefusedAndNothingStored) {
    Start();
    // The score field comes last so that the cut leaves a well-formed, smaller number.
    std::string body = platform::HttpClient::EncodeForm({{"userId", kUser},
                                                         {"userName", "n"},
                                                         {"piece", "1"},
                                                         {"character", "1"},
                                                         {"iconId", "0"},
                                                         {"password", kPass},
                                                         {"score", "1234567"}});
    std::string request = FormRequest("/SetRanking.php", body);
    RawConnection c(server().port());
    ASSERT_TRUE(c.connected());
    // The head still announces the full length. Dropping the last five bytes, "34567", leaves a
    // body that would parse as a valid score of 12, so the length is what gives the cut away.
    ASSERT_TRUE(c.Send(std::string_view(request).substr(0, request.size() - 5)));  // "score=12"
    // Closes the sending half alone: the server sees the end of the input, while the answer can
    // still be read. Without it the server would have to wait for the missing bytes until the
    // deadline.
    c.ShutdownWrite();
    std::optional<RawResponse> r = c.Read();
    ASSERT_TRUE(r.has_value()) << "an answer to the cut request";
    EXPECT_EQ(r->status, 400) << r->body;
    // The text tells this refusal from other causes of a 400.
    EXPECT_NE(r->body.find("ended after"), std::string::npos) << r->body;
    EXPECT_TRUE(WaitForLogLines("nothing handled")) << "the cut request is logged";
    EXPECT_EQ(Entries(), 0) << "no entry stored from a cut body";

    // The same body whole is taken.
    RawConnection whole(server().port());
    ASSERT_TRUE(whole.Send(request));
    r = whole.Read();
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->status, 200);
    // The same bytes are stored once they arrive whole, so the cut was the sole reason for the
    // refusal above.
    EXPECT_EQ(Entries(), 1);
}

TEST_F(HttpFrontTest, LengthsThatAreNotPlainNumbersAreRefused) {
    Start();
    const std::string body = RankingBody("500");
    struct Case {
        const char* what;
        // Whole header lines, each with its own line end, so a case can hold two of them or none
        // named Content-Length.
        std::string lengthHeaders;
        int status;
    };
    // The status depends on what is wrong. A length that is no plain decimal number, does not fit
    // or contradicts itself gives 400. 1099511627776 is a valid number, merely too large, and
    // gives 413. A chunked body comes without a length and gives 411.
    const std::vector<Case> cases = {
        {"negative", "Content-Length: -5\r\n", 400},
        {"signed", "Content-Length: +" + std::to_string(body.size()) + "\r\n", 400},
        {"text", "Content-Length: ten\r\n", 400},
        {"fraction", "Content-Length: 12.0\r\n", 400},
        {"hexadecimal", "Content-Length: 0x40\r\n", 400},
        {"beyond any number", "Content-Length: 99999999999999999999999\r\n", 400},
        {"two lengths in one", "Content-Length: " + std::to_string(body.size()) + ", 3\r\n", 400},
        {"two headers that differ",
         "Content-Length: " + std::to_string(body.size()) + "\r\nContent-Length: 3\r\n", 400},
        {"a terabyte", "Content-Length: 1099511627776\r\n", 413},
        {"chunked", "Transfer-Encoding: chunked\r\n", 411},
    };
    for (const Case& c : cases) {
        // A new connection for each case, because a refusal ends the one it was sent on.
        RawConnection conn(server().port());
        ASSERT_TRUE(conn.connected()) << c.what;
        std::string request =
            "POST /SetRanking.php HTTP/1.1\r\nHost: x\r\nContent-Type: "
            "application/x-www-form-urlencoded\r\n" +
            c.lengthHeaders + "\r\n" + body;
        ASSERT_TRUE(conn.Send(request)) << c.what;
        std::optional<RawResponse> r = conn.Read();
        ASSERT_TRUE(r.has_value()) << c.what << ": an answer";
        EXPECT_EQ(r->status, c.status) << c.what << ": " << r->body;
        // Without a usable length the server cannot tell where this body ends and the next request
        // begins. Keeping the connection would mean reading body bytes as a new request.
        EXPECT_EQ(r->Header("connection"), "close") << c.what << ": the connection ends";
        EXPECT_TRUE(conn.WaitForClose()) << c.what << ": closed after the refusal";
        // Checked after the close, when nothing more can be handled from this connection.
        EXPECT_EQ(Entries(), 0) << c.what << ": nothing stored";
    }
    // A head that never ends is cut at the header limit.
    RawConnection big(server().port());
    // 40000 bytes without a line end: the server has to refuse on size, since the end of the head
    // does not come.
    ASSERT_TRUE(big.Send("POST /SetRanking.php HTTP/1.1\r\nX: " + std::string(40000, 'a')));
    std::optional<RawResponse> r = big.Read();
    ASSERT_TRUE(r.has_value()) << "oversized head";
    EXPECT_EQ(r->status, 431);
}

TEST_F(HttpFrontTest, SlowClientsAreCutOffAndStarveNoOne) {
    // Two workers give eight stalled clients and then six prompt ones, so a server that tied up a
    // worker for each stalled client would have none left.
    constexpr int kWorkers = 2;
    Start(/*deadlineMs=*/400, kWorkers);
    const std::string request = FormRequest("/SetRanking.php", RankingBody("777"));
    // Four times as many stalled clients as workers: half stop inside the head, half inside the body.
    std::vector<std::unique_ptr<RawConnection>> slow;
    for (int i = 0; i < 4 * kWorkers; ++i) {
        slow.push_back(std::make_unique<RawConnection>(server().port()));
        // Even clients stop after 20 bytes, before the head is complete. Odd ones send the whole
        // head and all but the last ten bytes of the body.
        size_t cut = i % 2 == 0 ? 20 : request.size() - 10;
        ASSERT_TRUE(slow.back()->Send(std::string_view(request).substr(0, cut))) << "slow client " << i;
    }
    // Meanwhile everyone else is served at once.
    for (int i = 0; i < 3 * kWorkers; ++i) {
        RawConnection c(server().port());
        ASSERT_TRUE(c.Send(FormRequest("/GetTime.php", "purchaserId=GetServerTimeRequest")));
        std::optional<RawResponse> r = c.Read(5000);
        ASSERT_TRUE(r.has_value()) << "request " << i << " answered beside the stalled clients";
        EXPECT_EQ(r->status, 200);
    }
    for (size_t i = 0; i < slow.size(); ++i) {
        std::optional<RawResponse> r = slow[i]->Read();
        ASSERT_TRUE(r.has_value()) << "stalled client " << i << " is answered";
        // The client kept its connection open and simply went quiet, so the answer is 408, not the
        // 400 given to a body whose sender has ended it.
        EXPECT_EQ(r->status, 408) << "stalled client " << i;
        EXPECT_TRUE(slow[i]->WaitForClose()) << "stalled client " << i << " is let go";
    }
    EXPECT_TRUE(WaitForLogLines(" 408 ", slow.size())) << "each cut-off is logged";

    // A client that trickles one byte whenever the server is silent keeps every single read short;
    // the deadline counts the whole request all the same.
    RawConnection trickle(server().port());
    // Both the number of bytes sent and the index of the next one.
    size_t sent = 0;
    // Bounds the loop, so that a server that does not enforce its deadline fails the test instead
    // of holding it up.
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Poll waits up to 25 ms for an answer, which sets the pace: with a 400 ms deadline, roughly
    // 16 bytes go out before the cut-off. The last byte is held back by the size() - 1, so the
    // request cannot become complete.
    while (sent < request.size() - 1 && !trickle.Poll(25) && std::chrono::steady_clock::now() < until)
        ASSERT_TRUE(trickle.Send(std::string_view(request).substr(sent++, 1)));
    std::optional<RawResponse> r = trickle.Read();
    ASSERT_TRUE(r.has_value()) << "the trickling client is answered";
    EXPECT_EQ(r->status, 408) << "after " << sent << " bytes";
    // Shows that the loop ended before it ran out of bytes to send.
    EXPECT_LT(sent, request.size() - 1) << "cut off before its request was whole";
    EXPECT_EQ(Entries(), 0) << "no stalled request was handled";
}

TEST_F(HttpFrontTest, ConnectionsStayOpenAsHttp11Expects) {
    Start();
    RawConnection c(server().port());
    // One after another on the same connection.
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(c.Send(FormRequest("/GetTime.php", "purchaserId=x"))) << "request " << i;
        std::optional<RawResponse> r = c.Read();
        ASSERT_TRUE(r.has_value()) << "answer " << i << " on the kept connection";
        EXPECT_EQ(r->status, 200);
        // HTTP/1.1 keeps connections open by default, so the header is expected to be absent,
        // which reads as an empty string here.
        EXPECT_EQ(r->Header("connection"), "") << "answer " << i << " keeps the connection";
    }
    // Sent back to back before any answer: answered in order.
    ASSERT_TRUE(c.Send(FormRequest("/GetVersion.php", "VersionNumber=1") +
                       FormRequest("/SetRanking.php", RankingBody("321")) +
                       FormRequest("/GetRanking.php", "date=today&userId=" + std::string(kUser))));
    // Declarators are initialised from left to right, so a, b and d hold the answers in the order
    // they arrived.
    std::optional<RawResponse> a = c.Read(), b = c.Read(), d = c.Read();
    ASSERT_TRUE(a && b && d) << "three answers to three requests sent together";
    // The request sent "1", so this is the server's own version and no echo.
    EXPECT_EQ(a->body, "1.0");
    EXPECT_EQ(b->body, "OK");
    // The score just uploaded is in the list, so the third request was handled after the second
    // had finished, not merely answered after it.
    EXPECT_NE(d->body.find("\"score\":\"321\""), std::string::npos) << d->body;
    // "Connection: close" ends it after the answer.
    ASSERT_TRUE(c.Send(FormRequest("/GetTime.php", "", "Connection: close\r\n")));
    std::optional<RawResponse> last = c.Read();
    ASSERT_TRUE(last.has_value());
    EXPECT_EQ(last->Header("connection"), "close");
    EXPECT_TRUE(c.WaitForClose()) << "closed after a request that asked for it";

    // HTTP/1.0 closes unless it asks to keep alive.
    RawConnection old(server().port());
    // The last two arguments are extra header lines and the protocol version.
    ASSERT_TRUE(old.Send(FormRequest("/GetTime.php", "", "", "HTTP/1.0")));
    ASSERT_TRUE(old.Read().has_value());
    EXPECT_TRUE(old.WaitForClose()) << "HTTP/1.0 without keep-alive";
    RawConnection kept(server().port());
    for (int i = 0; i < 2; ++i) {
        // The second round is the proof: it succeeds only if the connection outlived the first
        // answer.
        ASSERT_TRUE(kept.Send(FormRequest("/GetTime.php", "", "Connection: keep-alive\r\n", "HTTP/1.0")));
        std::optional<RawResponse> r = kept.Read();
        ASSERT_TRUE(r.has_value()) << "HTTP/1.0 keep-alive answer " << i;
        // In HTTP/1.0 closing is the default, so the server has to confirm that it keeps the
        // connection; in HTTP/1.1 silence is enough.
        EXPECT_EQ(r->Header("connection"), "keep-alive");
    }
    // Other methods and paths.
    RawConnection get(server().port());
    ASSERT_TRUE(get.Send("GET /GetTime.php HTTP/1.1\r\nHost: x\r\n\r\n"));
    std::optional<RawResponse> r = get.Read();
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->status, 404) << "GET is no endpoint";
    // Sent on the same connection, which the 404 has left open. The line lacks a protocol version,
    // so it is malformed rather than merely unknown.
    ASSERT_TRUE(get.Send("BREW /pot\r\n\r\n"));
    r = get.Read();
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->status, 400) << "malformed request line";
}

TEST_F(HttpFrontTest, ASweepLosesNoAnswer) {
    Start(10000, 4);
    constexpr int kClients = 12;
    constexpr int kRequests = 250;
    // Shared by the client threads, hence atomic. The threads just count, and the expectations are
    // checked once they have been joined.
    std::atomic<int> answered{0}, wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kClients; ++t) {
        // t is captured by value because the loop changes it while the threads run; the rest
        // outlives them, as they are joined below.
        threads.emplace_back([&, t] {
            // Half keep one connection; the others open a new one every few requests.
            std::unique_ptr<RawConnection> c;
            for (int i = 0; i < kRequests; ++i) {
                // Odd clients reconnect when i is 0, 5, 10 and so on, which makes 50 connections
                // of five requests each. Even ones connect once.
                bool fresh = !c || (t % 2 == 1 && i % 5 == 0);
                if (fresh) c = std::make_unique<RawConnection>(server().port());
                // The last request of each group of five (i = 4, 9, ...) asks the server to close,
                // so closing connections are mixed in with kept ones.
                bool closing = t % 2 == 1 && i % 5 == 4;
                // Every third request writes and the others read. The score is unique to the
                // request because i stays below 1000: client 3 at i = 6 sends 3006.
                std::string request =
                    i % 3 == 0 ? FormRequest("/SetRanking.php", RankingBody(std::to_string(t * 1000 + i)),
                                             closing ? "Connection: close\r\n" : "")
                               : FormRequest("/GetRanking.php", "date=today",
                                             closing ? "Connection: close\r\n" : "");
                if (!c->Send(request)) {
                    ++wrong;
                    continue;
                }
                // The answer is read before the next request goes out, so each connection has one
                // request outstanding at a time.
                std::optional<RawResponse> r = c->Read();
                if (r && r->status == 200)
                    ++answered;
                else
                    ++wrong;
                // The server closes this connection after its answer, so it is dropped here and
                // the next pass opens another.
                if (closing) c.reset();
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(wrong.load(), 0) << "requests without an answer";
    EXPECT_EQ(answered.load(), kClients * kRequests);
    // 12 clients with 250 requests each make 3000 lines, so 3001 are awaited.
    EXPECT_TRUE(WaitForLogLines(" 200 ", static_cast<size_t>(kClients * kRequests) + 1))
        << "every answer logged";  // +1: the registering upload
}

TEST_F(HttpFrontTest, StopAnswersWhatItReceived) {
    Start();
    RawConnection c(server().port());
    ASSERT_TRUE(c.Send(FormRequest("/SetRanking.php", RankingBody("42"))));
    ASSERT_TRUE(WaitForLogLines("/SetRanking.php 200")) << "handled";
    std::optional<RawResponse> r = c.Read();
    ASSERT_TRUE(r.has_value());
    // Requests answered on the loop and by the workers leave nothing that holds the stop up.
    for (const char* path : {"/GetRanking.php", "/GetTime.php", "/SetRanking.php"}) {
        // An upload needs the full ranking form; the other two paths get a short body.
        ASSERT_TRUE(c.Send(
            FormRequest(path, std::string(path) == "/SetRanking.php" ? RankingBody("43") : "date=today")));
        // Reading each answer before going on leaves no request in flight when the stop begins.
        ASSERT_TRUE(c.Read().has_value()) << path;
    }
    auto before = std::chrono::steady_clock::now();
    StopServer();
    // NOTE: a stop waits at most 5 s for requests still being answered; with none, it is at once.
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(4)) << "nothing was in flight";
    // The client did not ask for a close, so the end of the connection comes from the stop.
    EXPECT_TRUE(c.WaitForClose()) << "an idle kept connection is closed by the stop";
}

}  // namespace
