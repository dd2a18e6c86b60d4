#include "record/save_data.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <nlohmann/json.hpp>

#include "platform/crypto.h"
#include "platform/engine.h"
#include "platform/files.h"
#include "platform/log.h"
#include "platform/write_behind.h"
#include "record/nrbf.h"
#include "record/string_encryptor.h"

namespace {

using OrderedJson = nlohmann::ordered_json;
using Json = nlohmann::json;

// Texts for the player, in one place.
constexpr const char* NOTICE_UNREADABLE =
    "セーブデータを読み込めなかったため、新しいデータで始めます。元のデータは\n%s\nとして保存しました。";
constexpr const char* NOTICE_PART_UNREADABLE =
    "セーブデータの一部を読み込めませんでした。元のデータは「%s」として保存しました。";
constexpr const char* NOTICE_NOT_MOVED =
    "セーブデータを読み込めませんでした。元のデータ「%s」を別の名前で残せなかったため、上書きしないよう"
    "このプレイの記録は保存しません。";
constexpr const char* NOTICE_CANNOT_SAVE =
    "記録を保存できませんでした。保存先の空き容量と書き込みの許可を確かめてください。このままでは"
    "プレイの記録が残りません。";

// The live record of a running game and what the run learnt about its file (one per engine).
struct SaveStore {
    std::unique_ptr<SaveData> live;
    // The record replaced by the last Load(), kept alive so that a method of the old record that
    // caused the replacement (SetJsonData) can still return safely.
    std::unique_ptr<SaveData> retired;
    // The JSON text as of the last save, load or install; empty until first read.
    std::string jsonText;
    // Messages for the player, in the order they arose; each is given once.
    std::vector<std::string> notices;
    // An unreadable save file could not be moved aside: it is never overwritten in this run.
    bool saveRefused = false;
    // The player was told that a save failed (once per run).
    bool saveFailureTold = false;
    // A copy of the file was already kept for a map that could not be read.
    bool partCopyKept = false;
};

SaveStore& Store() {
    return platform::Game().Service<SaveStore>();
}

const std::vector<std::string> MEMBER_NAMES = {
    "rupinaSumScore",
    "rupinaHighScore",
    "nerikaSumScore",
    "nerikaHighScore",
    "yunonSumScore",
    "yunonHighScore",
    "clearCountDay",
    "playCount",
    "SaveDateTime",
    "rewordGetSaved",
    "plusScore",
    "plusCombo",
    "firstPlay",
    "getPlamiumTicketTime",
    "playerName",
    "userId",
    "password",
    "ticketCount",
    "playDay",
    "playHour",
    "playMinute",
    "playSecond",
    "getRankingItemTime",
    "setIconId",
    "iconGetIds",
    "dailyMission1",
    "dailyMission2",
    "dailyMission3",
    "eventRewordGets",
};

std::string Notice(const char* format, const std::string& fileName) {
    char buf[512];
    std::snprintf(buf, sizeof buf, format, fileName.c_str());
    return buf;
}

// A float as a JSON number that reads back to the same float: its shortest decimal text, held as
// the double of that text so the writer prints it short ("0.1", not "0.100000001490116").
double FloatNumber(float f) {
    if (!std::isfinite(f)) return 0.0;  // JSON has no NaN or infinity; no game rule makes them
    char buf[32];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, f);
    double d = static_cast<double>(f);
    if (ec == std::errc()) {
        double shortest = 0;
        if (std::from_chars(buf, end, shortest).ec == std::errc() && static_cast<float>(shortest) == f)
            d = shortest;
    }
    return d;
}

class MemberReader {
  public:
    MemberReader(const Json& object, std::vector<std::string>* problems)
        : object_(object), problems_(problems) {}

