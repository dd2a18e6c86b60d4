// Load on the game-server program: for a ranking of 10,000, 100,000 and 1,000,000 players, many
// kept-alive connections on loopback send SetRanking, today's top 500 and a random player's own
// rank; each is reported as requests per second with the median and 99th-percentile latency, for
// the rank index in memory and for the store's counting query side by side, with the server's
// resident memory.
//
//     bench_server_load [--players 10000,100000,1000000] [--seconds 5] [--connections 64]
//                       [--accounts 1000] [--rank-index memory,store] [--server-args "..."]
//                       [--db postgresql://...]   (an empty PostgreSQL database instead of a
//                                                  fresh SQLite file; one size per run)
//                       [--servers N]   (N game-server processes on the one database; the
//                                        connections are spread over them)
//                       [--requests SetRanking,top,own]   (the request kinds driven)
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/http.h"
#include "server/game_server.h"
#include "server/password.h"
#include "server/raw_http.h"
#include "server/server_time.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

const char* kPassword = "BenchPassw0d";

std::string PlayerId(int i) {
    return "P" + std::to_string(1000000 + i);
}
std::string ClientId(int i) {
    return "C" + std::to_string(1000000 + i);
}

std::vector<std::string> Split(const std::string& text, char by) {
    std::vector<std::string> out;
    std::stringstream s(text);
    std::string part;
    while (std::getline(s, part, by))
        if (!part.empty()) out.push_back(part);
    return out;
}

/// Fills a fresh database: `players` entries today (each also its best day) and the client accounts.
void Fill(const std::string& db, int players, int accounts) {
    std::string error;
    std::unique_ptr<server::Storage> s = server::OpenStore(db, "normal", &error);
    if (!s) throw std::runtime_error(error);
    std::string today = server::LocalDayText(std::chrono::system_clock::now());
    std::mt19937 rng(7);
    std::vector<server::RankingPut> batch;
    for (int i = 0; i < players; ++i) {
        server::RankingEntry e;
        e.userId = PlayerId(i);
        e.userName = "プレイヤー" + std::to_string(i);
        e.score = static_cast<int64_t>(rng() % 2000000);
        e.piece = 50;
        e.character = 1 + i % 3;
        e.iconId = i % 54;
        e.scoreTime = today + " 12:00:00";
        e.submittedMs = i;
        batch.push_back({today, e});
        if (batch.size() == 20000 || i + 1 == players) {
            if (!s->PutRankings(batch, nullptr, nullptr)) throw std::runtime_error(s->LastError());
            batch.clear();
        }
    }
    for (int i = 0; i < accounts; ++i)
        s->CreateAccountWithBackup(
            server::MakeAccount(ClientId(i), kPassword, server::kDefaultPasswordIterations),
            {"QUJD", "00:00:01", 1}, today + " 00:00:00");
}

struct Server {
    pid_t pid = -1;
    int port = 0;
    double startSeconds = 0;
};

