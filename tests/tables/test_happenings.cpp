// The happening table: the shipped table and the strict reader's refusals.
#include <gtest/gtest.h>

#include <string>

#include "support/harness.h"
#include "tables/happenings.h"

namespace {

// The column order that the rows below follow; the reader refuses a header that differs.
const char* const kHeader = "kind\teffect\tline\tseconds\tscore\tcombo\ticon1\ticon2\ttext\n";

// The shipped rows, with row `kind` replaced by `replace` (or left out when it is "").
std::string Table(int kind = 0, const std::string& replace = "") {
    // The empty first entry makes the index equal to the kind, so rows[4] is kind 4. A new kind
    // needs its row here too, because the loop below runs up to HappeningTable::KINDS.
    static const char* const rows[] = {
        "",
        "1\tColourChange\tgood\t-\t-\t-\t-\t-\tt1",
        "2\tColourChange\tgood\t-\t-\t-\t-\t-\tt2",
        "3\tColourChange\tgood\t-\t-\t-\t-\t-\tt3",
        "4\tTwoBombs\tgood\t-\t-\t-\t-\t-\tt4",
        "5\tAddTime\tgood\t5\t-\t-\t-\t-\tt5",
        "6\tTimed\tgood\t15\t100\t0\t0\t-\tt6",
        "7\tTimed\tgood\t15\t0\t0.2\t3\t-\tt7",
        "8\tTickets\tgood\t-\t-\t-\t-\t-\tt8",
        "9\tWildcards\tbad\t-\t-\t-\t-\t-\tt9",
        "10\tTimed\tgood\t10\t200\t-0.2\t1\t5\tt10",
        "11\tTimed\tgood\t10\t-100\t0.4\t2\t4\tt11",
        "12\tTimed\tbad\t10\t-50\t0\t2\t-\tt12",
        "13\tTimed\tbad\t10\t0\t-0.1\t5\t-\tt13",
        "14\tScramble\tbad\t-\t-\t-\t-\t-\tt14",
        "15\tTwoBlockers\tbad\t-\t-\t-\t-\t-\tt15",
        "16\tHidePatch\tbad\t5\t-\t-\t-\t-\tt16",
        "17\tGreyPieces\tbad\t-\t-\t-\t-\t-\tt17",
    };
    std::string text = kHeader;
    for (int k = 1; k <= HappeningTable::KINDS; ++k) {
        if (k == kind && replace.empty()) continue;
        text += (k == kind ? replace : std::string(rows[k])) + "\n";
    }
    return text;
}

TEST(HappeningTable, TheShippedTableHasEveryKindWithItsAmounts) {
    test::Harness h;  // the game's resource folders
    std::string error;
    auto t = HappeningTable::Load(HappeningTable::PATH, &error);
    ASSERT_TRUE(t.has_value()) << error;
    // 17 kinds plus the unused index 0 make 18 entries. Passing this check comes before the
    // lookups below, which dereference the returned pointers.
    ASSERT_EQ(t->kinds.size(), 18u);
    // The two numbers just outside the range 1 to 17 must give null, not a neighbouring or blank
    // entry.
    EXPECT_EQ(t->Of(0), nullptr);
    EXPECT_EQ(t->Of(18), nullptr);
    EXPECT_EQ(t->Of(1)->text, "赤ピースが青ピースに！");
    EXPECT_EQ(t->Of(17)->text, "灰色ピースが出現！");
    // Kind 10 is checked field by field because it fills all the amount and icon columns,
    // including a negative combo change beside a positive score change.
    const HappeningKind& k10 = *t->Of(10);
    EXPECT_EQ(k10.effect, HappeningEffect::Timed);
    EXPECT_FLOAT_EQ(k10.seconds, 10);
    EXPECT_EQ(k10.scoreUp, 200);
    EXPECT_FLOAT_EQ(k10.comboUp, -0.2f);
    EXPECT_EQ(k10.icon1, 1);
    EXPECT_EQ(k10.icon2, 5);
    EXPECT_EQ(t->Of(6)->icon2, -1) << "'-' is no icon";
    EXPECT_FLOAT_EQ(t->Of(5)->seconds, 5) << "the time added";
    EXPECT_FLOAT_EQ(t->Of(16)->seconds, 5) << "how long the patch hides";
    int good = 0;
    // Kinds 1 to 11 without 9 make 10. The count alone would also pass if 9 had traded places with
    // a good kind, hence the separate check of 9.
    for (int k = 1; k <= 17; ++k) good += t->Of(k)->goodNews ? 1 : 0;
    EXPECT_EQ(good, 10) << "kinds 1 to 11 but 9 are good news";
    EXPECT_FALSE(t->Of(9)->goodNews);
}

TEST(HappeningTable, ABadRowIsRefusedWithItsLine) {
    {
        std::string error;
        // The unchanged table has to parse first; otherwise the refusals below could come from a
        // fault in the shared rows and not from the spoiled field.
        ASSERT_TRUE(HappeningTable::Parse(Table(), "h.tsv", &error).has_value()) << error;
    }
    struct Case {
        const char* name;
        std::string text;
        std::string error;
    };
    const Case cases[] = {
        {"wrong header", "kind\ttext\n", "h.tsv:1: the header must be exactly"},
        {"no header", "", "h.tsv:0: no header"},
        {"too few fields", Table(4, "4\tTwoBombs\tgood"), "h.tsv:5: 9 fields expected, found 3"},
        {"kind out of order", Table(4, "5\tAddTime\tgood\t5\t-\t-\t-\t-\tt"),
         "h.tsv:5: field kind: 5 where kind 4 comes"},
        {"kind missing", Table(4), "h.tsv:5: field kind: 5 where kind 4 comes"},
        {"unknown effect", Table(4, "4\tBoom\tgood\t-\t-\t-\t-\t-\tt"),
         "h.tsv:5: field effect: not an effect: 'Boom'"},
        {"another kind's effect", Table(4, "4\tTwoBlockers\tgood\t-\t-\t-\t-\t-\tt"),
         "h.tsv:5: field effect: kind 4 is TwoBombs, not TwoBlockers"},
        {"line neither", Table(4, "4\tTwoBombs\tfine\t-\t-\t-\t-\t-\tt"),
         "h.tsv:5: field line: 'good' or 'bad'"},
        {"amount where none is taken", Table(4, "4\tTwoBombs\tgood\t3\t-\t-\t-\t-\tt"),
         "h.tsv:5: field seconds: TwoBombs takes none"},
        {"score where none is taken", Table(5, "5\tAddTime\tgood\t5\t10\t-\t-\t-\tt"),
         "h.tsv:6: field score: AddTime takes none"},
        {"no seconds", Table(5, "5\tAddTime\tgood\t-\t-\t-\t-\t-\tt"),
         "h.tsv:6: field seconds: a number of seconds"},
        {"seconds not above 0", Table(16, "16\tHidePatch\tbad\t0\t-\t-\t-\t-\tt"), "h.tsv:17: field seconds"},
        {"score not whole", Table(6, "6\tTimed\tgood\t15\t1.5\t0\t0\t-\tt"),
         "h.tsv:7: field score: a whole change"},
        {"combo too large", Table(7, "7\tTimed\tgood\t15\t0\t2\t3\t-\tt"), "h.tsv:8: field combo"},
        {"changes nothing", Table(7, "7\tTimed\tgood\t15\t0\t0\t3\t-\tt"), "h.tsv:8: fields score and combo"},
        {"icon out of range", Table(10, "10\tTimed\tgood\t10\t200\t-0.2\t7\t5\tt"),
         "h.tsv:11: field icon1: a status icon"},
        {"no text", Table(8, "8\tTickets\tgood\t-\t-\t-\t-\t-\t"), "h.tsv:9: field text: empty"},
        {"ends early", Table(17), "the kinds 1 to 17 are expected, the table ends after 16 of them"},
        {"one kind too many", Table() + "18\tTickets\tgood\t-\t-\t-\t-\t-\tt\n",
         "h.tsv:19: field kind: more than"},
    };
    for (const Case& c : cases) {
        // A fresh string for each case keeps an earlier message from satisfying a later check.
        std::string error;
        EXPECT_FALSE(HappeningTable::Parse(c.text, "h.tsv", &error).has_value()) << c.name;
        // Searching for a part of the message lets short entries such as "h.tsv:8: field combo"
        // check the place without fixing the full wording.
        EXPECT_NE(error.find(c.error), std::string::npos) << c.name << ": " << error;
    }
}

}  // namespace