    void Int(const char* name, std::int32_t& field) {
        if (const Json* v = Find(name)) {
            if (auto n = AsInt(*v)) {
                field = *n;
            } else {
                Problem(name, "expected a 32-bit integer");
            }
        }
    }
    void Bool(const char* name, bool& field) {
        if (const Json* v = Find(name)) {
            if (v->is_boolean()) {
                field = v->get<bool>();
            } else {
                Problem(name, "expected true or false");
            }
        }
    }
    void String(const char* name, std::string& field) {
        if (const Json* v = Find(name)) {
            if (v->is_string()) {
                field = v->get<std::string>();
            } else {
                Problem(name, "expected a string");
            }
        }
    }
    void IntArray(const char* name, std::array<std::int32_t, 4>& field) {
        const Json* v = Find(name);
        if (v == nullptr) return;
        if (!v->is_array()) return Problem(name, "expected an array");
        if (v->size() > field.size()) Problem(name, "more than 4 elements; the rest is ignored");
        for (std::size_t i = 0; i < v->size() && i < field.size(); ++i) {
            if (auto n = AsInt((*v)[i])) {
                field[i] = *n;
            } else {
                Problem(name, "element " + std::to_string(i) + " is not a 32-bit integer");
            }
        }
    }
    void FloatArray(const char* name, std::array<float, 4>& field) {
        const Json* v = Find(name);
        if (v == nullptr) return;
        if (!v->is_array()) return Problem(name, "expected an array");
        if (v->size() > field.size()) Problem(name, "more than 4 elements; the rest is ignored");
        for (std::size_t i = 0; i < v->size() && i < field.size(); ++i) {
            if ((*v)[i].is_number()) {
                field[i] = static_cast<float>((*v)[i].get<double>());
            } else {
                Problem(name, "element " + std::to_string(i) + " is not a number");
            }
        }
    }
    // A date-time text member; a plain integer is taken too.
    void DateTimeText(const char* name, platform::DateTime& field) {
        const Json* v = Find(name);
        // NOTE: writers that could not express a date-time put an empty object here; that counts
        // as absent.
        if (v == nullptr || (v->is_object() && v->empty())) return;
        std::optional<platform::DateTime> t;
        if (v->is_string()) {
            t = platform::DateTime::FromBinaryText(v->get<std::string>());
        } else if (v->is_number_integer()) {
            t = platform::DateTime::FromBinary(v->get<std::int64_t>());
        }
        if (t) {
            field = *t;
        } else {
            Problem(name, "expected a date-time text");
        }
    }

  private:
    const Json* Find(const char* name) const {
        auto it = object_.find(name);
        return it == object_.end() ? nullptr : &*it;
    }
    static std::optional<std::int32_t> AsInt(const Json& v) {
        double d = 0;
        if (v.is_number_integer()) {
            if (v.is_number_unsigned()) {
                auto u = v.get<std::uint64_t>();
                if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()))
                    return std::nullopt;
                return static_cast<std::int32_t>(u);
            }
            auto i = v.get<std::int64_t>();
            if (i < std::numeric_limits<std::int32_t>::min() || i > std::numeric_limits<std::int32_t>::max())
                return std::nullopt;
            return static_cast<std::int32_t>(i);
        }
        if (!v.is_number_float()) return std::nullopt;
        d = v.get<double>();
        if (d != std::floor(d) || d < std::numeric_limits<std::int32_t>::min() ||
            d > std::numeric_limits<std::int32_t>::max()) {
            return std::nullopt;
        }
        return static_cast<std::int32_t>(d);
    }
    void Problem(const std::string& name, const std::string& what) {
        if (problems_ != nullptr) problems_->push_back(name + ": " + what);
    }

    const Json& object_;
    std::vector<std::string>* problems_;
};

std::string DefaultJson() {
    SaveData record;
    return record.ToJsonText();
}

// "SaveData.unreadable-20261223-081500", with "-2", "-3", ... when that name is taken.
std::string AsideName(const std::string& path) {
    const platform::DateTime now = platform::DateTime::Now();
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, ".unreadable-%04d%02d%02d-%02d%02d%02d", now.Year(), now.Month(),
                  now.Day(), now.Hour(), now.Minute(), now.Second());
    std::string name = path + stamp;
    for (int n = 2; platform::FileExists(name); ++n) name = path + stamp + "-" + std::to_string(n);
    return name;
}

