// Load on the game-server program: for a ranking of 10,000, 100,000 and 1,000,000 players, many
// kept-alive connections on loopback send SetRanking, today's top 500 and a random player's own
// rank; each is reported as requests per second with the median and 99th-percentile latency, for
// the rank index in memory and for the store's counting query side by side, with the server's
// resident memory.
//
//     bench_server_load [--players 10000,100000,1000000] [--seconds 5] [--connections 64]
//                       [--accounts 1000] [--rank-index memory,store] [--server-args "..."]
//                       [--accounts players]   (every ranked player is an account, none warmed up:
//                                               each SetRanking is a random one of them, as
//                                               cold as the players; else the client accounts
//                                               each post once before the timing starts)
//                       [--cold]   (the client accounts not warmed up either)
//                       [--account-iterations N]   (the PBKDF2 rounds the accounts are stored
//                                                   with; default what the server gives new ones)
//                       [--server-program PATH]   (another game-server program, e.g. an older
//                                                  build, measured in the same session)
//                       [--db postgresql://...]   (an empty PostgreSQL database instead of a
//                                                  fresh SQLite file; one size per run)
//                       [--servers N]   (N game-server processes on the one database; the
//                                        connections are spread over them)
//                       [--requests SetRanking,top,own]   (the request kinds driven)
//                       [--client wrk]   (drive with wrk instead of this program's own client:
//                                         one wrk process per server, its connections spread
//                                         over 4 threads, the requests made by a Lua script)
//                       [--verify off,async]   (the servers' --verify, side by side; default off.
//                                               With async the SetRanking entries carry no record,
//                                               so they are stored as unverifiable beside the lists)
//                       [--verified N] [--verify-workers W]   (then, with async: N real plays on
//                                         seeds the server issued are sent at once and timed until
//                                         the last is verified by W replay workers, default 500
//                                         and 5; 0 skips it)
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
#if __has_include("puzzle/play_verify.h")
#define GAME_BENCH_REPLAYS 1
#include "platform/random.h"
#include "puzzle/play_record.h"
#include "puzzle/play_verify.h"
#include "puzzle/replay.h"
#endif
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

/// The accounts that post the entries: the client accounts, or every ranked player.
struct Accounts {
    bool ofPlayers = false;
    int count = 1000;
    bool warm = true;  ///< each posts once, unmeasured, before the timing starts
    int iterations = server::kDefaultPasswordIterations;
    std::string Id(int i) const { return ofPlayers ? PlayerId(i) : ClientId(i); }
};

std::vector<std::string> Split(const std::string& text, char by) {
    std::vector<std::string> out;
    std::stringstream s(text);
    std::string part;
    while (std::getline(s, part, by))
        if (!part.empty()) out.push_back(part);
    return out;
}

/// Fills a fresh database: `players` entries today (each also its best day) and the client accounts.
void Fill(const std::string& db, int players, const Accounts& accounts) {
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
    // The accounts' hashes are made side by side (at many rounds each takes milliseconds), then
    // stored in large transactions.
    const int chunk = 50000;
    for (int first = 0; first < accounts.count; first += chunk) {
        const int n = std::min(chunk, accounts.count - first);
        std::vector<server::Account> made(static_cast<size_t>(n));
        std::atomic<int> next{0};
        std::vector<std::thread> makers;
        for (unsigned t = 0; t < std::max(1u, std::thread::hardware_concurrency() / 2); ++t)
            makers.emplace_back([&] {
                for (int i; (i = next++) < n;)
                    made[static_cast<size_t>(i)] =
                        server::MakeAccount(accounts.Id(first + i), kPassword, accounts.iterations);
            });
        for (auto& t : makers) t.join();
        // Stored from several threads: a store that commits each account on its own (PostgreSQL)
        // then shares its syncs between them; SQLite takes them one transaction after another.
        std::atomic<bool> failed{false};
        std::vector<std::thread> storers;
        const int slices = 16;
        for (int t = 0; t < slices; ++t)
            storers.emplace_back([&, t] {
                const size_t from = made.size() * static_cast<size_t>(t) / slices;
                const size_t to = made.size() * static_cast<size_t>(t + 1) / slices;
                std::vector<server::Account> slice(made.begin() + static_cast<std::ptrdiff_t>(from),
                                                   made.begin() + static_cast<std::ptrdiff_t>(to));
                if (!s->CreateAccounts(slice, {"QUJD", "00:00:01", 1}, today + " 00:00:00")) failed = true;
            });
        for (auto& t : storers) t.join();
        if (failed) throw std::runtime_error("cannot create the accounts: " + s->LastError());
    }
}

