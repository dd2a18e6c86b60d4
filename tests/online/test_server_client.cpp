// The game's server client against the real server in-process on loopback (temporary database),
// against a recording server for the exact forms, and against a socket that never answers.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <nlohmann/json.hpp>
#include <random>
#include <thread>

#include "online/server_client.h"
#include "platform/log.h"
#include "server/server_fixture.h"

namespace {

using server_test::ServerFixture;

// The account that TestRecord and most requests use. Both values are letters and digits, so they
// stand unescaped in the expected forms of FieldsInOrder.
constexpr const char* kUser = "Qw3rTy7uIo0p";
// Tests that need a refusal pass some other text in place of this password.
constexpr const char* kPass = "Zx9cVb8nM7lk";

/// Advances the client with zero frame time (so no time-out runs) until `done` or a bound.
template <typename Pred>
bool Pump(ServerClient& c, Pred done) {
    // The predicate is asked up to three times a round and once more at the end, so it must be
    // free of side effects. The second check skips the wait when the tick has just brought the
    // answer. At most 2000 rounds run, so a request that does not end makes Pump return false
    // instead of hanging the test.
    for (int i = 0; i < 2000 && !done(); ++i) {
        c.Tick(0, 0, 1);
        if (!done()) c.WaitForActivity(5);
    }
    return done();
}

/// The saved record as the upload sees it.
struct TestRecord : BackupRecord {
    PlayTime time;
    // Counts the calls of Save, so that a test can tell that the upload stored the record.
    int saves = 0;
    std::string userId = kUser, password = kPass, enciphered;
    int playCount = 3;
    PlayTime GetPlayTime() override { return time; }
    void SetPlayTime(const PlayTime& t) override { time = t; }
    void Save() override { ++saves; }
    std::string UserId() override { return userId; }
    std::string Password() override { return password; }
    std::string EncipheredRecord() override { return enciphered; }
    int PlayCount() override { return playCount; }
};

/// Base64 text of `bytes` random bytes, as large as a saved record with its three maps filled.
std::string RecordLikeText(size_t bytes, unsigned seed) {
    // The 64 digits in value order. No padding is written, as each group of three bytes fills four
    // digits exactly.
    static const char* kB64 = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::mt19937 rng(seed);
    std::string out;
    // Three bytes become four characters: 12 * 1024 bytes give 4096 rounds and 16384 characters. A
    // remainder of one or two bytes is dropped. The same seed gives the same text again.
    for (size_t i = 0; i < bytes / 3; ++i) {
        uint32_t v = rng() & 0xFFFFFF;
        // Takes the 24 bits six at a time from the top: k = 3 shifts by 18, k = 0 by nothing.
        for (int k = 3; k >= 0; --k) out.push_back(kB64[(v >> (6 * k)) & 63]);
    }
    return out;
}

/// httplib's server with a listen backlog long enough for every request of a test at once.
class BackloggedServer : public httplib::Server {
  public:
    // Calls listen a second time on the socket that httplib has already bound, which replaces the
    // backlog. It has to come after the bind, since there is no socket before it. The socket is a
    // protected member, hence the derived class.
    void RaiseBacklog() { ::listen(svr_sock_, 128); }
};

/// A server that records each request and answers what the test says.
class RecordingServer {
  public:
    // One request as it arrived: the path with its leading slash and the body still form-encoded.
    struct Hit {
        std::string path, body;
    };
    // Binding comes before the thread starts, so port_ is set by the time anyone can ask for Url.
    // The constructor returns only when the server runs, which also means that the destructor's
    // stop finds a running loop to end.
    RecordingServer() {
        server_.Post(R"(/.*)", [this](const httplib::Request& req, httplib::Response& res) {
            // The handler runs on the server's own threads, several at a time when requests
            // overlap, while the test calls Answer and Hits from its thread. The lock covers the
            // list and the answer together.
            std::lock_guard lock(mutex_);
            hits_.push_back({req.path, req.body});
            res.status = status_;
            res.set_content(body_, "text/plain");
        });
        port_ = server_.bind_to_any_port("127.0.0.1");
        server_.RaiseBacklog();
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~RecordingServer() {
        // stop makes listen_after_bind return, and the join then waits for the thread. Without the
        // join the std::thread would be destroyed while joinable, which ends the process.
        server_.stop();
        thread_.join();
    }
    // Holds for requests handled from now on. Call it while none is under way, or one of them may
    // still get the former answer.
    void Answer(int status, std::string body) {
        std::lock_guard lock(mutex_);
        status_ = status;
        body_ = std::move(body);
    }
    // Returns a copy taken under the lock, so the caller can walk through it while further
    // requests come in.
    std::vector<Hit> Hits() {
        std::lock_guard lock(mutex_);
        return hits_;
    }
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_); }

