// The game server under load on loopback: 100,000 players' entries for one day, many clients in
// parallel. Reports SetRanking per second, GetRanking of the top 500 and of one player's own rank,
// and how the own-rank cost grows with the number of players, counted in the store and by the index.
#include <benchmark/benchmark.h>
#include <httplib.h>
#include <unistd.h>

#include <filesystem>
#include <random>

#include "platform/http.h"
#include "server/game_server.h"
#include "server/password.h"
#include "server/sqlite_storage.h"

namespace {

// Also marks the largest day: a size equal to kPlayers means today, not one of the dates made by
// SizeDay.
constexpr int kPlayers = 100000;
// Above the largest thread count used below (32), so no two client threads share an account.
constexpr int kClientAccounts = 64;
const char* kPassword = "BenchPassw0d";

// Starting at 1000000 keeps all ids the same length, and the P and C prefixes keep players and
// clients apart.
std::string PlayerId(int i) {
    return "P" + std::to_string(1000000 + i);
}
std::string ClientId(int i) {
    return "C" + std::to_string(1000000 + i);
}

/// Days holding this many entries each, for the own-rank growth.
const int kSizes[] = {1000, 10000, 100000};
// 1000 gives 10 + 1, "2000-01-11", and 10000 gives 10 + 10, "2000-01-20". For kPlayers the text is
// empty and callers put today's date in its place.
std::string SizeDay(int n) {
    return n == kPlayers ? std::string() : "2000-01-" + std::to_string(10 + n / 1000 % 90);
}

struct World {
    std::filesystem::path dir;
    server::GameServer server;
    int port = 0;
    std::string today;