long ResidentKb(pid_t pid) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(f, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    return -1;
}

struct Server {
    pid_t pid = -1;
    int port = 0;
    double startSeconds = 0;
    long startKb = 0;  ///< resident memory once started
};

/// Starts game-server on `db` and waits for its port line.
Server Launch(const std::string& program, const std::string& db, const std::vector<std::string>& extra) {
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
    s.startKb = ResidentKb(s.pid);
    return s;
}

void Stop(Server& s) {
    if (s.pid <= 0) return;
    ::kill(s.pid, SIGTERM);
    int status = 0;
    ::waitpid(s.pid, &status, 0);
    s.pid = -1;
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

    Flood(const std::vector<int>& ports, int connections, const Accounts& accounts, int players, double rate)
        : began(Clock::now()) {
        for (int t = 0; t < connections; ++t) {
            threads.emplace_back([&ports, t, accounts, players, rate, connections, this] {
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
                    // With every player an account, both halves guess accounts' passwords.
                    std::string id =
                        i % 2 == 0
                            ? accounts.Id(static_cast<int>(rng() % static_cast<unsigned>(accounts.count)))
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
std::string WrkScript(const std::string& kind, const Accounts& accounts) {
    // Each thread its own random sequence (wrk's threads would otherwise all draw the same).
    std::string s =
        "local players, accounts = 0, 1\n"
        "local threads = 0\n"
        "setup = function(thread) threads = threads + 1; thread:set(\"seed\", threads) end\n"
        "init = function(args) players = tonumber(args[1]); accounts = tonumber(args[2]);\n"
        "  math.randomseed(1000 * (seed or 0) + os.time()) end\n"
        "local form = { [\"Content-Type\"] = \"application/x-www-form-urlencoded\" }\n"
        "request = function()\n";
    if (kind == "SetRanking")
        s += std::string("  local body = \"userId=") + (accounts.ofPlayers ? "P" : "C") +
             "\" .. (1000000 + math.random(0, accounts - 1)) ..\n"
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
                    int players, const Accounts& accounts, const std::filesystem::path& dir) {
    const std::filesystem::path script = dir / ("wrk-" + kind + ".lua");
    std::ofstream(script) << WrkScript(kind, accounts);
    std::vector<FILE*> runs;
    const int each = std::max(1, connections / static_cast<int>(ports.size()));
    for (int port : ports) {
        std::string command = "wrk -t " + std::to_string(std::min(4, each)) + " -c " + std::to_string(each) +
                              " -d " + std::to_string(static_cast<int>(seconds)) + "s --latency -s " +
                              script.string() + " http://127.0.0.1:" + std::to_string(port) + "/ -- " +
                              std::to_string(players) + " " + std::to_string(accounts.count) + " 2>&1";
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

#ifdef GAME_BENCH_REPLAYS
/// CPU seconds (user + system) of a process.
double CpuSeconds(pid_t pid) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    size_t close = stat.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream rest(stat.substr(close + 2));
    std::string field;
    double ticks = 0;
    for (int i = 3; i <= 15 && rest >> field; ++i)
        if (i == 14 || i == 15) ticks += std::stod(field);
    return ticks / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

/// The processes `pid` started (its replay workers).
std::vector<pid_t> Children(pid_t pid) {
    std::vector<pid_t> out;
    for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task")) {
        std::ifstream f(task.path() / "children");
        for (pid_t c; f >> c;) out.push_back(c);
    }
    return out;
}

/// A real play for a ranking entry: the recorded busy play's finger on `seed`, with the score and
/// pieces its replay gives (what the game would send after that play).
struct RealPlay {
    std::string field;  ///< the record as the form field carries it
    int64_t score = 0, pieces = 0;
};
RealPlay PlayOn(uint64_t seed, const std::vector<PlayRecord::Event>& events) {
    PlayRecord::Record r;
    r.setup.seed = platform::RandomSource(seed).State();
    r.hashEvery = 60;
    r.events = events;
    PlayVerify::Outcome o = PlayVerify::Replay(r);
    r.endFrame = o.frames;
    // The finger's events after the play's end never reached it (the game records none).
    std::erase_if(r.events, [&](const PlayRecord::Event& e) { return e.frame >= o.frames; });
    r.hashes = o.hashes;
    return {PlayRecord::ToBase64(PlayRecord::Encode(r)), o.score, o.clearPiece};
}

/// Sends `count` real plays of the client accounts at once to a server with --verify async and
/// times them until the last is checked; prints the rate and the replay workers' CPU.
void MeasureVerified(const Server& server, const std::string& db, int count, const Accounts& accounts,
                     int workers) {
    const std::string path = std::string(GAME_TEST_FIXTURES) + "/replays/busy_play.txt";
    std::ifstream in(path);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string error;
    auto events = PuzzleReplay::Parse(text, path, &error);
    if (!events) throw std::runtime_error("cannot read " + path + ": " + error);
    // Seeds from the server, eight an account.
    std::vector<std::pair<int, uint64_t>> seeds;
    {
        server_test::RawConnection c(server.port);
        for (int a = 0; static_cast<int>(seeds.size()) < count && a < accounts.count; ++a) {
            std::optional<server_test::RawResponse> r;
            if (c.Send(server_test::FormRequest(
                    "/GetPlaySeeds.php",
                    platform::HttpClient::EncodeForm(
                        {{"userId", accounts.Id(a)}, {"password", kPassword}, {"count", "8"}}))))
                r = c.Read(10000);
            if (!r || r->status != 200) throw std::runtime_error("GetPlaySeeds failed");
            std::istringstream list(r->body);
            for (std::string part; std::getline(list, part, '"');)
                if (!part.empty() && std::isdigit(static_cast<unsigned char>(part[0])))
                    seeds.emplace_back(a, std::stoull(part));
        }
    }
    seeds.resize(std::min(seeds.size(), static_cast<size_t>(count)));
    // The plays, made side by side (one replay each) before anything is timed.
    std::vector<RealPlay> plays(seeds.size());
    {
        std::atomic<size_t> next{0};
        std::vector<std::thread> makers;
        for (unsigned t = 0; t < std::max(1u, std::thread::hardware_concurrency() / 2); ++t)
            makers.emplace_back([&] {
                for (size_t i; (i = next++) < seeds.size();) plays[i] = PlayOn(seeds[i].second, *events);
            });
        for (auto& t : makers) t.join();
    }
    std::unique_ptr<server::Storage> store = server::OpenStore(db, "normal", &error);
    if (!store) throw std::runtime_error(error);
    auto counted = [&](server::Verification v) {
        for (const auto& [state, n] : store->CountSubmissions())
            if (state == v) return n;
        return int64_t{0};
    };
    const int64_t verifiedBefore = counted(server::Verification::Verified);
    const int64_t rejectedBefore = counted(server::Verification::Rejected);
    double cpuBefore = 0;
    for (pid_t c : Children(server.pid)) cpuBefore += CpuSeconds(c);
    auto started = Clock::now();
    std::atomic<long> refused{0};
    {
        std::vector<std::thread> senders;
        std::atomic<size_t> next{0};
        for (int t = 0; t < 16; ++t)
            senders.emplace_back([&] {
                server_test::RawConnection c(server.port);
                for (size_t i; (i = next++) < plays.size();) {
                    std::optional<server_test::RawResponse> r;
                    if (c.Send(server_test::FormRequest(
                            "/SetRanking.php",
                            platform::HttpClient::EncodeForm({{"userId", accounts.Id(seeds[i].first)},
                                                              {"userName", "ベンチ"},
                                                              {"score", std::to_string(plays[i].score)},
                                                              {"piece", std::to_string(plays[i].pieces)},
                                                              {"character", "1"},
                                                              {"iconId", "0"},
                                                              {"password", kPassword},
                                                              {PlayRecord::kFormField, plays[i].field}}))))
                        r = c.Read(10000);
                    if (!r || r->status != 200) ++refused;
                }
            });
        for (auto& t : senders) t.join();
    }
    const double sentSeconds = std::chrono::duration<double>(Clock::now() - started).count();
    // NOTE: polled, as an operator would watch it; the time is taken when none is left waiting.
    while (counted(server::Verification::Unverified) > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
    double cpu = -cpuBefore;
    for (pid_t c : Children(server.pid)) cpu += CpuSeconds(c);
    std::printf(
        "verified  %zu real plays sent in %.2f s (%ld refused), all checked in %.2f s: %.0f entries a second "
        "by %d replay workers (%lld verified, %lld rejected); the workers' CPU %.2f s = %.1f ms a replay, "
        "%.2f cores on average\n",
        plays.size(), sentSeconds, refused.load(), seconds, static_cast<double>(plays.size()) / seconds,
        workers, static_cast<long long>(counted(server::Verification::Verified) - verifiedBefore),
        static_cast<long long>(counted(server::Verification::Rejected) - rejectedBefore), cpu,
        1000 * cpu / static_cast<double>(plays.size()), cpu / seconds);
    std::fflush(stdout);
}
#else
void MeasureVerified(const Server&, const std::string&, int, const Accounts&, int) {
    std::printf("verified  (this build of the game has no headless replay of play records)\n");
}
#endif

}  // namespace

int main(int argc, char** argv) {
    std::vector<int> sizes = {10000, 100000, 1000000};
    std::vector<std::string> indexes = {"memory", "store"};
    double seconds = 5;
    int connections = 64;
    Accounts accounts;
    std::string program = std::string(GAME_BINARY_DIR) + "/game-server";
    std::vector<std::string> serverArgs;
    int servers = 1;
    std::string pgDb;
    std::vector<std::string> requests = {"SetRanking", "top", "own"};
    std::string client = "builtin";
    int flood = 0;
    std::vector<std::string> verifyModes = {"off"};
    int verifiedCount = 500;
    int verifyWorkers = 5;
    double floodRate = 0;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--cold") {
            accounts.warm = false;
            continue;
        }
        if (i + 1 >= argc) {
            std::fprintf(stderr, "%s needs a value\n", a.c_str());
            return 2;
        }
        std::string v = argv[++i];
        if (a == "--players") {
            sizes.clear();
            for (const std::string& p : Split(v, ',')) sizes.push_back(std::stoi(p));
        } else if (a == "--seconds") {
            seconds = std::stod(v);
        } else if (a == "--connections") {
            connections = std::stoi(v);
        } else if (a == "--accounts") {
            accounts.ofPlayers = v == "players";
            if (accounts.ofPlayers) {
                accounts.warm = false;
            } else {
                accounts.count = std::stoi(v);
            }
        } else if (a == "--account-iterations") {
            accounts.iterations = std::stoi(v);
        } else if (a == "--server-program") {
            program = v;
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
        } else if (a == "--verify") {
            verifyModes = Split(v, ',');
        } else if (a == "--verified") {
            verifiedCount = std::stoi(v);
        } else if (a == "--verify-workers") {
            verifyWorkers = std::stoi(v);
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
    if (accounts.ofPlayers)
        std::printf("%d connections, %.0f s per request kind, every player an account (cold), client %s\n",
                    connections, seconds, client.c_str());
    else
        std::printf("%d connections, %.0f s per request kind, %d client accounts (%s), client %s\n",
                    connections, seconds, accounts.count, accounts.warm ? "warmed up" : "cold",
                    client.c_str());
    std::printf("accounts stored with %d PBKDF2 rounds; server %s\n", accounts.iterations, program.c_str());
    std::printf("%-9s %-13s %-12s %12s %9s %9s %7s\n", "players", "ranks", "request", "per second", "p50 ms",
                "p99 ms", "errors");
    auto tmp = std::filesystem::temp_directory_path() / ("bench-server-load-" + std::to_string(::getpid()));
    for (int players : sizes) {
        std::filesystem::remove_all(tmp);
        std::filesystem::create_directories(tmp);
        std::string db = pgDb.empty() ? (tmp / "load.db").string() : pgDb;
        if (accounts.ofPlayers) accounts.count = players;
        auto filled = Clock::now();
        Fill(db, players, accounts);
        double fillSeconds = std::chrono::duration<double>(Clock::now() - filled).count();
        for (const std::string& index : indexes)
            for (const std::string& verify : verifyModes) {
                std::vector<std::string> extra = serverArgs;
                extra.push_back("--rank-index");
                extra.push_back(index);
                extra.insert(extra.end(),
                             {"--verify", verify, "--verify-workers", std::to_string(verifyWorkers)});
                std::vector<Server> launched;
                std::vector<int> ports;
                for (int i = 0; i < servers; ++i) {
                    launched.push_back(Launch(program, db, extra));
                    ports.push_back(launched.back().port);
                }
                std::string label = index;
                for (const std::string& a : serverArgs)
                    if (a == "--redis") label = "redis";
                if (!pgDb.empty()) label = "pg+" + label;
                if (servers > 1) label += " x" + std::to_string(servers);
                if (verifyModes.size() > 1 || verify != "off") label += " " + verify;
                auto entry = [&accounts](int account, unsigned score) {
                    return server_test::FormRequest(
                        "/SetRanking.php", platform::HttpClient::EncodeForm({{"userId", accounts.Id(account)},
                                                                             {"userName", "ベンチ"},
                                                                             {"score", std::to_string(score)},
                                                                             {"piece", "40"},
                                                                             {"character", "2"},
                                                                             {"iconId", "3"},
                                                                             {"password", kPassword}}));
                };
                auto rank = [&](int t, int i) {
                    std::mt19937 rng(static_cast<unsigned>(t * 7919 + i));
                    // Cold: each entry a random account (most of them posting for the first time).
                    int account = accounts.warm
                                      ? (t + i * connections) % accounts.count
                                      : static_cast<int>(rng() % static_cast<unsigned>(accounts.count));
                    return entry(account, rng() % 2000000);
                };
                auto top = [](int, int) { return server_test::FormRequest("/GetRanking.php", "date=today"); };
                auto own = [&](int t, int i) {
                    std::mt19937 rng(static_cast<unsigned>(t * 104729 + i));
                    return server_test::FormRequest(
                        "/GetRanking.php",
                        "date=today&userId=" + PlayerId(static_cast<int>(rng() % players)));
                };
                struct Kind {
                    const char* key;
                    const char* name;
                    std::function<std::string(int, int)> make;
                };
                for (const Kind& k : {Kind{"SetRanking", "SetRanking", rank}, Kind{"top", "top 500", top},
                                      Kind{"own", "own rank", own}}) {
                    if (std::find(requests.begin(), requests.end(), k.key) == requests.end()) continue;
                    if (k.key == std::string("SetRanking") && accounts.warm) {
                        long failed =
                            WarmUp(ports, connections, accounts.count, [&](int a) { return entry(a, 1); });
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
                if (verify == "async" && verifiedCount > 0)
                    MeasureVerified(launched.front(), db, verifiedCount, accounts, verifyWorkers);
                for (Server& s : launched) {
                    std::printf(
                        "%-9d %-13s resident memory %ld MB (%ld MB at start); started with the index loaded "
                        "in "
                        "%.2f s (filled in %.1f s)\n",
                        players, label.c_str(), ResidentKb(s.pid) / 1024, s.startKb / 1024, s.startSeconds,
                        fillSeconds);
                    Stop(s);
                }
            }
    }
    std::filesystem::remove_all(tmp);
    return 0;
}
