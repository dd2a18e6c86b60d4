// A new player's first days, driven with `game --drive` as a player plays them, against the game's
// own embedded server: the welcome and the account, the name, a play paid with a heart that enters
// today's ranking, a second start on the same day that grants nothing, the next day's ranking
// reward with new missions, and a ranking request that fails and is tried again at the next start.
// The days are set with faketime's library, which moves the clock of the whole game process (the
// device and its embedded server alike).
#include <gtest/gtest.h>
#include <httplib.h>

#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "platform/files.h"
#include "server/sqlite_storage.h"
#include "support/programs.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kFaketime = "/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1";

struct Outcome {
    int code = -1;
    std::string err;
};

class FirstPlayE2E : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(fs::exists(test::ProgramPath("game"))) << "the game is not built";
        if (!fs::exists(kFaketime)) GTEST_SKIP() << "faketime is not installed (" << kFaketime << ")";
        char pattern[] = "/tmp/game-first-play-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        if (stub_) stub_->stop();
        if (stubThread_.joinable()) stubThread_.join();
        std::error_code ec;
        if (!dir_.empty()) fs::remove_all(dir_, ec);
    }

    std::string Path(const std::string& name) const { return dir_ + "/" + name; }

    /// Runs the game headless on the home screen at local time `when` ("2026-05-10 12:00:00"),
    /// on the one data directory of this player.
    Outcome Game(const std::string& when, const std::string& script, std::vector<std::string> args = {}) {
        // faketime's library moves the clock of the game's process from that moment on; the sanitizer
        // build then has to accept a preloaded library before its own.
        const char* asan = std::getenv("ASAN_OPTIONS");
        const std::string asanBefore = asan != nullptr ? asan : "";
        setenv("LD_PRELOAD", kFaketime, 1);
        setenv("FAKETIME", ("@" + when).c_str(), 1);
        setenv("DONT_FAKE_MONOTONIC", "1", 1);
        setenv("ASAN_OPTIONS", (asanBefore + ":verify_asan_link_order=0").c_str(), 1);
        std::vector<std::string> all = {"--seed", "5", "--scene", "CharacterSelect"};
        all.insert(all.end(), args.begin(), args.end());
        const test::ProgramResult run = test::RunGameScript(Path("data"), script, all);
        unsetenv("LD_PRELOAD");
        unsetenv("FAKETIME");
        unsetenv("DONT_FAKE_MONOTONIC");
        if (asan != nullptr)
            setenv("ASAN_OPTIONS", asanBefore.c_str(), 1);
        else
            unsetenv("ASAN_OPTIONS");
        return Outcome{run.code, run.err};
    }
    nlohmann::json Json(const std::string& name) const {
        auto text = platform::ReadWholeFile(Path(name));
        EXPECT_TRUE(text.has_value()) << name << " was not written";
        return nlohmann::json::parse(text.value_or("null"), nullptr, false);
    }
    std::string Dump(const std::string& name) const { return "dump " + Path(name) + "\n"; }

    /// A server that tells the time and refuses the ranking (every other request is answered plainly).
    std::string StartRefusingServer(const std::string& time) {
        stub_ = std::make_unique<httplib::Server>();
        stub_->Post("/GetTime.php", [time](const httplib::Request&, httplib::Response& res) {
            res.set_content(time, "text/plain");
        });
        stub_->Post("/GetRanking.php",
                    [](const httplib::Request&, httplib::Response& res) { res.status = 500; });
        stub_->Post(R"(/.*)", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("[]", "text/plain");
        });
        const int port = stub_->bind_to_any_port("127.0.0.1");
        stubThread_ = std::thread([this] { stub_->listen_after_bind(); });
        while (!stub_->is_running()) std::this_thread::yield();
        return "http://127.0.0.1:" + std::to_string(port) + "/";
    }

    static int Tickets(const nlohmann::json& d) { return d["record"]["ticketCount"].get<int>(); }
    static int Hearts(const nlohmann::json& d) { return d["prefs"].value("PP_HEART", 0); }
    static nlohmann::json Mission(const nlohmann::json& d, int n) {
        return d["record"]["dailyMission" + std::to_string(n)];
    }

    std::string dir_;
    std::unique_ptr<httplib::Server> stub_;
    std::thread stubThread_;
};

/// Whether a mission was drawn with one of the difficulties (the target is a multiple of it in the
/// id's range; the score missions start at 20,000 for a new player).
bool DrawnWith(const nlohmann::json& m, std::initializer_list<int> difficulties) {
    const int id = m[0], progress = m[1], target = m[2], taken = m[3];
    if (id < 1 || id > 22 || progress != 0 || taken != 0) return false;
    int lo = 5, hi = 9;
    if (id <= 13) lo = 25, hi = 49;
    if (id == 14) lo = 200, hi = 499;
    if (id == 15) lo = 8, hi = 14;
    if (id >= 16 && id <= 18) lo = hi = 20000;
    if (id == 21) lo = 2, hi = 4;
    for (int d : difficulties)
        if (target % d == 0 && target / d >= lo && target / d <= hi) return true;
    return false;
}

