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
//                       [--client wrk]   (drive with wrk instead of this program's own client:
//                                         one wrk process per server, its connections spread
//                                         over 4 threads, the requests made by a Lua script)
//                       [--flood N]   (while SetRanking is measured, N more connections send
//                                      entries with wrong passwords as fast as they are
//                                      answered, for the client accounts and for ranked
//                                      players' ids without an account; their answers are
//                                      counted by status)
//                       [--flood-rate R]   (the flood's requests per second over all its
//                                           connections; 0, the default: as fast as answered)
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstring>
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

/// Connections that send wrong-password entries until `stop`: the ids alternate between the
/// client accounts (wrong password) and ranked players without an account. Counts answers by status.
struct Flood {
    std::atomic<bool> stop{false};
    std::atomic<long> refused{0}, limited{0}, other{0};
    std::vector<std::thread> threads;
    Clock::time_point began;

    Flood(const std::vector<int>& ports, int connections, int accounts, int players, double rate)
        : began(Clock::now()) {
        for (int t = 0; t < connections; ++t) {
            threads.emplace_back([&, t, accounts, players, rate, connections] {
                std::mt19937 rng(static_cast<unsigned>(t + 31337));
                // Paced: each connection sends its share of `rate` at even intervals.
                auto interval = rate > 0 ? std::chrono::duration_cast<Clock::duration>(
                                               std::chrono::duration<double>(connections / rate))
                                         : Clock::duration::zero();
                auto next = Clock::now() + interval * t / connections;
                auto c = std::make_unique<server_test::RawConnection>(
                    ports[static_cast<size_t>(t) % ports.size()]);
                for (int i = 0; !stop; ++i) {
                    if (rate > 0) {
                        std::this_thread::sleep_until(next);
                        next += interval;
                    }
                    std::string id = i % 2 == 0
                                         ? ClientId(static_cast<int>(rng() % static_cast<unsigned>(accounts)))
                                         : PlayerId(static_cast<int>(rng() % static_cast<unsigned>(players)));
                    std::string body =
                        platform::HttpClient::EncodeForm({{"userId", id},
                                                          {"userName", "x"},
                                                          {"score", "1"},
                                                          {"piece", "1"},
                                                          {"character", "1"},
                                                          {"iconId", "0"},
                                                          {"password", "guess" + std::to_string(rng())}});
                    std::optional<server_test::RawResponse> r;
                    if (c->Send(server_test::FormRequest("/SetRanking.php", body))) r = c->Read(10000);
                    if (!r) {
                        ++other;
                        c = std::make_unique<server_test::RawConnection>(
                            ports[static_cast<size_t>(t) % ports.size()]);
                        continue;
                    }
                    (r->status == 403 ? refused : r->status == 429 ? limited : other) += 1;
                }
            });
        }
    }
    /// Stops it; the answers per second by status.
    std::string Finish() {
        stop = true;
        for (auto& t : threads) t.join();
        double s = std::chrono::duration<double>(Clock::now() - began).count();
        char text[160];
        std::snprintf(text, sizeof text, "flood: %.0f/s refused 403, %.0f/s limited 429, %ld other",
                      refused / s, limited / s, other.load());
        return text;
    }
};

/// One SetRanking of every client account, not measured: each account's first request checks
/// its password with the slow hash, every later one with one HMAC (see the README).
long WarmUp(const std::vector<int>& ports, int connections, int accounts,
            const std::function<std::string(int)>& make) {
    std::atomic<long> failed{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < connections; ++t) {
        threads.emplace_back([&, t] {
            server_test::RawConnection c(ports[static_cast<size_t>(t) % ports.size()]);
            for (int a = t; a < accounts; a += connections) {
                std::optional<server_test::RawResponse> r;
                if (c.Send(make(a))) r = c.Read(10000);
                if (!r || r->status != 200) ++failed;
            }
        });
    }
    for (auto& t : threads) t.join();
    return failed.load();
}

/// The Lua script that makes wrk's requests of one kind, varied as Drive's are.
std::string WrkScript(const std::string& kind) {
    std::string s =
        "local players, accounts = 0, 1\n"
        "init = function(args) players = tonumber(args[1]); accounts = tonumber(args[2]) end\n"
        "local form = { [\"Content-Type\"] = \"application/x-www-form-urlencoded\" }\n"
        "request = function()\n";
    if (kind == "SetRanking")
        s += "  local body = \"userId=C\" .. (1000000 + math.random(0, accounts - 1)) ..\n"
             "    \"&userName=%E3%83%99%E3%83%B3%E3%83%81&score=\" .. math.random(0, 1999999) ..\n"
             "    \"&piece=40&character=2&iconId=3&password=" +
             std::string(kPassword) +
             "\"\n"
             "  return wrk.format(\"POST\", \"/SetRanking.php\", form, body)\n";
    else if (kind == "top")
        s += "  return wrk.format(\"POST\", \"/GetRanking.php\", form, \"date=today\")\n";
    else
        s += "  return wrk.format(\"POST\", \"/GetRanking.php\", form,\n"
             "    \"date=today&userId=P\" .. (1000000 + math.random(0, players - 1)))\n";
    s += "end\n";
    return s;
}

