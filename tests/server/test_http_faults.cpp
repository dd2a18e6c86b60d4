// The HTTP front against heads made to deceive it (requests smuggled past a line end it would not
// see, bytes a field may not hold, log lines forged from a request line) and against running out
// of file descriptors.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "platform/http.h"
#include "server/http_server.h"
#include "server/raw_http.h"
#include "server/server_fixture.h"

namespace {

using server_test::FormRequest;
using server_test::RawConnection;
using server_test::RawResponse;
using server_test::ServerFixture;
using namespace std::string_literals;

constexpr const char* kUser = "Ab3dEf6hIj9k";
constexpr const char* kPass = "pW0rdpW0rd12";

class HttpFaultTest : public ::testing::Test, public ServerFixture {
  protected:
    void SetUp() override {
        StartServer();
        ASSERT_EQ(Post("/SetSaveData.php", {{"userId", kUser},
                                            {"password", kPass},
                                            {"saveData", "QUJD"},
                                            {"playTime", "00:00:01"},
                                            {"playCount", "1"}})
                      .status,
                  200);
    }
    static std::string Entry(const std::string& score) {
        return FormRequest("/SetRanking.php", platform::HttpClient::EncodeForm({{"userId", kUser},
                                                                                {"userName", "n"},
                                                                                {"score", score},
                                                                                {"piece", "1"},
                                                                                {"character", "1"},
                                                                                {"iconId", "0"},
                                                                                {"password", kPass}}));
    }
    int64_t Entries() { return storage().RankingCount("2026-05-10"); }
};

TEST_F(HttpFaultTest, HeadsWithBareLineEndsOrBytesOutOfPlaceAreRefused) {
    // Each would let a request ride in as the body of another (or past a proxy that reads the
    // head otherwise): one whose Content-Length only a reader taking a bare LF or CR as a line
    // end sees, or one with a byte that no name or value may hold.
    const std::string smuggled = Entry("999");
    const std::string length = "Content-Length: " + std::to_string(smuggled.size());
    const std::string start = "POST /GetTime.php HTTP/1.1\r\nHost: x\r\n";
    struct Case {
        const char* what;
        std::string request;
    };
    const std::vector<Case> cases = {
        {"LF inside a header value", start + "X-A: a\n" + length + "\r\n\r\n" + smuggled},
        {"CR inside a header value", start + "X-A: a\r" + length + "\r\n\r\n" + smuggled},
        {"LF ending a header line", start + length + "\n\r\n" + smuggled},
        {"NUL in a header name", start + "X-\0A: b\r\n"s + length + "\r\n\r\n" + smuggled},
        {"NUL in a header value", start + "X-A: b\0c\r\n"s + length + "\r\n\r\n" + smuggled},
        {"NUL in the method",
         "PO\0ST /SetRanking.php HTTP/1.1\r\nHost: x\r\n"s + length + "\r\n\r\n" + smuggled},
    };
    for (const Case& c : cases) {
        RawConnection conn(server().port());
        ASSERT_TRUE(conn.connected()) << c.what;
        ASSERT_TRUE(conn.Send(c.request)) << c.what;
        std::optional<RawResponse> r = conn.Read();
        ASSERT_TRUE(r.has_value()) << c.what << ": an answer";
        EXPECT_EQ(r->status, 400) << c.what << ": " << r->body;
        EXPECT_EQ(r->Header("connection"), "close") << c.what;
        EXPECT_TRUE(conn.WaitForClose()) << c.what << ": nothing answered after the refusal";
        EXPECT_EQ(Entries(), 0) << c.what << ": the request inside was not handled";
    }
}

TEST_F(HttpFaultTest, LogLinesCannotBeForgedOrCutFromARequest) {
    const std::vector<std::string> requests = {
        "POST /Get\nFORGED 200 Time.php HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\n\r\n",
        "POST /Get\rFORGED 200 Time.php HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\n\r\n",
        "POST /Get\0Time.php HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\n\r\n"s,
        "PO\nFORGED\0 /GetTime.php HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\n\r\n"s,
        // Taken (and answered 404), so its path reaches the log: U+2028, a line break to some viewers.
        "POST /x\xe2\x80\xa8y\\z HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\n\r\n",
    };
    for (const std::string& request : requests) {
        RawConnection conn(server().port());
        ASSERT_TRUE(conn.Send(request));
        std::optional<RawResponse> r = conn.Read();
        ASSERT_TRUE(r.has_value()) << "an answer";
        EXPECT_GE(r->status, 400);
    }
    ASSERT_TRUE(WaitForLogLines(" 404 ")) << "the last request is logged";
    ASSERT_TRUE(WaitForLogLines(" 400 ", 4)) << "each refusal is logged";
    for (const std::string& line : LogLines()) {
        EXPECT_EQ(line.find_first_of(std::string("\n\r\0", 3)), std::string::npos) << line;
        EXPECT_NE(line.rfind("FORGED", 0), 0u) << line;
        EXPECT_TRUE(std::all_of(line.begin(), line.end(), [](char c) {
            return static_cast<unsigned char>(c) < 0x80;
        })) << line;
    }
    EXPECT_EQ(CountLogLines("/x\\xe2\\x80\\xa8y\\x5cz 404"), 1) << "the path logged with its bytes escaped";
}

TEST_F(HttpFaultTest, EmptyLinesBeforeARequestAreIgnored) {
    RawConnection c(server().port());
    ASSERT_TRUE(c.Send("\r\n\r\n" + FormRequest("/GetVersion.php", "VersionNumber=1") + "\r\n" +
                       FormRequest("/GetVersion.php", "VersionNumber=1") + "\r\n" + Entry("12")));
    for (int i = 0; i < 3; ++i) {
        std::optional<RawResponse> r = c.Read();
        ASSERT_TRUE(r.has_value()) << "answer " << i;
        EXPECT_EQ(r->status, 200) << "answer " << i << ": " << r->body;
        EXPECT_EQ(r->Header("connection"), "") << "answer " << i << " keeps the connection";
    }
    EXPECT_EQ(Entries(), 1);
}

TEST_F(HttpFaultTest, RequestsWithLfLineEndsAreRefusedAtOnce) {
    // The deadline is 10 s: an answer within 5 s is the refusal, not the time-out.
    const std::string lf = "POST /GetTime.php HTTP/1.1\nHost: x\nContent-Length: 0\n\n";
    RawConnection whole(server().port());
    ASSERT_TRUE(whole.Send(lf));
    std::optional<RawResponse> r = whole.Read(5000);
    ASSERT_TRUE(r.has_value()) << "answered at once";
    EXPECT_EQ(r->status, 400) << r->body;

    // The same in two pieces: the second arrives once the server has begun on the first.
    RawConnection pieces(server().port());
    ASSERT_TRUE(pieces.Send("POST /GetTime.php HTTP/1.1"));
    ASSERT_TRUE(pieces.Send("\nHost: x\nContent-Length: 0\n\n"));
    r = pieces.Read(5000);
    ASSERT_TRUE(r.has_value()) << "answered at once";
    EXPECT_EQ(r->status, 400) << r->body;
    EXPECT_EQ(CountLogLines(" 408 "), 0);
}

TEST_F(HttpFaultTest, MutatedRequestsEachEndAndLeaveTheServerServing) {
    // Requests with bytes changed, added or cut where the head's structure lies (line ends,
    // separators, the length), each on its own connection that then ends: every one is answered
    // or closed, never left hanging, and the server goes on serving.
    const std::string valid = Entry("77");
    const std::string bytes = std::string("\r\n :\0\t,\x7f\xff") + "0123456789";
    std::mt19937 rng(20240517);
    for (int i = 0; i < 300; ++i) {
        std::string request = valid;
        int edits = 1 + static_cast<int>(rng() % 4);
        for (int e = 0; e < edits; ++e) {
            size_t at = rng() % request.size();
            char b = bytes[rng() % bytes.size()];
            switch (rng() % 3) {
                case 0:
                    request[at] = b;
                    break;
                case 1:
                    request.insert(at, 1, b);
                    break;
                default:
                    request.erase(at, 1 + rng() % 8);
                    break;
            }
            if (request.empty()) request = "\r\n";
        }
        RawConnection c(server().port());
        ASSERT_TRUE(c.Send(request)) << "request " << i;
        c.ShutdownWrite();
        // Answered (perhaps several times, when the edits made two requests of one) then closed.
        while (c.Read(10000).has_value()) {
        }
        EXPECT_TRUE(c.closed()) << "request " << i << " ends its connection:\n" << request;
    }
    std::optional<RawResponse> r;
    RawConnection after(server().port());
    ASSERT_TRUE(after.Send(FormRequest("/GetTime.php", "")));
    r = after.Read();
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->status, 200);
    EXPECT_EQ(CountLogLines(" 408 "), 0) << "none waited for the deadline";
}

