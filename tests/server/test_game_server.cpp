// The game server's endpoints over real HTTP on loopback, with a temporary database.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "server/admin.h"
#include "server/migrations.h"
#include "server/server_fixture.h"
#include "server/sqlite_storage.h"

namespace {

using json = nlohmann::ordered_json;
using server_test::Answer;
using server_test::ServerFixture;

// Runs a real server on a temporary database and speaks to it as the game does, with form posts,
// while the test moves the server's clock. The fixture's helpers wrap the upload that registers a
// player, the ranking entry, the ranking list and the operator's command, which works on the
// server's own store in this process. Tests follow that order: an id must have uploaded a backup
// before it can enter a ranking or name itself in a report. Most results are read back over HTTP,
// some straight from the store. Restarts show what is kept on disk.
constexpr const char* kUser = "Ab3dEf6hIj9k";
constexpr const char* kPass = "pW0rdpW0rd12";

// Each test starts with a server of its own; tests that need other settings or a restart stop it
// and start another on the same database.
class GameServerTest : public ::testing::Test, public ServerFixture {
  protected:
    void SetUp() override { StartServer(); }

    // The first upload of an id creates its account with the given password; later ones must bring
    // the same password.
    Answer Upload(const std::string& user, const std::string& pass, const std::string& saveData,
                  const std::string& playTime = "01:02:03", const std::string& count = "7") {
        return Post("/SetSaveData.php", {{"userId", user},
                                         {"password", pass},
                                         {"saveData", saveData},
                                         {"playTime", playTime},
                                         {"playCount", count}});
    }
    // The number of pieces is fixed at 40, since no test here depends on it. An id that has not
    // uploaded a backup gets 403.
    Answer Submit(const std::string& user, const std::string& pass, int score,
                  const std::string& name = "プレイヤー", int character = 1, int icon = 0) {
        return Post("/SetRanking.php", {{"userId", user},
                                        {"userName", name},
                                        {"score", std::to_string(score)},
                                        {"piece", "40"},
                                        {"character", std::to_string(character)},
                                        {"iconId", std::to_string(icon)},
                                        {"password", pass}});
    }
    // Without a user it gives the whole list, with one that user's row or an empty list. A body
    // that is not JSON gives a discarded value instead of an exception, so the caller's checks
    // fail in the normal way.
    json Ranking(const std::string& date, const std::string& user = "") {
        platform::FormFields f = {{"date", date}};
        if (!user.empty()) f.emplace_back("userId", user);
        Answer a = Post("/GetRanking.php", f);
        EXPECT_EQ(a.status, 200) << "GetRanking " << date << ": " << a.body;
        return json::parse(a.body, nullptr, false);
    }
    // Runs the operator's command in this process with the test's clock, so "today" means the same
    // to it and to the server. Normal and error output are joined, as tests look for words in
    // either.
    int Admin(const std::vector<std::string>& args, std::string* out = nullptr) {
        std::ostringstream o, e;
        int rc = server::RunAdmin(
            storage(), args, [this] { return Now(); }, o, e);
        if (out != nullptr) *out = o.str() + e.str();
        return rc;
    }
    void SetNow(int y, int mo, int d, int h = 12, int mi = 0, int s = 0) { SetLocal(y, mo, d, h, mi, s); }
    /// Everything the server keeps for the fixture's users, as one text, to show it unchanged.
    std::string Snapshot() {
        std::ostringstream s;
        // Covers the fixture's first day and the all-time list. The fields run together without
        // separators, which is enough because the text is only compared with another snapshot.
        for (const char* day : {"2026-05-10", server::kAllDays})
            for (const auto& r : storage().TopRanking(day, 1000))
                s << day << r.rank << r.entry.userId << r.entry.userName << r.entry.score << r.entry.piece
                  << r.entry.character << r.entry.iconId << r.entry.scoreTime << ";";
        if (auto b = storage().GetBackup(kUser)) s << b->saveData << b->playTime << b->playCount << ";";
        for (const auto& e : storage().ListEvents()) {
            auto st = storage().GetEventStanding(e.eventId);
            s << e.eventId << e.kind << e.name << e.endAt << st.eventValue << st.rupinaScore << st.userId
              << ";";
        }
        return s.str();
    }
};

TEST_F(GameServerTest, ClockAndVersion) {
    // One-digit values for month, hour, minute and second show that each is filled up to two
    // digits.
    SetNow(2026, 5, 10, 9, 8, 7);
    Answer t = Post("/GetTime.php", {{"purchaserId", "GetServerTimeRequest"}});
    EXPECT_EQ(t.status, 200) << "GetTime";
    EXPECT_EQ(t.body, "2026-05-10 09:08:07") << "GetTime answers the server's local time";
    EXPECT_EQ(Post("/GetVersion.php", {{"VersionNumber", "1.0"}}).body, "1.0") << "default version";
    std::string out;
    // "1.10" has to stay text: read as a number it would come back as 1.1.
    EXPECT_EQ(Admin({"version", "set", "1.10"}, &out), 0) << out;
    EXPECT_EQ(Post("/GetVersion.php", {{"VersionNumber", "1.0"}}).body, "1.10")
        << "version after `version set`";
    EXPECT_NE(Admin({"version", "set", "1.x; DROP TABLE setting"}, &out), 0)
        << "a version that is not a number";
    EXPECT_EQ(Post("/GetVersion.php", {}).body, "1.10") << "refused version leaves the stored one";
}

// Follows one account from its first upload through a refused and an accepted replacement, and
// then through the ways in which a restore finds nothing.
TEST_F(GameServerTest, BackupRegistersThenNeedsThePassword) {
    std::string first(20000, 'A');
    // 29,998 letters and two "=" make 30,000 characters, a multiple of four as Base64 needs. The
    // "=" signs have to be escaped in the form and come back unchanged.
    std::string second = std::string(29998, 'B') + "==";
    ASSERT_EQ(Upload(kUser, kPass, first).status, 200) << "first upload registers";
    Answer wrong = Upload(kUser, "someoneElse1", second);
    EXPECT_EQ(wrong.status, 403) << "upload with another password";
    Answer got = Post("/GetSaveData.php", {{"userId", kUser}, {"password", kPass}});
    ASSERT_EQ(got.status, 200);
    EXPECT_EQ(json::parse(got.body)[0]["savedata"], first) << "refused upload left the backup";
    // Play time is a duration and not a time of day, so 26 hours are valid.
    ASSERT_EQ(Upload(kUser, kPass, second, "26:05:09", "12").status, 200) << "second upload, right password";
    got = Post("/GetSaveData.php", {{"userId", kUser}, {"password", kPass}});
    EXPECT_EQ(json::parse(got.body)[0]["savedata"], second) << "replaced backup, byte for byte";
    auto b = storage().GetBackup(kUser);
    ASSERT_TRUE(b.has_value());
    EXPECT_EQ(b->playTime, "26:05:09") << "play time stored";
    EXPECT_EQ(b->playCount, 12) << "play count stored";

    struct Case {
        const char* what;
        std::string user, pass;
    };
    // A restore that finds nothing answers 200 with an empty list whatever the reason, where an
    // upload with a wrong password answers 403. An unknown id and a wrong password thus look
    // alike.
    for (const Case& c :
         {Case{"wrong password", kUser, "pW0rdpW0rd13"}, Case{"unknown user", "Zz9Zz9Zz9Zz9", kPass},
          Case{"empty fields", "", ""}, Case{"placeholder", "000000000000", "000000000000"},
          Case{"SQL in id", "x' OR '1'='1", "' OR '1'='1"},
          Case{"over-long typed id", std::string(300, 'A'), kPass}}) {
        Answer a = Post("/GetSaveData.php", {{"userId", c.user}, {"password", c.pass}});
        EXPECT_EQ(a.status, 200) << c.what;
        EXPECT_EQ(a.body, "[]") << c.what << " answers the empty list";
    }
    auto account = storage().FindAccount(kUser);
    ASSERT_TRUE(account.has_value());
    // Takes the hash's bytes as text, so that the password can be searched for in it.
    std::string stored(account->hash.begin(), account->hash.end());
    EXPECT_EQ(stored.find(kPass), std::string::npos) << "the password is not stored in the clear";
    EXPECT_EQ(account->salt.size(), 16u) << "salted";
}

// The upload gets its 200, yet makes neither an account nor a backup. The ranking then refuses the
// same id because no account stands behind it.
TEST_F(GameServerTest, PlaceholderUploadIsAcknowledgedAndNotStored) {
    Answer a = Upload("000000000000", "000000000000", std::string(12000, 'Q'));
    EXPECT_EQ(a.status, 200) << "placeholder upload acknowledged";
    EXPECT_FALSE(storage().FindAccount("000000000000").has_value()) << "no account for the placeholder";
    EXPECT_FALSE(storage().GetBackup("000000000000").has_value()) << "no backup for the placeholder";
    EXPECT_EQ(Submit("000000000000", "000000000000", 100).status, 403)
        << "the placeholder cannot enter the ranking";
}

// Sends a long table of bad requests to a server that holds one backup, one ranking entry and one
// event. After each request the status, the form of the reason and the unchanged store are
// checked, and at the end what the log shows.
TEST_F(GameServerTest, BadInputIsRefusedAndNothingStoredChanges) {
    ASSERT_EQ(Upload(kUser, kPass, "QUJD").status, 200);
    ASSERT_EQ(Submit(kUser, kPass, 500).status, 200);
    // Reports in the table name event 1, which is this one. With its kind 1 running, a report of
    // kind 6 has to be answered with 409 and one for event 77 with 404.
    ASSERT_EQ(
        Admin({"event", "add", "--kind", "1", "--name", "E", "--start", "2026-05-01", "--end", "2026-06-01"}),
        0);
    const std::string before = Snapshot();
    // Ten million bytes exceed what the server takes as a request body, hence 413 for every case
    // that uses it.
    const std::string big(10 * 1000 * 1000, 'A');
    auto form = [](platform::FormFields f) { return platform::HttpClient::EncodeForm(f); };
    // The icon number stands last, so text added to this string lengthens that value: with "0x"
    // the icon reads "00x", and with "%zz" it holds a broken escape.
    const std::string rank =
        "userId=" + std::string(kUser) + "&userName=n&score=1&piece=1&character=1&iconId=0";
    // Kept apart so that one case can leave the password out.
    const std::string pw = std::string("&password=") + kPass;
    struct Case {
        const char* what;
        const char* path;
        std::string body;
        int status;
    };
    // The statuses follow the kind of refusal: 400 for a field that is missing or out of range,
    // 403 for credentials, 404 for an unknown event or path, 409 for an event of another kind, 413
    // for the body's size and 415 for its type. A backup of 600 KiB still fits in a body and fails
    // on its own limit with 400, where 10 MB gets 413. The count 18446744073709551615 is 2^64 - 1,
    // too large for a signed 64-bit number.
    const std::vector<Case> cases = {
        {"ranking without score", "/SetRanking.php",
         "userId=" + std::string(kUser) + "&userName=n&piece=1&character=1&iconId=0" + pw, 400},
        {"ranking without password", "/SetRanking.php", rank, 400},
        {"ranking score not a number", "/SetRanking.php", rank + "0x" + pw, 400},
        {"ranking score text", "/SetRanking.php",
         form({{"userId", kUser},
               {"userName", "n"},
               {"score", "ten"},
               {"piece", "1"},
               {"character", "1"},
               {"iconId", "0"},
               {"password", kPass}}),
         400},
        {"ranking negative score", "/SetRanking.php",
         form({{"userId", kUser},
               {"userName", "n"},
               {"score", "-5"},
               {"piece", "1"},
               {"character", "1"},
               {"iconId", "0"},
               {"password", kPass}}),
         400},
        {"ranking score beyond int32", "/SetRanking.php",
         form({{"userId", kUser},
               {"userName", "n"},
               {"score", "99999999999"},
               {"piece", "1"},
               {"character", "1"},
               {"iconId", "0"},
               {"password", kPass}}),
         400},
        {"ranking heroine 4", "/SetRanking.php",
         form({{"userId", kUser},
               {"userName", "n"},
               {"score", "5"},
               {"piece", "1"},
               {"character", "4"},
               {"iconId", "0"},
               {"password", kPass}}),
         400},
        {"ranking name too long", "/SetRanking.php",
         form({{"userId", kUser},
               {"userName", std::string(40, 'x')},
               {"score", "5"},
               {"piece", "1"},
               {"character", "1"},
               {"iconId", "0"},
               {"password", kPass}}),
         400},
        {"ranking name with control character", "/SetRanking.php",
         form({{"userId", kUser},
               {"userName", "a\nb"},
               {"score", "5"},
               {"piece", "1"},
               {"character", "1"},
               {"iconId", "0"},
               {"password", kPass}}),
         400},
        {"ranking name not UTF-8", "/SetRanking.php",
         form({{"userId", kUser},
               {"userName", "\xff\xfe"},
               {"score", "5"},
               {"piece", "1"},
               {"character", "1"},
               {"iconId", "0"},
               {"password", kPass}}),
         400},
        {"ranking SQL in user id", "/SetRanking.php",
         form({{"userId", "x'; DROP TABLE ranking;--"},
               {"userName", "n"},
               {"score", "5"},
               {"piece", "1"},
               {"character", "1"},
               {"iconId", "0"},
               {"password", kPass}}),
         400},
        {"ranking wrong password", "/SetRanking.php",
         form({{"userId", kUser},
               {"userName", "n"},
               {"score", "5"},
               {"piece", "1"},
               {"character", "1"},
               {"iconId", "0"},
               {"password", "nope"}}),
         403},
        {"ranking unregistered id", "/SetRanking.php",
         form({{"userId", "Unknown12345"},
               {"userName", "n"},
               {"score", "5"},
               {"piece", "1"},
               {"character", "1"},
               {"iconId", "0"},
               {"password", kPass}}),
         403},
        {"ranking 10 MB name", "/SetRanking.php", rank + "&userName=" + big + pw, 413},
        {"ranking bad escape", "/SetRanking.php", rank + "%zz" + pw, 400},
        {"get ranking without date", "/GetRanking.php", "userId=abc", 400},
        {"get ranking unknown date", "/GetRanking.php", "date=2026-05-10", 400},
        {"get ranking SQL date", "/GetRanking.php", form({{"date", "today' OR 1=1 --"}}), 400},
        {"backup without saveData", "/SetSaveData.php",
         form({{"userId", kUser}, {"password", kPass}, {"playTime", "00:00:01"}, {"playCount", "1"}}), 400},
        {"backup saveData not Base64", "/SetSaveData.php",
         form({{"userId", kUser},
               {"password", kPass},
               {"saveData", "not base64!"},
               {"playTime", "00:00:01"},
               {"playCount", "1"}}),
         400},
        {"backup bad play time", "/SetSaveData.php",
         form({{"userId", kUser},
               {"password", kPass},
               {"saveData", "QUJD"},
               {"playTime", "1 day"},
               {"playCount", "1"}}),
         400},
        {"backup play count text", "/SetSaveData.php",
         form({{"userId", kUser},
               {"password", kPass},
               {"saveData", "QUJD"},
               {"playTime", "00:00:01"},
               {"playCount", "many"}}),
         400},
        {"backup wrong password", "/SetSaveData.php",
         form({{"userId", kUser},
               {"password", "other"},
               {"saveData", "QUJE"},
               {"playTime", "00:00:01"},
               {"playCount", "1"}}),
         403},
        {"backup over 512 KiB", "/SetSaveData.php",
         form({{"userId", kUser},
               {"password", kPass},
               {"saveData", std::string(600 * 1024, 'A')},
               {"playTime", "00:00:01"},
               {"playCount", "1"}}),
         400},
        {"backup 10 MB field", "/SetSaveData.php",
         "userId=" + std::string(kUser) + pw + "&saveData=" + big + "&playTime=00:00:01&playCount=1", 413},
        {"backup password with space", "/SetSaveData.php",
         form({{"userId", kUser},
               {"password", "a b"},
               {"saveData", "QUJD"},
               {"playTime", "00:00:01"},
               {"playCount", "1"}}),
         400},
        {"get backup without password", "/GetSaveData.php", form({{"userId", kUser}}), 400},
        {"reward without event id", "/GetEventRewordData.php", "", 400},
        {"reward id text", "/GetEventRewordData.php", "eventId=one", 400},
        {"report without eventJson", "/SetEventData.php", "", 400},
        {"report not JSON", "/SetEventData.php", form({{"eventJson", "{event_id: 1"}}), 400},
        {"report JSON array", "/SetEventData.php", form({{"eventJson", "[1,2]"}}), 400},
        {"report unknown kind", "/SetEventData.php",
         form(
             {{"eventJson",
               R"({"event_id":1,"kind":9,"grimblot_count":5,"select_character":0,"select_chara_score":0,"user_name":"","max_combo":0,"delete_piece":0,"puzzle_score":0,"user_id":""})"}}),
         400},
        {"report kind 2", "/SetEventData.php",
         form(
             {{"eventJson",
               R"({"event_id":1,"kind":2,"grimblot_count":5,"select_character":0,"select_chara_score":0,"user_name":"","max_combo":0,"delete_piece":0,"puzzle_score":0,"user_id":""})"}}),
         400},
        {"report count as text", "/SetEventData.php",
         form(
             {{"eventJson",
               R"({"event_id":1,"kind":1,"grimblot_count":"5","select_character":0,"select_chara_score":0,"user_name":"","max_combo":0,"delete_piece":0,"puzzle_score":0,"user_id":""})"}}),
         400},
        {"report missing member", "/SetEventData.php",
         form({{"eventJson", R"({"event_id":1,"kind":1,"grimblot_count":5})"}}), 400},
        {"report negative count", "/SetEventData.php",
         form(
             {{"eventJson",
               R"({"event_id":1,"kind":1,"grimblot_count":-5,"select_character":0,"select_chara_score":0,"user_name":"","max_combo":0,"delete_piece":0,"puzzle_score":0,"user_id":""})"}}),
         400},
        {"report huge count", "/SetEventData.php",
         form(
             {{"eventJson",
               R"({"event_id":1,"kind":1,"grimblot_count":18446744073709551615,"select_character":0,"select_chara_score":0,"user_name":"","max_combo":0,"delete_piece":0,"puzzle_score":0,"user_id":""})"}}),
         400},
        {"report wrong kind for event", "/SetEventData.php",
         form(
             {{"eventJson",
               R"({"event_id":1,"kind":6,"grimblot_count":0,"select_character":0,"select_chara_score":0,"user_name":"","max_combo":0,"delete_piece":5,"puzzle_score":0,"user_id":""})"}}),
         409},
        {"report unknown event", "/SetEventData.php",
         form(
             {{"eventJson",
               R"({"event_id":77,"kind":1,"grimblot_count":5,"select_character":0,"select_chara_score":0,"user_name":"","max_combo":0,"delete_piece":0,"puzzle_score":0,"user_id":""})"}}),
         404},
        {"report 10 MB", "/SetEventData.php", "eventJson=" + big, 413},
        {"unknown endpoint", "/DropTables.php", "a=1", 404},
        {"multipart body", "/SetRanking.php",
         "--x\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\n1\r\n--x--\r\n", 415},
    };
    for (const Case& c : cases) {
        // The multipart case is known by its label, as it is the only one that needs another
        // content type.
        Answer a = std::string(c.what) == "multipart body"
                       ? PostRaw(c.path, c.body, "multipart/form-data; boundary=x")
                       : PostRaw(c.path, c.body);
        EXPECT_EQ(a.status, c.status) << c.what << ": " << a.body.substr(0, 200);
        if (a.status >= 400) {
            EXPECT_FALSE(a.body.empty()) << c.what << " gives a reason";
            // The first line end must be the last character. On an empty body both sides would be
            // npos and agree, so the check for emptiness above is needed as well.
            EXPECT_EQ(a.body.find('\n'), a.body.size() - 1) << c.what << " reason is one line";
        }
        // Compared after each case and not once at the end, so that a failure names the request
        // that changed something.
        EXPECT_EQ(Snapshot(), before) << c.what << " left what was stored unchanged";
    }
    // The requests above carried the password and save data many times, and some were megabytes
    // long; the log may show neither and must not grow with the input.
    for (const std::string& line : LogLines()) {
        EXPECT_EQ(line.find(kPass), std::string::npos)
            << "a log line shows the password: " << line.substr(0, 200);
        EXPECT_EQ(line.find("QUJD"), std::string::npos)
            << "a log line shows save data: " << line.substr(0, 200);
        EXPECT_LT(line.size(), 400u) << "a log line stays one short line";
    }
}

TEST_F(GameServerTest, NamesAreStoredAsSent) {
    ASSERT_EQ(Upload(kUser, kPass, "QUJD").status, 200);
    // Besides SQL and quotes the names try a percent sign, which would change if the form were
    // decoded twice, and an emoji of four bytes in UTF-8.
    const std::vector<std::string> names = {"プレイヤー", "Robert'); DROP TABLE ranking;--", "%27 OR 1=1; --",
                                            "\"quoted\" \\ back", "絵文字😀"};
    for (const std::string& name : names) {
        ASSERT_EQ(Submit(kUser, kPass, 100, name).status, 200) << name;
        json rows = Ranking("today");
        // The same player submits on the same day each time, so every name replaces the one before
        // and the list stays at one row.
        ASSERT_EQ(rows.size(), 1u) << name;
        EXPECT_EQ(rows[0]["user_name"], name) << "name answered as sent";
    }
    EXPECT_EQ(storage().RankingCount("2026-05-10"), 1) << "the table is intact after the SQL-looking names";
}

// Follows one set of five players through equal scores, an overwritten entry, a change of day and
// the all-time list. The steps build on each other, so their order matters.
TEST_F(GameServerTest, RankingRules) {
    // Five registered players on one day.
    const std::vector<std::string> users = {"AAAAAAAAAAA1", "AAAAAAAAAAA2", "AAAAAAAAAAA3", "AAAAAAAAAAA4",
                                            "AAAAAAAAAAA5"};
    for (const auto& u : users) ASSERT_EQ(Upload(u, kPass, "QUJD").status, 200) << u;
    // Two players share 300 and two share 200, to show both how a tie is ordered and how the rank
    // after it is counted.
    const int scores[] = {200, 300, 200, 100, 300};
    for (size_t i = 0; i < users.size(); ++i) {
        ASSERT_EQ(
            Submit(users[i], kPass, scores[i], "p" + std::to_string(i + 1), 2, static_cast<int>(i)).status,
            200);
        AdvanceMs(1000);  // later submissions come later among equal scores
    }
    json rows = Ranking("today");
    ASSERT_EQ(rows.size(), 5u);
    // p2 and p5 share 300 and p2 came first. A rank is one more than the number of better scores:
    // 1 for both, then 3 for p1 and p3 with two above them, then 5 for p4 with four.
    const char* order[] = {"p2", "p5", "p1", "p3", "p4"};
    const char* ranks[] = {"1", "1", "3", "3", "5"};
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(rows[i]["user_name"], order[i]) << "place " << i << " by score, then submission time";
        EXPECT_EQ(rows[i]["ranking"], ranks[i]) << "competition rank of place " << i;
    }
    // p2 was the second to submit, one second after noon, and its icon is its index 1. Numbers are
    // answered as text, and the order of the members is part of the comparison.
    EXPECT_EQ(
        rows[0].dump(),
        R"({"score_time":"2026-05-10 12:00:01","user_name":"p2","score":"300","character_id":"2","ranking":"1","icon_id":"1"})")
        << "row fields, order and text values";
    json own = Ranking("today", users[2]);
    ASSERT_EQ(own.size(), 1u) << "own row";
    // p3 stands in the fourth place of the list, but with only two better scores its rank is 3.
    EXPECT_EQ(own[0]["ranking"], "3") << "own row carries the shared rank";
    EXPECT_EQ(Ranking("today", "NoSuchUser12").size(), 0u) << "no entry: empty list";

