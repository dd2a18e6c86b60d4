// The reward tables: the strict loader and the shipped tables.
#include <gtest/gtest.h>

#include <set>

#include "platform/engine.h"
#include "tables/reword_setting.h"

namespace {

// A plain C string, so the tests wrap it in std::string before joining: two character pointers
// cannot be added.
const char* kHeader = "id\tscore\ttype\tvalue\tplayFlag\timage\ttext\n";

// The two rows cover the two forms of the optional columns: "-" as the image leaves the sprite
// empty, while a path is kept as written. The second row ends in CR LF, and the CR must not end up
// in the last column, the text.
TEST(RewardTables, ReadsEntriesInOrder) {
    std::string text = std::string("# comment\n\n") + kHeader +
                       "1\t5000\tTicket\t3\tfalse\t-\tチケット3枚\n" +
                       "2\t8000\tComboUp\t0.05\ttrue\tArt/Icons/Icon_3\tコンボ\r\n";
    std::string error;
    auto t = RewardTables::Parse(text, "t.tsv", &error);
    ASSERT_TRUE(t.has_value()) << error;
    ASSERT_EQ(t->events.size(), 2u);
    EXPECT_EQ(t->events[0]._eventId, 1);
    EXPECT_EQ(t->events[0]._necessaryScore, 5000);
    EXPECT_EQ(t->events[0]._rewordType, rewordType::Ticket);
    EXPECT_EQ(t->events[0].value, 3.0f);
    EXPECT_EQ(t->events[0].rewordText, "チケット3枚");
    EXPECT_FALSE(t->events[0].image);
    EXPECT_EQ(t->events[1]._rewordType, rewordType::ComboUp);
    EXPECT_EQ(t->events[1].value, 0.05f);
    EXPECT_TRUE(t->events[1].playFlag);
    EXPECT_EQ(t->events[1].image.path, "Art/Icons/Icon_3");
    EXPECT_EQ(t->events[1].rewordText, "コンボ") << "a CR before the line end is dropped";
}

TEST(RewardTables, AMalformedTableIsRefusedWithFileLineAndField) {
    const std::pair<std::string, const char*> bad[] = {
        {"id\tscore\n", "t.tsv:1: expected the header line"},
        {"", "t.tsv:0: no header line"},
        {std::string(kHeader) + "1\t5000\tTicket\t3\tfalse\t-\n", "t.tsv:2: expected 7 tab-separated fields"},
        {std::string(kHeader) + "x\t5000\tTicket\t3\tfalse\t-\tt\n", "t.tsv:2: field id"},
        {std::string(kHeader) + "1\t5000\tTicket\t3\tfalse\t-\tt\n1\t6000\tTicket\t3\tfalse\t-\tt\n",
         "t.tsv:3: field id: 1 is already used on line 2"},
        {std::string(kHeader) + "1\t5k\tTicket\t3\tfalse\t-\tt\n", "t.tsv:2: field score"},
        {std::string(kHeader) + "1\t5000\tTicket\t3\tfalse\t-\tt\n2\t4000\tTicket\t3\tfalse\t-\tt\n",
         "t.tsv:3: field score: 4000 is below"},
        {std::string(kHeader) + "1\t5000\tGold\t3\tfalse\t-\tt\n", "t.tsv:2: field type"},
        {std::string(kHeader) + "1\t5000\tTicket\tthree\tfalse\t-\tt\n",
         "t.tsv:2: field value: not a number"},
        {std::string(kHeader) + "1\t5000\tHeart\t9\tfalse\t-\tt\n", "t.tsv:2: field value: a Heart value"},
        {std::string(kHeader) + "1\t5000\tIcon\t54\tfalse\t-\tt\n", "t.tsv:2: field value: an Icon value"},
        {std::string(kHeader) + "1\t5000\tComboUp\t0\tfalse\t-\tt\n",
         "t.tsv:2: field value: a ComboUp value"},
        {std::string(kHeader) + "1\t5000\tTicket\t3\tyes\t-\tt\n", "t.tsv:2: field playFlag"},
        {std::string(kHeader) + "1\t5000\tTicket\t3\tfalse\t../x\tt\n", "t.tsv:2: field image"},
        {std::string(kHeader) + "1\t5000\tTicket\t3\tfalse\t-\t\n", "t.tsv:2: field text"},
    };
    for (const auto& [text, message] : bad) {
        std::string error;
        EXPECT_FALSE(RewardTables::Parse(text, "t.tsv", &error).has_value()) << message;
        // Only the start is compared, so a message such as "field id" matches whatever explanation
        // follows it.
        EXPECT_EQ(error.rfind(message, 0), 0u) << "expected " << message << ", got " << error;
    }
}

// Goes through six tables, three heroines with two kinds each. Every table is checked alone first,
// then the collected types and entries are checked across all of them.
TEST(RewardTables, TheShippedTablesLoadAndFitThePlay) {
    platform::Engine engine;  // the resources a running game reads
    std::vector<std::pair<std::string, RewordSetting>> all;
    std::set<rewordType> types;
    for (int h = 1; h <= 3; ++h)
        for (RewardTableKind kind : {RewardTableKind::Sum, RewardTableKind::High}) {
            const std::string path = RewardTables::PathOf(h, kind);
            std::string error;
            auto t = RewardTables::Load(path, &error);
            // Fatal, so the checks after the loop run only when all six tables have been gathered.
            ASSERT_TRUE(t.has_value()) << error;
            ASSERT_GE(t->events.size(), 8u) << path;
            // The first entry stands for the cheapest reward, which holds as long as the rows keep
            // the order of scores that Parse demands.
            EXPECT_GE(t->events.front()._necessaryScore, 5000)
                << path << ": the first reward needs a real play";
            EXPECT_LE(t->events.front()._necessaryScore, 20000) << path << ": and a first play can reach it";
            for (const auto& e : t->events) types.insert(e._rewordType);
            // The table is copied, since t lives for one round of the loop and the id check needs
            // all the tables together.
            all.emplace_back(path, *t);
        }
    // The set drops repeats, so this counts different types over the six tables together; a single
    // table need not have all seven.
    EXPECT_EQ(types.size(), 7u) << "every reward type is represented";
    std::string error;
    EXPECT_TRUE(RewardTables::CheckUniqueIds(all, &error)) << error;
    EXPECT_EQ(RewardTables::PathOf(0, RewardTableKind::High), "") << "no table for heroine 0";
}

// Id 5 is the first entry of A and the second of B, after the harmless 6. The message must give
// both places, with entries counted from 1.
TEST(RewardTables, CheckUniqueIdsNamesBothPlaces) {
    RewordSetting a, b;
    // The struct's fields are not in the order of the file's columns: the text comes third here
    // but last in a table row.
    a.events.push_back({5, 100, "x", rewordType::Ticket, 1, false, {}});
    b.events.push_back({6, 100, "y", rewordType::Ticket, 1, false, {}});
    b.events.push_back({5, 200, "z", rewordType::Ticket, 1, false, {}});
    std::string error;
    EXPECT_FALSE(RewardTables::CheckUniqueIds({{"A", a}, {"B", b}}, &error));
    EXPECT_EQ(error, "reward id 5 is used in A entry 1 and in B entry 2");
}

}  // namespace