// ---------------------------------------------------------------------------------------------
// Descriptors: a server in a child process with a descriptor limit of its own.

/// CPU time the process has used, in clock ticks.
long CpuTicks(pid_t pid) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    size_t close = text.rfind(')');
    if (close == std::string::npos) return -1;
    std::istringstream rest(text.substr(close + 2));
    std::string field;
    long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && rest >> field; ++i) {
        if (i == 14) utime = std::stol(field);
        if (i == 15) stime = std::stol(field);
    }
    return utime + stime;
}

class LimitedServer {
  public:
    /// Starts an HTTP server (answering "ok" to everything) in a child process whose descriptor
    /// limit is `soft`/`hard`; with `leaveFree` >= 0 the child then fills its descriptor table
    /// but for that many, as a store or log files using them would.
    LimitedServer(rlim_t soft, rlim_t hard, int maxConnections, int leaveFree) {
        int logPipe[2], portPipe[2], control[2];
        if (::pipe(logPipe) != 0 || ::pipe(portPipe) != 0 || ::pipe(control) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(logPipe[0]);
            ::close(portPipe[0]);
            ::close(control[1]);
            rlimit lim{soft, hard};
            if (setrlimit(RLIMIT_NOFILE, &lim) != 0) ::_exit(3);
            int logFd = logPipe[1];
            server::HttpServer http;
            server::HttpOptions o;
            o.workers = 2;
            o.ioThreads = 1;
            o.maxConnections = maxConnections;
            std::string error;
            bool ok = http.Start(
                o,
                [](const server::HttpRequest&) {
                    return server::HttpResponse{200, "ok"};
                },
                [logFd](const std::string& line) {
                    std::string l = line + "\n";
                    (void)!::write(logFd, l.data(), l.size());
                },
                &error);
            int port = ok ? http.port() : -1;
            if (leaveFree >= 0) {
                std::vector<int> filler;
                for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) filler.push_back(fd);
                for (int i = 0; i < leaveFree && !filler.empty(); ++i) {
                    ::close(filler.back());
                    filler.pop_back();
                }
            }
            (void)!::write(portPipe[1], &port, sizeof port);
            char byte;
            (void)!::read(control[0], &byte, 1);  // until the parent closes its end
            http.Stop();
            ::_exit(0);
        }
        ::close(logPipe[1]);
        ::close(portPipe[1]);
        ::close(control[0]);
        logFd_ = logPipe[0];
        control_ = control[1];
        if (::read(portPipe[0], &port_, sizeof port_) != sizeof port_) port_ = -1;
        ::close(portPipe[0]);
    }
    ~LimitedServer() {
        if (control_ >= 0) ::close(control_);
        if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
        if (logFd_ >= 0) ::close(logFd_);
    }
    int port() const { return port_; }
    pid_t pid() const { return pid_; }
    /// Waits (up to 20 s) for a log line containing `text`; gives it, or empty.
    std::string WaitForLog(const std::string& text) {
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        for (;;) {
            size_t at;
            while ((at = pending_.find('\n')) != std::string::npos) {
                std::string line = pending_.substr(0, at);
                pending_.erase(0, at + 1);
                lines_.push_back(line);
                if (line.find(text) != std::string::npos) return line;
            }
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                until - std::chrono::steady_clock::now());
            pollfd p{logFd_, POLLIN, 0};
            if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) return {};
            char chunk[4096];
            ssize_t n = ::read(logFd_, chunk, sizeof chunk);
            if (n <= 0) return {};
            pending_.append(chunk, static_cast<size_t>(n));
        }
    }

  private:
    pid_t pid_ = -1;
    int port_ = -1;
    int logFd_ = -1;
    int control_ = -1;
    std::string pending_;
    std::vector<std::string> lines_;
};

