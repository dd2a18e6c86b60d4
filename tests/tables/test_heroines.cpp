// The heroine table: the strict reader and the shipped table.
#include <gtest/gtest.h>

#include <string>

#include "platform/engine.h"
#include "platform/resources.h"
#include "support/harness.h"
#include "tables/heroines.h"

namespace {

const std::string kHeader = std::string(HeroineTable::HEADER) + "\n";
const std::string kRupina = "1\trupina\tるぴな\tArt/Chara/rupina\tLines/rupina\tVoiceRupina\t1\t0\n";
const std::string kNerika = "2\tnerika\tねりか\tArt/Chara/nerika\tLines/nerika\tVoiceNerika\t0.95\t9000\n";
const std::string kYunon = "3\tyunon\tゆのん\tArt/Chara/yunon\tLines/yunon\tVoiceYunon\t1\t7000\n";

// The text mixes in what the reader has to pass over: a comment and an empty line before the
// header, and a line holding only a carriage return between the second and third rows.
TEST(HeroineTable, ReadsEveryColumnOfEachHeroine) {
    std::string error;
    auto t =
        HeroineTable::Parse("# comment\n\n" + kHeader + kRupina + kNerika + "\r\n" + kYunon, "h.tsv", &error);
    ASSERT_TRUE(t.has_value()) << error;
    ASSERT_EQ(t->all().size(), 3u);
    const Heroine* n = t->Find(2);
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->id, "nerika");
    EXPECT_EQ(n->name, "ねりか");
    EXPECT_EQ(n->figure, "Art/Chara/nerika");
    EXPECT_EQ(n->Portrait(), "Art/Chara/nerika/portrait");
    EXPECT_EQ(n->lines, "Lines/nerika");
    EXPECT_EQ(n->voiceSnapshot, "VoiceNerika");
    EXPECT_FLOAT_EQ(n->voiceVolume, 0.95f);
    EXPECT_FLOAT_EQ(n->voiceCutoff, 9000.0f);
    // Pointers are compared here, not contents: both lookups must lead to the same stored heroine.
    EXPECT_EQ(t->FindById("yunon"), t->Find(3));
    EXPECT_EQ(t->Find(4), nullptr);
    EXPECT_EQ(t->FindById("Rupina"), nullptr) << "ids are matched exactly";
}

TEST(HeroineTable, ABadTableIsRefusedWithFileLineAndField) {
    const std::pair<std::string, const char*> bad[] = {
        {"number\tid\n" + kRupina, "h.tsv:1: expected the header line"},
        {"", "h.tsv:0: no header line"},
        {kHeader + kRupina + kNerika, "h.tsv:3: expected the three heroines, found 2"},
        {kHeader + kRupina + kYunon + kNerika, "h.tsv:3: field number: expected 2, found \"3\""},
        {kHeader + "1\trupina\tるぴな\tArt/Chara/rupina\tLines/rupina\tVoiceRupina\t1\n" + kNerika + kYunon,
         "h.tsv:2: expected 8 tab-separated fields, found 7"},
        {kHeader + "1\t\tるぴな\tArt/Chara/rupina\tLines/rupina\tVoiceRupina\t1\t0\n" + kNerika + kYunon,
         "h.tsv:2: field id: empty"},
        {kHeader + "1\trupina\tるぴな\tArt/../../etc\tLines/rupina\tVoiceRupina\t1\t0\n" + kNerika + kYunon,
         "h.tsv:2: a resource path may not climb out"},
        {kHeader + "1\trupina\tるぴな\tArt/Chara/rupina\tLines/rupina\tVoiceRupina\tloud\t0\n" + kNerika +
             kYunon,
         "h.tsv:2: field voiceVolume: not a volume"},
        {kHeader + "1\trupina\tるぴな\tArt/Chara/rupina\tLines/rupina\tVoiceRupina\t1\t-5\n" + kNerika +
             kYunon,
         "h.tsv:2: field voiceCutoff"},
        {kHeader + kRupina + "2\trupina\tねりか\tArt/Chara/nerika\tLines/nerika\tVoiceNerika\t1\t0\n" +
             kYunon,
         "h.tsv:3: field id: \"rupina\" is used twice"},
        {kHeader + kRupina + kNerika + kYunon +
             "4\tmika\tみか\tArt/Chara/mika\tLines/mika\tVoiceMika\t1\t0\n",
         "h.tsv:5: more than the three heroines"},
    };
    for (const auto& [text, message] : bad) {
        std::string error;
        EXPECT_FALSE(HeroineTable::Parse(text, "h.tsv", &error).has_value()) << message;
        // Searching backwards from position 0 can match only at the very start, so this is a
        // prefix test and the rest of the message may be worded freely.
        EXPECT_EQ(error.rfind(message, 0), 0u) << "got: " << error;
    }
}

TEST(HeroineTable, TheShippedTableNamesResourcesThatExist) {
    test::Harness h;
    const HeroineTable& t = HeroineTable::Shipped();
    // A fatal check, because the loop below would pass without testing anything if the table were
    // empty.
    ASSERT_EQ(t.all().size(), 3u) << "read without a complaint (see the log)";
    for (const Heroine& heroine : t.all()) {
        SCOPED_TRACE(heroine.id);
        // The table holds paths without file endings, so the test adds them: the figure is a
        // folder with a figure.json in it, the portrait an .svg, the lines a .tsv.
        EXPECT_FALSE(platform::Resources::Resolve(heroine.figure + "/figure.json").empty());
        EXPECT_FALSE(platform::Resources::Resolve(heroine.Portrait() + ".svg").empty());
        EXPECT_FALSE(platform::Resources::Resolve(heroine.lines + ".tsv").empty());
        EXPECT_EQ(HeroineId(heroine.number), heroine.id);
    }
    EXPECT_EQ(HeroineId(0), "") << "no heroine 0";
}

}  // namespace
