// libFuzzer target of the scenario reader: any bytes as a scenario file and as the scenario list.
// Besides not crashing, the reader must keep its promises: fields joined at "#" give the line
// back, each problem names a line of the file once and in order, the skipped lines are exactly the
// reported ones, and a voice's name is a plain file name.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "story/scenario_reader.h"

namespace {

void Require(bool ok) {
    if (!ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::vector<std::string> lines = scenario::SplitLines(text);
    size_t total = 0;
    for (const std::string& line : lines) {
        Require(line.find('\n') == std::string::npos);
        const std::vector<std::string> fields = scenario::SplitFields(line);
        Require(!fields.empty());
        std::string joined = fields[0];
        for (size_t i = 1; i < fields.size(); ++i) joined += "#" + fields[i];
        Require(joined == line);
        total += line.size() + 1;
    }
    Require(total == text.size() || total == text.size() + 1);

    std::vector<bool> bad;
    const std::vector<scenario::Problem> problems = scenario::Check(lines, &bad);
    Require(bad.size() == lines.size());
    size_t badCount = 0;
    for (bool b : bad) badCount += b ? 1 : 0;
    Require(badCount == problems.size());
    int last = 0;
    for (const scenario::Problem& p : problems) {
        Require(p.line > last && p.line <= static_cast<int>(lines.size()));
        Require(bad[static_cast<size_t>(p.line - 1)]);
        Require(!p.what.empty());
        last = p.line;
    }

    for (const scenario::SpokenLine& s : scenario::SpokenLines(lines)) {
        Require(s.figure >= 1 && s.figure <= 3);
        const std::string voice = scenario::VoiceName(s.speaker, s.message);
        Require(voice.rfind("Story/", 0) == 0 && voice.find('/', 6) == std::string::npos);
        Require(voice.find("..") == std::string::npos);
    }

    std::vector<scenario::Problem> listProblems;
    for (const scenario::ListEntry& e : scenario::ParseList(text, &listProblems)) {
        Require(e.scenarioNumber >= 0 && !e.file.empty());
        Require(e.file.find('/') == std::string::npos && e.file.find("..") == std::string::npos);
    }
    return 0;
}
