// Clients that hammer the server: failed password checks limited per account and per address
// (429 with Retry-After), one refusal for an unknown id and a wrong password.
#include <gtest/gtest.h>
#include <httplib.h>

#include <string>

#include "platform/http.h"
#include "server/login_throttle.h"
#include "server/server_fixture.h"

namespace {

using namespace std::chrono_literals;
using server::LoginThrottle;
using server_test::Answer;
using server_test::ServerFixture;

// Drives the limit on failed password checks at two levels: LoginThrottle alone, with time points
// made up by the test, and a running server over loopback HTTP. The server tests share a fixture
// with room for three failures per account and six per address and next to no refill, so the
// failures sent so far decide whether an answer is 403 or 429, and the order of requests matters.
// The last test turns to size limits and sends forms and reports too large to be read.
TEST(LoginThrottle, BucketsEmptyRefillAndGiveBack) {
    // Three tokens per account at half a token a second, five per address at a quarter, and a
    // table of 4 keys; the waits expected below follow from these numbers.
    LoginThrottle t({3, 0.5}, {5, 0.25}, 4);
    LoginThrottle::TimePoint now{};
    now += 1h;
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(t.Acquire("a", "10.0.0.1", now), 0) << "failure " << i << " of the burst";
    EXPECT_EQ(t.Acquire("a", "10.0.0.1", now), 2) << "the account's bucket is empty: a token back in 2 s";
    // 1.5 s at 0.5 a second give 0.75 token; the missing 0.25 takes half a second, rounded up to
    // 1.
    EXPECT_EQ(t.Acquire("a", "10.0.0.1", now + 1500ms), 1) << "three quarters back: 1 s more";
    EXPECT_EQ(t.Acquire("a", "10.0.0.1", now + 2s), 0) << "one token back";
    EXPECT_EQ(t.Acquire("b", "10.0.0.1", now + 2s), 0);
    // The address had 2 left after the burst, gained 0.5 in 2 s and gave one each to "a" and "b".
    // The missing half takes 2 s at 0.25 a second. The sum only works because the refused calls
    // above took nothing from the address.
    EXPECT_EQ(t.Acquire("c", "10.0.0.1", now + 2s), 2) << "the address used its 5 (half a token back)";
    EXPECT_EQ(t.Acquire("c", "10.0.0.2", now + 2s), 0) << "another address has its own bucket";
    t.Refund("c", "10.0.0.2", now + 2s);
    // "c" is back at three tokens: the refused call cost it none and the refund returned the one
    // it spent. The fourth call below finds the account empty.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(t.Acquire("c", "", now + 2s), 0) << "a check that passed gave back";
    EXPECT_GT(t.Acquire("c", "", now + 2s), 0);

    // More keys than the table holds: full buckets are forgotten first, never an empty one while
    // a full one is kept.
    LoginThrottle small({1, 0.01}, {0, 0}, 2);
    EXPECT_EQ(small.Acquire("x", "", now), 0);
    EXPECT_EQ(small.Acquire("y", "", now), 0);
    small.Refund("y", "", now);  // full again
    EXPECT_EQ(small.Acquire("z", "", now), 0) << "takes the place of the full bucket";
    // A forgotten key would start with a full bucket and answer 0 here, so a wait shows that "y"
    // was dropped and not "x".
    EXPECT_GT(small.Acquire("x", "", now), 0) << "the empty one is kept";
}

class AbuseTest : public ::testing::Test, public ServerFixture {
  protected:
    // A test may call this again after StopServer(): the new server has the same limits with
    // nothing spent, on the same database.
    void SetUp() override {
        StartServer([](server::ServerConfig& c) {
            c.accountFailures = {3, 1e-6};  // no token comes back during the test
            c.addressFailures = {6, 1e-6};
        });
    }
    // Every field but the password is valid for a ranking entry, so a refusal can only come from
    // the credentials or the limits.
    static platform::FormFields Entry(const std::string& user, const std::string& pass) {
        return {{"userId", user},   {"userName", "n"}, {"score", "5"},    {"piece", "1"},
                {"character", "1"}, {"iconId", "0"},   {"password", pass}};
    }
    /// A request with its Retry-After header.
    std::pair<Answer, std::string> Send(const std::string& path, const platform::FormFields& f) {
        httplib::Client c("127.0.0.1", server().port());
        auto r =
            c.Post(path.c_str(), platform::HttpClient::EncodeForm(f), "application/x-www-form-urlencoded");
        if (!r) return {Answer{-1, ""}, ""};
        return {Answer{r->status, r->body}, r->get_header_value("Retry-After")};
    }
};

// The restarted server sees two failures for each id and four from the address, below the limits
// of three and six, so each refusal is a 403 and not a 429.
TEST_F(AbuseTest, AnUnknownIdAndAWrongPasswordGetTheSameRefusal) {
    ASSERT_EQ(Post("/SetSaveData.php", {{"userId", "Known0000001"},
                                        {"password", "right"},
                                        {"saveData", "QUJD"},
                                        {"playTime", "0:00:01"},
                                        {"playCount", "1"}})
                  .status,
              200);
    StopServer();  // a fresh start: no password is known yet
    SetUp();
    Answer wrong = Post("/SetRanking.php", Entry("Known0000001", "wrong"));
    Answer unknown = Post("/SetRanking.php", Entry("Unknown00001", "right"));
    EXPECT_EQ(wrong.status, 403);
    EXPECT_EQ(unknown.status, 403);
    EXPECT_EQ(wrong.body, unknown.body) << "the refusal does not tell which ids have an account";
    // The text stops inside the user_id value; each request below adds its id and closes the
    // string and the object.
    std::string report = R"({"event_id":1,"kind":4,"grimblot_count":0,"select_character":0,)"
                         R"("select_chara_score":0,"user_name":"n","max_combo":3,"delete_piece":0,)"
                         R"("puzzle_score":0,"user_id":")";
    Answer reportWrong =
        Post("/SetEventData.php", {{"eventJson", report + "Known0000001\"}"}, {"password", "x"}});
    Answer reportUnknown =
        Post("/SetEventData.php", {{"eventJson", report + "Unknown00001\"}"}, {"password", "x"}});
    EXPECT_EQ(reportWrong.status, 403);
    EXPECT_EQ(reportWrong.body, reportUnknown.body);
    EXPECT_EQ(reportWrong.body, wrong.body);
}