  private:
    BackloggedServer server_;
    int port_ = 0;
    std::thread thread_;
    std::mutex mutex_;
    std::vector<Hit> hits_;
    int status_ = 200;
    // Until Answer is called, each request gets status 200 and an empty list.
    std::string body_ = "[]";
};

/// A listening socket whose connections complete and are never answered (unless the test does).
class SilentServer {
  public:
    SilentServer() {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        // The port stays zero, which asks the system for a free one; getsockname below reads back
        // which one it chose. The system completes connections into the backlog by itself, so a
        // client connects and sends although nobody has called accept.
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(fd_, 64);
        socklen_t len = sizeof a;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
    }
    ~SilentServer() {
        // Accepted connections stay open until here, so a client sees silence and not a closed
        // connection while the test runs.
        for (int c : accepted_) ::close(c);
        ::close(fd_);
    }
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }
    /// Accepts one waiting connection and answers it.
    void AnswerOne(const std::string& body) {
        // The answer goes out without the request being read. That is enough for a small request;
        // ReadWholeRequest is there for a large one.
        int c = AcceptOne();
        if (c >= 0) Reply(c, body);
    }
    /// Accepts one waiting connection (kept open until the server goes).
    int AcceptOne() {
        // Blocks until a connection is waiting, so call it when a client is known to connect, or
        // from a thread of its own. Returns a negative value on failure.
        int c = ::accept(fd_, nullptr, nullptr);
        if (c >= 0) accepted_.push_back(c);
        return c;
    }
    void Reply(int c, const std::string& body) {
        // Content-Length tells the client where the body ends, as the connection is left open.
        // MSG_NOSIGNAL keeps a client that has already hung up from ending the test process with
        // SIGPIPE.
        std::string reply =
            "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
        ::send(c, reply.data(), reply.size(), MSG_NOSIGNAL);
    }

  private:
    int fd_ = -1;
    int port_ = 0;
    std::vector<int> accepted_;
};

/// A loopback port with nothing listening on it.
int ClosedPort() {
    // The system picks a free port for the bind. The socket is closed without a listen, so a later
    // connection to that port is refused at once and does not have to wait for a time-out.
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(fd);
    return ntohs(a.sin_port);
}

/// Counts the outcomes of the operations started by StartAll.
struct Outcomes {
    // The clock has its own counter because SetReceiveTime takes no failure callback.
    int success = 0, failed = 0, clock = 0;
};

/// Starts every operation once; `record` backs the upload.
void StartAll(ServerClient& c, TestRecord& record, Outcomes& o) {
    // The callbacks refer to the caller's Outcomes, which must therefore live until the requests
    // have ended. Nine requests start here. Seven have a failure callback; the clock and the event
    // report have none, which is why the tests expect seven failures but nine time-out lines.
    auto ok = [&o](const std::string&) { ++o.success; };
    auto okPlain = [&o] { ++o.success; };
    auto fail = [&o] { ++o.failed; };
    c.SetReceiveTime([&o](const ServerTime&) { ++o.clock; });
    c.GetVersion("1.0", ok, fail);
    c.SetRanking({kUser, "プレイヤー", kPass, 2, 5}, 1234, 56, okPlain, fail);
    c.GetRanking("today", "", ok, fail);
    c.SetSaveData(record, okPlain, fail);
    c.GetSaveData(kUser, kPass, ok, fail);
    c.GetEventData(ok, fail);
    c.GetEventReword(3, ok, fail);
    // Passes a password with a report whose user id is empty; FieldsInOrder checks that the client
    // then leaves it out.
    c.SetEventData(eventJson{}, kPass);
}

class ServerClientTest : public ::testing::Test, public ServerFixture {
  protected:
    void SetUp() override {
        // The server must run before its address can be asked for. The client's clock reads the
        // member wall, so a test moves the client's time by changing that member. The record's
        // text comes to 16384 characters.
        StartServer();
        client = std::make_unique<ServerClient>(server().BaseUrl(), [this] { return wall; });
        record.enciphered = RecordLikeText(12 * 1024, 1);
    }
    // A fixed start, so that the play time depends on nothing but what a test adds to it.
    std::chrono::system_clock::time_point wall = std::chrono::system_clock::from_time_t(1700000000);
    std::unique_ptr<ServerClient> client;
    TestRecord record;
    platform::LogCapture log;
};

TEST_F(ServerClientTest, ClockAndVersion) {
    // Set before the request goes out. Month, day, minute and second are single digits, so the
    // logged text also shows that they are padded to two.
    SetLocal(2026, 5, 10, 21, 4, 5);
    std::optional<ServerTime> got;
    client->SetReceiveTime([&](const ServerTime& t) { got = t; });
    ASSERT_TRUE(Pump(*client, [&] { return got.has_value(); })) << "server time arrives";
    EXPECT_EQ(*got, (ServerTime{2026, 5, 10, 21, 4, 5})) << "parsed server time";
    EXPECT_TRUE(client->serverTime.has_value() && *client->serverTime == *got) << "serverTime set";
    EXPECT_TRUE(log.Contains("HttpPost OK: 2026-05-10 21:04:05")) << "server time logged";

    std::string version;
    bool failed = false;
    client->GetVersion(
        "1.0", [&](const std::string& v) { version = v; }, [&] { failed = true; });
    // Ends on either callback, so a failure shows at once and does not use up all the rounds of
    // Pump.
    ASSERT_TRUE(Pump(*client, [&] { return !version.empty() || failed; }));
    EXPECT_EQ(version, "1.0") << "latest version";
}

