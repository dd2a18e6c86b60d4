// game-save: shows a save file as readable JSON and turns readable JSON back into a save file.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>

#include "platform/date_time.h"
#include "platform/files.h"
#include "platform/format.h"
#include "platform/log.h"
#include "record/save_data.h"
#include "record/save_readable.h"
#include "record/string_encryptor.h"

namespace {

using Json = nlohmann::ordered_json;
using IdMap = std::map<std::int32_t, bool>;

// Goes to standard output with status 0 when help is asked for, and to standard error with status
// 2 when the arguments fit no command.
constexpr const char* USAGE = R"(usage: game-save COMMAND [ARGUMENT]

Inspects and edits the saved player record ("SaveData" in the game's data directory,
by default ~/.local/share/chain-puzzle/SaveData).

commands:
  decode FILE   print the record as readable JSON: the reward, icon and event-reward
                maps as objects of id to true/false (RewordGetSaved, IconGetIds,
                EventRewordGets), date-time texts also as local times (members
                ending in "_local", for reading only)
  encode FILE [-o OUT]
                read readable JSON (as decode prints it; any member may be missing and
                then takes its default) and print the save-file text, or with -o write
                it as the file OUT: whole or not at all (an error leaves OUT as it was),
                refused while a game runs on OUT's folder
  time TEXT     convert a local date-time "yyyy-MM-dd HH:mm:ss" to the stored
                date-time text, or a stored text back to the local date-time
  --help        show this text

FILE may be "-" for standard input. Exit status: 0 done, 1 unreadable input, 2 bad usage.
)";

using save_readable::kLocalSuffix;
using save_readable::kMapMembers;

// Returns 1, the exit status for unreadable input, so a caller can report and leave in one
// statement.
int Fail(const std::string& message) {
    std::cerr << "game-save: " << message << "\n";
    return 1;
}

