/*
 * Turns scenario text into lines and fields and finds the lines the player could not carry out.
 * Check splits the lines into fields, has CommandOf classify each first field and CheckFields test
 * the line by itself, and then adds the one test that needs other lines, the jump's target.
 * SpokenLines walks the same fields to collect what needs a voice, and VoiceName derives the
 * clip's name from speaker and message alone. ParseList reads a separate tab-separated format and
 * shares only the line splitting, the number parsing and the quoting. No function keeps state
 * between calls.
 */
#include "story/scenario_reader.h"

#include <cmath>
#include <cstdio>
#include <map>

namespace scenario {

namespace {

// Compared byte for byte with the fields, so scenario text must use the same encoding as these
// literals. A figure command has no word here: its command word is the figure's own name, matched
// in CommandOf.
constexpr std::string_view kBackground = "背景";
constexpr std::string_view kBgm = "BGM";
constexpr std::string_view kSe = "SE";
constexpr std::string_view kChoice = "選択肢";
constexpr std::string_view kLine = "セリフ";
constexpr std::string_view kWait = "待機";
constexpr std::string_view kJump = "ジャンプ";
constexpr std::string_view kEffect = "エフェクト";

// Makes control characters visible in messages. A scenario line keeps its carriage return, so a
// last field that looks right but fails to match is shown with a trailing \r; a tab comes out as
// \x09.
std::string Quote(std::string_view s) {
    std::string out = "'";
    for (char c : s) {
        if (c == '\r') {
            out += "\\r";
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char buf[8];
            // The cast matters here and in the test above: where char is signed, the bytes of
            // Japanese text are negative and would otherwise count as control characters.
            std::snprintf(buf, sizeof buf, "\\x%02x", static_cast<unsigned char>(c));
            out += buf;
        } else {
            out += c;
        }
    }
    return out + "'";
}

// The count includes the command word: "SE needs 2 fields" means the word and one argument.
std::string Needs(std::string_view command, size_t fields) {
    return std::string(command) + " needs " + std::to_string(fields) + " fields";
}

// What is wrong with one line, or "" when the player can carry it out (the jump targets are
// checked by the caller, which sees the lines below).
std::string CheckFields(const std::vector<std::string>& f) {
    // SplitFields returns at least one field even for an empty line, which is what makes reading
    // f[0] valid here.
    const size_t n = f.size();
    const std::string& word = f[0];
    switch (CommandOf(word)) {
        case Command::None:
            return "";
        case Command::Unknown:
            return "unknown command " + Quote(word);
        case Command::Background:
        case Command::Se:
            // Only the field's presence is required: "SE#" has two fields, the second empty, and
            // passes.
            return n < 2 ? Needs(word, 2) : "";
        case Command::Bgm:
            if (n < 2) return Needs(word, 2);
            if (f[1] == "再生") return n < 3 ? "BGM#再生 needs a music name" : "";
            if (f[1] == "停止") return "";
            return "BGM expects 再生 or 停止, not " + Quote(f[1]);
        case Command::Figure: {
            if (n < 2) return Needs(word, 2);
            const std::string& what = f[1];
            if (what == "表示" || what == "非表示") return "";
            if (what == "移動") return n < 3 ? "移動 needs a trigger name" : "";
            if (what == "ポーズ" || what == "表情") {
                if (n < 3) return what + " needs a number";
                int v = 0;
                // The value is thrown away, as only its form matters here. "3" passes, "3\r" does
                // not, because ParseInt takes digits to the very end.
                return ParseInt(f[2], &v) ? "" : what + ": not a number: " + Quote(f[2]);
            }
            return word + " expects 表示, 非表示, 移動, ポーズ or 表情, not " + Quote(what);
        }
        case Command::Choice:
            if (n < 2) return Needs(word, 2);
            // Five fields are the command, 表示 and three labels. "選択肢#表示#A##" has exactly five,
            // with the last two labels empty.
            if (f[1] == "表示") return n < 5 ? "選択肢#表示 needs three labels (they may be empty)" : "";
            if (f[1] == "遷移") return n < 3 ? "選択肢#遷移 needs a label" : "";
            return "選択肢 expects 表示 or 遷移, not " + Quote(f[1]);
        case Command::Line:
            return n < 3 ? "セリフ needs a speaker and a line" : "";
        case Command::Wait: {
            if (n < 2) return Needs(word, 2);
            int v = 0;
            return ParseInt(f[1], &v) ? "" : "待機: not a number: " + Quote(f[1]);
        }
        case Command::Jump:
            if (n < 3) return "ジャンプ needs START or END and a label";
            // A START that passes here may still be refused: Check looks up its label afterwards,
            // relying on the three fields ensured above.
            if (f[1] == "START" || f[1] == "END") return "";
            return "ジャンプ expects START or END, not " + Quote(f[1]);
        case Command::Effect: {
            if (n < 2) return Needs(word, 2);
            const std::string& what = f[1];
            if (what == "フェードアウト" || what == "フェードイン") {
                // The fields are command, direction, kind, colour and duration. The kind in f[2]
                // is accepted as written; the colour and the duration are parsed.
                if (n < 5) return what + " needs a kind, a colour and a duration";
                int rgb[3];
                if (!ParseColor(f[3], rgb)) return what + ": not a colour R,G,B (0 to 255): " + Quote(f[3]);
                double t = 0;
                if (!ParseDecimal(f[4], &t) || t < 0) return what + ": not a duration: " + Quote(f[4]);
                return "";
            }
            if (what == "ステージエフェクト") {
                if (n < 3) return "ステージエフェクト needs a number";
                int v = 0;
                return ParseInt(f[2], &v) ? "" : "ステージエフェクト: not a number: " + Quote(f[2]);
            }
            return "エフェクト expects フェードアウト, フェードイン or ステージエフェクト, not " +
                   Quote(what);
        }
    }
    return "";
}

}  // namespace

std::vector<std::string> SplitLines(std::string_view text) {
    std::vector<std::string> lines;
    size_t start = 0;
    // An empty line in the middle is kept, so that indices stay in step with the file: "a\n\nb\n"
    // gives "a", "" and "b". After the last feed start equals the size and the loop ends.
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        lines.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

std::vector<std::string> SplitFields(std::string_view line) {
    std::vector<std::string> fields;
    size_t start = 0;
    while (true) {
        const size_t hash = line.find('#', start);
        // The rest of the line, even when empty, becomes the last field: "" gives one empty field
        // and "a#" gives "a" and "". Callers read field 0 without a size check because of this.
        if (hash == std::string_view::npos) {
            fields.emplace_back(line.substr(start));
            return fields;
        }
        fields.emplace_back(line.substr(start, hash - start));
        start = hash + 1;
    }
}

// On failure `out` is left untouched.
bool ParseInt(std::string_view text, int* out) {
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    // Refuses an empty text and a sign with no digit after it.
    if (i >= text.size()) return false;
    long long v = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        v = v * 10 + (text[i] - '0');
        // Testing after each digit keeps v small enough that the next multiplication cannot
        // overflow long long, however long the text. The negative side reaches one further:
        // "-2147483648" is accepted, "2147483648" is not.
        if (v > 2147483647LL + (negative ? 1 : 0)) return false;
    }
    *out = static_cast<int>(negative ? -v : v);
    return true;
}

// Takes neither an exponent nor a locale's decimal comma, and leaves `out` untouched on failure.
bool ParseDecimal(std::string_view text, double* out) {
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    double v = 0;
    int digits = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, ++digits) v = v * 10 + (text[i] - '0');
    if (i < text.size() && text[i] == '.') {
        ++i;
        double scale = 0.1;
        for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, ++digits) {
            // Each digit after the point weighs a tenth of the one before: "2.75" adds 7 * 0.1 and
            // then 5 * 0.01 to 2.
            v += (text[i] - '0') * scale;
            scale /= 10;
        }
    }
    // Digits are counted on both sides of the point, so "5." and ".5" pass while "." and "-" fail.
    // A digit string too long for a double becomes infinite and is refused.
    if (digits == 0 || i != text.size() || !std::isfinite(v)) return false;
    *out = negative ? -v : v;
    return true;
}