TEST_F(ServerClientTest, BackupOfARecordOver8KBRestoresByteForByte) {
    // Guards the test's own premise: the text has 16384 characters, and a shorter one would pass
    // below without showing anything about large forms.
    ASSERT_GT(record.enciphered.size(), 8192u) << "the record is larger than the packaged form limit";
    bool done = false, failed = false;
    client->SetSaveData(
        record, [&] { done = true; }, [&] { failed = true; });
    ASSERT_TRUE(Pump(*client, [&] { return done || failed; }));
    ASSERT_TRUE(done) << "upload succeeded";
    EXPECT_EQ(record.saves, 1) << "the record is saved before it is sent";

    std::string body;
    client->GetSaveData(
        kUser, kPass, [&](const std::string& b) { body = b; }, [&] { failed = true; });
    ASSERT_TRUE(Pump(*client, [&] { return !body.empty() || failed; }));
    auto rows = ListFromJson<savedataClass>(body);
    ASSERT_TRUE(rows.has_value() && rows->size() == 1) << body.substr(0, 100);
    // Compares inside EXPECT_TRUE because EXPECT_EQ would print both texts, 16 KB each, on a
    // mismatch.
    EXPECT_TRUE((*rows)[0].savedata == record.enciphered) << "restored text equals the uploaded one";

    // Without this the predicate would be true from the previous reply, and Pump would return
    // before the second request is answered.
    body.clear();
    client->GetSaveData(
        kUser, "wrongPassw0d", [&](const std::string& b) { body = b; }, [&] { failed = true; });
    ASSERT_TRUE(Pump(*client, [&] { return !body.empty() || failed; }));
    EXPECT_EQ(body, "[]") << "wrong password: the empty list (the dialog's mismatch message)";
    EXPECT_FALSE(failed) << "a mismatch is not a connection failure";
}

TEST_F(ServerClientTest, RankingEntryAndLists) {
    // The order of the steps matters: the account comes into being with the upload, so the same
    // entry is refused before it and accepted after it.
    bool done = false, failed = false;
    client->SetRanking(
        {kUser, "ゆーざー", kPass, 3, 7}, 5000, 80, [&] { done = true; }, [&] { failed = true; });
    ASSERT_TRUE(Pump(*client, [&] { return done || failed; }));
    EXPECT_TRUE(failed) << "an entry before the account exists is refused";

    failed = false;
    client->SetSaveData(
        record, [&] { done = true; }, [&] { failed = true; });
    ASSERT_TRUE(Pump(*client, [&] { return done || failed; }) && done) << "registering upload";
    done = false;
    client->SetRanking(
        {kUser, "ゆーざー", kPass, 3, 7}, 5000, 80, [&] { done = true; }, [&] { failed = true; });
    ASSERT_TRUE(Pump(*client, [&] { return done || failed; }));
    EXPECT_TRUE(done) << "entry with the account's password";

    // failed is still false here from the accepted entry, so resetting done is enough to tell the
    // two outcomes apart.
    done = false;
    client->SetRanking(
        {kUser, "ゆーざー", "notMyPassw0d", 3, 7}, 9000, 80, [&] { done = true; }, [&] { failed = true; });
    ASSERT_TRUE(Pump(*client, [&] { return done || failed; }));
    EXPECT_TRUE(failed && !done) << "entry with another password is refused";

    std::string all, own;
    client->GetRanking(
        "today", "", [&](const std::string& b) { all = b; }, [&] { failed = true; });
    client->GetRanking(
        "today", kUser, [&](const std::string& b) { own = b; }, [&] { failed = true; });
    // failed is left true by the refused entry, so it cannot serve as an end condition here; the
    // wait is for the two bodies.
    ASSERT_TRUE(Pump(*client, [&] { return !all.empty() && !own.empty(); })) << "two lists in flight at once";
    auto rows = ListFromJson<RankingItemData>(all);
    ASSERT_TRUE(rows && rows->size() == 1);
    EXPECT_EQ((*rows)[0].user_name, "ゆーざー");
    // The refused entry had 9000, which would have beaten 5000 if it had been stored.
    EXPECT_EQ((*rows)[0].score, "5000") << "the refused entry did not replace it";
    EXPECT_EQ((*rows)[0].icon_id, "7");
    EXPECT_EQ((*rows)[0].character_id, "3");
    EXPECT_EQ(own, all) << "own row of the only player";
}