    // The same day's later submission replaces the entry, also with a lower score.
    ASSERT_EQ(Submit(users[1], kPass, 50, "p2").status, 200);
    own = Ranking("today", users[1]);
    EXPECT_EQ(own[0]["score"], "50") << "overwritten with the lower score";
    // With 50 points p2 falls below p4's 100, so four players are ahead.
    EXPECT_EQ(own[0]["ranking"], "5") << "rank after the overwrite";
    EXPECT_EQ(Ranking("today").size(), 5u) << "still one entry per user";

    // "all" is each user's best day: p2's 300 of the first day stays its best.
    SetNow(2026, 5, 11);
    ASSERT_EQ(Submit(users[1], kPass, 250, "p2").status, 200);
    EXPECT_EQ(Ranking("today").size(), 1u) << "a new day starts empty";
    EXPECT_EQ(Ranking("yesterday").size(), 5u) << "yesterday is the first day";
    // Only the last entry of each day is stored. p2 has 50 on the first day and 250 on the second,
    // so 250 is its best, and the overwritten 300 no longer counts.
    json best = Ranking("all", users[1]);
    ASSERT_EQ(best.size(), 1u);
    EXPECT_EQ(best[0]["score"], "250") << "best day after the first day was lowered to 50";
    ASSERT_EQ(Submit(users[1], kPass, 400, "p2").status, 200);
    best = Ranking("all", users[1]);
    EXPECT_EQ(best[0]["score"], "400") << "best day follows a new best";
    // 400 beats the 300 that p5 still has from the first day.
    EXPECT_EQ(best[0]["ranking"], "1") << "best of all days ranks first";
    EXPECT_EQ(Ranking("all").size(), 5u) << "one row per user in the all-time list";
}

