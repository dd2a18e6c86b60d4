/*
 * Turns the reward tables' tab-separated text into RewordSetting objects and refuses a table at
 * its first malformed row. LoadAll builds a path per heroine with PathOf, and Load finds and reads
 * the file, passes the text to Parse and then loads the pictures the rows name. Parse itself
 * touches no files: it keeps only image paths, so it can check plain text alone. Uniqueness of ids
 * is checked twice, inside one table by Parse and across several by CheckUniqueIds, which the
 * loaders do not call.
 */
#include "tables/reword_setting.h"

#include <charconv>
#include <cmath>
#include <map>
#include <sstream>

#include "platform/files.h"
#include "platform/log.h"
#include "platform/tsv.h"
#include "tables/heroines.h"

namespace RewardTables {
namespace {

using platform::tsv::ParseFloat;
using platform::tsv::ParseInt;
using platform::tsv::SplitTabs;

// Compared with the whole line, so a renamed, missing or reordered column is refused before a row
// can be read into the wrong fields.
const char* const kHeader = "id\tscore\ttype\tvalue\tplayFlag\timage\ttext";

struct TypeName {
    const char* name;
    rewordType type;
};
// Spelling and case must match the file exactly. A new reward type needs a row here, a case in
// CheckValue and its name in Parse's error text.
constexpr TypeName kTypes[] = {
    {"Heart", rewordType::Heart},   {"ScoreUp", rewordType::ScoreUp}, {"ComboUp", rewordType::ComboUp},
    {"Ticket", rewordType::Ticket}, {"Story", rewordType::Story},     {"CG", rewordType::CG},
    {"Icon", rewordType::Icon},
};

bool IsWhole(float v) {
    return std::floor(v) == v;
}

// What a value must be for its type; empty when it fits.
std::string CheckValue(rewordType t, float v) {
    // The value is a float for the sake of ComboUp, so the other types need the IsWhole test: 2.5
    // passes as a number but is refused as a Heart value.
    switch (t) {
        case rewordType::Heart:
            return IsWhole(v) && v >= 1 && v <= 5 ? ""
                                                  : "a Heart value is a whole number of hearts from 1 to 5";
        case rewordType::ScoreUp:
            return IsWhole(v) && v >= 1 && v <= 1000
                       ? ""
                       : "a ScoreUp value is whole base-score points from 1 to 1000";
        case rewordType::ComboUp:
            return v > 0 && v <= 1 ? ""
                                   : "a ComboUp value is a combo rate above 0 and at most 1 (0.05 = 5 %)";
        case rewordType::Ticket:
            return IsWhole(v) && v >= 1 && v <= 1000
                       ? ""
                       : "a Ticket value is a whole number of tickets from 1 to 1000";
        case rewordType::Story:
            return IsWhole(v) && v >= 1 && v <= 9999 ? "" : "a Story value is a scenario number from 1";
        case rewordType::CG:
            return IsWhole(v) && v >= 0 ? "" : "a CG value is a whole picture number from 0";
        case rewordType::Icon:
            return IsWhole(v) && v >= 1 && v <= 53 ? "" : "an Icon value is an icon id from 1 to 53";
    }
    return "unknown type";
}

}  // namespace

// The empty result for an unknown heroine has to be tested before joining, or the prefix and
// suffix would still form a plausible path.
std::string PathOf(int heroine, RewardTableKind kind) {
    const std::string id = HeroineId(heroine);
    if (id.empty()) return {};
    return "Tables/Reward_" + id + (kind == RewardTableKind::Sum ? "_Sum" : "_High");
}

std::optional<RewordSetting> Parse(const std::string& text, const std::string& fileName, std::string* error) {
    // Fills in the error and gives the empty result in one step, so each check can return it
    // directly. The caller may pass a null error.
    auto fail = [&](int line, const std::string& what) -> std::optional<RewordSetting> {
        if (error != nullptr) *error = fileName + ":" + std::to_string(line) + ": " + what;
        return std::nullopt;
    };
    RewordSetting table;
    std::istringstream in(text);
    std::string line;
    int lineNo = 0;
    bool headerSeen = false;
    // Below the lowest score allowed, so a first row with threshold 0 passes the order check.
    int lastScore = -1;
    std::map<int, int> idLines;
    while (std::getline(in, line)) {
        ++lineNo;
        // getline removes only the line feed; a file with Windows line ends would otherwise fail
        // the header comparison and carry the return character into the last field.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // A UTF-8 byte order mark can stand only at the very start. It must go before the comment
        // and header tests, which look at the first characters.
        if (lineNo == 1 && line.rfind("\xEF\xBB\xBF", 0) == 0) line.erase(0, 3);
        if (line.empty() || line[0] == '#') continue;
        if (!headerSeen) {
            if (line != kHeader)
                return fail(lineNo,
                            std::string("expected the header line \"") + kHeader + "\" (tab-separated)");
            headerSeen = true;
            continue;
        }
        auto f = SplitTabs(line);
        // Checked before any field is indexed; the code below relies on f[0] to f[6] being there.
        if (f.size() != 7)
            return fail(lineNo, "expected 7 tab-separated fields, found " + std::to_string(f.size()));
        EventStatus e;
        if (!ParseInt(f[0], e._eventId) || e._eventId < 0)
            return fail(lineNo, "field id: not a reward id: \"" + f[0] + "\"");
        // Id 0 marks an untracked reward and may repeat, so it is never entered in idLines.
        if (e._eventId != 0) {
            if (auto it = idLines.find(e._eventId); it != idLines.end())
                return fail(lineNo,
                            "field id: " + f[0] + " is already used on line " + std::to_string(it->second));
            idLines[e._eventId] = lineNo;
        }
        if (!ParseInt(f[1], e._necessaryScore) || e._necessaryScore < 0)
            return fail(lineNo, "field score: not a score: \"" + f[1] + "\"");
        // Equal thresholds are allowed, falling ones are not: 100, 100, 200 passes, while 100, 50
        // stops at the second row.
        if (e._necessaryScore < lastScore)
            return fail(lineNo, "field score: " + f[1] + " is below the threshold before it (" +
                                    std::to_string(lastScore) + ")");
        lastScore = e._necessaryScore;
        bool typeFound = false;
        for (const auto& t : kTypes)
            if (f[2] == t.name) {
                e._rewordType = t.type;
                typeFound = true;
            }
        if (!typeFound)
            return fail(lineNo, "field type: unknown reward type \"" + f[2] +
                                    "\" (Heart, ScoreUp, ComboUp, Ticket, Story, CG, Icon)");
        if (!ParseFloat(f[3], e.value)) return fail(lineNo, "field value: not a number: \"" + f[3] + "\"");
        // Needs the type found above, since the same number can fit one type and not another: 0 is
        // a valid CG value but not a valid Icon value.
        if (std::string why = CheckValue(e._rewordType, e.value); !why.empty())
            return fail(lineNo, "field value: " + why);
        if (f[4] == "true" || f[4] == "1")
            e.playFlag = true;
        else if (f[4] == "false" || f[4] == "0")
            e.playFlag = false;
        else
            return fail(lineNo, "field playFlag: expected true or false: \"" + f[4] + "\"");
        // A dash leaves the path empty. Otherwise only the path is stored here, and Load replaces
        // it with the loaded sprite.
        if (f[5] != "-") {
            if (f[5].empty() || f[5].find("..") != std::string::npos || f[5][0] == '/')
                return fail(lineNo, "field image: expected a resource path such as Art/Icons/Icon_1, or -");
            e.image.path = f[5];
        }
        if (f[6].empty()) return fail(lineNo, "field text: empty");
        e.rewordText = f[6];
        table.events.push_back(std::move(e));
    }
    // Reached when the text is empty or holds nothing but blank and comment lines; the line number
    // is then the last one read, or 0 for empty text. A header without rows is a valid, empty
    // table.
    if (!headerSeen) return fail(lineNo, std::string("no header line \"") + kHeader + "\"");
    return table;
}

std::optional<RewordSetting> Load(const std::string& resourcePath, std::string* error) {
    std::string file = platform::Resources::Resolve(resourcePath + ".tsv");
    if (file.empty()) {
        if (error != nullptr) *error = resourcePath + ".tsv: no such resource";
        return std::nullopt;
    }
    auto text = platform::ReadWholeFile(file);
    if (!text) {
        if (error != nullptr) *error = file + ": cannot be read";
        return std::nullopt;
    }
    // Errors name the resource path rather than the resolved file, so they read the same wherever
    // the resources lie.
    auto table = Parse(*text, resourcePath + ".tsv", error);
    if (table)
        for (auto& e : table->events)
            if (e.image) e.image = platform::Resources::LoadSprite(e.image.path);
    return table;
}

std::vector<RewordSetting> LoadAll(RewardTableKind kind) {
    // Four slots let the heroine number 1 to 3 serve as the index. A table that fails keeps its
    // default empty entry, so the others stay usable.
    std::vector<RewordSetting> out(4);
    for (int h = 1; h <= 3; ++h) {
        std::string error;
        auto t = Load(PathOf(h, kind), &error);
        if (t)
            out[static_cast<size_t>(h)] = std::move(*t);
        else
            platform::Log("Reward table: " + error);
    }
    return out;
}

bool CheckUniqueIds(const std::vector<std::pair<std::string, RewordSetting>>& tables, std::string* error) {
    std::map<int, std::string> seen;
    for (const auto& [name, table] : tables)
        for (size_t i = 0; i < table.events.size(); ++i) {
            int id = table.events[i]._eventId;
            if (id == 0) continue;
            std::string here = name + " entry " + std::to_string(i + 1);
            // emplace leaves an existing entry alone, so it->second still names the first place
            // the id was used. Entries count from 1 and skip comments and the header, so they are
            // not file line numbers.
            auto [it, inserted] = seen.emplace(id, here);
            if (!inserted) {
                if (error != nullptr)
                    *error =
                        "reward id " + std::to_string(id) + " is used in " + it->second + " and in " + here;
                return false;
            }
        }
    return true;
}

}  // namespace RewardTables