TEST_F(ServerClientTest, EventsAndTheKind3Report) {
    server::Event e;
    e.kind = 3;
    e.name = "三人";
    e.startAt = "2026-05-01 00:00:00";
    e.endAt = "2026-05-20 00:00:00";
    // The storage hands out the id, and the report below must name it to be counted for this
    // event.
    int64_t id = storage().AddEvent(e, "2026-05-01 00:00:00");
    ASSERT_GT(id, 0);

    eventJson report;
    report.event_id = static_cast<int>(id);
    report.kind = 3;
    report.select_character = 2;
    report.select_chara_score = 1234;
    // Fields that were not set are written too, numbers as 0 and texts as empty strings, so the
    // whole text can be compared.
    EXPECT_EQ(
        report.ToJson(),
        "{\"event_id\":" + std::to_string(id) +
            R"(,"kind":3,"grimblot_count":0,"select_character":2,"select_chara_score":1234,"user_name":"","max_combo":0,"delete_piece":0,"puzzle_score":0,"user_id":""})")
        << "kind 3 report: names, order and types";
    client->SetEventData(report, "");
    // SetEventData takes no callbacks, so the count of pending requests is the one sign that it
    // has ended. The list is asked for only then, or it might be read before the report is
    // counted.
    ASSERT_TRUE(Pump(*client, [&] { return client->Pending() == 0; })) << "report sent";

    std::string body;
    bool failed = false;
    client->GetEventData([&](const std::string& b) { body = b; }, [&] { failed = true; });
    ASSERT_TRUE(Pump(*client, [&] { return !body.empty() || failed; }));
    auto events = ListFromJson<EventDataJson>(body);
    ASSERT_TRUE(events && events->size() == 1) << body;
    // The report's character 2 with its 1234 points shows up in this column, while the other
    // character's column stays at 0.
    EXPECT_EQ((*events)[0].nerika_score, "1234") << "the report reached the standing";
    EXPECT_EQ((*events)[0].rupina_score, "0");
    EXPECT_EQ((*events)[0].pre_flag, "0");

    body.clear();
    client->GetEventReword(
        static_cast<int>(id), [&](const std::string& b) { body = b; }, [&] { failed = true; });
    ASSERT_TRUE(Pump(*client, [&] { return !body.empty() || failed; }));
    EXPECT_EQ(body, "[]") << "kind 3 gives no ticket reward";
}

TEST_F(ServerClientTest, PlayTimeAccountingAndTexts) {
    struct Case {
        // Day, hour, minute and second in this order. Days are folded into the hours of the text:
        // 1 day and 2 hours give 1 * 24 + 2 = 26, and 3 days give 72.
        PlayTime time;
        const char* text;
    };
    for (const Case& c : {Case{{1, 2, 5, 9}, "26:05:09"}, Case{{0, 5, 7, 9}, "05:07:09"},
                          Case{{0, 0, 0, 0}, "00:00:00"}, Case{{3, 0, 0, 1}, "72:00:01"}})
        EXPECT_EQ(c.time.Text(), c.text) << "play time text " << c.text;

    bool done = false;
    // 1 day 2 h 5 min 9.4 s since start-up.
    wall += std::chrono::seconds(86400 + 2 * 3600 + 5 * 60 + 9) + std::chrono::milliseconds(400);
    // The upload itself adds the time passed since the client began to the record: 93909.4 s
    // become 1 day, 2 h, 5 min and 9 s, and the 0.4 s are kept for the next upload.
    client->SetSaveData(
        record, [&] { done = true; }, [] {});
    ASSERT_TRUE(Pump(*client, [&] { return done; }));
    EXPECT_EQ(record.time.playDay, 1);
    EXPECT_EQ(record.time.playHour, 2);
    EXPECT_EQ(record.time.playMinute, 5);
    EXPECT_EQ(record.time.playSecond, 9) << "whole seconds stored";
    EXPECT_EQ(storage().GetBackup(kUser)->playTime, "26:05:09") << "sent play time";
    EXPECT_EQ(storage().GetBackup(kUser)->playCount, 3) << "sent play count";

    // 0.6 s later the carried 0.4 s makes one more second.
    done = false;
    // 0.4 s carried and 0.6 s new make one whole second, so 9 becomes 10. Dropping the fraction at
    // each upload would leave the text at 26:05:09.
    wall += std::chrono::milliseconds(600);
    client->SetSaveData(
        record, [&] { done = true; }, [] {});
    ASSERT_TRUE(Pump(*client, [&] { return done; }));
    EXPECT_EQ(storage().GetBackup(kUser)->playTime, "26:05:10") << "fractions add up across uploads";

    // A clock set back takes nothing away.
    done = false;
    // The elapsed time is now negative. It has to count as nothing, or five hours would vanish
    // from the stored play time.
    wall -= std::chrono::hours(5);
    client->SetSaveData(
        record, [&] { done = true; }, [] {});
    ASSERT_TRUE(Pump(*client, [&] { return done; }));
    EXPECT_EQ(storage().GetBackup(kUser)->playTime, "26:05:10") << "clock set back";
}