TEST_F(GameServerTest, RankingListStopsAt500AndOwnRankGoesBeyond) {
    // Written straight to the store, which spares 620 registrations. The scores fall by 10 from
    // 10,000 and are all different, so the entry with number i has rank i + 1.
    for (int i = 0; i < 620; ++i) {
        server::RankingEntry e;
        e.userId = "U" + std::to_string(1000 + i);
        e.userName = "n" + std::to_string(i);
        e.score = 10000 - i * 10;
        e.character = 1;
        e.scoreTime = "2026-05-10 11:00:00";
        e.submittedMs = i;
        ASSERT_TRUE(storage().PutRanking("2026-05-10", e));
    }
    json rows = Ranking("today");
    EXPECT_EQ(rows.size(), 500u) << "the list holds at most 500 rows";
    EXPECT_EQ(rows[499]["ranking"], "500") << "last row";
    // U1549 is number 549 and so has rank 550. Its row is not among the 500 listed, so its rank
    // has to be found apart from the list.
    json own = Ranking("today", "U1549");
    ASSERT_EQ(own.size(), 1u);
    EXPECT_EQ(own[0]["ranking"], "550") << "own rank beyond place 500";
    EXPECT_EQ(Ranking("all", "U1619")[0]["ranking"], "620") << "own all-time rank beyond 500";
}

