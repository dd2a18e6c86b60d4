#include "platform/text_layout.h"

#include <string>

namespace platform {
namespace {

struct Char {
    char32_t code;
    std::string_view bytes;
};

std::vector<Char> Decode(std::string_view s) {
    std::vector<Char> out;
    for (size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
        if (i + len > s.size()) len = s.size() - i;
        char32_t code = len == 1 ? c : c & (0x7F >> len);
        for (size_t k = 1; k < len; ++k) code = (code << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        out.push_back({code, s.substr(i, len)});
        i += len;
    }
    return out;
}

// Characters that may not begin a line: closing brackets and punctuation, small kana, the
// prolonged sound mark, iteration marks.
bool NoLineStart(char32_t c) {
    static constexpr std::u32string_view kList =
        U"、。，．・：；？！ー―‐〜～…‥）〕］｝〉》」』】〙〗〟’”｠»ヽヾゝゞ々〻"
        U"ぁぃぅぇぉっゃゅょゎゕゖァィゥェォッャュョヮヵヶㇰㇱㇲㇳㇴㇵㇶㇷㇸㇹㇺㇻㇼㇽㇾㇿ"
        U"゛゜)]},.:;?!%";
    return kList.find(c) != std::u32string_view::npos;
}

// Characters that may not end a line: opening brackets.
bool NoLineEnd(char32_t c) {
    static constexpr std::u32string_view kList = U"（〔［｛〈《「『【〘〖〝‘“｟«([{";
    return kList.find(c) != std::u32string_view::npos;
}

// Latin spaces; the ideographic space is a Japanese character like any other.
bool IsSpace(char32_t c) {
    return c == ' ' || c == '\t';
}

// A piece that is never broken inside (a word, one Japanese character with the punctuation that
// must stay with it), or a run of spaces.
struct Unit {
    std::string text;
    bool space = false;
    bool latinWord = false;
};

std::vector<Unit> Units(const std::vector<Char>& chars) {
    std::vector<Unit> units;
    bool glueNext = false;  // the last unit ended with an opening bracket
    for (size_t i = 0; i < chars.size(); ++i) {
        const Char& ch = chars[i];
        if (IsSpace(ch.code)) {
            if (!units.empty() && units.back().space)
                units.back().text += ch.bytes;
            else
                units.push_back({std::string(ch.bytes), true, false});
            glueNext = false;
            continue;
        }
        const bool anywhere = IsBreakAnywhere(ch.code);
        const bool glue = !units.empty() && !units.back().space &&
                          (glueNext || NoLineStart(ch.code) || (!anywhere && units.back().latinWord));
        if (glue) {
            units.back().text += ch.bytes;
            // A Latin letter after a glued Japanese mark keeps the unit Latin-like no longer.
            if (anywhere) units.back().latinWord = false;
        } else {
            units.push_back({std::string(ch.bytes), false, !anywhere});
        }
        glueNext = NoLineEnd(ch.code);
    }
    return units;
}

void TrimTrailingSpaces(std::string& s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.pop_back();
}

void WrapParagraph(std::string_view para, float maxWidth, const MeasureText& measure,
                   std::vector<std::string>& lines) {
    std::string line;
    bool continuation = false;  // the line began at a wrap (its leading spaces are dropped)
    auto flush = [&] {
        TrimTrailingSpaces(line);
        lines.push_back(std::move(line));
        line.clear();
        continuation = true;
    };
    for (const Unit& u : Units(Decode(para))) {
        if (u.space) {
            if (!line.empty() || !continuation) line += u.text;
            continue;
        }
        if (measure(line + u.text) <= maxWidth) {
            line += u.text;
            continue;
        }
        std::string trimmed = line;
        TrimTrailingSpaces(trimmed);
        if (!trimmed.empty()) {
            flush();
            if (measure(u.text) <= maxWidth) {
                line = u.text;
                continue;
            }
        }
        // The unit alone is wider than a line: break it between its characters, but still never
        // before a closing mark (it hangs past the edge instead).
        line.clear();
        for (const Char& ch : Decode(u.text)) {
            if (!line.empty() && !NoLineStart(ch.code) && measure(line + std::string(ch.bytes)) > maxWidth)
                flush();
            line += ch.bytes;
        }
    }
    TrimTrailingSpaces(line);
    lines.push_back(std::move(line));
}

}  // namespace

bool IsBreakAnywhere(char32_t c) {
    return (c >= 0x2E80 && c <= 0x2FDF) ||             // CJK radicals
           (c >= 0x3000 && c <= 0x303F) ||             // CJK symbols and punctuation
           (c >= 0x3040 && c <= 0x30FF) ||             // hiragana, katakana
           (c >= 0x31F0 && c <= 0x31FF) ||             // katakana phonetic extensions
           (c >= 0x3200 && c <= 0x33FF) ||             // enclosed letters, compatibility
           (c >= 0x3400 && c <= 0x4DBF) ||             // kanji extension A
           (c >= 0x4E00 && c <= 0x9FFF) ||             // kanji
           (c >= 0xF900 && c <= 0xFAFF) ||             // compatibility kanji
           (c >= 0xFE30 && c <= 0xFE4F) ||             // compatibility forms
           (c >= 0xFF00 && c <= 0xFFEF) ||             // full-width and half-width forms
           (c >= 0x20000 && c <= 0x3FFFF) ||           // kanji beyond the basic plane
           c == 0x2026 || c == 0x2025 || c == 0x2015;  // ellipses, horizontal bar
}

std::vector<std::string> WrapText(std::string_view text, float maxWidth, bool wrap,
                                  const MeasureText& measure) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (true) {
        size_t nl = text.find('\n', start);
        std::string_view para =
            text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
        if (!para.empty() && para.back() == '\r') para.remove_suffix(1);
        if (wrap && maxWidth > 0)
            WrapParagraph(para, maxWidth, measure, lines);
        else
            lines.emplace_back(para);
        if (nl == std::string_view::npos) break;
        start = nl + 1;
    }
    return lines;
}

}  // namespace platform