std::string BaseName(const std::string& path) {
    auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Moves an unreadable save file out of the way so that no later save replaces it.
void SetAsideUnreadable(const std::string& path, const std::string& why) {
    const std::string aside = AsideName(path);
    std::string moveError;
    if (!platform::MoveFile(path, aside, &moveError)) {
        platform::Log("SaveData: the save file " + path + " cannot be read (" + why +
                      ") and could not be moved aside (" + moveError + "); nothing is saved in this run");
        Store().saveRefused = true;
        Store().notices.push_back(Notice(NOTICE_NOT_MOVED, BaseName(path)));
        return;
    }
    platform::Log("SaveData: the save file cannot be read (" + why + "); kept it as " + aside +
                  " and started from a new record");
    Store().notices.push_back(Notice(NOTICE_UNREADABLE, BaseName(aside)));
}

// Keeps a copy of a save file one of whose members or maps could not be read, before a save drops
// what they held.
void KeepCopyOfPartlyUnreadable(const std::string& path) {
    if (Store().partCopyKept || !platform::FileExists(path)) return;
    Store().partCopyKept = true;
    auto content = platform::ReadWholeFile(path);
    const std::string aside = AsideName(path);
    std::string why;
    if (!content || !platform::WriteWholeFileAtomic(aside, *content, &why)) {
        platform::Log("SaveData: could not keep a copy of the save file: " + why);
        return;
    }
    platform::Log("SaveData: kept a copy of the save file as " + aside);
    Store().notices.push_back(Notice(NOTICE_PART_UNREADABLE, BaseName(aside)));
}

// The JSON text of a save file, or nothing with the reason.
std::optional<std::string> ReadSaveFile(const std::string& path, std::string* why) {
    auto content = platform::ReadWholeFile(path);
    if (!content) {
        *why = "the file cannot be opened";
        return std::nullopt;
    }
    auto json = StringEncryptor::Decrypt(*content, why);
    if (!json) return std::nullopt;
    Json parsed = Json::parse(*json, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object()) {
        *why = "the decrypted text is not a JSON object";
        return std::nullopt;
    }
    return json;
}

}  // namespace

SaveData& SaveData::Instance() {
    if (!Store().live) Load();
    return *Store().live;
}

void SaveData::Load() {
    auto record = std::make_unique<SaveData>();
    std::vector<std::string> problems;
    record->ApplyJsonText(GetJson(), &problems);
    for (const auto& p : problems) platform::Log("SaveData: member " + p + "; kept its default");
    // A member that could not be read (of the wrong type, say) falls back to its default, which the
    // next save writes over it: a copy of the file keeps what it held, as for an unreadable map.
    const bool mapsRead = record->OnAfterDeserialize();
    if (!mapsRead || !problems.empty()) KeepCopyOfPartlyUnreadable(GetSaveFilePath());
    Store().retired = std::move(Store().live);
    Store().live = std::move(record);
}

std::string SaveData::GetJson() {
    if (Store().jsonText.empty()) {
        platform::FlushBackgroundWrites();  // the file as last written
        const std::string path = GetSaveFilePath();
        std::string why;
        std::optional<std::string> json;
        if (platform::FileExists(path)) {
            json = ReadSaveFile(path, &why);
            if (!json) SetAsideUnreadable(path, why);
        }
        Store().jsonText = json ? *json : DefaultJson();
    }
    return Store().jsonText;
}