/// Starts game-server on `db` and waits for its port line.
Server Launch(const std::string& db, const std::vector<std::string>& extra) {
    const std::string program = std::string(GAME_BINARY_DIR) + "/game-server";
    int fds[2];
    if (::pipe(fds) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    std::vector<std::string> args = {program, "--db", db, "--port", "0"};
    args.insert(args.end(), extra.begin(), extra.end());
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    Server s;
    auto started = Clock::now();
    if (posix_spawn(&s.pid, program.c_str(), &actions, nullptr, argv.data(), environ) != 0)
        throw std::runtime_error("cannot start " + program);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    std::string out;
    char buf[256];
    while (out.find("\nport ") == std::string::npos) {
        ssize_t n = ::read(fds[0], buf, sizeof buf);
        if (n <= 0) throw std::runtime_error("game-server did not start: " + out);
        out.append(buf, static_cast<size_t>(n));
    }
    ::close(fds[0]);
    s.port = std::stoi(out.substr(out.find("\nport ") + 6));
    s.startSeconds = std::chrono::duration<double>(Clock::now() - started).count();
    return s;
}

void Stop(Server& s) {
    if (s.pid <= 0) return;
    ::kill(s.pid, SIGTERM);
    int status = 0;
    ::waitpid(s.pid, &status, 0);
    s.pid = -1;
}

long ResidentKb(pid_t pid) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(f, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    return -1;
}

struct Result {
    double perSecond = 0, p50 = 0, p99 = 0;
    long errors = 0;
};

/// `connections` threads, each with one kept-alive connection, send `make(thread, i)` for
/// `seconds`; latency is measured per request.
Result Drive(const std::vector<int>& ports, int connections, double seconds,
             const std::function<std::string(int, int)>& make) {
    std::vector<std::vector<double>> latencies(static_cast<size_t>(connections));
    std::atomic<long> errors{0};
    std::atomic<bool> go{false};
    auto until = Clock::now() + std::chrono::milliseconds(static_cast<int>(seconds * 1000)) +
                 std::chrono::milliseconds(200);
    std::vector<std::thread> threads;
    for (int t = 0; t < connections; ++t) {
        threads.emplace_back([&, t] {
            server_test::RawConnection c(ports[static_cast<size_t>(t) % ports.size()]);
            std::vector<double>& mine = latencies[static_cast<size_t>(t)];
            mine.reserve(200000);
            while (!go) std::this_thread::yield();
            for (int i = 0; Clock::now() < until; ++i) {
                std::string request = make(t, i);
                auto sent = Clock::now();
                std::optional<server_test::RawResponse> r;
                if (c.Send(request)) r = c.Read(10000);
                if (!r || r->status != 200) {
                    ++errors;
                    if (!r) return;
                    continue;
                }
                mine.push_back(std::chrono::duration<double, std::milli>(Clock::now() - sent).count());
            }
        });
    }
    auto started = Clock::now();
    go = true;
    for (auto& t : threads) t.join();
    double elapsed = std::chrono::duration<double>(Clock::now() - started).count();
    std::vector<double> all;
    for (auto& l : latencies) all.insert(all.end(), l.begin(), l.end());
    std::sort(all.begin(), all.end());
    Result r;
    r.errors = errors;
    if (!all.empty()) {
        r.perSecond = static_cast<double>(all.size()) / elapsed;
        r.p50 = all[all.size() / 2];
        r.p99 = all[std::min(all.size() - 1, all.size() * 99 / 100)];
    }
    return r;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<int> sizes = {10000, 100000, 1000000};
    std::vector<std::string> indexes = {"memory", "store"};
    double seconds = 5;
    int connections = 64;
    int accounts = 1000;
    std::vector<std::string> serverArgs;
    int servers = 1;
    std::string pgDb;
    std::vector<std::string> requests = {"SetRanking", "top", "own"};
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string a = argv[i], v = argv[i + 1];
        if (a == "--players") {
            sizes.clear();
            for (const std::string& p : Split(v, ',')) sizes.push_back(std::stoi(p));
        } else if (a == "--seconds") {
            seconds = std::stod(v);
        } else if (a == "--connections") {
            connections = std::stoi(v);
        } else if (a == "--accounts") {
            accounts = std::stoi(v);
        } else if (a == "--rank-index") {
            indexes = Split(v, ',');
        } else if (a == "--server-args") {
            serverArgs = Split(v, ' ');
        } else if (a == "--db") {
            pgDb = v;
        } else if (a == "--servers") {
            servers = std::stoi(v);
        } else if (a == "--requests") {
            requests = Split(v, ',');
        } else {
            std::fprintf(stderr, "unknown option %s\n", a.c_str());
            return 2;
        }
    }
    std::printf("%d connections, %.0f s per request kind, %d client accounts\n", connections, seconds,
                accounts);
    std::printf("%-9s %-13s %-12s %12s %9s %9s %7s\n", "players", "ranks", "request", "per second", "p50 ms",
                "p99 ms", "errors");
    auto tmp = std::filesystem::temp_directory_path() / ("bench-server-load-" + std::to_string(::getpid()));
    for (int players : sizes) {
        std::filesystem::remove_all(tmp);
        std::filesystem::create_directories(tmp);
        std::string db = pgDb.empty() ? (tmp / "load.db").string() : pgDb;
        auto filled = Clock::now();
        Fill(db, players, accounts);
        double fillSeconds = std::chrono::duration<double>(Clock::now() - filled).count();
        for (const std::string& index : indexes) {
            std::vector<std::string> extra = serverArgs;
            extra.push_back("--rank-index");
            extra.push_back(index);
            std::vector<Server> launched;
            std::vector<int> ports;
            for (int i = 0; i < servers; ++i) {
                launched.push_back(Launch(db, extra));
                ports.push_back(launched.back().port);
            }
            std::string label = index;
            for (const std::string& a : serverArgs)
                if (a == "--redis") label = "redis";
            if (!pgDb.empty()) label = "pg+" + label;
            if (servers > 1) label += " x" + std::to_string(servers);
            auto rank = [&](int t, int i) {
                std::mt19937 rng(static_cast<unsigned>(t * 7919 + i));
                return server_test::FormRequest(
                    "/SetRanking.php",
                    platform::HttpClient::EncodeForm({{"userId", ClientId((t + i * connections) % accounts)},
                                                      {"userName", "ベンチ"},
                                                      {"score", std::to_string(rng() % 2000000)},
                                                      {"piece", "40"},
                                                      {"character", "2"},
                                                      {"iconId", "3"},
                                                      {"password", kPassword}}));
            };
            auto top = [](int, int) { return server_test::FormRequest("/GetRanking.php", "date=today"); };
            auto own = [&](int t, int i) {
                std::mt19937 rng(static_cast<unsigned>(t * 104729 + i));
                return server_test::FormRequest(
                    "/GetRanking.php", "date=today&userId=" + PlayerId(static_cast<int>(rng() % players)));
            };
            struct Kind {
                const char* key;
                const char* name;
                std::function<std::string(int, int)> make;
            };
            for (const Kind& k : {Kind{"SetRanking", "SetRanking", rank}, Kind{"top", "top 500", top},
                                  Kind{"own", "own rank", own}}) {
                if (std::find(requests.begin(), requests.end(), k.key) == requests.end()) continue;
                Result r = Drive(ports, connections, seconds, k.make);
                std::printf("%-9d %-13s %-12s %12.0f %9.2f %9.2f %7ld\n", players, label.c_str(), k.name,
                            r.perSecond, r.p50, r.p99, r.errors);
                std::fflush(stdout);
            }
            for (Server& s : launched) {
                std::printf(
                    "%-9d %-13s resident memory %ld MB; started with the index loaded in %.2f s (filled in "
                    "%.1f s)\n",
                    players, label.c_str(), ResidentKb(s.pid) / 1024, s.startSeconds, fillSeconds);
                Stop(s);
            }
        }
    }
    std::filesystem::remove_all(tmp);
    return 0;
}
