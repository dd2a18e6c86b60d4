#pragma once
// A game server on loopback with a temporary database and a clock the test sets.
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/http.h"
#include "server/game_server.h"

namespace server_test {

/// Seconds since the epoch of a local (Asia/Tokyo) date-time.
inline int64_t LocalEpoch(int y, int mo, int d, int h = 12, int mi = 0, int s = 0) {
    std::tm tm{};
    tm.tm_year = y - 1900;
    tm.tm_mon = mo - 1;
    tm.tm_mday = d;
    tm.tm_hour = h;
    tm.tm_min = mi;
    tm.tm_sec = s;
    // Lets mktime work out daylight saving itself. The result depends on the process's TZ, which
    // the fixture's constructor sets.
    tm.tm_isdst = -1;
    return static_cast<int64_t>(std::mktime(&tm));
}

struct Answer {
    // The HTTP status, or -1 when no response came; the body then holds the transport error.
    int status = 0;
    std::string body;
};

class ServerFixture {
  public:
    ServerFixture() {
        // Must come before SetLocal below, whose mktime call reads the zone.
        setenv("TZ", "Asia/Tokyo", 1);
        tzset();
        // Process id and counter keep parallel runs and several fixtures in one process apart.
        dir_ = std::filesystem::temp_directory_path() /
               ("game-server-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter_++));
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        SetLocal(2026, 5, 10, 12, 0, 0);
    }
    ~ServerFixture() {
        // Stops the server before its files go, and before log_ and its mutex, which are destroyed
        // ahead of server_.
        server_.Stop();
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }

    /// Starts (or restarts) the server on the fixture's database; `adjust` changes its settings.
    void StartServer(const std::function<void(server::ServerConfig&)>& adjust = {}) {
        server::ServerConfig c;
        c.dbPath = DbPath();
        c.threads = 4;
        c.passwordIterations = 1000;  // accounts of tests; the stored count is what CheckPassword uses
        c.clock = [this] { return Now(); };
        c.log = [this](const std::string& line) {
            {
                std::lock_guard lock(logMutex_);
                log_.push_back(line);
            }
            logChanged_.notify_all();
        };
        if (adjust) adjust(c);
        int port = server_.Start(c);
        if (port <= 0) throw std::runtime_error("server did not start: " + server_.LastError());
        client_ = std::make_unique<httplib::Client>("127.0.0.1", port);
    }
    void StopServer() {
        client_.reset();
        server_.Stop();
    }

    std::string DbPath() const { return (dir_ / "server.db").string(); }
    void SetLocal(int y, int mo, int d, int h = 12, int mi = 0, int s = 0) {
        nowMs_ = LocalEpoch(y, mo, d, h, mi, s) * 1000;
    }
    void AdvanceMs(int64_t ms) { nowMs_ += ms; }
    std::chrono::system_clock::time_point Now() const {
        return std::chrono::system_clock::time_point(std::chrono::milliseconds(nowMs_.load()));
    }

    /// Posts a raw body to an endpoint path such as "/SetRanking.php".
    Answer PostRaw(const std::string& path, const std::string& body,
                   const char* contentType = "application/x-www-form-urlencoded") {
        auto res = client_->Post(path.c_str(), body, contentType);
        if (!res) return Answer{-1, "transport error " + httplib::to_string(res.error())};
        return Answer{res->status, res->body};
    }
    Answer Post(const std::string& path, const platform::FormFields& fields) {
        return PostRaw(path, platform::HttpClient::EncodeForm(fields));
    }

    std::vector<std::string> LogLines() {
        std::lock_guard lock(logMutex_);
        return log_;
    }
    /// Waits until at least `count` access-log lines contain `text` (false after `limit`). The
    /// server writes a request's line just after its reply has gone out, so a client that has its
    /// answer may be ahead of the log.
    bool WaitForLogLines(const std::string& text, int count = 1,
                         std::chrono::milliseconds limit = std::chrono::seconds(20)) {
        std::unique_lock lock(logMutex_);
        return logChanged_.wait_for(lock, limit, [&] { return CountLocked(text) >= count; });
    }
    /// Access-log lines containing `text` so far.
    int CountLogLines(const std::string& text) {
        std::lock_guard lock(logMutex_);
        return CountLocked(text);
    }

    server::GameServer& server() { return server_; }
    // Dereferences the server's pointer, so use it while the server is started.
    server::Storage& storage() { return *server_.storage(); }

  private:
    int CountLocked(const std::string& text) const {
        int n = 0;
        for (const std::string& line : log_) n += line.find(text) != std::string::npos;
        return n;
    }

    static inline int counter_ = 0;
    std::filesystem::path dir_;
    std::atomic<int64_t> nowMs_{0};
    server::GameServer server_;
    std::unique_ptr<httplib::Client> client_;
    std::mutex logMutex_;
    std::condition_variable logChanged_;
    std::vector<std::string> log_;
};

}  // namespace server_test