// Plays one event of each kind from announcement to reward and checks how reports add up to a
// standing. Kinds 1, 6 and 7 sum the reports of all players, 4 and 5 keep the best single report
// and its player, and 3 sums per heroine.
TEST_F(GameServerTest, EventStandingsByKind) {
    // Members left out stay 0 or empty, so each case names only the figures that matter for its
    // kind. An empty id makes the report anonymous.
    struct Report {
        int grimblot = 0, character = 0, charaScore = 0, combo = 0, pieces = 0, score = 0;
        std::string name, id;
        std::string pass = "secretSecret";
    };
    auto report = [&](int64_t eventId, int kind, const Report& r) {
        json j;
        j["event_id"] = eventId;
        j["kind"] = kind;
        j["grimblot_count"] = r.grimblot;
        j["select_character"] = r.character;
        j["select_chara_score"] = r.charaScore;
        j["user_name"] = r.name;
        j["max_combo"] = r.combo;
        j["delete_piece"] = r.pieces;
        j["puzzle_score"] = r.score;
        j["user_id"] = r.id;
        return Post("/SetEventData.php", {{"eventJson", j.dump()}, {"password", r.pass}});
    };
    // The players who name themselves in reports have accounts (their first backup made them).
    for (const char* id : {"Aaaaaaaaaaa1", "Bbbbbbbbbbb2", "Ccccccccccc3", "Ddddddddddd4", "Eeeeeeeeeee5"})
        ASSERT_EQ(Upload(id, "secretSecret", "QUJD").status, 200) << "account " << id;
    // The first event the server answers, or a null value when there is none or the body is not a
    // list.
    auto current = [&] {
        json list = json::parse(Post("/GetEventData.php", {{"Dammy", "Dammy"}}).body, nullptr, false);
        return list.is_array() && !list.empty() ? list[0] : json();
    };
    struct Case {
        int kind;
        std::vector<Report> reports;
        const char* field;
        const char* expected;
        const char* winner;
    };
    // The expected values come from the reports: 3 + 4 + 0 = 7, 40 + 2 = 42 and 1000 + 2345 =
    // 3345. For kind 4 two players reach 12 and the first of them keeps the place; for kind 5 the
    // 80 pieces stay ahead of 60.
    const std::vector<Case> cases = {
        {1, {{.grimblot = 3}, {.grimblot = 4}, {.grimblot = 0}}, "event_value", "7", ""},
        {6, {{.pieces = 40}, {.pieces = 2}}, "event_value", "42", ""},
        {7, {{.score = 1000}, {.score = 2345}}, "event_value", "3345", ""},
        {4,
         {{.combo = 9, .name = "あ", .id = "Aaaaaaaaaaa1"},
          {.combo = 12, .name = "い", .id = "Bbbbbbbbbbb2"},
          {.combo = 12, .name = "う", .id = "Ccccccccccc3"}},
         "event_value",
         "12",
         "Bbbbbbbbbbb2"},
        {5,
         {{.pieces = 80, .name = "え", .id = "Ddddddddddd4"},
          {.pieces = 60, .name = "お", .id = "Eeeeeeeeeee5"}},
         "event_value",
         "80",
         "Ddddddddddd4"},
    };
    // Goes up by three per case: the first event runs from the 1st to the 3rd and the next starts
    // on the 4th, so no two overlap, which the admin command would refuse.
    int day = 1;
    for (const Case& c : cases) {
        // Each event runs over its own two days of June.
        SetNow(2026, 6, day);
        // Dates need two digits, so a zero is put before days below 10; the end, two days later,
        // is checked for itself.
        std::string start = "2026-06-" + std::string(day < 10 ? "0" : "") + std::to_string(day);
        std::string end = "2026-06-" + std::string(day + 2 < 10 ? "0" : "") + std::to_string(day + 2);
        std::string out;
        ASSERT_EQ(Admin({"event", "add", "--kind", std::to_string(c.kind), "--name",
                         "kind " + std::to_string(c.kind), "--start", start, "--end", end, "--tickets", "15"},
                        &out),
                  0)
            << out;
        SetNow(2026, 6, day + 1);
        json e = current();
        ASSERT_EQ(e["kind"], std::to_string(c.kind)) << "current event of kind " << c.kind;
        int64_t id = std::stoll(e["event_id"].get<std::string>());
        EXPECT_EQ(e["pre_flag"], "0") << "kind " << c.kind << " running";
        EXPECT_EQ(e["end_flag"], "0") << "kind " << c.kind << " running";
        for (const Report& r : c.reports)
            EXPECT_EQ(report(id, c.kind, r).status, 200) << "report of kind " << c.kind;
        // Only kinds 4 and 5 have reports that carry an id, so only they can be tried with a false
        // name.
        if (!c.reports.back().id.empty()) {
            Report forged = c.reports.back();
            forged.combo = forged.pieces = 29;  // within one play: only the account check refuses it
            forged.pass = "notTheirPass";
            EXPECT_EQ(report(id, c.kind, forged).status, 403)
                << "a report under another's id, kind " << c.kind;
            forged.id = "Zzzzzzzzzzz9";
            EXPECT_EQ(report(id, c.kind, forged).status, 403)
                << "a report from an unknown id, kind " << c.kind;
        }
        // Read after the false reports: for kind 4 a chain of 29 would have replaced the 12 had it
        // been counted.
        e = current();
        EXPECT_EQ(e[c.field], c.expected) << "standing of kind " << c.kind;
        EXPECT_EQ(e["user_id"], c.winner) << "best player of kind " << c.kind;
        EXPECT_EQ(Post("/GetEventRewordData.php", {{"eventId", std::to_string(id)}}).body, "[]")
            << "no reward while kind " << c.kind << " runs";
        // An end given as a date means its midnight, so one second later the event is over. The
        // server still answers it, now marked as ended.
        SetNow(2026, 6, day + 2, 0, 0, 1);
        EXPECT_EQ(current()["end_flag"], "1") << "kind " << c.kind << " ended";
        EXPECT_EQ(report(id, c.kind, c.reports[0]).status, 409)
            << "no reports after the end, kind " << c.kind;
        std::string reward = Post("/GetEventRewordData.php", {{"eventId", std::to_string(id)}}).body;
        // All events were added with 15 tickets, but only the kinds that sum everyone's reports
        // pay them out here; those with a single best player answer an empty list.
        bool tickets = c.kind == 1 || c.kind == 6 || c.kind == 7;
        EXPECT_EQ(reward, tickets ? R"([{"ticket":"15"}])" : "[]") << "reward of kind " << c.kind;
        day += 3;
    }

    // Kind 3: each heroine's scores summed.
    SetNow(2026, 7, 1);
    ASSERT_EQ(Admin({"event", "add", "--kind", "3", "--name", "heroines", "--start", "2026-07-01", "--end",
                     "2026-07-03"}),
              0);
    int64_t id = std::stoll(current()["event_id"].get<std::string>());
    for (auto [ch, sc] : std::initializer_list<std::pair<int, int>>{{1, 10}, {2, 7}, {2, 3}, {3, 5}})
        EXPECT_EQ(report(id, 3, {.character = ch, .charaScore = sc}).status, 200) << "kind 3 report";
    // Heroine 0 cannot be credited, so the report is refused; the sums below, 10, 7 + 3 = 10 and
    // 5, show that it added nothing.
    EXPECT_EQ(report(id, 3, {.character = 0, .charaScore = 5}).status, 400) << "kind 3 without a heroine";
    json e = current();
    EXPECT_EQ(e["rupina_score"], "10") << "kind 3 rupina";
    EXPECT_EQ(e["nerika_score"], "10") << "kind 3 nerika";
    EXPECT_EQ(e["yunon_score"], "5") << "kind 3 yunon";
    EXPECT_EQ(e.size(), 17u) << "all 17 fields of the event record";
}