TEST(ServerClientForms, FieldsInOrder) {
    RecordingServer rec;
    ServerClient c(rec.Url());  // without the trailing slash: the client adds it
    TestRecord record;
    // Holds the three Base64 characters that have a meaning of their own in a form. They must
    // arrive as %2B, %2F and %3D, as a bare plus sign would be read as a space.
    record.enciphered = "QUJD+/==";
    record.time = {0, 5, 7, 9};
    Outcomes o;
    StartAll(c, record, o);
    c.GetRanking(
        "yesterday", kUser, [](const std::string&) {}, [] {});
    ASSERT_TRUE(Pump(c, [&] { return c.Pending() == 0; }));
    // Requests run side by side and arrive in no fixed order, so bodies are grouped by path and
    // not compared by position.
    std::map<std::string, std::vector<std::string>> bodies;
    for (const auto& h : rec.Hits()) bodies[h.path].push_back(h.body);
    struct Case {
        const char* path;
        std::string body;
    };
    // Whole bodies are compared, which fixes the names, the order and the escaping of the fields.
    // For the event report, EncodeForm with an empty name gives an equals sign followed by the
    // escaped JSON, and substr(1) takes that sign off.
    const std::vector<Case> cases = {
        {"/GetTime.php", "purchaserId=GetServerTimeRequest"},
        {"/GetVersion.php", "VersionNumber=1.0"},
        {"/SetRanking.php",
         "userId=Qw3rTy7uIo0p&userName=%E3%83%97%E3%83%AC%E3%82%A4%E3%83%A4%E3%83%BC&score=1234&piece=56&"
         "character=2&iconId=5&password=Zx9cVb8nM7lk"},
        {"/SetSaveData.php",
         "userId=Qw3rTy7uIo0p&password=Zx9cVb8nM7lk&saveData=QUJD%2B%2F%3D%3D&playTime=05%3A07%3A09&"
         "playCount=3"},
        {"/GetSaveData.php", "userId=Qw3rTy7uIo0p&password=Zx9cVb8nM7lk"},
        {"/GetEventData.php", "Dammy=Dammy"},
        {"/GetEventRewordData.php", "eventId=3"},
        {"/SetEventData.php",
         "eventJson=" + platform::HttpClient::EncodeForm({{"", eventJson{}.ToJson()}}).substr(1)},
    };
    for (const Case& k : cases) {
        // Indexing the map with a path that did not arrive adds an empty list, so the size check
        // fails here before element 0 is touched.
        ASSERT_EQ(bodies[k.path].size(), 1u) << k.path;
        EXPECT_EQ(bodies[k.path][0], k.body) << "form of " << k.path;
    }
    ASSERT_EQ(bodies["/GetRanking.php"].size(), 2u);
    // The two run at once and may arrive in either order.
    std::sort(bodies["/GetRanking.php"].begin(), bodies["/GetRanking.php"].end());
    EXPECT_EQ(bodies["/GetRanking.php"][0], "date=today") << "an empty user id sends only the date";
    EXPECT_EQ(bodies["/GetRanking.php"][1], "date=yesterday&userId=Qw3rTy7uIo0p") << "with a user id";
    EXPECT_EQ(bodies["/SetEventData.php"][0].find("password"), std::string::npos)
        << "a report that names no player carries no password";
    // A report that names its player (kinds 4 and 5) proves the account with its password.
    eventJson named;
    named.user_id = kUser;
    c.SetEventData(named, kPass);
    ASSERT_TRUE(Pump(c, [&] { return c.Pending() == 0; }));
    // The earlier requests had all ended before this report was sent, so the last hit must be the
    // report.
    const auto hits = rec.Hits();
    ASSERT_FALSE(hits.empty());
    EXPECT_EQ(hits.back().body,
              "eventJson=" + platform::HttpClient::EncodeForm({{"", named.ToJson()}}).substr(1) +
                  "&password=Zx9cVb8nM7lk");
}