TEST_F(FirstPlayE2E, ANewPlayersFirstDaysFromTheWelcomeToYesterdaysRankingReward) {
    // ---- day 1: the first start ----
    std::string script =
        "until object BasicDialog(Clone) 3600\n"
        "frames 120\n" +  // the event banner's request and its waiting overlay are over

        Dump("welcome.json") +
        "screenshot " + Path("welcome.png") +
        "\n"
        "dialog close\n"  // the day's bonus, on top
        "frames 20\n"
        "dialog close\n"  // the welcome: the name dialog follows
        "frames 30\n"
        "type ゆうしゃ\n"
        "frames 5\n"
        "dialog close\n"
        "frames 30\n"
        "expect-label NamePlate ゆうしゃ\n" +
        Dump("named.json") +
        "tap PuzzleButton\n"
        "until object PuzzleDialog(Clone)\n"
        "frames 30\n"
        "tap-text スタート\n"
        "until scene puzzle 600\n" +
        Dump("playing.json") +
        "until object ResultScreen 6000\n"
        "frames 240\n"
        "tap-text ランキングに反映\n"
        "dialog yes\n"
        "dialog close\n"
        "frames 30\n" +
        Dump("played.json");
    Outcome r = Game("2026-05-10 12:00:00", script);
    ASSERT_EQ(r.code, 0) << r.err;

    nlohmann::json welcome = Json("welcome.json");
    EXPECT_EQ(welcome["dialogs"].size(), 2u) << "the welcome and the day's bonus";
    EXPECT_EQ(Tickets(welcome), 10);
    EXPECT_EQ(Hearts(welcome), 5);
    const std::string userId = welcome["record"]["userId"], password = welcome["record"]["password"];
    EXPECT_EQ(userId.size(), 12u);
    EXPECT_EQ(password.size(), 12u);
    EXPECT_NE(userId, "000000000000");
    EXPECT_TRUE(DrawnWith(Mission(welcome, 1), {1}));
    EXPECT_TRUE(DrawnWith(Mission(welcome, 2), {2, 3}));
    EXPECT_TRUE(DrawnWith(Mission(welcome, 3), {3, 4}));

    nlohmann::json named = Json("named.json");
    EXPECT_EQ(Tickets(named), 13) << "10 welcome tickets and the day's 3";
    EXPECT_EQ(named["record"]["playerName"], "ゆうしゃ");
    EXPECT_TRUE(named["dialogs"].empty());

    nlohmann::json playing = Json("playing.json");
    EXPECT_EQ(Hearts(playing), 4) << "the play was paid with a heart";
    EXPECT_EQ(Tickets(playing), 13);
    EXPECT_EQ(playing["record"]["playCount"].get<int>(), 1);

    nlohmann::json played = Json("played.json");
    const int score = played["puzzle"]["score"].get<int>();
    {
        std::string error;
        auto db = server::SqliteStorage::Open(Path("data") + "/server.db", &error);
        ASSERT_NE(db, nullptr) << error;
        auto own = db->OwnRanking("2026-05-10", userId);
        ASSERT_TRUE(own.has_value()) << "the first play entered today's ranking";
        EXPECT_EQ(own->entry.userName, "ゆうしゃ");
        EXPECT_EQ(own->entry.score, score);
        EXPECT_EQ(own->rank, 1);
    }

    // ---- day 1 again: nothing more ----
    r = Game("2026-05-10 18:00:00", "until object PuzzleButton 3600\nframes 120\n" + Dump("again.json"));
    ASSERT_EQ(r.code, 0) << r.err;
    nlohmann::json again = Json("again.json");
    EXPECT_TRUE(again["dialogs"].empty()) << "no bonus and no welcome the second time";
    EXPECT_EQ(Tickets(again), Tickets(played));
    EXPECT_EQ(Mission(again, 1), Mission(played, 1));

    // ---- day 2: yesterday's first place ----
    r = Game("2026-05-11 09:00:00", "until object BasicDialog(Clone) 3600\nframes 120\n" + Dump("day2.json") +
                                        "screenshot " + Path("day2.png") + "\n");
    ASSERT_EQ(r.code, 0) << r.err;
    nlohmann::json day2 = Json("day2.json");
    EXPECT_EQ(day2["dialogs"].size(), 2u) << "the day's bonus and yesterday's ranking";
    EXPECT_EQ(Tickets(day2), Tickets(played) + 50) << "first place: 50 tickets at once, the bonus on closing";
    EXPECT_TRUE(day2["record"]["IconGetIds"].value("29", false)) << "and the gold icon";
    EXPECT_TRUE(DrawnWith(Mission(day2, 1), {1}));
    EXPECT_TRUE(DrawnWith(Mission(day2, 2), {3, 4}));
    EXPECT_TRUE(DrawnWith(Mission(day2, 3), {5, 6, 7}));
    EXPECT_EQ(day2["prefs"].value("PP_TODAY_HIGH_SCORE", -1), 0);

    // ---- day 3: the ranking request fails, the missions stay, the next start tries again ----
    const std::string url = StartRefusingServer("2026-05-12 09:00:00");
    r = Game("2026-05-12 09:00:00",
             "until object BasicDialog(Clone) 3600\nframes 120\n" + Dump("failed.json"), {"--server", url});
    ASSERT_EQ(r.code, 0) << r.err;
    nlohmann::json failed = Json("failed.json");
    EXPECT_EQ(failed["dialogs"].size(), 1u) << "only the day's bonus";
    EXPECT_EQ(Mission(failed, 1), Mission(day2, 1)) << "yesterday's missions stay";
    EXPECT_EQ(failed["record"]["getRankingItemTime"], day2["record"]["getRankingItemTime"]);

    r = Game("2026-05-12 10:00:00", "until object PuzzleButton 3600\nframes 120\n" + Dump("retried.json"));
    ASSERT_EQ(r.code, 0) << r.err;
    nlohmann::json retried = Json("retried.json");
    EXPECT_NE(retried["record"]["getRankingItemTime"], day2["record"]["getRankingItemTime"])
        << "the day is done now";
    EXPECT_TRUE(DrawnWith(Mission(retried, 1), {1})) << "renewed";
    EXPECT_TRUE(retried["dialogs"].size() <= 1u) << "no entry the day before: no ranking reward";
}

}  // namespace