// Parts are stored as they are read, so after a failure rgb may be partly filled: "10,20,x" leaves
// the first two set.
bool ParseColor(std::string_view text, int rgb[3]) {
    size_t start = 0;
    for (int k = 0; k < 3; ++k) {
        // The last part runs to the end of the text, so a fourth value fails: "1,2,3,4" leaves
        // "3,4" for ParseInt.
        const size_t comma = k < 2 ? text.find(',', start) : text.size();
        if (comma == std::string_view::npos) return false;
        int v = 0;
        if (!ParseInt(text.substr(start, comma - start), &v) || v < 0 || v > 255) return false;
        rgb[k] = v;
        start = comma + 1;
    }
    return true;
}

int SpeakerFigure(std::string_view speaker) {
    if (speaker == "るぴな" || speaker == "？？？？") return 1;
    if (speaker == "ねりか" || speaker == "？？？") return 2;
    if (speaker == "ゆのん" || speaker == "？？") return 3;
    return 0;
}

const char* FigureVoiceName(int figure) {
    switch (figure) {
        case 1:
            return "rupina";
        case 2:
            return "nerika";
        case 3:
            return "yunon";
        default:
            return "";
    }
}

std::string VoiceName(std::string_view speaker, std::string_view message) {
    const int figure = SpeakerFigure(speaker);
    if (figure == 0) return "";
    // Each byte is XORed in and the product wraps modulo 2^64. The start value, the multiplier and
    // the "#" between the parts all shape the clip's name: changing one renames every clip and
    // parts the player from clips already generated.
    uint64_t h = 1469598103934665603ULL;
    auto mix = [&h](std::string_view s) {
        for (unsigned char c : s) {
            h ^= c;
            h *= 1099511628211ULL;
        }
    };
    // The figure's voice name is hashed, not the speaker as written, so "？？？？" and "るぴな" saying
    // the same message share one clip.
    mix(FigureVoiceName(figure));
    mix("#");
    mix(message);
    char buf[40];
    // The hash is padded to 16 hex digits, so the longest name takes 29 characters and fits the
    // buffer with its terminator.
    std::snprintf(buf, sizeof buf, "Story/%s_%016llx", FigureVoiceName(figure),
                  static_cast<unsigned long long>(h));
    return buf;
}

