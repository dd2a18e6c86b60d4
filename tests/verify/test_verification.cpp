// Ranking entries checked by replaying their plays, on a server whose replays run in game-server's
// worker processes: in each mode, a real play is shown and every kind of cheat (a forged score, an
// edited record, a record under another seed or sent again, another heroine, a cut record, no
// record, a seed the server never issued) is refused or kept out of what other players see.
//
// The plays are real: the recorded busy play's pointer events played on a seed the server issued
// (one replay makes the record with its true outcome, as the game does when a finger plays it).
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>

#include "server/admin.h"

#include "platform/files.h"
#include "platform/random.h"
#include "puzzle/play_record.h"
#include "puzzle/play_verify.h"
#include "puzzle/replay.h"
#include "server/play/game_replayer.h"
#include "server/server_fixture.h"

namespace {

using json = nlohmann::json;
using server::Verification;

/// A replay of the sanitizer build takes seconds; the server's 10 s would cut it off.
constexpr int kReplayTimeoutMs = 120000;

struct Play {
    PlayRecord::Record record;
    int64_t score = 0;
    int64_t pieces = 0;
};

const std::vector<PlayRecord::Event>& BusyEvents() {
    static const std::vector<PlayRecord::Event> events = [] {
        const std::string path = std::string(GAME_TEST_FIXTURES) + "/replays/busy_play.txt";
        std::optional<std::string> text = platform::ReadWholeFile(path);
        std::string error;
        auto parsed = text ? PuzzleReplay::Parse(*text, path, &error) : std::nullopt;
        if (!parsed) throw std::runtime_error("cannot read " + path + ": " + error);
        return *parsed;
    }();
    return events;
}

/// The busy play's finger on `seed`: its record (with a state hash every second) and outcome.
Play PlayOn(uint64_t seed) {
    Play p;
    p.record.setup.seed = platform::RandomSource(seed).State();
    p.record.hashEvery = 60;
    p.record.events = BusyEvents();
    PlayVerify::Outcome o = PlayVerify::Replay(p.record);
    EXPECT_TRUE(o.finished) << o.error;
    p.record.endFrame = o.frames;
    // The finger's events after the play's end never reached it (the game records none).
    std::erase_if(p.record.events, [&](const PlayRecord::Event& e) { return e.frame >= o.frames; });
    p.record.hashes = o.hashes;
    p.score = o.score;
    p.pieces = o.clearPiece;
    return p;
}

std::string Field(const std::string& bytes) {
    return PlayRecord::ToBase64(bytes);
}

/// A server with verification `mode` (async unless a test says otherwise).
class VerifyServer : public ::testing::Test, public server_test::ServerFixture {
  public:
    void SetUp() override { Start(); }
    void Start() {
        StartServer([&](server::ServerConfig& c) {
            c.verify = mode;
            if (mode != "off") {
                c.replayer = std::make_shared<server::ProcessReplayer>(
                    std::vector<std::string>{std::string(GAME_BINARY_DIR) + "/game-server", "replay-worker"},
                    server::MakeGameReplayer(), 2, kReplayTimeoutMs);
                c.verifyWorkers = 2;
            }
        });
    }

    /// A fresh account named `user` (its password is "pw" + user).
    void Register(const std::string& user) {
        ASSERT_EQ(Post("/SetSaveData.php", {{"userId", user},
                                            {"password", "pw" + user},
                                            {"saveData", "QUJD"},
                                            {"playTime", "0:00:01"},
                                            {"playCount", "1"}})
                      .status,
                  200);
    }
    std::vector<uint64_t> Seeds(const std::string& user, int count) {
        server_test::Answer a =
            Post("/GetPlaySeeds.php",
                 {{"userId", user}, {"password", "pw" + user}, {"count", std::to_string(count)}});
        EXPECT_EQ(a.status, 200) << a.body;
        std::vector<uint64_t> seeds;
        for (const json& row : json::parse(a.body))
            seeds.push_back(std::stoull(row["seed"].get<std::string>()));
        return seeds;
    }
    server_test::Answer Submit(const std::string& user, int64_t score, int64_t pieces, int character,
                               const std::optional<std::string>& record) {
        platform::FormFields f = {{"userId", user},
                                  {"userName", user},
                                  {"score", std::to_string(score)},
                                  {"piece", std::to_string(pieces)},
                                  {"character", std::to_string(character)},
                                  {"iconId", "0"},
                                  {"password", "pw" + user}};
        if (record) f.emplace_back(PlayRecord::kFormField, *record);
        // NOTE: a strict server answers after the replay, which takes seconds in the sanitizer build.
        httplib::Client client("127.0.0.1", server().port());
        client.set_read_timeout(kReplayTimeoutMs / 1000, 0);
        auto res = client.Post("/SetRanking.php", platform::HttpClient::EncodeForm(f),
                               "application/x-www-form-urlencoded");
        if (!res) return server_test::Answer{-1, "transport error " + httplib::to_string(res.error())};
        return server_test::Answer{res->status, res->body};
    }
    /// Today's list as others see it.
    json ShownList() { return json::parse(Post("/GetRanking.php", {{"date", "today"}}).body); }
    /// The user names on it.
    std::vector<std::string> ShownToOthers() {
        std::vector<std::string> names;
        for (const json& row : ShownList()) names.push_back(row["user_name"]);
        return names;
    }
    json Own(const std::string& user, const std::string& date = "today") {
        return json::parse(Post("/GetRanking.php", {{"date", date}, {"userId", user}}).body);
    }
    void WaitForChecks() {
        if (server::VerifyPool* pool = server().service()->checks().pool()) pool->WaitIdle();
    }
    std::optional<Verification> StateOf(const std::string& user) {
        server::SubmissionFilter f;
        f.userId = user;
        auto list = storage().ListSubmissions(f);
        if (list.empty()) return std::nullopt;
        return list.front().state;
    }