// Takes one event through its whole life, announced, ended early by the operator, rewarded and
// gone, with faulty commands tried in between that must not be accepted.
TEST_F(GameServerTest, EventScheduleAndAdmin) {
    std::string out;
    SetNow(2026, 8, 1);
    EXPECT_EQ(Post("/GetEventData.php", {{"Dammy", "Dammy"}}).body, "[]") << "no event";
    // The clock stands at 1 August. The event starts on the 5th at 10:00 and ends on the 10th, and
    // tickets are given from the 10th to the 12th.
    ASSERT_EQ(Admin({"event",          "add",
                     "--kind",         "7",
                     "--name",         "夏イベント",
                     "--description",  "説明",
                     "--start",        "2026-08-05 10:00",
                     "--end",          "2026-08-10",
                     "--reward-start", "2026-08-10",
                     "--reward-end",   "2026-08-12",
                     "--tickets",      "20",
                     "--icon",         "3"},
                    &out),
              0)
        << out;
    // This event would start on the 9th, a day before the first one ends.
    EXPECT_NE(
        Admin({"event", "add", "--kind", "1", "--name", "x", "--start", "2026-08-09", "--end", "2026-08-20"},
              &out),
        0)
        << "an overlapping event is refused";
    EXPECT_NE(out.find("overlaps"), std::string::npos) << out;
    EXPECT_NE(
        Admin({"event", "add", "--kind", "8", "--name", "x", "--start", "2026-09-01", "--end", "2026-09-02"},
              &out),
        0)
        << "unknown kind refused";
    EXPECT_NE(
        Admin({"event", "add", "--kind", "1", "--name", "x", "--start", "2026-09-03", "--end", "2026-09-02"},
              &out),
        0)
        << "end before start refused";
    // The text has the right form, but February has no 30th day.
    EXPECT_NE(
        Admin({"event", "add", "--kind", "1", "--name", "x", "--start", "2026-02-30", "--end", "2026-03-02"},
              &out),
        0)
        << "impossible date refused";

    // Read back after the refused commands, so it also shows that the first event is still the one
    // answered.
    json e = json::parse(Post("/GetEventData.php", {}).body)[0];
    EXPECT_EQ(e["pre_flag"], "1") << "announced";
    EXPECT_EQ(e["name"], "夏イベント");
    EXPECT_EQ(e["event_start_day"], "2026-08-05 10:00:00");
    // A date without a time is stored as midnight at its beginning.
    EXPECT_EQ(e["reword_end_day"], "2026-08-12 00:00:00");
    EXPECT_EQ(e["icon_id"], "3");
    SetNow(2026, 8, 7);
    // Ends the event on the 7th, three days early. The reward period keeps its own dates, so the
    // tickets still wait for the 10th.
    ASSERT_EQ(Admin({"event", "end", e["event_id"].get<std::string>()}, &out), 0) << out;
    e = json::parse(Post("/GetEventData.php", {}).body)[0];
    EXPECT_EQ(e["end_flag"], "1") << "ended by the admin";
    EXPECT_EQ(Post("/GetEventRewordData.php", {{"eventId", e["event_id"].get<std::string>()}}).body, "[]")
        << "reward waits for its period";
    SetNow(2026, 8, 11);
    EXPECT_EQ(Post("/GetEventRewordData.php", {{"eventId", e["event_id"].get<std::string>()}}).body,
              R"([{"ticket":"20"}])")
        << "reward in its period";
    // Exactly at the end of the reward period: the end itself no longer belongs to it.
    SetNow(2026, 8, 12, 0, 0, 0);
    EXPECT_EQ(Post("/GetEventData.php", {}).body, "[]") << "gone after the reward period";
    // The operator's list still has the event, though players no longer get it.
    EXPECT_EQ(Admin({"event", "list"}, &out), 0);
    EXPECT_NE(out.find("over"), std::string::npos) << out;

    // The ranking command reads the stored days.
    ASSERT_EQ(Upload(kUser, kPass, "QUJD").status, 200);
    // The clock stands at 12 August, so "today" and the date given below name the same day.
    ASSERT_EQ(Submit(kUser, kPass, 777, "管理テスト").status, 200);
    EXPECT_EQ(Admin({"ranking", "today"}, &out), 0) << out;
    EXPECT_NE(out.find("777\t管理テスト"), std::string::npos) << out;
    EXPECT_EQ(Admin({"ranking", "2026-08-12"}, &out), 0) << out;
    EXPECT_NE(out.find("1 entries"), std::string::npos) << out;
    EXPECT_NE(Admin({"ranking", "2026-13-01"}, &out), 0) << "bad DATE refused";
}