// An empty result means the file could not be read. Standard input is read to its end and gives a
// value even when nothing was sent.
std::optional<std::string> ReadInput(const std::string& file) {
    if (file == "-")
        return std::string(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
    return platform::ReadWholeFile(file);
}

// Undoes Encode: decrypts the text, parses it and lets Readable turn it into the form to print. A
// failure in the first steps prints no JSON, while problems found by Readable still let the record
// through.
int Decode(const std::string& file) {
    auto content = ReadInput(file);
    if (!content) return Fail(file + ": cannot be read");
    std::string why;
    auto text = StringEncryptor::Decrypt(*content, &why);
    if (!text) return Fail(file + ": not a save file of this game (" + why + ")");
    // The false turns exceptions off, so malformed text comes back as a discarded value, which the
    // next test catches together with JSON that is not an object.
    Json record = Json::parse(*text, nullptr, false);
    if (record.is_discarded() || !record.is_object())
        return Fail(file + ": the decrypted text is not a JSON object");

    std::vector<std::string> problems;
    Json out = save_readable::Readable(record, &problems);
    for (const auto& p : problems) std::cerr << "game-save: " << p << "\n";
    // The record is printed even when parts of it had problems; status 1 lets a script notice.
    const int status = problems.empty() ? 0 : 1;
    // With the replace handler, bytes that are not valid UTF-8 come out as the replacement
    // character. The default handler would throw instead and print nothing.
    std::cout << out.dump(2, ' ', false, Json::error_handler_t::replace) << "\n";
    return status;
}

// True when a game holds the lock of the data directory that `path` lies in.
bool GameRunsOn(const std::string& path) {
    // A bare file name such as "SaveData" has an empty parent path, which stands for the current
    // folder, hence the "." below.
    const std::string dir = std::filesystem::path(path).parent_path().string();
    const std::string folder = dir.empty() ? "." : dir;
    if (!platform::FileExists(folder + "/game.lock")) return false;
    return platform::DataDirectoryLock(folder).heldElsewhere();
}

// Gathers the complaints about the members into one message, so that a user can correct them
// together. Nothing is printed or written until the record has passed the checks.
int Encode(const std::string& file, const std::string& output) {
    auto content = ReadInput(file);
    if (!content) return Fail(file + ": cannot be read");
    nlohmann::json input = nlohmann::json::parse(*content, nullptr, false);
    if (input.is_discarded()) return Fail(file + ": not valid JSON");
    if (!input.is_object()) return Fail(file + ": expected a JSON object");

    const auto& known = SaveData::JsonMemberNames();
    // Members that SaveData reads itself go into plain; maps in readable form are held apart and
    // assigned to the record at the end.
    nlohmann::json plain = nlohmann::json::object();
    std::map<std::string, IdMap> maps;
    std::string errors;
    for (const auto& [name, value] : input.items()) {
        // The length test lets a member named exactly like the suffix through to the
        // unknown-member check.
        if (name.size() > kLocalSuffix.size() && name.ends_with(kLocalSuffix)) continue;  // for reading only
        bool isMap = false;
        for (const auto& [raw, readable] : kMapMembers) {
            if (name != readable) continue;
            isMap = true;
            // Both spellings describe the same map, so accepting the two would leave it unclear
            // which one counts.
            if (input.contains(raw)) {
                errors += "\n  " + name + " and " + raw + " both given; keep one";
                break;
            }
            if (!value.is_object()) {
                errors += "\n  " + name + ": expected an object of id to true/false";
                break;
            }
            // The entry is made before the ids are read, so an empty object still replaces the
            // record's map with an empty one.
            IdMap& map = maps[readable];
            for (const auto& [key, owned] : value.items()) {
                auto id = platform::ParseInt(key);
                // Writing the number back must give the same text. "7" passes, but "007" does not,
                // which keeps two spellings from landing on one id.
                if (!id || std::to_string(*id) != key) {
                    errors += "\n  " + name + ": \"" + key + "\" is not an integer id";
                } else if (!owned.is_boolean()) {
                    errors += "\n  " + name + "[" + key + "]: expected true or false";
                } else {
                    map[*id] = owned.get<bool>();
                }
            }
        }
        if (isMap) continue;
        if (std::find(known.begin(), known.end(), name) == known.end()) {
            errors += "\n  unknown member \"" + name + "\"";
            continue;
        }
        plain[name] = value;
    }
    SaveData record;
    std::vector<std::string> problems;
    // The record starts from its defaults and receives just the members present in plain, which is
    // why an input may leave members out.
    record.ApplyJsonText(plain.dump(), &problems);
    for (const auto& p : problems) errors += "\n  " + p;
    if (!errors.empty()) return Fail(file + ": cannot encode:" + errors);
    // Must run before the readable maps are assigned below, so that what it restores from the
    // stored map texts cannot replace them.
    if (!record.OnAfterDeserialize()) return Fail(file + ": a stored map text cannot be read");
    for (const auto& [readable, map] : maps) {
        if (readable == "RewordGetSaved") record.RewordGetSaved = map;
        if (readable == "IconGetIds") record.IconGetIds = map;
        if (readable == "EventRewordGets") record.EventRewordGets = map;
    }
    const std::string text = StringEncryptor::Encrypt(record.ToJsonText());
    if (output.empty()) {
        std::cout << text << "\n";
        return 0;
    }
    // Asked just before writing, and only for a file: printing the text to standard output cannot
    // disturb a running game.
    if (GameRunsOn(output)) return Fail(output + ": the game is running on this folder; quit it first");
    std::string why;
    // NOTE: the save file as the game writes it: the text alone, replaced in one step.
    if (!platform::WriteWholeFileAtomic(output, text, &why)) return Fail(output + ": not written: " + why);
    return 0;
}

// The form of the text picks the direction: a whole number is taken as the stored form, anything
// else as a local date-time.
int Time(const std::string& text) {
    if (auto binary = platform::ParseInt64(text)) {
        auto t = platform::DateTime::FromBinary(*binary);
        if (!t) return Fail("\"" + text + "\" is not a stored date-time");
        // The minimum value is shown as a word and is not converted to local time.
        std::cout << (*t == platform::DateTime::MinValue() ? "never" : t->ToLocalTime().ToString()) << "\n";
        return 0;
    }
    auto t = platform::DateTime::Parse(text, platform::DateTimeKind::Local);
    if (!t) return Fail("\"" + text + "\" is neither \"yyyy-MM-dd HH:mm:ss\" nor a stored date-time");
    std::cout << t->ToBinaryText() << "\n";
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    platform::SetLogQuiet(false);
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "--help" || command == "-h" || command == "help") {
        std::cout << USAGE;
        return 0;
    }
    if (argc == 3 && command == "decode") return Decode(argv[2]);
    if (command == "encode" && (argc == 3 || argc == 5)) {
        std::string input, output;
        for (int i = 2; i < argc; ++i) {
            const std::string arg = argv[i];
            // Accepts -o before or after the input file: "encode -o out in" and "encode in -o out"
            // give the same pair.
            if (arg == "-o" && i + 1 < argc && output.empty()) {
                output = argv[++i];
            } else if (input.empty()) {
                input = arg;
            } else {
                // A second input name empties the first, so the test below fails and the usage
                // text is shown.
                input.clear();
                break;
            }
        }
        if (!input.empty() && (argc == 3 || !output.empty())) return Encode(input, output);
    }
    if (argc >= 3 && command == "time") {
        std::string text = argv[2];
        // An unquoted date and time arrive as two arguments; joining them with a space restores
        // "2024-01-02 03:04:05".
        for (int i = 3; i < argc; ++i) text += std::string(" ") + argv[i];
        return Time(text);
    }
    std::cerr << USAGE;
    return 2;
}