    std::string mode = "async";
};

class VerifyModes : public VerifyServer, public ::testing::WithParamInterface<const char*> {
  public:
    void SetUp() override {
        mode = GetParam();
        Start();
    }
};

TEST_P(VerifyModes, EachCheatIsRefusedOrKeptOutOfTheListsAndARealPlayIsShown) {
    struct Case {
        const char* user;
        /// Makes the entry's submission from two seeds issued to the user and one never issued.
        std::function<server_test::Answer(VerifyServer&, const std::string&, uint64_t, uint64_t, uint64_t)>
            send;
        // What each mode does with it: the HTTP status, whether others see it, and the state kept.
        int asyncStatus;
        bool asyncShown;
        std::optional<Verification> asyncState;
        int strictStatus;
        const char* strictReason;
    };
    auto real = [](VerifyServer& t, const std::string& u, uint64_t s, uint64_t, uint64_t) {
        Play p = PlayOn(s);
        EXPECT_GT(p.score, 0) << "the busy finger scores on this seed";
        return t.Submit(u, p.score, p.pieces, 1, Field(PlayRecord::Encode(p.record)));
    };
    const Case cases[] = {
        {"real", real, 200, true, Verification::Verified, 200, ""},
        {"forgedScore",
         [](VerifyServer& t, const std::string& u, uint64_t s, uint64_t, uint64_t) {
             Play p = PlayOn(s);
             return t.Submit(u, p.score + 1000, p.pieces, 1, Field(PlayRecord::Encode(p.record)));
         },
         200, false, Verification::Rejected, 403, "claims score"},
        {"forgedPieces",
         [](VerifyServer& t, const std::string& u, uint64_t s, uint64_t, uint64_t) {
             Play p = PlayOn(s);
             return t.Submit(u, p.score, p.pieces + 5, 1, Field(PlayRecord::Encode(p.record)));
         },
         200, false, Verification::Rejected, 403, "pieces cleared"},
        {"editedRecord",
         [](VerifyServer& t, const std::string& u, uint64_t s, uint64_t, uint64_t) {
             Play p = PlayOn(s);
             // The second half of the finger's events taken out, the claim kept.
             p.record.events.resize(p.record.events.size() / 2);
             return t.Submit(u, p.score, p.pieces, 1, Field(PlayRecord::Encode(p.record)));
         },
         200, false, Verification::Rejected, 403, "diverges"},
        {"anotherSeed",
         [](VerifyServer& t, const std::string& u, uint64_t s, uint64_t other, uint64_t) {
             // A play's record moved to another seed that the server issued to the same player.
             Play p = PlayOn(s);
             p.record.setup.seed = platform::RandomSource(other).State();
             return t.Submit(u, p.score, p.pieces, 1, Field(PlayRecord::Encode(p.record)));
         },
         200, false, Verification::Rejected, 403, "diverges"},
        {"sentAgain",
         [](VerifyServer& t, const std::string& u, uint64_t s, uint64_t, uint64_t) {
             Play p = PlayOn(s);
             const std::string field = Field(PlayRecord::Encode(p.record));
             EXPECT_EQ(t.Submit(u, p.score, p.pieces, 1, field).status, 200);
             t.WaitForChecks();
             // The same play again (a better day's entry replaced by a copy, or by another heroine).
             return t.Submit(u, p.score, p.pieces, 1, field);
         },
         200, true, Verification::Rejected, 403, "used by an earlier entry"},
        {"anotherHeroine",
         [](VerifyServer& t, const std::string& u, uint64_t s, uint64_t, uint64_t) {
             Play p = PlayOn(s);
             return t.Submit(u, p.score, p.pieces, 2, Field(PlayRecord::Encode(p.record)));
         },
         400, false, std::nullopt, 403, "heroine"},
        {"cutRecord",
         [](VerifyServer& t, const std::string& u, uint64_t s, uint64_t, uint64_t) {
             Play p = PlayOn(s);
             std::string bytes = PlayRecord::Encode(p.record);
             return t.Submit(u, p.score, p.pieces, 1, Field(bytes.substr(0, bytes.size() - 7)));
         },
         400, false, std::nullopt, 400, "bad play record"},
        {"noRecord",
         [](VerifyServer& t, const std::string& u, uint64_t, uint64_t, uint64_t) {
             return t.Submit(u, 5000, 40, 1, std::nullopt);
         },
         200, false, Verification::Unverifiable, 403, "no play record"},
        {"seedNotIssued",
         [](VerifyServer& t, const std::string& u, uint64_t, uint64_t, uint64_t never) {
             Play p = PlayOn(never);
             return t.Submit(u, p.score, p.pieces, 1, Field(PlayRecord::Encode(p.record)));
         },
         200, false, Verification::Unverifiable, 403, "not issued"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.user);
        Register(c.user);
        std::vector<uint64_t> seeds = Seeds(c.user, 2);
        if (mode == "off") {
            EXPECT_TRUE(seeds.empty()) << "no seeds without checks";
            seeds = {11, 12};
        }
        ASSERT_EQ(seeds.size(), 2u);
        server_test::Answer a = c.send(*this, c.user, seeds[0], seeds[1], 0x5eed0000 + seeds[0] % 1000);
        WaitForChecks();
        std::vector<std::string> shown = ShownToOthers();
        const bool isShown = std::find(shown.begin(), shown.end(), c.user) != shown.end();
        if (mode == "off") {
            // Nothing is checked: every entry the form takes is shown as it came.
            EXPECT_EQ(a.status, 200) << a.body;
            EXPECT_TRUE(isShown);
            EXPECT_EQ(StateOf(c.user), std::nullopt) << "nothing kept beside the lists";
        } else if (mode == "async") {
            EXPECT_EQ(a.status, c.asyncStatus) << a.body;
            EXPECT_EQ(isShown, c.asyncShown);
            EXPECT_EQ(StateOf(c.user), c.asyncState);
        } else {
            EXPECT_EQ(a.status, c.strictStatus) << a.body;
            EXPECT_NE(a.body.find(c.strictReason), std::string::npos) << a.body;
            EXPECT_EQ(isShown, c.strictStatus == 200 || std::string(c.user) == "sentAgain");
        }
        json own = Own(c.user);
        if (mode == "async" && c.asyncState == Verification::Unverifiable) {
            ASSERT_EQ(own.size(), 1u) << "a player sees their own entry that cannot be checked";
            int above = 0;
            for (const json& row : ShownList())
                above += std::stoll(row["score"].get<std::string>()) >
                         std::stoll(own[0]["score"].get<std::string>());
            EXPECT_EQ(own[0]["ranking"], std::to_string(above + 1)) << "placed among the shown entries";
            EXPECT_TRUE(Own(c.user, "yesterday").empty());
        }
        if (mode == "async" && c.asyncState == Verification::Rejected && !c.asyncShown) {
            EXPECT_TRUE(own.empty()) << "a rejected entry is never shown, not even to its player";
        }
    }
}

TEST_F(VerifyServer, YesterdaysPlacesCountOnlyVerifiedEntries) {
    for (const char* user : {"honest", "cheat"}) Register(user);
    Play p = PlayOn(Seeds("honest", 1).at(0));
    ASSERT_EQ(Submit("honest", p.score, p.pieces, 1, Field(PlayRecord::Encode(p.record))).status, 200);
    Play q = PlayOn(Seeds("cheat", 1).at(0));
    ASSERT_EQ(Submit("cheat", q.score + p.score + 1, q.pieces, 1, Field(PlayRecord::Encode(q.record))).status,
              200);
    ASSERT_EQ(Submit("cheat", 2147483647, 1, 1, std::nullopt).status, 200);  // the newest, unverifiable
    WaitForChecks();
    AdvanceMs(24LL * 3600 * 1000);
    json honest = Own("honest", "yesterday");
    ASSERT_EQ(honest.size(), 1u);
    EXPECT_EQ(honest[0]["ranking"], "1") << "the cheat's entries are not above";
    EXPECT_TRUE(Own("cheat", "yesterday").empty()) << "nothing verified, no reward";
    EXPECT_EQ(json::parse(Post("/GetRanking.php", {{"date", "yesterday"}}).body).size(), 1u);
}

TEST_F(VerifyServer, EntriesLeftUnverifiedAreCheckedAtTheNextStart) {
    Register("later");
    Play p = PlayOn(Seeds("later", 1).at(0));
    // Stored as unverified by a server that stopped before its check (as after a crash).
    server::Submission s;
    s.day = server::LocalDayText(Now());
    s.entry.userId = "later";
    s.entry.userName = "later";
    s.entry.score = p.score;
    s.entry.piece = p.pieces;
    s.entry.character = 1;
    s.entry.scoreTime = server::LocalDateTimeText(Now());
    s.entry.submittedMs = server::EpochMs(Now());
    s.record = PlayRecord::Encode(p.record);
    server::RecordFacts facts;
    std::string why;
    ASSERT_TRUE(server::MakeGameReplayer()->Inspect(s.record, &facts, &why)) << why;
    s.seed = facts.seed;
    ASSERT_TRUE(storage().AddSubmission(&s, "now", nullptr));
    EXPECT_TRUE(ShownToOthers().empty());
    StopServer();
    Start();
    WaitForChecks();
    EXPECT_EQ(StateOf("later"), Verification::Verified);
    EXPECT_EQ(ShownToOthers(), std::vector<std::string>{"later"});
}

INSTANTIATE_TEST_SUITE_P(Modes, VerifyModes, ::testing::Values("off", "async", "strict"));

}  // namespace