bool SaveData::Save() {
    Store().jsonText = ToJsonText();
    if (Store().saveRefused) {
        platform::Log("SaveData: not saved: the unreadable save file could not be moved aside");
        return false;
    }
    auto failed = [](const std::string& why) {
        platform::Log("SaveData: save failed, the file keeps its previous content: " + why);
        if (!platform::Engine::HasCurrent()) return;  // reported after the game ended
        if (!Store().saveFailureTold) {
            Store().saveFailureTold = true;
            Store().notices.push_back(NOTICE_CANNOT_SAVE);
        }
    };
    // NOTE: in the running game the file is written on the background writer (a flushed write is
    // milliseconds on a busy disk, and saves happen in the middle of frames); a failure is then
    // logged and told when the writer reports it, as a failure here is.
    std::string why;
    if (!platform::WriteWholeFileAtomicSoon(GetSaveFilePath(), StringEncryptor::Encrypt(Store().jsonText),
                                            platform::FileAccess::Private, &why, failed)) {
        failed(why);
        return false;
    }
    return true;
}

void SaveData::Reload() {
    std::vector<std::string> problems;
    ApplyJsonText(GetJson(), &problems);
    for (const auto& p : problems) platform::Log("SaveData: member " + p + "; kept as it was");
    if (!OnAfterDeserialize()) KeepCopyOfPartlyUnreadable(GetSaveFilePath());
}

void SaveData::Delete() {
    Store().jsonText = DefaultJson();
    Reload();
}

std::string SaveData::GetSaveFilePath() {
    return platform::DataDirectory() + "/" + std::string(SAVE_FILE_NAME);
}

std::string SaveData::GetJsonData() {
    return StringEncryptor::Encrypt(GetJson());
}

bool SaveData::SetJsonData(const std::string& savedata) {
    std::string why;
    auto json = StringEncryptor::Decrypt(savedata, &why);
    if (!json) {
        platform::Log("SaveData: restore data refused: " + why);
        return false;
    }
    SaveData probe;
    if (!probe.ApplyJsonText(*json)) {
        platform::Log("SaveData: restore data refused: the decrypted text is not a JSON object");
        return false;
    }
    for (const std::string* text : {&probe.rewordGetSaved, &probe.iconGetIds, &probe.eventRewordGets}) {
        if (!text->empty() && !Deserialize(*text, &why)) {
            platform::Log("SaveData: restore data refused: a map cannot be read: " + why);
            return false;
        }
    }
    Store().jsonText = *json;
    Load();  // NOTE: replaces the live record, which may be this one (kept alive until the next Load)
    return true;
}

void SaveData::OnBeforeSerialize() {
    rewordGetSaved = Serialize(RewordGetSaved);
    iconGetIds = Serialize(IconGetIds);
    eventRewordGets = Serialize(EventRewordGets);
}

bool SaveData::OnAfterDeserialize() {
    bool ok = true;
    const std::pair<const char*, std::pair<std::string*, std::map<std::int32_t, bool>*>> maps[] = {
        {"rewordGetSaved", {&rewordGetSaved, &RewordGetSaved}},
        {"iconGetIds", {&iconGetIds, &IconGetIds}},
        {"eventRewordGets", {&eventRewordGets, &EventRewordGets}},
    };
    for (const auto& [name, fields] : maps) {
        if (fields.first->empty()) continue;
        std::string why;
        if (auto map = Deserialize(*fields.first, &why)) {
            *fields.second = std::move(*map);
        } else {
            platform::Log(std::string("SaveData: ") + name + " cannot be read (" + why +
                          "); that map is left as it was");
            ok = false;
        }
    }
    return ok;
}

std::string SaveData::Serialize(const std::map<std::int32_t, bool>& map) {
    return platform::Base64Encode(nrbf::WriteIntBoolMapBuffer(map));
}

std::optional<std::map<std::int32_t, bool>> SaveData::Deserialize(const std::string& str,
                                                                  std::string* error) {
    auto bytes = platform::Base64Decode(str, error);
    if (!bytes) return std::nullopt;
    return nrbf::ReadIntBoolMap(*bytes, error);
}

std::optional<std::string> SaveData::TakeNotice() {
    platform::ReportBackgroundWrites();
    if (Store().notices.empty()) return std::nullopt;
    std::string notice = std::move(Store().notices.front());
    Store().notices.erase(Store().notices.begin());
    return notice;
}

