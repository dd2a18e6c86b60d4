// Line breaking of labels: Japanese anywhere (with its punctuation rules), Latin at spaces.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/text_layout.h"

using namespace platform;

namespace {

// A fixed-pitch measure: half-width characters 1 column, Japanese ones 2.
float Columns(std::string_view s) {
    float w = 0;
    for (size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        // The lead byte gives the UTF-8 length: below 0x80 is one byte, the bit pattern 110 means
        // two, 1110 means three, and the rest count as four. あ begins with 0xE3, whose upper half
        // is 14, so it takes three bytes and 2 columns. The text must start on a character
        // boundary, as a continuation byte would be taken for a four-byte lead.
        size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : 4;
        w += len == 1 ? 1 : 2;
        i += len;
    }
    return w;
}

std::string Join(const std::vector<std::string>& lines) {
    std::string out;
    // The separator goes between lines only, so an empty line shows up as two bars in a row.
    for (size_t i = 0; i < lines.size(); ++i) out += (i ? "|" : "") + lines[i];
    return out;
}

TEST(TextLayout, BreaksJapaneseAnywhereAndLatinAtSpaces) {
    struct Case {
        const char* name;
        const char* text;
        float width;
        const char* lines;  // joined by '|'
    };
    // Widths are in columns, so 6 holds three kana. In あいう。えお the first three fill the line, but
    // the full stop may not start the next one, so う moves down with it. With っ、 two such
    // characters follow each other, and the break moves back before い. A lone あ。 at width 2 has
    // nothing to move down, so the mark hangs out to 4 columns.
    const Case cases[] = {
        {"kana break between any two", "あいうえおかきくけこ", 8, "あいうえ|おかきく|けこ"},
        {"Latin words stay whole", "the quick brown fox", 10, "the quick|brown fox"},
        {"spaces at a wrap are dropped", "aaa bbb", 4, "aaa|bbb"},
        {"Latin word inside Japanese moves whole", "日本語とEnglishの混在", 10, "日本語と|Englishの|混在"},
        {"full stop never starts a line", "あいう。えお", 6, "あい|う。え|お"},
        {"comma and small kana stay with the character before", "あいっ、う", 6, "あ|いっ、|う"},
        {"a closing mark hangs rather than start a line", "あ。", 2, "あ。"},
        {"opening bracket never ends a line", "あい「うえ」お", 6, "あい|「う|え」お"},
        {"a word wider than the line breaks between letters", "abcdefghijkl", 5, "abcde|fghij|kl"},
        {"explicit newlines always break", "一行目\n二行目", 100, "一行目|二行目"},
        {"a blank line stays", "上\n\n下", 100, "上||下"},
        {"text that fits is one line", "ぴったり", 8, "ぴったり"},
        {"leading spaces of a paragraph are kept", "  字下げ", 20, "  字下げ"},
    };
    for (const Case& c : cases) EXPECT_EQ(Join(WrapText(c.text, c.width, true, Columns)), c.lines) << c.name;
}

TEST(TextLayout, WithoutWrappingOnlyNewlinesBreak) {
    EXPECT_EQ(Join(WrapText("とても長い一行の文章です", 4, false, Columns)), "とても長い一行の文章です")
        << "no wrap: a long line stays whole";
    EXPECT_EQ(Join(WrapText("a\r\nb", 4, false, Columns)), "a|b") << "CRLF counts as one newline";
}

TEST(TextLayout, NoLineIsWiderThanTheWidthUnlessOneCharacterIs) {
    const std::string text =
        "この文章は、折り返しの試験です。English words and 日本語が混ざっても（括弧）「かぎ」も大丈夫！";
    // The odd widths leave a spare column beside two-column characters, and at 6 the seven-letter
    // "English" has to be split.
    for (float width : {6.0f, 9.0f, 13.0f, 20.0f}) {
        auto lines = WrapText(text, width, true, Columns);
        std::string joined;
        for (const auto& l : lines) {
            EXPECT_LE(Columns(l), width) << "width " << width << ": line '" << l << "'";
            joined += l;
        }
        std::string compact;
        // Wrapping may drop spaces at a break, so both sides are compared without them. Filtering
        // by byte is sound because 0x20 does not occur inside a multi-byte UTF-8 character.
        for (char ch : text)
            if (ch != ' ') compact += ch;
        std::string joinedCompact;
        for (char ch : joined)
            if (ch != ' ') joinedCompact += ch;
        EXPECT_EQ(joinedCompact, compact) << "width " << width << ": no character lost";
    }
    // Not even one character fits here, yet each line must take one, or the wrapping would make no
    // progress.
    EXPECT_EQ(Join(WrapText("漢字", 1, true, Columns)), "漢|字")
        << "characters wider than the line get a line each";
}

}  // namespace
