/*
 * Turns a heroine's tab-separated lines into a MessageSet and hands out each heroine's set on
 * demand. The name functions tie the words of the file to the lists and stages, and Parse uses
 * them on each row, giving up at the first bad one. ForHeroine takes the path from the heroine
 * table, reads and parses the file on the first request, and keeps the result in a service of the
 * running game, so later calls get the same set.
 */
#include "tables/message_set.h"

#include <array>
#include <map>
#include <memory>
#include <sstream>

#include "platform/engine.h"
#include "platform/files.h"
#include "platform/log.h"
#include "platform/resources.h"
#include "platform/tsv.h"
#include "tables/heroines.h"

// Returns copies, so a change to the result does not reach the lists of the set.
std::vector<MessageKind> MessageSet::AllList() const {
    std::vector<MessageKind> all;
    for (const auto* list :
         {&puzzleStart, &waitRandom, &deleteMarkBest, &deleteMarkGreat, &deleteMarkAll, &popBomb, &popBlocker,
          &puzzleFinish, &positiveHappening, &negativeHappening, &other})
        all.insert(all.end(), list->begin(), list->end());
    return all;
}

namespace message_set {
namespace {

// Indexed by the number of the StageType, so the order must follow the enum; StageName and
// StageFromName both rely on it.
constexpr std::array<const char*, 9> kStageNames = {"All",
                                                    "School_Gym",
                                                    "School_Library",
                                                    "School_Rooftop",
                                                    "School_Classroom",
                                                    "School_MainGate",
                                                    "Town_Dwontown",
                                                    "Town_SchoolRoute",
                                                    "Town_AmusementPark"};

// Parse compares the split header with this and takes the field count of each row from its size.
// The rows are read by position, so a change of order here needs the same change in Parse.
const std::vector<std::string> kColumns = {"list",      "stage",   "threshold", "voice",
                                           "animation", "message", "reading"};

// Allows 1 to 64 characters out of a-z, 0-9 and the underscore. Dots, slashes and spaces are out,
// so the name stays a plain clip name below the voice folder.
bool IsVoiceName(const std::string& s) {
    if (s.empty() || s.size() > 64) return false;
    for (char c : s)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) return false;
    return true;
}

// Reads settings separated by blanks: "A=1 B=2" gives two entries in that order. "-" gives an
// empty list, which is a success; nothing is returned only on an error, with the reason in `why`.
std::optional<std::vector<AnimationSetting>> ParseAnimation(const std::string& field, std::string* why) {
    std::vector<AnimationSetting> out;
    if (field == "-") return out;
    std::istringstream in(field);
    std::string item;
    while (in >> item) {
        const size_t eq = item.find('=');
        AnimationSetting s;
        s.paramaterName = eq == std::string::npos ? "" : item.substr(0, eq);
        // Without '=' the name is left empty, so the first test catches both "A" and "=1", and the
        // number is parsed only when there is a '=' to start after.
        if (s.paramaterName.empty() || !platform::tsv::ParseInt(item.substr(eq + 1), s.paramaterNum)) {
            *why = "animation \"" + item + "\" is not NAME=NUMBER";
            return std::nullopt;
        }
        out.push_back(std::move(s));
    }
    // Reached with no entries only when the field is empty or all blanks; having no animation must
    // be written out as "-".
    if (out.empty()) *why = "animation is empty (write \"-\" for none)";
    return out.empty() ? std::nullopt : std::optional(out);
}

}  // namespace

const std::vector<std::string>& ListNames() {
    static const std::vector<std::string> names = {
        "puzzleStart", "waitRandom",   "deleteMarkBest",    "deleteMarkGreat",   "deleteMarkAll", "popBomb",
        "popBlocker",  "puzzleFinish", "positiveHappening", "negativeHappening", "other"};
    return names;
}

// Returns a pointer into `set`, valid as long as that set lives, or null for an unknown name. The
// array must keep the order of ListNames, because the index found there picks the list here.
std::vector<MessageKind>* List(MessageSet& set, std::string_view name) {
    std::vector<MessageKind>* lists[] = {&set.puzzleStart,       &set.waitRandom,    &set.deleteMarkBest,
                                         &set.deleteMarkGreat,   &set.deleteMarkAll, &set.popBomb,
                                         &set.popBlocker,        &set.puzzleFinish,  &set.positiveHappening,
                                         &set.negativeHappening, &set.other};
    const auto& names = ListNames();
    for (size_t i = 0; i < names.size(); ++i)
        if (names[i] == name) return lists[i];
    return nullptr;
}