    World() {
        dir = std::filesystem::temp_directory_path() / ("bench-server-" + std::to_string(::getpid()));
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        std::string db = (dir / "bench.db").string();
        today = server::LocalDayText(std::chrono::system_clock::now());
        {
            // Loaded with "normal" sync for speed; the server below runs with the default "full".
            server::SqliteStorage::Options o;
            o.synchronous = "normal";
            std::string error;
            auto s = server::SqliteStorage::Open(db, o, &error);
            if (!s) throw std::runtime_error(error);
            std::mt19937 rng(7);
            std::uniform_int_distribution<int> score(0, 200000);
            for (int n : kSizes) {
                std::string day = n == kPlayers ? today : SizeDay(n);
                for (int i = 0; i < n; ++i) {
                    server::RankingEntry e;
                    e.userId = PlayerId(i);
                    e.userName = "プレイヤー" + std::to_string(i);
                    e.score = score(rng);
                    e.piece = 50;
                    e.character = 1 + i % 3;
                    e.iconId = i % 54;
                    e.scoreTime = day + " 12:00:00";
                    e.submittedMs = i;
                    s->PutRanking(day, e);
                }
            }
            for (int i = 0; i < kClientAccounts; ++i)
                s->CreateAccountWithBackup(
                    server::MakeAccount(ClientId(i), kPassword, server::kDefaultPasswordIterations),
                    {"QUJD", "00:00:01", 1}, today + " 00:00:00");
        }
        server::ServerConfig c;
        c.dbPath = db;
        c.threads = 16;
        // The refusal benchmarks measure the check itself, not the limit of failures.
        c.accountFailures = {0, 0};
        c.addressFailures = {0, 0};
        c.log = [](const std::string&) {};
        port = server.Start(c);
        if (port <= 0) throw std::runtime_error(server.LastError());
    }
    ~World() {
        server.Stop();
        std::filesystem::remove_all(dir);
    }
};

// Built on the first call and shared by all benchmarks. C++ makes other threads wait while a local
// static is being built, so the load happens once; the destructor runs at exit.
World& TheWorld() {
    static World w;
    return w;
}

httplib::Client MakeClient() {
    httplib::Client c("127.0.0.1", TheWorld().port);
    // Each thread keeps its connection between requests, so the figures are not swamped by
    // connecting, and small requests go out without delay.
    c.set_keep_alive(true);
    c.set_tcp_nodelay(true);
    return c;
}

void PostOrFail(benchmark::State& state, httplib::Client& c, const char* path, const std::string& body) {
    auto res = c.Post(path, body, "application/x-www-form-urlencoded");
    // An empty result means no reply came, so it is tested before the status is read. Either
    // failure turns the run into an error instead of a misleading rate.
    if (!res || res->status != 200) state.SkipWithError(("request failed: " + std::string(path)).c_str());
}

void BM_SetRanking(benchmark::State& state) {
    // Called ahead of the loop so that loading the 111,000 entries is not timed.
    TheWorld();
    httplib::Client c = MakeClient();
    // Seeded by thread, so threads send different scores but each run repeats them.
    std::mt19937 rng(static_cast<unsigned>(state.thread_index()));
    std::string id = ClientId(state.thread_index() % kClientAccounts);
    for (auto _ : state) {
        std::string body = platform::HttpClient::EncodeForm({{"userId", id},
                                                             {"userName", "ベンチ"},
                                                             {"score", std::to_string(rng() % 200000)},
                                                             {"piece", "40"},
                                                             {"character", "2"},
                                                             {"iconId", "3"},
                                                             {"password", kPassword}});
        PostOrFail(state, c, "/SetRanking.php", body);
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_GetRankingTop500(benchmark::State& state) {
    TheWorld();
    httplib::Client c = MakeClient();
    for (auto _ : state) PostOrFail(state, c, "/GetRanking.php", "date=today");
    state.SetItemsProcessed(state.iterations());
}

void BM_GetRankingOwn(benchmark::State& state) {
    TheWorld();
    httplib::Client c = MakeClient();
    // Every id drawn is below kPlayers and so has an entry today.
    std::mt19937 rng(static_cast<unsigned>(100 + state.thread_index()));
    for (auto _ : state)
        PostOrFail(state, c, "/GetRanking.php",
                   "date=today&userId=" + PlayerId(static_cast<int>(rng() % kPlayers)));
    state.SetItemsProcessed(state.iterations());
}

/// The own-rank lookup in the store alone, for the last-placed player of a day of `n` entries
/// (the dearest case: every entry above is counted) and for a random player.
void BM_OwnRankInStore(benchmark::State& state) {
    World& w = TheWorld();
    int n = static_cast<int>(state.range(0));
    bool worst = state.range(1) == 1;
    std::string day = n == kPlayers ? w.today : SizeDay(n);
    // The last-placed player: the lowest score of the day.
    std::string lastId = w.server.storage()->TopRanking(day, n).back().entry.userId;
    std::mt19937 rng(5);
    int64_t rank = 0;
    for (auto _ : state) {
        // The day holds ids 0 to n - 1, so a random pick is present; the worst case asks for the
        // same player each time.
        std::string id = worst ? lastId : PlayerId(static_cast<int>(rng() % n));
        auto row = w.server.storage()->OwnRanking(day, id);
        if (!row)
            state.SkipWithError("no own row");
        else
            rank = row->rank;
        benchmark::DoNotOptimize(rank);
    }
    state.counters["players"] = n;
}

/// The same lookups through the rank index kept in memory beside the store.
void BM_OwnRankByIndex(benchmark::State& state) {
    World& w = TheWorld();
    int n = static_cast<int>(state.range(0));
    bool worst = state.range(1) == 1;
    std::string day = n == kPlayers ? w.today : SizeDay(n);
    std::string lastId = w.server.storage()->TopRanking(day, n).back().entry.userId;
    std::mt19937 rng(5);
    int64_t rank = 0;
    for (auto _ : state) {
        std::string id = worst ? lastId : PlayerId(static_cast<int>(rng() % n));
        auto row = w.server.service()->book().Own(day, id);
        if (!row)
            state.SkipWithError("no own row");
        else
            rank = row->rank;
        benchmark::DoNotOptimize(rank);
    }
    if (!w.server.service()->book().indexInUse()) state.SkipWithError("the index is not in use");
    state.counters["players"] = n;
}

/// A refused backup restore (the empty list): a wrong password for an account (0) and an id
/// without one (1) should cost the same, so that the time does not tell which ids exist.
void BM_RefusedRestore(benchmark::State& state) {
    World& w = TheWorld();
    bool unknown = state.range(0) == 1;
    int i = 0;
    for (auto _ : state) {
        std::string id = unknown ? "U" + std::to_string(2000000 + i % 1000) : ClientId(i % kClientAccounts);
        ++i;
        server::Reply r =
            w.server.service()->Handle("/GetSaveData.php", "userId=" + id + "&password=wrongPassw0d");
        if (r.status != 200 || r.body != "[]") state.SkipWithError("not refused with the empty list");
    }
    state.SetLabel(unknown ? "unknown id" : "wrong password");
}

BENCHMARK(BM_RefusedRestore)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SetRanking)->Threads(1)->Threads(8)->Threads(32)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_GetRankingTop500)->Threads(1)->Threads(8)->Threads(32)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_GetRankingOwn)->Threads(1)->Threads(8)->Threads(32)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_OwnRankInStore)->ArgsProduct({{1000, 10000, 100000}, {0, 1}})->ArgNames({"players", "last"});
BENCHMARK(BM_OwnRankByIndex)->ArgsProduct({{1000, 10000, 100000}, {0, 1}})->ArgNames({"players", "last"});

}  // namespace

BENCHMARK_MAIN();