namespace {

TEST_F(VerifyServer, TheAdminCommandsShowTheStatesAndReplayAnEntryByHand) {
    for (const char* user : {"fair", "forger"}) Register(user);
    Play fair = PlayOn(Seeds("fair", 1).at(0));
    ASSERT_EQ(Submit("fair", fair.score, fair.pieces, 1, Field(PlayRecord::Encode(fair.record))).status, 200);
    Play forged = PlayOn(Seeds("forger", 1).at(0));
    ASSERT_EQ(
        Submit("forger", forged.score + 7, forged.pieces, 1, Field(PlayRecord::Encode(forged.record))).status,
        200);
    WaitForChecks();
    auto admin = [&](const std::vector<std::string>& args, std::string* out) {
        std::ostringstream o, e;
        std::shared_ptr<server::PlayReplayer> replayer = server::MakeGameReplayer();
        int rc = server::RunAdmin(
            storage(), args, [this] { return Now(); }, o, e, replayer.get());
        *out = o.str() + e.str();
        return rc;
    };
    std::string out;
    ASSERT_EQ(admin({"ranking", "today"}, &out), 0) << out;
    EXPECT_NE(out.find("\tfair\tfair\t"), std::string::npos) << out;
    EXPECT_NE(out.find("verified"), std::string::npos) << out;
    EXPECT_NE(out.find("not shown\trejected"), std::string::npos) << out;
    EXPECT_NE(out.find("claims score " + std::to_string(forged.score + 7)), std::string::npos) << out;

    ASSERT_EQ(admin({"entries", "--state", "rejected"}, &out), 0) << out;
    const size_t at = out.find("entry ");
    ASSERT_NE(at, std::string::npos) << out;
    const std::string id = out.substr(at + 6, out.find('\t', at) - at - 6);
    EXPECT_NE(out.find("forger"), std::string::npos);
    EXPECT_EQ(out.find("\tfair\t"), std::string::npos) << "only the rejected one";

    EXPECT_EQ(admin({"verify", id}, &out), 1) << out;
    EXPECT_NE(out.find("replay: score " + std::to_string(forged.score)), std::string::npos) << out;
    EXPECT_NE(out.find("verdict: the entry claims score"), std::string::npos) << out;

    // The fair play's record moved to another seed: the replay names where it leaves the record.
    Register("mover");
    std::vector<uint64_t> seeds = Seeds("mover", 2);
    Play moved = PlayOn(seeds.at(0));
    moved.record.setup.seed = platform::RandomSource(seeds.at(1)).State();
    ASSERT_EQ(Submit("mover", moved.score, moved.pieces, 1, Field(PlayRecord::Encode(moved.record))).status,
              200);
    WaitForChecks();
    ASSERT_EQ(admin({"entries", "--user", "mover"}, &out), 0) << out;
    const std::string movedId = out.substr(6, out.find('\t') - 6);
    EXPECT_EQ(admin({"verify", movedId}, &out), 1) << out;
    EXPECT_NE(out.find("first differs from the record's after frame"), std::string::npos) << out;
}

}  // namespace
