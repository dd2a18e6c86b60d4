/*
 * Reads the icon table from tab-separated text into IconSetting. Parse goes through it once,
 * expecting a line of first icon ids, then an exact header, then one row per icon, and gives up at
 * the first bad line, so a caller gets a full table or nothing. Load fetches the text and hands it
 * to Parse, and Instance keeps one result for the whole run.
 */
#include "puzzle/icon_setting.h"

#include <charconv>
#include <set>
#include <sstream>

#include "platform/log.h"
#include "platform/tsv.h"

namespace {

using platform::tsv::ParseInt;
using platform::tsv::SplitTabs;

const char* const kHeader = "id\ticonName\tpicture\tgetText\trealityIconFlag\tabilityText";

}  // namespace

std::optional<IconSetting> IconSetting::Parse(const std::string& text, const std::string& fileName,
                                              std::string* error) {
    IconSetting out;
    bool haveFirst = false, haveHeader = false;
    int lineNo = 0;
    std::istringstream in(text);
    std::string line;
    // Captures lineNo by reference, so each message names the line being read at the moment of
    // failure.
    auto fail = [&](const std::string& what) -> std::optional<IconSetting> {
        if (error != nullptr) *error = fileName + ":" + std::to_string(lineNo) + ": " + what;
        return std::nullopt;
    };
    while (std::getline(in, line)) {
        ++lineNo;
        // Drops the carriage return that files with Windows line ends leave behind; otherwise the
        // header comparison would fail.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // Skipped lines have already been counted, so reported numbers match the file as an editor
        // shows it.
        if (line.empty() || line[0] == '#') continue;
        const std::vector<std::string> f = SplitTabs(line);
        if (!haveFirst) {
            if (f.size() != 2 || f[0] != "firstGetIconNumber")
                return fail("expected \"firstGetIconNumber<TAB>ids\" before the header");
            std::istringstream ids(f[1]);
            std::string id;
            while (std::getline(ids, id, ',')) {
                int v = 0;
                if (!ParseInt(id, v) || v < 0 || v >= ICON_COUNT)
                    return fail("firstGetIconNumber: not an icon id from 0 to 53: '" + id + "'");
                out.firstGetIconNumber.push_back(v);
            }
            haveFirst = true;
            continue;
        }
        if (!haveHeader) {
            // The whole line must match, which fixes the column order that the f[0] to f[5] reads
            // below depend on.
            if (line != kHeader) return fail(std::string("expected the header \"") + kHeader + "\"");
            haveHeader = true;
            continue;
        }
        if (f.size() != 6)
            return fail("expected 6 fields separated by tabs, found " + std::to_string(f.size()));
        int id = 0;
        if (!ParseInt(f[0], id)) return fail("field id: not a whole number: '" + f[0] + "'");
        // The next id must equal the number of icons read so far: after ids 0 and 1 only 2 is
        // accepted. This refuses gaps, duplicates and reordering, and makes the id the index into
        // icons.
        if (id != static_cast<int>(out.icons.size()))
            return fail("field id: " + f[0] + " where id " + std::to_string(out.icons.size()) +
                        " comes next (ids run from 0 without gaps)");
        // A 55th row with id 54 passes the sequence check and is stopped here.
        if (id >= ICON_COUNT) return fail("field id: " + f[0] + " is beyond the last icon (53)");
        IconKind k;
        k.iconName = f[1];
        if (k.iconName.empty()) return fail("field iconName: empty");
        if (f[2].rfind("Art/Icons/", 0) != 0 || f[2].find("..") != std::string::npos)
            return fail("field picture: expected a picture under Art/Icons/: '" + f[2] + "'");
        k.iconSprite = platform::Resources::LoadSprite(f[2]);
        // A lone "-" is stored as empty text. A field that is really empty is refused on the next
        // line, so a forgotten text can't pass for an icon that the draw gives.
        k.getText = f[3] == "-" ? "" : f[3];
        if (f[3].empty()) return fail("field getText: empty (write - for an icon that the draw gives)");
        if (f[4] == "true")
            k.realityIconFlag = true;
        else if (f[4] != "false")
            return fail("field realityIconFlag: expected true or false: '" + f[4] + "'");
        k.abilityText = f[5];
        if (k.abilityText.empty()) return fail("field abilityText: empty");
        out.icons.push_back(std::move(k));
    }
    ++lineNo;
    if (!haveHeader) return fail("no header");
    if (out.icons.size() != static_cast<size_t>(ICON_COUNT))
        return fail("the table ends after " + std::to_string(out.icons.size()) +
                    " icons; 54 (ids 0 to 53) are needed");
    return out;
}

std::optional<IconSetting> IconSetting::Load(const std::string& resourcePath, std::string* error) {
    const std::string file = resourcePath + ".tsv";
    auto text = platform::Resources::LoadText(file);
    if (!text) {
        if (error != nullptr) *error = file + ": cannot be read";
        return std::nullopt;
    }
    return Parse(*text, file, error);
}

const IconSetting& IconSetting::Instance() {
    // Initialised on the first call only. A failed load is kept too, as a table with no icons, so
    // callers must check the size before indexing by id.
    static const IconSetting table = [] {
        std::string error;
        if (auto t = Load(PATH, &error)) return *t;
        platform::Log("IconSetting: " + error);
        return IconSetting{};
    }();
    return table;
}