// Eight clients register the same id at the same moment, each with its own password. Exactly one
// may win, and the stored backup must belong to the same client as the stored password.
TEST_F(GameServerTest, SimultaneousFirstUploadsRegisterOnce) {
    constexpr int kClients = 8;
    // Sized before the threads start, so each one writes only its own element and no lock is
    // needed.
    std::vector<int> status(kClients);
    std::vector<std::thread> threads;
    for (int i = 0; i < kClients; ++i) {
        // `i` is captured by value because the loop goes on changing it while the threads run.
        threads.emplace_back([&, i] {
            httplib::Client c("127.0.0.1", server().port());
            // Every client's data has a length of its own, 4 + 4 * i characters, which later tells
            // whose upload was stored. Steps of four keep it a valid length for Base64.
            std::string body =
                platform::HttpClient::EncodeForm({{"userId", kUser},
                                                  {"password", "racer" + std::to_string(i)},
                                                  {"saveData", "QUJD" + std::string(4 * i, 'x')},
                                                  {"playTime", "00:00:01"},
                                                  {"playCount", std::to_string(i)}});
            auto res = c.Post("/SetSaveData.php", body, "application/x-www-form-urlencoded");
            status[i] = res ? res->status : -1;
        });
    }
    // The results may be read only after every thread has ended.
    for (auto& t : threads) t.join();
    int winner = -1, refused = 0;
    for (int i = 0; i < kClients; ++i) {
        if (status[i] == 200) {
            EXPECT_EQ(winner, -1) << "a second upload also registered: client " << i;
            winner = i;
        } else {
            // For the losers the account already exists with another password, so they get the
            // refusal of any wrong password and not a server error.
            EXPECT_EQ(status[i], 403) << "client " << i << " with another password";
            ++refused;
        }
    }
    ASSERT_NE(winner, -1) << "one upload registered";
    EXPECT_EQ(refused, kClients - 1);
    auto b = storage().GetBackup(kUser);
    ASSERT_TRUE(b.has_value());
    // The length of the data and the play count both point to the client, so a mix of two uploads
    // would show.
    EXPECT_EQ(b->saveData, "QUJD" + std::string(4 * winner, 'x')) << "the stored backup is the winner's";
    EXPECT_EQ(b->playCount, winner) << "the stored play count is the winner's";
}

