/*
 * Reads the mission table strictly, one row per id in rising order from 0, so that a mission's
 * index in the vector is its id. Parse stops at the first error and returns no partial table. Load
 * and Instance pass the work to TableFile, and TextOf then looks texts up by index.
 */
#include "tables/daily_missions.h"

#include <sstream>

#include "platform/engine.h"
#include "platform/log.h"
#include "platform/resources.h"
#include "platform/tsv.h"
#include "tables/table_file.h"

namespace {

const char* const kHeader = "id\tpicture\ttext";

}  // namespace

std::optional<DailyMissionTable> DailyMissionTable::Parse(const std::string& text,
                                                          const std::string& fileName, std::string* error) {
    int lineNo = 0;
    // Captures lineNo by reference, so an error names the line being read; the checks after the
    // loop name the last line.
    auto fail = [&](const std::string& what) -> std::optional<DailyMissionTable> {
        if (error != nullptr) *error = fileName + ":" + std::to_string(lineNo) + ": " + what;
        return std::nullopt;
    };
    DailyMissionTable table;
    std::istringstream in(text);
    std::string line;
    bool headerSeen = false;
    while (std::getline(in, line)) {
        ++lineNo;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        if (!headerSeen) {
            if (line != kHeader) return fail("the header must be exactly: id, picture, text (tab-separated)");
            headerSeen = true;
            continue;
        }
        const std::vector<std::string> f = platform::tsv::SplitTabs(line);
        if (f.size() != 3) return fail("3 fields expected, found " + std::to_string(f.size()));
        DailyMission m;
        if (!platform::tsv::ParseInt(f[0], m.id)) return fail("field id: not a whole number: '" + f[0] + "'");
        // The rows read so far give the id that must come next: after ids 0 and 1 it is 2. This
        // refuses gaps, duplicates and reordering alike.
        const int expected = static_cast<int>(table.missions.size());
        if (expected >= MISSION_KINDS) return fail("field id: more than the ids 0 to 22");
        if (m.id != expected)
            return fail("field id: " + f[0] + " where id " + std::to_string(expected) + " comes");
        m.picture = f[1];
        if (m.picture.empty() || m.picture == "-") return fail("field picture: empty");
        // Id 0 needs a picture like the others, but its text stays empty, so TextOf(0) answers as
        // for an unknown id.
        if (m.id == 0) {
            if (f[2] != "-") return fail("field text: id 0 is no mission and has the text '-'");
        } else {
            if (f[2].empty() || f[2] == "-") return fail("field text: empty");
            m.text = f[2];
        }
        table.missions.push_back(std::move(m));
    }
    if (!headerSeen) return fail("no header");
    // MISSION_KINDS counts id 0 too, so 23 rows are needed for ids 0 to 22.
    if (static_cast<int>(table.missions.size()) != MISSION_KINDS)
        return fail("the ids 0 to 22 are expected, the table ends after " +
                    std::to_string(table.missions.size()) + " of them");
    return table;
}

std::optional<DailyMissionTable> DailyMissionTable::Load(const std::string& resourcePath,
                                                         std::string* error) {
    return TableFile::Load<DailyMissionTable>(resourcePath, error);
}

const DailyMissionTable& DailyMissionTable::Instance() {
    return TableFile::Shared<DailyMissionTable>("DailyMissionTable",
                                                [](std::string* error) { return Load(PATH, error); });
}

const std::string& DailyMissionTable::TextOf(int id) const {
    // Static, because the function returns a reference that must outlive the call.
    static const std::string none;
    // The size test also covers an empty table, where every id gets the empty text.
    return id >= 0 && static_cast<size_t>(id) < missions.size() ? missions[static_cast<size_t>(id)].text
                                                                : none;
}