TEST(ServerClientFailures, RefusedConnectionAndBadReplies) {
    platform::LogCapture log;
    {
        ServerClient c("http://127.0.0.1:" + std::to_string(ClosedPort()) + "/");
        TestRecord record;
        Outcomes o;
        StartAll(c, record, o);
        // Pump passes zero frame time, so these requests end through the refused connection and
        // not through the time-out.
        ASSERT_TRUE(Pump(c, [&] { return c.Pending() == 0; }));
        EXPECT_EQ(o.success, 0) << "refused connection";
        EXPECT_EQ(o.failed, 7) << "every operation with a failure callback reports it";
        EXPECT_EQ(o.clock, 0) << "the clock callback is not called on failure";
        // Nine requests fail but four lines are written: the others fail without logging the
        // error.
        EXPECT_EQ(log.Count("HttpPost NG: "), 4) << "backup, restore, event and reward log the error";
        EXPECT_FALSE(c.serverTime.has_value());
    }
    RecordingServer rec;
    ServerClient c(rec.Url() + "/");
    struct Case {
        const char* what;
        int status;
        const char* body;
        // Whether the ranking, the backup and the event list refuse the reply; the three share one
        // pair of counters, so the expected count is 3 or 0.
        bool listsFail;
        // Kept apart from the lists, as a bare number is a good version but not a list.
        bool versionFails;
    };
    for (const Case& k :
         {Case{"HTTP 500", 500, "storage failure\n", true, true},
          Case{"HTML page", 200, "<html>oops</html>", true, true},
          Case{"object instead of a list", 200, "{\"a\":1}", true, true},
          Case{"list of numbers", 200, "[1,2]", true, true},
          Case{"nested values", 200, "[{\"savedata\":{},\"score\":[1],\"event_id\":{},\"ticket\":[]}]", true,
               true},
          Case{"empty body", 200, "", true, true}, Case{"version number", 200, "1.25", true, false},
          Case{"version with white space around it", 200, " 1.25\r\n", true, false},
          Case{"white space only", 200, " \n", true, true}}) {
        // The previous case waited until nothing was pending, so no older request can pick up this
        // answer.
        rec.Answer(k.status, k.body);
        int listOk = 0, listFailed = 0, versionOk = 0, versionFailed = 0, clock = 0, rewardOk = 0,
            rewardFailed = 0;
        std::string versionText;
        auto lok = [&](const std::string&) { ++listOk; };
        auto lfail = [&] { ++listFailed; };
        c.GetRanking("all", "", lok, lfail);
        c.GetSaveData("a", "b", lok, lfail);
        c.GetEventData(lok, lfail);
        // The reward's answer reaches its caller whatever it holds (the caller says the reward
        // could not be had); only a refusal is a failure.
        c.GetEventReword(
            1, [&](const std::string&) { ++rewardOk; }, [&] { ++rewardFailed; });
        c.GetVersion(
            "1.0",
            [&](const std::string& v) {
                ++versionOk;
                versionText = v;
            },
            [&] { ++versionFailed; });
        c.SetReceiveTime([&](const ServerTime&) { ++clock; });
        ASSERT_TRUE(Pump(c, [&] { return c.Pending() == 0; })) << k.what;
        // A version padded with white space must reach the caller trimmed: " 1.25\r\n" gives 1.25,
        // while white space alone counts as a failure.
        if (!k.versionFails) {
            EXPECT_EQ(versionText, "1.25") << k.what << ": the version as a number";
        }
        EXPECT_EQ(listFailed, k.listsFail ? 3 : 0) << k.what << ": list replies";
        EXPECT_EQ(listOk, k.listsFail ? 0 : 3) << k.what << ": list replies";
        EXPECT_EQ(rewardFailed, k.status == 200 ? 0 : 1) << k.what << ": reward";
        EXPECT_EQ(rewardOk, k.status == 200 ? 1 : 0) << k.what << ": reward";
        EXPECT_EQ(versionFailed, k.versionFails ? 1 : 0) << k.what << ": version";
        EXPECT_EQ(versionOk, k.versionFails ? 0 : 1) << k.what << ": version";
        // None of the bodies is a date and time, so even with status 200 the clock callback stays
        // silent.
        EXPECT_EQ(clock, 0) << k.what << ": not a server time";
        EXPECT_FALSE(c.serverTime.has_value()) << k.what << ": serverTime untouched";
    }
    EXPECT_TRUE(log.Contains("HttpPost NG: HTTP 500: storage failure")) << "refusal logged with its reason";
}

TEST(ServerClientTimeOut, CountsGameTimeAndRealTimeWhileFrozen) {
    platform::LogCapture log;
    SilentServer silent;
    struct Case {
        const char* what;
        // What Tick gets: the scaled frame time, the real frame time and the time scale. Slowed
        // time counts as it is, 10 * 0.5 s = 5 s; at scale 0 the real time counts instead, 5 * 1 s
        // = 5 s.
        float dt, unscaled, scale;
        int ticksToTimeOut;
    };
    for (const Case& k : {Case{"game time", 1.0f, 1.0f, 1.0f, 5}, Case{"slowed game", 0.5f, 1.0f, 0.5f, 10},
                          Case{"frozen game counts real time", 0.0f, 1.0f, 0.0f, 5}}) {
        // The lines of the previous case would otherwise be counted again below.
        log.Clear();
        ServerClient c(silent.Url());
        TestRecord record;
        Outcomes o;
        StartAll(c, record, o);
        // Runs one tick fewer than needed. In the slowed case that is 9 * 0.5 = 4.5 s, which must
        // still be waiting; the tick after the loop reaches 5 s.
        for (int i = 1; i < k.ticksToTimeOut; ++i) {
            c.Tick(k.dt, k.unscaled, k.scale);
            ASSERT_EQ(o.failed, 0) << k.what << ": still waiting after tick " << i;
        }
        c.Tick(k.dt, k.unscaled, k.scale);
        EXPECT_EQ(o.failed, 7) << k.what << ": every operation timed out";
        EXPECT_EQ(o.success + o.clock, 0) << k.what;
        EXPECT_EQ(log.Count("TimeOut"), 9) << k.what << ": one TimeOut line per request";
        EXPECT_EQ(c.Pending(), 0u) << k.what;
    }
}