// The budget runs through the whole test: three wrong guesses empty the account's bucket and half
// of the address's, the 429 and the right password cost nothing, and three failures on other ids
// use up the rest.
TEST_F(AbuseTest, FailedChecksAreLimitedPerAccountAndPerAddress) {
    ASSERT_EQ(Post("/SetSaveData.php", {{"userId", "Player000001"},
                                        {"password", "right"},
                                        {"saveData", "QUJD"},
                                        {"playTime", "0:00:01"},
                                        {"playCount", "1"}})
                  .status,
              200)
        << "registers (and the server now knows the password)";
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(Post("/SetRanking.php", Entry("Player000001", "guess" + std::to_string(i))).status, 403)
            << i;
    auto [limited, retryAfter] = Send("/SetRanking.php", Entry("Player000001", "guess3"));
    EXPECT_EQ(limited.status, 429) << "the account's failures are over the limit: " << limited.body;
    // atoi gives 0 for a missing or non-numeric header, so this also checks that a number was
    // sent.
    EXPECT_GT(std::atoi(retryAfter.c_str()), 0) << "with the seconds to wait";
    EXPECT_EQ(Post("/SetRanking.php", Entry("Player000001", "right")).status, 200)
        << "the player whose password the server has verified is never held back";
    EXPECT_EQ(Post("/GetSaveData.php", {{"userId", "Player000001"}, {"password", "right"}}).body,
              R"([{"savedata":"QUJD"}])");

    // Three more failures from this address on other ids use up its six.
    for (const char* id : {"Other0000001", "Other0000002", "Other0000003"})
        EXPECT_EQ(Post("/SetRanking.php", Entry(id, "guess")).status, 403) << id;
    // Each endpoint that checks a password has to answer 429 now, even /GetSaveData.php, which
    // otherwise answers a wrong password with 200 and an empty list.
    for (const auto& [path, fields] : std::vector<std::pair<std::string, platform::FormFields>>{
             {"/SetRanking.php", Entry("Other0000004", "guess")},
             {"/GetSaveData.php", {{"userId", "Other0000005"}, {"password", "guess"}}},
             {"/SetSaveData.php",
              {{"userId", "Player000001"},
               {"password", "guess"},
               {"saveData", "QUJE"},
               {"playTime", "0:00:01"},
               {"playCount", "1"}}}}) {
        auto [a, after] = Send(path, fields);
        EXPECT_EQ(a.status, 429) << path << " from an address over its limit";
        EXPECT_FALSE(after.empty()) << path;
    }
    EXPECT_EQ(storage().GetBackup("Player000001")->saveData, "QUJD") << "nothing stored by a refused upload";
    // One refusal for the account's limit and three for the address's make four.
    EXPECT_TRUE(WaitForLogLines(" 429 ", 4)) << "each refusal is logged";
}

TEST_F(AbuseTest, WhatAClientSendsIsReadOnlyWithinBounds) {
    ASSERT_EQ(Post("/SetSaveData.php", {{"userId", "Player000001"},
                                        {"password", "right"},
                                        {"saveData", "QUJD"},
                                        {"playTime", "0:00:01"},
                                        {"playCount", "1"}})
                  .status,
              200);
    platform::FormFields entry = Entry("Player000001", "right");
    ASSERT_EQ(Post("/SetRanking.php", entry).status, 200);
    // A form of many fields (each costs strings and a scan of every lookup) is not read.
    for (int i = 0; i < 40; ++i) entry.emplace_back("pad" + std::to_string(i), "1");
    // The same entry was accepted a moment ago; with 7 + 40 = 47 fields only their number can be
    // the reason for the refusal.
    Answer padded = Post("/SetRanking.php", entry);
    EXPECT_EQ(padded.status, 400);
    EXPECT_NE(padded.body.find("fields"), std::string::npos) << padded.body;
    std::string ampersands;
    for (int i = 0; i < 100000; ++i) ampersands += "a&";
    EXPECT_EQ(PostRaw("/SetRanking.php", ampersands).status, 400) << "100,000 empty fields";

    // An event report is a few hundred bytes: a larger text is not parsed.
    std::string report = R"({"event_id":1,"kind":1,"grimblot_count":5,"select_character":0,)"
                         R"("select_chara_score":0,"user_name":"","max_combo":0,"delete_piece":0,)"
                         R"("puzzle_score":0,"user_id":""})";
    Answer fits = Post("/SetEventData.php", {{"eventJson", report}});
    EXPECT_EQ(fits.status, 404) << "read (there is no event 1): " << fits.body;
    // Trailing spaces are valid JSON, so the length alone makes the difference from the report
    // read above.
    Answer wide = Post("/SetEventData.php", {{"eventJson", report + std::string(5000, ' ')}});
    EXPECT_EQ(wide.status, 400) << wide.body;
    EXPECT_NE(wide.body.find("longer"), std::string::npos) << wide.body;
    Answer deep = Post("/SetEventData.php", {{"eventJson", std::string(300000, '[')}});
    EXPECT_EQ(deep.status, 400);
}

}  // namespace