Command CommandOf(std::string_view w) {
    // Only a truly empty word is None. A line holding just a carriage return is Unknown and gets
    // reported.
    if (w.empty()) return Command::None;
    if (w == kBackground) return Command::Background;
    if (w == kBgm) return Command::Bgm;
    if (w == kSe) return Command::Se;
    // The question-mark speakers are missing on purpose of the comparison: SpeakerFigure knows
    // them as speakers, but as a command word "？？" is Unknown.
    if (w == "るぴな" || w == "ねりか" || w == "ゆのん") return Command::Figure;
    if (w == kChoice) return Command::Choice;
    if (w == kLine) return Command::Line;
    if (w == kWait) return Command::Wait;
    if (w == kJump) return Command::Jump;
    if (w == kEffect) return Command::Effect;
    return Command::Unknown;
}

bool IsBranchTarget(const std::vector<std::string>& f, std::string_view label) {
    // The size test must come first, as the next line reads f[1] as well.
    if (f.size() < 3 || f[2] != label) return false;
    return (f[0] == kChoice && f[1] == "遷移") || (f[0] == kJump && f[1] == "END");
}

std::vector<Problem> Check(const std::vector<std::string>& lines, std::vector<bool>* bad) {
    std::vector<Problem> problems;
    if (bad != nullptr) bad->assign(lines.size(), false);
    std::vector<std::vector<std::string>> fields;
    fields.reserve(lines.size());
    for (const std::string& l : lines) fields.push_back(SplitFields(l));
    // The last branch target of each label, so that a jump's target is found in one pass whatever
    // the file's size.
    std::map<std::string, size_t> lastTarget;
    // A later target overwrites an earlier one, leaving the greatest index. Passing the line's own
    // field 2 as the label reduces IsBranchTarget to a test of the line's kind.
    for (size_t i = 0; i < fields.size(); ++i)
        if (fields[i].size() >= 3 && IsBranchTarget(fields[i], fields[i][2])) lastTarget[fields[i][2]] = i;
    for (size_t i = 0; i < lines.size(); ++i) {
        std::string what = CheckFields(fields[i]);
        // An empty `what` proves that a jump has its three fields. With targets of L at indices 2
        // and 8, a jump at 5 passes since 8 lies below it, and a jump at 9 is reported.
        if (what.empty() && fields[i][0] == kJump && fields[i][1] == "START") {
            const auto it = lastTarget.find(fields[i][2]);
            if (it == lastTarget.end() || it->second <= i)
                what = "ジャンプ to " + Quote(fields[i][2]) + ", which has no target below";
        }
        if (what.empty()) continue;
        problems.push_back({static_cast<int>(i) + 1, std::move(what)});
        if (bad != nullptr) (*bad)[i] = true;
    }
    return problems;
}