TEST(ServerClientTimeOut, LateReplyIsIgnored) {
    SilentServer silent;
    ServerClient c(silent.Url());
    int ok = 0, failed = 0;
    c.GetEventData([&](const std::string&) { ++ok; }, [&] { ++failed; });
    for (int i = 0; i < 6; ++i) c.Tick(1.0f, 1.0f, 1.0f);  // 6 s of game time
    ASSERT_EQ(failed, 1) << "failed after the time-out";
    // The connection has been waiting in the backlog since the request, so the answer goes to the
    // very request that timed out.
    silent.AnswerOne("[]");
    // Gives the client many chances to read the late answer; a single tick could end before it
    // arrives and prove nothing.
    for (int i = 0; i < 50; ++i) {
        c.Tick(0, 0, 1);
        c.WaitForActivity(2);
    }
    EXPECT_EQ(ok, 0) << "the late answer changes nothing";
    EXPECT_EQ(failed, 1) << "and reports nothing more";
}

/// Reads one whole request (headers and the announced body) from a connection; false when the
/// connection ends first.
bool ReadWholeRequest(int c, std::string* request) {
    char buf[65536];
    // npos stands for a header that is not complete yet. Once the blank line is in, this is the
    // full size: with the blank line found at 100 and a length of 10 it is 100 + 4 + 10 = 114.
    size_t needed = std::string::npos;
    while (needed == std::string::npos || request->size() < needed) {
        ssize_t n = ::recv(c, buf, sizeof buf, 0);
        if (n <= 0) return false;
        request->append(buf, static_cast<size_t>(n));
        size_t end = request->find("\r\n\r\n");
        if (needed == std::string::npos && end != std::string::npos) {
            std::string head = request->substr(0, end);
            // Header names may come in any case, so the search runs on a lower-case copy. The 15
            // below is the length of the searched text, and stoul skips the space that follows it.
            std::transform(head.begin(), head.end(), head.begin(), ::tolower);
            size_t at = head.find("content-length:");
            if (at == std::string::npos) return false;
            needed = end + 4 + std::stoul(head.substr(at + 15));
        }
    }
    return true;
}

TEST(ServerClientTimeOut, UploadGoesOnAfterItsTimeOut) {
    // A record too large to sit in the socket buffers: the upload is still being sent when the
    // caller stops waiting.
    SilentServer silent;
    ServerClient c(silent.Url());
    TestRecord record;
    // 3 MiB make 4194304 characters, before the escaping of plus signs and slashes adds more.
    record.enciphered = RecordLikeText(3 * 1024 * 1024, 7);
    int ok = 0, failed = 0;
    c.SetSaveData(
        record, [&] { ++ok; }, [&] { ++failed; });
    // Six seconds of game time pass the five-second limit, while the short waits let the sending
    // get under way.
    for (int i = 0; i < 6; ++i) {
        c.Tick(1.0f, 1.0f, 1.0f);
        c.WaitForActivity(1);
    }
    ASSERT_EQ(failed, 1) << "the caller hears of the time-out";
    ASSERT_EQ(c.Pending(), 0u) << "the caller waits no more";

    // Shared between the two threads, hence atomic. The request text is a plain string, as the
    // test looks at it only after the join.
    std::atomic<bool> received{false}, done{false};
    std::string request;
    std::thread reader([&] {
        int conn = silent.AcceptOne();
        received = conn >= 0 && ReadWholeRequest(conn, &request);
        if (received) silent.Reply(conn, "");
        done = true;
    });
    // The client must go on being advanced while the reader empties the socket, or the rest of the
    // upload would not be sent. Zero frame time keeps any further time-out out of the picture.
    for (int i = 0; i < 20000 && !done; ++i) {
        c.Tick(0, 0, 1);
        c.WaitForActivity(1);
    }
    reader.join();
    EXPECT_TRUE(received) << "the whole upload reached the server after the time-out";
    // Encodes the field just as the client does and looks for it inside the request, so neither
    // the headers nor the neighbouring fields matter.
    const std::string sent = platform::HttpClient::EncodeForm({{"saveData", record.enciphered}});
    EXPECT_NE(request.find(sent), std::string::npos) << "it carries the whole record";
    for (int i = 0; i < 20; ++i) c.Tick(0, 0, 1);
    EXPECT_EQ(ok, 0) << "the late answer changes nothing";
    EXPECT_EQ(failed, 1) << "and reports nothing more";
}

