// The daily mission table: the shipped table and the strict reader's refusals.
#include <gtest/gtest.h>

#include <string>

#include "support/harness.h"
#include "tables/daily_missions.h"

namespace {

// A well-formed table of the 23 ids, with line `replace` (counted from the first id line, 0) put
// in place of its own, or left out when `replace` is "".
std::string Table(int at = -1, const std::string& replace = "\x01") {
    std::string text = "# comment\nid\tpicture\ttext\n";
    for (int id = 0; id < DailyMissionTable::MISSION_KINDS; ++id) {
        // Id 0 is the entry for no mission and carries "-" in place of a text.
        std::string line = std::to_string(id) + "\tArt/P" + std::to_string(id) + "\t" +
                           (id == 0 ? std::string("-") : "mission " + std::to_string(id));
        if (id == at) line = replace;
        if (id == at && replace.empty()) continue;
        text += line + "\n";
    }
    return text;
}

TEST(DailyMissionTable, TheShippedTableHasEveryMission) {
    test::Harness h;  // the game's resource folders
    std::string error;
    auto t = DailyMissionTable::Load(DailyMissionTable::PATH, &error);
    // Stops the test here on a failed load, since the lines below dereference the optional.
    ASSERT_TRUE(t.has_value()) << error;
    ASSERT_EQ(t->missions.size(), 23u);
    EXPECT_EQ(t->TextOf(DailyMissionId::NONE), "");
    EXPECT_EQ(t->missions[0].picture, "Art/UI/Icon_Question");
    EXPECT_EQ(t->TextOf(DailyMissionId::FIRST_PIECE_KIND), "本ピース(青)を消す");
    EXPECT_EQ(t->TextOf(DailyMissionId::RUPINA_SCORE), "るぴなを使用して累積でスコアを取得");
    EXPECT_EQ(t->TextOf(DailyMissionId::GAUGE_FILLED), "好感度ゲージをMAXまで貯める");
    EXPECT_EQ(t->missions[DailyMissionId::GAUGE_FILLED].picture, "Art/Puzzle/GaugeHeart");
    // One past the last id, 22: the lookup must answer with an empty text instead of reading
    // outside the list.
    EXPECT_EQ(t->TextOf(23), "") << "no mission beyond the last id";
    for (const DailyMission& m : t->missions) EXPECT_FALSE(m.picture.empty()) << "id " << m.id;
}

TEST(DailyMissionTable, AWellFormedTableReads) {
    std::string error;
    // The text is parsed from memory; "m.tsv" is the name that the error messages begin with.
    auto t = DailyMissionTable::Parse(Table(), "m.tsv", &error);
    ASSERT_TRUE(t.has_value()) << error;
    EXPECT_EQ(t->TextOf(5), "mission 5");
    EXPECT_EQ(t->missions[22].picture, "Art/P22");
}

TEST(DailyMissionTable, ABadRowIsRefusedWithItsLine) {
    struct Case {
        const char* name;
        std::string text;
        std::string error;
    };
    const Case cases[] = {
        {"wrong header", "id\ttext\tpicture\n", "m.tsv:1: the header must be exactly"},
        {"no header", "# only a comment\n", "m.tsv:1: no header"},
        {"too few fields", Table(3, "3\tArt/P3"), "m.tsv:6: 3 fields expected, found 2"},
        {"too many fields", Table(3, "3\tArt/P3\ta\tb"), "m.tsv:6: 3 fields expected, found 4"},
        {"id not a number", Table(3, "three\tArt/P3\tx"), "m.tsv:6: field id: not a whole number: 'three'"},
        {"id out of order", Table(3, "4\tArt/P3\tx"), "m.tsv:6: field id: 4 where id 3 comes"},
        {"id missing", Table(3, ""), "m.tsv:6: field id: 4 where id 3 comes"},
        {"no picture", Table(3, "3\t\tx"), "m.tsv:6: field picture: empty"},
        {"no text", Table(3, "3\tArt/P3\t-"), "m.tsv:6: field text: empty"},
        {"text for no mission", Table(0, "0\tArt/P0\tsomething"), "m.tsv:3: field text: id 0 is no mission"},
        {"ends early", Table(22, ""), "the ids 0 to 22 are expected, the table ends after 22 of them"},
        {"one id too many", Table() + "23\tArt/P23\tx\n", "m.tsv:26: field id: more than the ids 0 to 22"},
    };
    for (const Case& c : cases) {
        std::string error;
        // EXPECT keeps the loop going after a failure, and the case name tells which entry it was.
        EXPECT_FALSE(DailyMissionTable::Parse(c.text, "m.tsv", &error).has_value()) << c.name;
        // The expected string needs to be just a part of the message, so a case can leave out its
        // ending.
        EXPECT_NE(error.find(c.error), std::string::npos) << c.name << ": " << error;
    }
}

}  // namespace