std::vector<SpokenLine> SpokenLines(const std::vector<std::string>& lines) {
    std::vector<SpokenLine> out;
    for (size_t i = 0; i < lines.size(); ++i) {
        std::vector<std::string> f = SplitFields(lines[i]);
        if (f[0] != kLine || f.size() < 3) continue;
        const int figure = SpeakerFigure(f[1]);
        // Speakers without a voice and empty messages are left out, so the result can be shorter
        // than the number of line commands.
        if (figure == 0 || f[2].empty()) continue;
        SpokenLine s;
        s.line = static_cast<int>(i) + 1;
        s.figure = figure;
        s.speaker = f[1];
        s.message = f[2];
        // An empty field 3 counts as no reading. VoiceName hashes the message, so changing only
        // the reading keeps the clip's name.
        s.reading = f.size() >= 4 && !f[3].empty() ? f[3] : f[2];
        out.push_back(std::move(s));
    }
    return out;
}

std::vector<ListEntry> ParseList(std::string_view text, std::vector<Problem>* problems) {
    std::vector<ListEntry> out;
    const std::vector<std::string> lines = SplitLines(text);
    for (size_t i = 0; i < lines.size(); ++i) {
        std::string line = lines[i];
        // Unlike scenario lines, list rows lose their carriage return, which would otherwise end
        // up in the title or the file name.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#' || line.rfind("number\t", 0) == 0) continue;
        std::vector<std::string> cells;
        size_t start = 0;
        while (true) {
            const size_t tab = line.find('\t', start);
            cells.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
            if (tab == std::string::npos) break;
            start = tab + 1;
        }
        ListEntry e;
        std::string what;
        if (cells.size() < 2) {
            // Two cells are enough: the title is optional and stays empty when absent.
            what = "expected number<TAB>file<TAB>title";
        } else if (!ParseInt(cells[0], &e.scenarioNumber) || e.scenarioNumber < 0) {
            what = "not a scenario number: " + Quote(cells[0]);
        } else if (cells[1].empty() || cells[1].find('/') != std::string::npos ||
                   cells[1].find("..") != std::string::npos) {
            // The name must stay a plain one within its directory, so any "/" or ".." refuses the
            // row, even in "a..b".
            what = "not a file name: " + Quote(cells[1]);
        }
        if (!what.empty()) {
            // The number counts skipped lines too, so it matches the file. Reading goes on with
            // the next row.
            if (problems != nullptr) problems->push_back({static_cast<int>(i) + 1, what});
            continue;
        }
        e.file = cells[1];
        if (cells.size() >= 3) e.title = cells[2];
        out.push_back(std::move(e));
    }
    return out;
}

}  // namespace scenario