const std::string kGet = "GET /x HTTP/1.1\r\nHost: x\r\n\r\n";

/// A client whose connection is busy: one request answered and the head of the next begun (sent
/// in one piece with the first, so the server holds it once it has answered).
std::unique_ptr<RawConnection> BusyClient(int port) {
    auto c = std::make_unique<RawConnection>(port);
    if (!c->Send(kGet + "GET /y HTTP/1.1\r\n")) return nullptr;
    std::optional<RawResponse> r = c->Read(20000);
    if (!r || r->status != 200) return nullptr;
    return c;
}

TEST(HttpDescriptors, OutOfDescriptorsTheLoopPausesAndServesOnceSomeAreFree) {
    LimitedServer child(256, 256, 10000, /*leaveFree=*/4);
    ASSERT_GT(child.port(), 0);
    std::string fitted = child.WaitForLog("connections: at most");
    EXPECT_NE(fitted.find("not 10000"), std::string::npos) << "the cap is lowered to the limit: " << fitted;

    // The free descriptors go to clients in the middle of a request; the others wait in the backlog.
    std::vector<std::unique_ptr<RawConnection>> busy;
    for (int i = 0; i < 4; ++i) {
        busy.push_back(BusyClient(child.port()));
        ASSERT_NE(busy.back(), nullptr) << "busy client " << i;
    }
    std::vector<std::unique_ptr<RawConnection>> waiting;
    for (int i = 0; i < 36; ++i) {
        waiting.push_back(std::make_unique<RawConnection>(child.port()));
        ASSERT_TRUE(waiting.back()->connected());
        ASSERT_TRUE(waiting.back()->Send(kGet));
    }
    EXPECT_NE(child.WaitForLog("accept: Too many open files"), "") << "the shortage is logged";

    // NOTE: spinning shows only as time: over half a second of waiting for an answer that cannot
    // come yet, the loop that pauses uses next to no CPU, one that spins about all of it.
    long before = CpuTicks(child.pid());
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(waiting.front()->Poll(500)) << "no descriptor is free for the first waiting client yet";
    long ticks = CpuTicks(child.pid()) - before;
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    double share = static_cast<double>(ticks) / static_cast<double>(sysconf(_SC_CLK_TCK)) / seconds;
    EXPECT_LT(share, 0.3) << "CPU share of the server while it cannot accept";

    // Once the busy requests are answered their connections are idle, and each idle one gives its
    // descriptor to a waiting client, which is answered and gives it on in turn.
    for (auto& c : busy) {
        ASSERT_TRUE(c->Send("Host: x\r\n\r\n"));
        std::optional<RawResponse> r = c->Read(20000);
        ASSERT_TRUE(r.has_value());
        EXPECT_EQ(r->status, 200);
    }
    for (size_t i = 0; i < waiting.size(); ++i) {
        std::optional<RawResponse> r = waiting[i]->Read(20000);
        ASSERT_TRUE(r.has_value()) << "waiting client " << i << " is answered";
        EXPECT_EQ(r->status, 200) << "waiting client " << i;
    }
    EXPECT_NE(child.WaitForLog("accept: accepting again"), "");
}