const char* StageName(StageType stage) {
    // A negative value becomes a very large index in the cast, so one comparison covers both ends
    // of the range.
    const auto i = static_cast<size_t>(stage);
    return i < kStageNames.size() ? kStageNames[i] : "All";
}

std::optional<StageType> StageFromName(std::string_view name) {
    for (size_t i = 0; i < kStageNames.size(); ++i)
        if (name == kStageNames[i]) return static_cast<StageType>(i);
    return std::nullopt;
}

// `voices` may be null; otherwise it receives the clip name and reading of each accepted row. It
// is appended to as the rows are read, so after a failure it still holds those that came before
// the bad line.
std::optional<MessageSet> Parse(const std::string& text, const std::string& file, std::string* error,
                                std::vector<VoiceRow>* voices) {
    MessageSet set;
    std::istringstream in(text);
    std::string line;
    int lineNo = 0;
    bool header = false;
    // Maps each voice to the line that used it first, across all lists of the file.
    std::map<std::string, int> voiceLines;
    auto fail = [&](const std::string& why) -> std::optional<MessageSet> {
        if (error != nullptr) *error = file + ":" + std::to_string(lineNo) + ": " + why;
        return std::nullopt;
    };
    while (std::getline(in, line)) {
        ++lineNo;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        const std::vector<std::string> f = platform::tsv::SplitTabs(line);
        if (!header) {
            if (f != kColumns)
                return fail("expected the header \"list stage threshold voice animation message reading\"");
            header = true;
            continue;
        }
        if (f.size() != kColumns.size())
            return fail("expected " + std::to_string(kColumns.size()) + " fields, found " +
                        std::to_string(f.size()));
        // The row is added to this list only at the end of the loop, once its fields have passed.
        std::vector<MessageKind>* list = List(set, f[0]);
        if (list == nullptr) return fail("unknown list \"" + f[0] + "\"");
        MessageKind kind;
        auto stage = StageFromName(f[1]);
        if (!stage) return fail("unknown stage \"" + f[1] + "\"");
        kind.stageType = *stage;
        if (!platform::tsv::ParseInt(f[2], kind.lovePointFlag) || kind.lovePointFlag < 0)
            return fail("threshold \"" + f[2] + "\" is not a score");
        if (!IsVoiceName(f[3])) return fail("voice \"" + f[3] + "\" is not a clip name (a-z, 0-9, _)");
        if (auto [it, fresh] = voiceLines.emplace(f[3], lineNo); !fresh)
            return fail("voice \"" + f[3] + "\" is used on line " + std::to_string(it->second) + " too");
        kind.voiceFileName = f[3];
        std::string why;
        auto animation = ParseAnimation(f[4], &why);
        if (!animation) return fail(why);
        kind.animationSetting = std::move(*animation);
        if (f[5].empty()) return fail("the message is empty");
        if (f[6].empty()) return fail("the reading is empty");
        kind.message = f[5];
        // The reading is required in each row but is not part of MessageKind; it leaves this
        // function only through `voices`.
        if (voices != nullptr) voices->push_back({f[3], f[6]});
        list->push_back(std::move(kind));
    }
    if (!header) return fail("no header line");
    return set;
}

namespace {
// The heroines' lines as one running game read them, by heroine number (a service of its engine).
struct LoadedLines {
    // Indexed directly by heroine number, so slot 0 stays unused. A null slot means that heroine's
    // lines have not been asked for yet.
    std::array<std::unique_ptr<MessageSet>, 4> sets;
};
}  // namespace

const MessageSet& ForHeroine(int chara) {
    static const MessageSet empty;
    const std::string lines = HeroineLines(chara);
    // The range is checked before `chara` is used as an index. An empty path also covers a heroine
    // table that could not be read.
    if (lines.empty() || chara < 1 || chara > 3) return empty;
    auto& slot = platform::Game().Service<LoadedLines>().sets[static_cast<size_t>(chara)];
    if (!slot) {
        // The slot gets an empty set before the file is tried. If reading or parsing fails it
        // stays that way, so the failure is logged once and later calls do not try again.
        slot = std::make_unique<MessageSet>();
        const std::string path = lines + ".tsv";
        const std::string file = platform::Resources::Resolve(path);
        // An empty resolved path is treated as a missing file and is not opened.
        if (auto text = file.empty() ? std::nullopt : platform::ReadWholeFile(file)) {
            std::string error;
            if (auto set = Parse(*text, path, &error))
                *slot = std::move(*set);
            else
                platform::Log("Lines: " + error);
        } else {
            platform::Log("Lines: " + path + " is missing; the heroine says nothing");
        }
    }
    return *slot;
}

}  // namespace message_set