TEST_F(GameServerTest, NewAccountsTakeTheSetRoundsAndOlderOnesAreCheckedAsStored) {
    // A server giving new accounts 3 rounds, and an account made before with the former 10,000.
    StopServer();
    StartServer([](server::ServerConfig& c) { c.passwordIterations = 3; });
    constexpr const char* kOld = "Old0Account1";
    constexpr const char* kOldPass = "0ldPassw0rd1";
    // Put straight into the store, since the running server would make the account with its own
    // setting of 3 rounds.
    ASSERT_TRUE(storage().CreateAccountWithBackup(
        server::MakeAccount(kOld, kOldPass, server::kFormerPasswordIterations), {"QUJD", "00:00:01", 1},
        "2026-05-01 00:00:00"));
    ASSERT_EQ(Upload(kUser, kPass, "QUJD").status, 200);
    // In the first pass the server is set to 3 rounds, in the second to 1. Both accounts must work
    // in both passes, because a password is checked with the number of rounds stored in its
    // account.
    for (int round = 0; round < 2; ++round) {
        // The second time around on a server with another setting (and nothing remembered).
        struct Case {
            const char* user;
            const char* pass;
            int rounds;
        };
        for (const Case& c :
             {Case{kUser, kPass, 3}, Case{kOld, kOldPass, server::kFormerPasswordIterations}}) {
            std::optional<server::Account> a = storage().FindAccount(c.user);
            ASSERT_TRUE(a) << c.user;
            EXPECT_EQ(a->iterations, c.rounds) << c.user << ": the count it was made with stays";
            EXPECT_EQ(Submit(c.user, c.pass, 100 + round).status, 200) << c.user << " round " << round;
            // The same request twice takes both ways: the first has to compute the hash, the
            // second can rely on the password remembered from the first.
            EXPECT_EQ(Submit(c.user, c.pass, 100 + round).status, 200) << c.user << " again, now remembered";
            // A wrong password must still fail when the right one is already remembered.
            EXPECT_EQ(Submit(c.user, "wr0ngPassw0d", 1).status, 403) << c.user << " round " << round;
            Answer got = Post("/GetSaveData.php", {{"userId", c.user}, {"password", c.pass}});
            EXPECT_NE(got.body, "[]") << c.user << " restores with its password";
        }
        // This also runs after the second pass, so the account made below the loop comes from a
        // server set to 1 round.
        StopServer();
        StartServer([](server::ServerConfig& c) { c.passwordIterations = 1; });
    }
    ASSERT_EQ(Upload("New0Account1", kPass, "QUJD").status, 200);
    EXPECT_EQ(storage().FindAccount("New0Account1")->iterations, 1) << "the new setting for new accounts";
}