TEST(HttpDescriptors, TheLimitIsRaisedToWhatTheConnectionCapNeeds) {
    // A soft limit of 256 under a hard one of 4096: 600 connections at once need it raised.
    LimitedServer child(256, 4096, 1000, /*leaveFree=*/-1);
    ASSERT_GT(child.port(), 0);
    std::string fitted = child.WaitForLog("connections: at most");
    EXPECT_NE(fitted.find("connections: at most 1000 (descriptor limit raised from 256 to"),
              std::string::npos)
        << fitted;
    std::vector<std::unique_ptr<RawConnection>> clients;
    for (int i = 0; i < 600; ++i) {
        clients.push_back(std::make_unique<RawConnection>(child.port()));
        ASSERT_TRUE(clients.back()->connected());
        ASSERT_TRUE(clients.back()->Send(kGet));
    }
    for (size_t i = 0; i < clients.size(); ++i) {
        std::optional<RawResponse> r = clients[i]->Read(20000);
        ASSERT_TRUE(r.has_value()) << "client " << i;
        EXPECT_EQ(r->status, 200) << "client " << i;
    }
}

TEST(HttpDescriptors, BeyondTheCapAnIdleConnectionMakesRoomOrTheClientIsRefused) {
    LimitedServer child(256, 256, 10000, /*leaveFree=*/-1);
    ASSERT_GT(child.port(), 0);
    std::string fitted = child.WaitForLog("connections: at most");
    int cap = std::atoi(fitted.c_str() + fitted.find("at most") + 8);
    ASSERT_GT(cap, 100) << fitted;
    ASSERT_LT(cap, 256) << fitted;
    std::vector<std::unique_ptr<RawConnection>> busy;
    for (int i = 0; i < cap; ++i) {
        busy.push_back(BusyClient(child.port()));
        ASSERT_NE(busy.back(), nullptr) << "client " << i << " within the cap";
    }
    // Every connection in the middle of a request: the next client is refused, not left waiting.
    RawConnection refused(child.port());
    ASSERT_TRUE(refused.Send(kGet));
    std::optional<RawResponse> r = refused.Read(20000);
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->status, 503);
    EXPECT_TRUE(refused.WaitForClose());

    // One of them done and idle: the next client takes its place.
    ASSERT_TRUE(busy.front()->Send("Host: x\r\n\r\n"));
    r = busy.front()->Read(20000);
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->status, 200);
    RawConnection taken(child.port());
    ASSERT_TRUE(taken.Send(kGet));
    r = taken.Read(20000);
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->status, 200) << "served in the place of the idle connection";
    EXPECT_TRUE(busy.front()->WaitForClose()) << "the idle connection was closed for it";
}

}  // namespace
