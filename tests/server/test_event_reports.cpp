// Play reports of an event: each figure bounded by what one play can produce.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>

#include "server/admin.h"
#include "server/events.h"
#include "server/server_fixture.h"

namespace {

using json = nlohmann::ordered_json;
using server_test::ServerFixture;

// Sends play reports to a running server and checks that each figure is accepted up to its bound
// and refused one above it. Events are added with the admin command directly on the server's
// store, reports go in over HTTP, and the store's standing then shows what was counted. Only one
// event may cover a period, so a test that needs several ends the earlier ones first.
class EventReportTest : public ::testing::Test, public ServerFixture {
  protected:
    void SetUp() override { StartServer(); }
    // Adds an event whose period has to include the fixture's clock, or reports would not count,
    // and returns the id of the last one listed.
    int64_t AddEvent(int kind) {
        std::ostringstream out, err;
        EXPECT_EQ(server::RunAdmin(
                      storage(),
                      {"event", "add", "--kind", std::to_string(kind), "--name", "k", "--start", "2026-05-01",
                       "--end", "2026-06-01"},
                      [this] { return Now(); }, out, err),
                  0)
            << err.str();
        return storage().ListEvents().back().eventId;
    }
    // The server refuses a report with a member missing, so all ten are sent and only the tested
    // one is changed from its harmless value. The empty user id makes it anonymous and spares the
    // password.
    int Report(int64_t id, int kind, const char* member, int64_t value) {
        json j = {
            {"event_id", id},          {"kind", kind},    {"grimblot_count", 0}, {"select_character", 1},
            {"select_chara_score", 0}, {"user_name", ""}, {"max_combo", 0},      {"delete_piece", 0},
            {"puzzle_score", 0},       {"user_id", ""}};
        j[member] = value;
        return Post("/SetEventData.php", {{"eventJson", j.dump()}}).status;
    }
};

TEST_F(EventReportTest, AnonymousReportsAreBoundedByOnePlay) {
    struct Case {
        int kind;
        const char* member;
        int64_t bound;
    };
    const Case cases[] = {
        {1, "grimblot_count", server::kMaxReportBlockers},
        {6, "delete_piece", server::kMaxReportPieces},
        {7, "puzzle_score", server::kMaxReportScore},
        {3, "select_chara_score", server::kMaxReportScore},
    };
    for (const Case& c : cases) {
        // One event at a time: each case's event ends before the next is added.
        for (const auto& e : storage().ListEvents())
            storage().SetEventEnd(e.eventId, "2026-05-01 00:00:00", "");
        int64_t id = AddEvent(c.kind);
        EXPECT_EQ(Report(id, c.kind, c.member, c.bound + 1), 400) << c.member << " beyond one play";
        EXPECT_EQ(Report(id, c.kind, c.member, 1000000000000LL), 400) << c.member << " far beyond one play";
        // Kind 3 adds to the score of the heroine chosen in Report(), number 1, and the other
        // kinds to the event value. One of the two stays 0, so the sum serves every case.
        server::EventStanding before = storage().GetEventStanding(id);
        EXPECT_EQ(before.eventValue + before.rupinaScore, 0) << c.member << ": refused reports add nothing";
        EXPECT_EQ(Report(id, c.kind, c.member, c.bound), 200) << c.member << " at the bound";
        server::EventStanding after = storage().GetEventStanding(id);
        // Equality shows that the accepted report counted once and in full and the two refused
        // ones not at all.
        EXPECT_EQ(after.eventValue + after.rupinaScore, c.bound)
            << c.member << ": the play at the bound counts";
    }
}

TEST_F(EventReportTest, ALongestChainHoldsTheBoardAtMost) {
    // A report of kind 4 names its player, so the id needs an account, which the first upload
    // makes.
    ASSERT_EQ(Post("/SetSaveData.php", {{"userId", "Aaaaaaaaaaa1"},
                                        {"password", "secretSecret"},
                                        {"saveData", "QUJD"},
                                        {"playTime", "00:00:01"},
                                        {"playCount", "1"}})
                  .status,
              200);
    int64_t id = AddEvent(4);
    auto report = [&](int64_t combo) {
        json j = {{"event_id", id},          {"kind", 4},
                  {"grimblot_count", 0},     {"select_character", 0},
                  {"select_chara_score", 0}, {"user_name", "a"},
                  {"max_combo", combo},      {"delete_piece", 0},
                  {"puzzle_score", 0},       {"user_id", "Aaaaaaaaaaa1"}};
        return Post("/SetEventData.php", {{"eventJson", j.dump()}, {"password", "secretSecret"}}).status;
    };
    EXPECT_EQ(report(server::kMaxReportCombo + 1), 400) << "a chain longer than the board";
    EXPECT_EQ(report(server::kMaxReportCombo), 200) << "a chain of the whole board";
    // Kind 4 keeps the longest chain and does not add them up, so the refused one would show here
    // as a value one higher.
    EXPECT_EQ(storage().GetEventStanding(id).eventValue, server::kMaxReportCombo);
}

}  // namespace