TEST_F(GameServerTest, DataSurvivesARestart) {
    ASSERT_EQ(Upload(kUser, kPass, "QUJD").status, 200);
    ASSERT_EQ(Submit(kUser, kPass, 321).status, 200);
    // Stopping drops all that the server held in memory; what the next one answers can only come
    // from the database.
    StopServer();
    StartServer();
    EXPECT_EQ(Ranking("today", kUser)[0]["score"], "321") << "ranking after a restart";
    EXPECT_EQ(
        json::parse(Post("/GetSaveData.php", {{"userId", kUser}, {"password", kPass}}).body)[0]["savedata"],
        "QUJD")
        << "backup after a restart";
    std::string error;
    StopServer();
    // Opened by the test itself once the second server has stopped. It is the third time this
    // database is opened, and the schema version must still equal the number of migrations.
    auto storage = server::SqliteStorage::Open(DbPath(), &error);
    ASSERT_TRUE(storage) << error;
    EXPECT_EQ(storage->SchemaVersion(), static_cast<int>(server::Migrations().size()))
        << "migrations applied once";
}

}  // namespace

namespace {

TEST(GameServerStart, RefusesADatabaseItCannotReadAndLeavesItAlone) {
    // Used only for its path in a temporary folder; its own server is not started.
    ServerFixture f;
    const std::string junk = "this is not a database, but someone's file\n";
    {
        std::FILE* out = std::fopen(f.DbPath().c_str(), "wb");
        ASSERT_NE(out, nullptr);
        std::fwrite(junk.data(), 1, junk.size(), out);
        std::fclose(out);
    }
    server::GameServer s;
    // Port 0 would take any free port, so a failure to start can only come from the database.
    EXPECT_EQ(s.Start(f.DbPath(), "127.0.0.1", 0), -1) << "start on an unreadable database";
    EXPECT_FALSE(s.LastError().empty()) << "the reason is given";
    std::FILE* in = std::fopen(f.DbPath().c_str(), "rb");
    ASSERT_NE(in, nullptr);
    char buf[256] = {};
    // The buffer is larger than the text written, so bytes added behind it would show as well as
    // changed ones.
    size_t n = std::fread(buf, 1, sizeof buf, in);
    std::fclose(in);
    EXPECT_EQ(std::string(buf, n), junk) << "the file is left as it was";
}

// The server may answer the top list from its last reply, so both ways in which that reply can
// grow stale are tried: an entry sent to this server and one written to the database from outside.
TEST_F(GameServerTest, TheTopListFollowsEveryWriterOfTheDatabase) {
    ASSERT_EQ(Upload(kUser, kPass, "QUJD").status, 200);
    ASSERT_EQ(Submit(kUser, kPass, 100).status, 200);
    for (int i = 0; i < 3; ++i) {
        // The top list answered again and again (from the last reply) stays current: an entry of
        // this server shows at once.
        ASSERT_EQ(Ranking("today").size(), 1u);
        // The list was read just before, so there is a reply to outdate. The entry replaces the
        // player's earlier one, so the row count stays at 1 and only the score tells the new reply
        // from the old.
        ASSERT_EQ(Submit(kUser, kPass, 200 + i).status, 200);
        json top = Ranking("today");
        ASSERT_EQ(top.size(), 1u);
        EXPECT_EQ(top[0]["score"], std::to_string(200 + i)) << "this server's entry shows at once";
    }
    // Another server's entry (written to the same database, counting its serial up) shows once
    // the serial is read again: within a few requests, never later than its watcher's next read.
    server::RankingEntry other;
    // Goes to the store without passing through this server's ranking request, as an entry from
    // another server would.
    other.userId = "Other0000001";
    other.userName = "x";
    other.score = 5000;
    other.character = 1;
    // Time and day come from the fixture's clock, or the entry would not fall on the day the
    // server calls today.
    other.scoreTime = server::LocalDateTimeText(Now());
    other.submittedMs = 1;
    ASSERT_TRUE(storage().PutRanking(server::LocalDayText(Now()), other));
    bool seen = false;
    // Asks until the second row shows and gives up after 20,000 requests, so the test ends even if
    // the row does not come.
    for (int i = 0; i < 20000 && !seen; ++i) seen = Ranking("today").size() == 2;
    EXPECT_TRUE(seen) << "the other server's entry shows";
    // 5000 is above the 202 this server's player reached, so the outside entry must lead the list.
    EXPECT_EQ(Ranking("today")[0]["score"], "5000");
}

}  // namespace
