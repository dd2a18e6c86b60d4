// The event kinds and the event report as the game and the game server both read them.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "protocol/event_kind.h"
#include "protocol/event_report.h"

namespace {

using protocol::EventKind;

// Fixes the numbers and texts that both sides exchange, so that a changed number, field name or
// field order fails here. Event kinds are checked against a table, and the report by comparing its
// whole JSON text and then parsing it again. The two tests share no state.
TEST(EventKind, WireNumbersAndWhatEachKindDoes) {
    struct Case {
        int wire;
        bool known, reports, crowns, tickets;
    };
    // Kinds 1 to 7 are known, and -1, 0 and 8 probe just outside them. Kind 2 is known but has
    // none of the three traits, so being known implies nothing else.
    const Case cases[] = {
        {-1, false, false, false, false}, {0, false, false, false, false}, {1, true, true, false, true},
        {2, true, false, false, false},   {3, true, true, false, false},   {4, true, true, true, false},
        {5, true, true, true, false},     {6, true, true, false, true},    {7, true, true, false, true},
        {8, false, false, false, false},
    };
    for (const Case& c : cases) {
        std::optional<EventKind> k = protocol::KindOf(c.wire);
        ASSERT_EQ(k.has_value(), c.known) << "kind " << c.wire;
        // An unknown number gives an empty optional, which must not be dereferenced below.
        if (!k) continue;
        EXPECT_EQ(protocol::Wire(*k), c.wire);
        EXPECT_EQ(protocol::TakesReports(*k), c.reports) << "kind " << c.wire;
        EXPECT_EQ(protocol::CrownsOnePlayer(*k), c.crowns) << "kind " << c.wire;
        EXPECT_EQ(protocol::RewardsTickets(*k), c.tickets) << "kind " << c.wire;
    }
}

TEST(EventReport, WritesEveryMemberUnderItsFieldNameInOrder) {
    protocol::eventJson r;
    r.event_id = 9000000000;  // beyond 32 bits, as the server reads it
    r.kind = 5;
    r.user_name = "ねこ\xff";  // not UTF-8: written with a replacement character
    r.delete_piece = 180;
    r.user_id = "abc";
    EXPECT_EQ(
        r.ToJson(),
        "{\"event_id\":9000000000,\"kind\":5,\"grimblot_count\":0,\"select_character\":0,"
        "\"select_chara_score\":0,\"user_name\":\"ねこ\xef\xbf\xbd\",\"max_combo\":0,\"delete_piece\":180,"
        "\"puzzle_score\":0,\"user_id\":\"abc\"}");
    namespace f = protocol::report_field;
    // Looking the names up through the constants ties them to the text that was written, and the
    // count of ten shows that no further member slipped in.
    nlohmann::json j = nlohmann::json::parse(r.ToJson());
    for (const char* name :
         {f::kEventId, f::kKind, f::kGrimblotCount, f::kSelectCharacter, f::kSelectCharaScore, f::kUserName,
          f::kMaxCombo, f::kDeletePiece, f::kPuzzleScore, f::kUserId})
        EXPECT_TRUE(j.contains(name)) << name;
    EXPECT_EQ(j.size(), 10u);
}

}  // namespace