bool SaveData::HasNotice() {
    platform::ReportBackgroundWrites();
    return !Store().notices.empty();
}

std::string SaveData::ToJsonText() {
    OnBeforeSerialize();
    OrderedJson j = OrderedJson::object();
    j["rupinaSumScore"] = rupinaSumScore;
    j["rupinaHighScore"] = rupinaHighScore;
    j["nerikaSumScore"] = nerikaSumScore;
    j["nerikaHighScore"] = nerikaHighScore;
    j["yunonSumScore"] = yunonSumScore;
    j["yunonHighScore"] = yunonHighScore;
    j["clearCountDay"] = clearCountDay;
    j["playCount"] = playCount;
    j["SaveDateTime"] = SaveDateTime.ToBinaryText();
    j["rewordGetSaved"] = rewordGetSaved;
    j["plusScore"] = plusScore;
    OrderedJson combo = OrderedJson::array();
    for (float f : plusCombo) combo.push_back(FloatNumber(f));
    j["plusCombo"] = combo;
    j["firstPlay"] = firstPlay;
    j["getPlamiumTicketTime"] = getPlamiumTicketTime;
    j["playerName"] = playerName;
    j["userId"] = userId;
    j["password"] = password;
    j["ticketCount"] = ticketCount;
    j["playDay"] = playDay;
    j["playHour"] = playHour;
    j["playMinute"] = playMinute;
    j["playSecond"] = playSecond;
    j["getRankingItemTime"] = getRankingItemTime;
    j["setIconId"] = setIconId;
    j["iconGetIds"] = iconGetIds;
    j["dailyMission1"] = dailyMission1;
    j["dailyMission2"] = dailyMission2;
    j["dailyMission3"] = dailyMission3;
    j["eventRewordGets"] = eventRewordGets;
    return j.dump(-1, ' ', false, OrderedJson::error_handler_t::replace);
}

bool SaveData::ApplyJsonText(const std::string& json, std::vector<std::string>* problems) {
    Json parsed = Json::parse(json, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object()) {
        if (problems != nullptr) problems->push_back("the text is not a JSON object");
        return false;
    }
    MemberReader r(parsed, problems);
    r.Int("rupinaSumScore", rupinaSumScore);
    r.Int("rupinaHighScore", rupinaHighScore);
    r.Int("nerikaSumScore", nerikaSumScore);
    r.Int("nerikaHighScore", nerikaHighScore);
    r.Int("yunonSumScore", yunonSumScore);
    r.Int("yunonHighScore", yunonHighScore);
    r.Int("clearCountDay", clearCountDay);
    r.Int("playCount", playCount);
    r.DateTimeText("SaveDateTime", SaveDateTime);
    r.String("rewordGetSaved", rewordGetSaved);
    r.IntArray("plusScore", plusScore);
    r.FloatArray("plusCombo", plusCombo);
    r.Bool("firstPlay", firstPlay);
    r.String("getPlamiumTicketTime", getPlamiumTicketTime);
    r.String("playerName", playerName);
    r.String("userId", userId);
    r.String("password", password);
    r.Int("ticketCount", ticketCount);
    r.Int("playDay", playDay);
    r.Int("playHour", playHour);
    r.Int("playMinute", playMinute);
    r.Int("playSecond", playSecond);
    r.String("getRankingItemTime", getRankingItemTime);
    r.Int("setIconId", setIconId);
    r.String("iconGetIds", iconGetIds);
    r.IntArray("dailyMission1", dailyMission1);
    r.IntArray("dailyMission2", dailyMission2);
    r.IntArray("dailyMission3", dailyMission3);
    r.String("eventRewordGets", eventRewordGets);
    return true;
}

const std::vector<std::string>& SaveData::JsonMemberNames() {
    return MEMBER_NAMES;
}

void SaveData::ResetForTesting() {
    platform::FlushBackgroundWrites();
    Store() = SaveStore{};
}