TEST(ServerClientFailures, ReplyLargerThanTheLimitFails) {
    // One server answers an endless reply, the other one announces more than the limit.
    httplib::Server server;
    server.Post("/GetRanking.php", [](const httplib::Request&, httplib::Response& res) {
        // The provider does not tell the sink that it is done, so the chunks go on until a write
        // fails because the client has closed the connection.
        res.set_chunked_content_provider("application/json", [](size_t, httplib::DataSink& sink) {
            static const std::string kChunk(64 * 1024, ' ');
            return sink.write(kChunk.data(), kChunk.size());
        });
    });
    server.Post("/GetSaveData.php", [](const httplib::Request&, httplib::Response& res) {
        // Here the size is known beforehand and announced in the header, which is the other way to
        // pass the limit.
        res.set_content(std::string(8 * 1024 * 1024, ' '), "application/json");
    });
    int port = server.bind_to_any_port("127.0.0.1");
    std::thread thread([&] { server.listen_after_bind(); });
    while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));

    platform::LogCapture log;
    ServerClient c("http://127.0.0.1:" + std::to_string(port) + "/");
    int ok = 0, failed = 0;
    c.GetRanking(
        "all", "", [&](const std::string&) { ++ok; }, [&] { ++failed; });
    c.GetSaveData(
        "a", "b", [&](const std::string&) { ++ok; }, [&] { ++failed; });
    // Zero frame time: only the limit, never the time-out, can end these requests.
    const bool ended = Pump(c, [&] { return c.Pending() == 0; });
    // The server is stopped and joined before the assertion. A failed ASSERT returns from the
    // test, and the thread would then be destroyed while joinable, ending the whole run.
    server.stop();
    thread.join();
    ASSERT_TRUE(ended) << "an endless reply ends its request";
    EXPECT_EQ(failed, 2) << "both are failures";
    EXPECT_EQ(ok, 0);
    EXPECT_TRUE(log.Contains("HttpPost NG: the reply is larger than")) << "the backup names the cause";
}

TEST(ServerClientTimeOut, CancelledRequestCallsNothing) {
    SilentServer silent;
    ServerClient c(silent.Url());
    int calls = 0;
    // Both callbacks raise the same counter, so a call of either one shows.
    ServerClient::RequestId id = c.GetVersion(
        "1.0", [&](const std::string&) { ++calls; }, [&] { ++calls; });
    c.Cancel(id);
    // Ten seconds of game time, well past the five-second time-out that would otherwise call the
    // failure callback.
    for (int i = 0; i < 10; ++i) c.Tick(1.0f, 1.0f, 1.0f);
    EXPECT_EQ(calls, 0) << "cancelled request";
    EXPECT_EQ(c.Pending(), 0u);
}

TEST(ServerRecords, ListReplies) {
    // The second row has a number where a text is expected, a field the record does not know and
    // several missing fields; the row must still be read.
    auto rows = ListFromJson<RankingItemData>(
        R"([{"score_time":"t","user_name":"名前","score":"10","character_id":"1","ranking":"1","icon_id":"4"},{"score":25,"extra":"x"}])");
    ASSERT_TRUE(rows && rows->size() == 2) << "two rows";
    EXPECT_EQ((*rows)[0].user_name, "名前");
    EXPECT_EQ((*rows)[1].score, "25") << "a bare number is read as its text";
    EXPECT_EQ((*rows)[1].ranking, "") << "a missing field stays empty";
    // The last text is an empty list with more behind it. Placed inside an object after a list key
    // it would parse, so it shows that the whole reply has to be a list.
    for (const char* bad : {"", "null", "{}", "[1]", "[{\"ranking\":[1]}]", "[{]", "[] , \"list\": 5"})
        EXPECT_FALSE(ListFromJson<RankingItemData>(bad).has_value()) << "not a list reply: " << bad;
    // An empty list is a valid reply with no rows, which callers must be able to tell from an
    // unreadable one.
    EXPECT_TRUE(ListFromJson<RankingItemData>("[]")->empty()) << "empty list";
}

TEST(ServerRecords, GeneratedCredentials) {
    std::string a = ServerClient::GenerateCredential(), b = ServerClient::GenerateCredential();
    EXPECT_EQ(a.size(), 12u);
    // npos means that no character lies outside the permitted set.
    EXPECT_EQ(a.find_first_not_of(ServerClient::PASSWORD_CHAR), std::string::npos) << a;
    EXPECT_NE(a, b) << "two draws differ";
}

}  // namespace
