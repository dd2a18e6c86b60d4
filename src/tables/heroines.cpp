/*
 * Reads the table of the three heroines from tab-separated text and answers lookups in it by
 * number or by id. Parse takes a text whole or not at all: the first bad line ends it with a
 * message that gives file and line. Shipped runs the resource through Parse and leaves the shared
 * copy to TableFile. The free functions at the end search that shared table and turn an unknown
 * number into an empty string.
 */
#include "tables/heroines.h"

#include <set>
#include <sstream>

#include "platform/engine.h"
#include "platform/log.h"
#include "platform/resources.h"
#include "platform/tsv.h"
#include "tables/table_file.h"

std::optional<HeroineTable> HeroineTable::Parse(std::string_view text, const std::string& file,
                                                std::string* error) {
    // Callers may pass a null `error` when they only need to know whether the text was good.
    auto fail = [&](int line, const std::string& what) -> std::optional<HeroineTable> {
        if (error != nullptr) *error = file + ":" + std::to_string(line) + ": " + what;
        return std::nullopt;
    };
    HeroineTable table;
    std::istringstream in{std::string(text)};
    std::string line;
    int lineNo = 0;
    bool headerSeen = false;
    std::set<std::string> ids, names;
    while (std::getline(in, line)) {
        ++lineNo;
        // getline leaves the carriage return of a CRLF file on the line; it would otherwise end up
        // in the last field and make the header comparison fail.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // A UTF-8 byte order mark can stand only at the very start. It goes before the comment
        // test, so that a first line beginning with '#' is still recognised.
        if (lineNo == 1 && line.rfind("\xEF\xBB\xBF", 0) == 0) line.erase(0, 3);
        if (line.empty() || line[0] == '#') continue;
        if (!headerSeen) {
            if (line != HEADER)
                return fail(lineNo,
                            "expected the header line \"" + std::string(HEADER) + "\" (tab-separated)");
            headerSeen = true;
            continue;
        }
        // Checked before the row is split, so a fourth row is refused whatever it holds.
        if (table.heroines_.size() == 3) return fail(lineNo, "more than the three heroines");
        const std::vector<std::string> f = platform::tsv::SplitTabs(line);
        if (f.size() != 8)
            return fail(lineNo, "expected 8 tab-separated fields, found " + std::to_string(f.size()));
        Heroine h;
        // The number follows from the rows read so far: with one heroine stored the next row must
        // say 2, so gaps, repeats and swapped rows all fail here.
        const int expected = static_cast<int>(table.heroines_.size()) + 1;
        if (!platform::tsv::ParseInt(f[0], h.number) || h.number != expected)
            return fail(lineNo,
                        "field number: expected " + std::to_string(expected) + ", found \"" + f[0] + "\"");
        // Fields 1 to 5 are the five words from id to voiceSnapshot; the chain of conditions below
        // only picks the column's name for the message.
        for (size_t i = 1; i <= 5; ++i)
            if (f[i].empty() || f[i].find_first_of(" \t") != std::string::npos)
                return fail(lineNo, "field " +
                                        std::string(i == 1   ? "id"
                                                    : i == 2 ? "name"
                                                    : i == 3 ? "figure"
                                                    : i == 4 ? "lines"
                                                             : "voiceSnapshot") +
                                        ": empty or with a space: \"" + f[i] + "\"");
        h.id = f[1];
        h.name = f[2];
        h.figure = f[3];
        h.lines = f[4];
        h.voiceSnapshot = f[5];
        if (h.figure.find("..") != std::string::npos || h.lines.find("..") != std::string::npos)
            return fail(lineNo, "a resource path may not climb out of the resources (\"..\")");
        if (!platform::tsv::ParseFloat(f[6], h.voiceVolume) || h.voiceVolume < 0 || h.voiceVolume > 1)
            return fail(lineNo, "field voiceVolume: not a volume from 0 to 1: \"" + f[6] + "\"");
        if (!platform::tsv::ParseFloat(f[7], h.voiceCutoff) || h.voiceCutoff < 0)
            return fail(lineNo, "field voiceCutoff: not a frequency (0 = none): \"" + f[7] + "\"");
        // insert reports false for a value already in the set. Both checks must come before the
        // push_back, which moves the strings out of `h`.
        if (!ids.insert(h.id).second) return fail(lineNo, "field id: \"" + h.id + "\" is used twice");
        if (!names.insert(h.name).second) return fail(lineNo, "field name: \"" + h.name + "\" is used twice");
        table.heroines_.push_back(std::move(h));
    }
    if (!headerSeen) return fail(lineNo, "no header line");
    // More than three was refused in the loop, so this catches a table that ends too early.
    if (table.heroines_.size() != 3)
        return fail(lineNo, "expected the three heroines, found " + std::to_string(table.heroines_.size()));
    return table;
}

const HeroineTable& HeroineTable::Shipped() {
    return TableFile::Shared<HeroineTable>("Heroines", [](std::string* error) -> std::optional<HeroineTable> {
        *error = std::string(PATH) + ": cannot be read";
        if (auto text = platform::Resources::LoadText(PATH)) return Parse(*text, PATH, error);
        return std::nullopt;
    });
}

// The pointer leads into the table's own vector, so it is good only as long as that table lives.
const Heroine* HeroineTable::Find(int number) const {
    for (const Heroine& h : heroines_)
        if (h.number == number) return &h;
    return nullptr;
}

const Heroine* HeroineTable::FindById(std::string_view id) const {
    for (const Heroine& h : heroines_)
        if (h.id == id) return &h;
    return nullptr;
}

std::string HeroineId(int number) {
    const Heroine* h = HeroineTable::Shipped().Find(number);
    return h != nullptr ? h->id : std::string();
}

std::string HeroineFigureFolder(int number) {
    const Heroine* h = HeroineTable::Shipped().Find(number);
    return h != nullptr ? h->figure : std::string();
}

std::string HeroineLines(int number) {
    const Heroine* h = HeroineTable::Shipped().Find(number);
    return h != nullptr ? h->lines : std::string();
}