/// wrk's figure of a latency line ("    50%    1.23ms") in milliseconds.
double WrkMs(const std::string& out, const std::string& label) {
    size_t at = out.find("\n" + label);
    if (at == std::string::npos) return -1;
    std::istringstream line(out.substr(at + 1 + label.size(), 40));
    double v = 0;
    std::string unit;
    line >> v >> unit;
    if (unit.rfind("us", 0) == 0) return v / 1000;
    if (unit.rfind("ms", 0) == 0) return v;
    if (unit.rfind("s", 0) == 0) return v * 1000;
    return -1;
}

/// One wrk process per port, side by side, for `seconds`; rates are summed, the latencies are
/// the worst process's.
Result DriveWithWrk(const std::vector<int>& ports, int connections, double seconds, const std::string& kind,
                    int players, int accounts, const std::filesystem::path& dir) {
    const std::filesystem::path script = dir / ("wrk-" + kind + ".lua");
    std::ofstream(script) << WrkScript(kind);
    std::vector<FILE*> runs;
    const int each = std::max(1, connections / static_cast<int>(ports.size()));
    for (int port : ports) {
        std::string command = "wrk -t " + std::to_string(std::min(4, each)) + " -c " + std::to_string(each) +
                              " -d " + std::to_string(static_cast<int>(seconds)) + "s --latency -s " +
                              script.string() + " http://127.0.0.1:" + std::to_string(port) + "/ -- " +
                              std::to_string(players) + " " + std::to_string(accounts) + " 2>&1";
        runs.push_back(::popen(command.c_str(), "r"));
    }
    Result r;
    for (FILE* f : runs) {
        if (f == nullptr) {
            ++r.errors;
            continue;
        }
        std::string out;
        char buf[4096];
        for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) out.append(buf, n);
        if (::pclose(f) != 0 || out.find("Requests/sec:") == std::string::npos) {
            std::fprintf(stderr, "wrk failed: %s\n", out.c_str());
            ++r.errors;
            continue;
        }
        r.perSecond += std::stod(out.substr(out.find("Requests/sec:") + 13));
        r.p50 = std::max(r.p50, WrkMs(out, "     50%"));
        r.p99 = std::max(r.p99, WrkMs(out, "     99%"));
        for (const char* bad : {"Non-2xx or 3xx responses:", "Socket errors:"}) {
            size_t at = out.find(bad);
            if (at == std::string::npos) continue;
            // "Socket errors: connect 0, read 0, write 0, timeout 0": every number counts.
            std::istringstream rest(
                out.substr(at + std::strlen(bad), out.find('\n', at) - at - std::strlen(bad)));
            for (std::string word; rest >> word;)
                if (std::isdigit(static_cast<unsigned char>(word[0]))) r.errors += std::atol(word.c_str());
        }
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
    std::string client = "builtin";
    int flood = 0;
    double floodRate = 0;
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
        } else if (a == "--client") {
            client = v;
        } else if (a == "--flood") {
            flood = std::stoi(v);
        } else if (a == "--flood-rate") {
            floodRate = std::stod(v);
        } else {
            std::fprintf(stderr, "unknown option %s\n", a.c_str());
            return 2;
        }
    }
    if (client != "builtin" && client != "wrk") {
        std::fprintf(stderr, "--client is builtin or wrk\n");
        return 2;
    }
    std::printf("%d connections, %.0f s per request kind, %d client accounts, client %s\n", connections,
                seconds, accounts, client.c_str());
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
            auto entry = [](int account, unsigned score) {
                return server_test::FormRequest(
                    "/SetRanking.php", platform::HttpClient::EncodeForm({{"userId", ClientId(account)},
                                                                         {"userName", "ベンチ"},
                                                                         {"score", std::to_string(score)},
                                                                         {"piece", "40"},
                                                                         {"character", "2"},
                                                                         {"iconId", "3"},
                                                                         {"password", kPassword}}));
            };
            auto rank = [&](int t, int i) {
                std::mt19937 rng(static_cast<unsigned>(t * 7919 + i));
                return entry((t + i * connections) % accounts, rng() % 2000000);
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
                if (k.key == std::string("SetRanking")) {
                    long failed = WarmUp(ports, connections, accounts, [&](int a) { return entry(a, 1); });
                    if (failed != 0) std::fprintf(stderr, "warm-up: %ld entries failed\n", failed);
                }
                std::unique_ptr<Flood> flooding;
                if (flood > 0 && k.key == std::string("SetRanking"))
                    flooding = std::make_unique<Flood>(ports, flood, accounts, players, floodRate);
                Result r = client == "wrk"
                               ? DriveWithWrk(ports, connections, seconds, k.key, players, accounts, tmp)
                               : Drive(ports, connections, seconds, k.make);
                std::printf("%-9d %-13s %-12s %12.0f %9.2f %9.2f %7ld\n", players, label.c_str(), k.name,
                            r.perSecond, r.p50, r.p99, r.errors);
                if (flooding)
                    std::printf("%-9d %-13s %s\n", players, label.c_str(), flooding->Finish().c_str());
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
