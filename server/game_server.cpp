#include "server/game_server.h"

#include <malloc.h>
#include <pthread.h>

#include <algorithm>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "protocol/event_kind.h"
#include "server/events.h"
#include "server/form.h"
#include "server/http_server.h"
#include "server/metrics.h"
#include "server/pg_storage.h"
#include "server/redis_rank_index.h"
#include "server/sqlite_storage.h"

namespace server {
namespace {

using ordered_json = nlohmann::ordered_json;

constexpr size_t kIdMax = 64;
constexpr size_t kPasswordMax = 64;
constexpr size_t kNameMax = 32;
constexpr size_t kSaveDataMax = 512 * 1024;
constexpr int64_t kInt32Max = 2147483647;
constexpr int kRankingRows = 500;
constexpr size_t kEventJsonMax = 4096;

Reply Json(const ordered_json& j) {
    return Reply{200, j.dump(), "application/json; charset=utf-8"};
}
Reply Error(int status, const std::string& reason) {
    return Reply{status, reason + "\n"};
}
Reply Ok() {
    return Reply{200, "OK"};
}

// Checks the form only and decodes nothing: a length that is a multiple of 4 and at most two "=",
// all at the end. "QUI=" passes, while "QU=I" fails because a letter follows the padding.
bool IsBase64Text(const std::string& s) {
    if (s.empty() || s.size() % 4 != 0) return false;
    size_t pad = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        bool alpha = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
                     c == '/';
        if (c == '=') {
            ++pad;
        } else if (!alpha || pad > 0) {
            return false;
        }
    }
    return pad <= 2;
}

/// "H:MM:SS" with any number of hours, as the game writes its play time.
bool IsPlayTime(const std::string& s) {
    // For "12:34:56" the first colon is at 2, the length must be 2 + 6 = 8 and the second colon
    // must be at 5. The length is tested before s[c1 + 3] is read, which keeps that index inside
    // the text. Hours may have 1 to 9 digits.
    size_t c1 = s.find(':');
    if (c1 == std::string::npos || c1 == 0 || c1 > 9 || s.size() != c1 + 6 || s[c1 + 3] != ':') return false;
    for (size_t i = 0; i < s.size(); ++i)
        if (i != c1 && i != c1 + 3 && (s[i] < '0' || s[i] > '9')) return false;
    return (s[c1 + 1] - '0') < 6 && (s[c1 + 4] - '0') < 6;
}

// Numbers are sent as JSON strings, and ordered_json keeps the members in the order they are set
// here.
ordered_json RankingJson(const RankingRow& r) {
    ordered_json j;
    j["score_time"] = r.entry.scoreTime;
    j["user_name"] = r.entry.userName;
    j["score"] = std::to_string(r.entry.score);
    j["character_id"] = std::to_string(r.entry.character);
    j["ranking"] = std::to_string(r.rank);
    j["icon_id"] = std::to_string(r.entry.iconId);
    return j;
}

/// Reads a whole-number member of the report within [min, max].
bool ReportNumber(const nlohmann::json& j, const char* name, int64_t min, int64_t max, int64_t* out,
                  std::string* why) {
    auto it = j.find(name);
    if (it == j.end()) {
        *why = std::string("eventJson lacks ") + name;
        return false;
    }
    if (!it->is_number_integer()) {
        *why = std::string("eventJson member ") + name + " is not a whole number";
        return false;
    }
    // The parser stores non-negative numbers as unsigned, and one above INT64_MAX would turn
    // negative if read as signed. Anything over `max` is therefore replaced by max + 1, which the
    // range check below refuses. `max` must stay below INT64_MAX for that sum; the callers pass at
    // most half of it.
    int64_t v = it->is_number_unsigned()
                    ? (it->get<uint64_t>() > static_cast<uint64_t>(max) ? max + 1 : it->get<int64_t>())
                    : it->get<int64_t>();
    if (v < min || v > max) {
        *why = std::string("eventJson member ") + name + " is outside " + std::to_string(min) + " to " +
               std::to_string(max);
        return false;
    }
    *out = v;
    return true;
}

bool ReportText(const nlohmann::json& j, const char* name, size_t maxCodePoints, std::string* out,
                std::string* why) {
    auto it = j.find(name);
    if (it == j.end()) {
        *why = std::string("eventJson lacks ") + name;
        return false;
    }
    size_t n = 0;
    // The type is tested first because get_ref to a string throws on any other JSON type.
    if (!it->is_string() || !IsCleanUtf8(it->get_ref<const std::string&>(), &n) || n > maxCodePoints) {
        *why = std::string("eventJson member ") + name + " is not a text of at most " +
               std::to_string(maxCodePoints) + " characters";
        return false;
    }
    *out = it->get<std::string>();
    return true;
}

}  // namespace

GameService::GameService(Storage& storage, const ServerConfig& config, std::unique_ptr<RankIndex> index)
    : storage_(storage),
      config_(config),
      book_(storage, std::move(index), config.log),
      credentials_(config.credentialCacheSize),
      checks_(std::make_unique<RankingChecks>(
          storage, book_, VerifyModeFromName(config.verify).value_or(VerifyMode::Off), config.replayer,
          config.verifyWorkers, [this] { return LocalDateTimeText(Now()); }, config.log)),
      throttle_(config.accountFailures, config.addressFailures),
      dummy_(MakeAccount("", "unknown-account", config.passwordIterations)) {
    book_.SetTimeout(std::chrono::milliseconds(config.storeTimeoutMs));
}

GameService::~GameService() {
    {
        std::lock_guard lock(watchMutex_);
        stopWatching_ = true;
    }
    watchStop_.notify_all();
    if (watcher_.joinable()) watcher_.join();
}

namespace {
int64_t SteadyMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
}  // namespace

void GameService::WatchSerial() {
    if (watcher_.joinable()) return;
    watcher_ = std::thread([this] {
        pthread_setname_np(pthread_self(), "serial-watch");
        std::unique_lock lock(watchMutex_);
        for (int round = 1; !stopWatching_; ++round) {
            lock.unlock();
            // NOTE: each request thread's allocator arena keeps what its requests freed (top
            // lists, bodies); about once a second the free pages go back to the system, so that
            // the server's memory follows what it holds rather than every thread's peak.
            if (round % 50 == 0) malloc_trim(0);
            Storage::ClearCallFailure();
            Storage::SetCallDeadline(std::chrono::steady_clock::now() +
                                     std::chrono::milliseconds(config_.storeTimeoutMs));
            // The serial is known current as of when it was asked for, not when the answer came
            // (a slow store or a thread that waited for a core would make an old one look fresh).
            int64_t askedAtMs = SteadyMs();
            int64_t serial = storage_.RankingSerial();
            if (serial >= 0 && !Storage::CallFailed()) {
                seenSerial_ = serial;
                seenAtMs_ = askedAtMs;
            }
            lock.lock();
            watchStop_.wait_for(lock, std::chrono::milliseconds(20), [this] { return stopWatching_; });
        }
    });
}

std::optional<Reply> GameService::CurrentTopList(const std::string& body) {
    if (!watcher_.joinable() || SteadyMs() - seenAtMs_.load() > 100) return std::nullopt;
    std::string why;
    std::optional<Form> form = ParseForm(body, &why);
    if (!form) return std::nullopt;
    const std::string* date = form->Find("date");
    const std::string* userId = form->Find("userId");
    if (date == nullptr || (userId != nullptr && !userId->empty())) return std::nullopt;
    auto now = Now();
    std::string day = *date == "today"       ? LocalDayText(now)
                      : *date == "yesterday" ? LocalDayText(now, -1)
                      : *date == "all"       ? std::string(kAllDays)
                                             : std::string();
    if (day.empty()) return std::nullopt;
    int64_t seen = seenSerial_.load();
    // An entry of this server committed since the watcher's read makes the list old at once.
    if (seen < 0 || book_.writtenSerial() > seen) return std::nullopt;
    std::lock_guard lock(topMutex_);
    auto it = topLists_.find(day);
    if (it == topLists_.end() || it->second.first != seen) return std::nullopt;
    return Reply{200, it->second.second, "application/json; charset=utf-8"};
}

bool GameService::Load() {
    auto now = Now();
    return book_.Load({LocalDayText(now), LocalDayText(now, -1)}) && checks_->Load();
}

namespace {
/// One refusal for an unknown id and a wrong password alike: ids are public (the event standings
/// show them), so the answer must not tell which ids have an account.
constexpr const char* kRefusedAccount = "unknown user id or wrong password";
}  // namespace

std::optional<Reply> GameService::CheckAccount(const std::string& userId, const std::string& password,
                                               const std::string& address) {
    if (credentials_.Known(userId, password)) return std::nullopt;
    auto now = std::chrono::steady_clock::now();
    if (int wait = throttle_.Acquire(userId, address, now); wait > 0) {
        Reply r = Error(429, "too many failed password checks; try again later");
        r.retryAfterSeconds = wait;
        return r;
    }
    std::optional<Account> account = storage_.FindAccount(userId);
    if (Storage::CallFailed()) {
        throttle_.Refund(userId, address, now);
        return StoreFailure();
    }
    return CheckPasswordOf(account ? &*account : nullptr, userId, password, address);
}

std::optional<Reply> GameService::CheckPasswordOf(const Account* account, const std::string& userId,
                                                  const std::string& password, const std::string& address) {
    // NOTE: an unknown id costs the same hash as a wrong password, so that the time taken does
    // not tell either.
    bool right = CheckPassword(account != nullptr ? *account : dummy_, password) && account != nullptr;
    if (!right) return Error(403, kRefusedAccount);
    throttle_.Refund(userId, address, std::chrono::steady_clock::now());
    credentials_.Remember(userId, password);
    return std::nullopt;
}

// A clock in the configuration replaces the system clock for everything the service dates or
// compares.
std::chrono::system_clock::time_point GameService::Now() const {
    return config_.clock ? config_.clock() : std::chrono::system_clock::now();
}

Reply GameService::StoreFailure() {
    Reply r = Error(500, "storage failure");
    r.logNote = storage_.LastError();
    return r;
}

Reply GameService::Handle(const std::string& path, const std::string& body, const std::string& address) {
    Storage::ClearCallFailure();
    Storage::SetCallDeadline(std::chrono::steady_clock::now() +
                             std::chrono::milliseconds(config_.storeTimeoutMs));
    Reply reply = Route(path, body, address);
    if (Storage::CallFailed()) {
        // Whatever the request made of it, a store that failed under it gives no answer but this.
        reply = StoreFailure();
    }
    return reply;
}

Reply GameService::Route(const std::string& path, const std::string& body, const std::string& address) {
    std::string why;
    std::optional<Form> form = ParseForm(body, &why);
    if (!form) return Error(400, why);
    if (path == "/GetTime.php") return GetTime();
    if (path == "/GetVersion.php") return GetVersion();
    if (path == "/SetRanking.php") return SetRanking(*form, address);
    if (path == "/GetRanking.php") return GetRanking(*form);
    if (path == "/SetSaveData.php") return SetSaveData(*form, address);
    if (path == "/GetSaveData.php") return GetSaveData(*form, address);
    if (path == "/GetEventData.php") return GetEventData();
    if (path == "/SetEventData.php") return SetEventData(*form, address);
    if (path == "/GetEventRewordData.php") return GetEventReword(*form);
    if (path == "/GetPlaySeeds.php") return GetPlaySeeds(*form, address);
    return Error(404, "unknown endpoint");
}

Reply GameService::GetTime() {
    return Reply{200, LocalDateTimeText(Now())};
}

Reply GameService::GetVersion() {
    std::optional<std::string> v = storage_.GetSetting(kVersionSetting);
    std::lock_guard lock(versionMutex_);
    if (Storage::CallFailed()) {
        // The title screen only compares it with its own: the version last read (the default
        // before any) serves until the store answers again.
        Storage::ClearCallFailure();
        Reply r{200, lastVersion_.empty() ? config_.defaultVersion : lastVersion_};
        r.logNote = "the store failed; answered the version last read: " + storage_.LastError();
        return r;
    }
    lastVersion_ = v ? *v : config_.defaultVersion;
    return Reply{200, lastVersion_};
}

Reply GameService::SetRanking(const Form& form, const std::string& address) {
    FormReader r(form);
    RankingEntry e;
    e.userId = r.Id("userId", kIdMax);
    e.userName = r.Text("userName", kNameMax);
    e.score = r.Integer("score", 0, kInt32Max);
    e.piece = r.Integer("piece", 0, kInt32Max);
    e.character = r.Integer("character", 1, 3);
    e.iconId = r.Integer("iconId", 0, 9999);
    std::string password = r.Secret("password", kPasswordMax);
    if (!r.ok()) return Error(400, r.error());
    if (std::optional<Reply> refused = CheckAccount(e.userId, password, address)) return *refused;
    auto now = Now();
    e.scoreTime = LocalDateTimeText(now);
    e.submittedMs = EpochMs(now);
    RankingChecks::Answer taken = checks_->Submit(LocalDayText(now), e, r.Optional("playRecord"));
    if (taken.status != 200) {
        Reply refused = Error(taken.status, taken.reason);
        refused.logNote = taken.logNote;
        return refused;
    }
    return Ok();
}

Reply GameService::GetPlaySeeds(const Form& form, const std::string& address) {
    FormReader r(form);
    std::string userId = r.Id("userId", kIdMax);
    std::string password = r.Secret("password", kPasswordMax);
    int64_t count = r.Integer("count", 1, kSeedsPerRequest);
    if (!r.ok()) return Error(400, r.error());
    if (std::optional<Reply> refused = CheckAccount(userId, password, address)) return *refused;
    std::optional<std::vector<uint64_t>> seeds = checks_->IssueSeeds(userId, static_cast<int>(count));
    if (!seeds) return StoreFailure();
    ordered_json list = ordered_json::array();
    for (uint64_t seed : *seeds) list.push_back(ordered_json{{"seed", std::to_string(seed)}});
    return Json(list);
}

Reply GameService::GetRanking(const Form& form) {
    FormReader r(form);
    std::string date = r.Text("date", 16);
    if (!r.ok()) return Error(400, r.error());
    std::string day;
    auto now = Now();
    if (date == "today") {
        day = LocalDayText(now);
    } else if (date == "yesterday") {
        day = LocalDayText(now, -1);
    } else if (date == "all") {
        day = kAllDays;
    } else {
        return Error(400, "field date must be today, yesterday or all");
    }
    ordered_json list = ordered_json::array();
    const std::string* userId = r.Optional("userId");
    if (userId != nullptr && !userId->empty()) {
        if (userId->size() > kIdMax)
            return Error(400, "field userId is longer than " + std::to_string(kIdMax));
        bool indexFailed = false;
        std::optional<RankingRow> own = book_.Own(day, *userId, &indexFailed);
        // A player sees their own latest entry while it waits for its check (or cannot be
        // checked); yesterday's place, which the rank rewards are paid on, counts only shown ones.
        if (!indexFailed && date != "yesterday")
            if (std::optional<RankingRow> unshown = checks_->OwnUnshown(day, *userId, own)) own = unshown;
        if (own) list.push_back(RankingJson(*own));
        if (indexFailed) {
            // The reason is logged once per outage by the index, not with every request.
            Reply failed = Error(500, "rank index failure");
            failed.logNote = "the rank index cannot tell ranks now";
            return failed;
        }
    } else {
        // The list is made again only after the ranking has changed (its serial counts every
        // write, also another server's).
        int64_t serial = storage_.RankingSerial();
        if (serial >= 0) {
            std::lock_guard lock(topMutex_);
            auto it = topLists_.find(day);
            if (it != topLists_.end() && it->second.first == serial)
                return Reply{200, it->second.second, "application/json; charset=utf-8"};
        }
        for (const RankingRow& row : storage_.TopRanking(day, kRankingRows)) list.push_back(RankingJson(row));
        Reply reply = Json(list);
        if (serial >= 0 && !Storage::CallFailed()) {
            std::lock_guard lock(topMutex_);
            topLists_[day] = {serial, reply.body};
            while (topLists_.size() > 4) topLists_.erase(topLists_.begin());
        }
        return reply;
    }
    return Json(list);
}

Reply GameService::SetSaveData(const Form& form, const std::string& address) {
    FormReader r(form);
    std::string userId = r.Id("userId", kIdMax);
    std::string password = r.Secret("password", kPasswordMax);
    Backup b;
    const std::string* saveData = r.Optional("saveData");
    if (r.ok() && saveData == nullptr) r.Fail("missing field saveData");
    if (r.ok() && (saveData->size() > kSaveDataMax || !IsBase64Text(*saveData)))
        r.Fail("field saveData must be Base64 text of at most " + std::to_string(kSaveDataMax) + " bytes");
    const std::string* playTime = r.Optional("playTime");
    if (r.ok() && playTime == nullptr) r.Fail("missing field playTime");
    if (r.ok() && !IsPlayTime(*playTime)) r.Fail("field playTime must be hours:MM:SS");
    b.playCount = r.Integer("playCount", 0, kInt32Max);
    if (!r.ok()) return Error(400, r.error());
    b.saveData = *saveData;
    b.playTime = *playTime;
    if (userId == config_.placeholderId) return Ok();  // a fresh install: acknowledged, not stored
    std::string now = LocalDateTimeText(Now());
    if (!credentials_.Known(userId, password)) {
        // A token is held across the check (see LoginThrottle): given back for a new account.
        auto started = std::chrono::steady_clock::now();
        if (int wait = throttle_.Acquire(userId, address, started); wait > 0) {
            Reply r = Error(429, "too many failed password checks; try again later");
            r.retryAfterSeconds = wait;
            return r;
        }
        auto failed = [&] {
            throttle_.Refund(userId, address, started);
            return StoreFailure();
        };
        std::optional<Account> account = storage_.FindAccount(userId);
        if (Storage::CallFailed()) return failed();
        if (!account) {
            Account fresh = MakeAccount(userId, password, config_.passwordIterations);
            if (fresh.hash.empty()) return failed();
            if (storage_.CreateAccountWithBackup(fresh, b, now)) {
                throttle_.Refund(userId, address, started);
                credentials_.Remember(userId, password);
                return Ok();
            }
            account = storage_.FindAccount(userId);  // registered meanwhile by another request
            if (!account) return failed();
        }
        if (std::optional<Reply> refused = CheckPasswordOf(&*account, userId, password, address))
            return *refused;
    }
    if (!storage_.PutBackup(userId, b, now)) return StoreFailure();
    return Ok();
}

Reply GameService::GetSaveData(const Form& form, const std::string& address) {
    FormReader r(form);
    const std::string* userId = r.Optional("userId");
    const std::string* password = r.Optional("password");
    if (userId == nullptr) return Error(400, "missing field userId");
    if (password == nullptr) return Error(400, "missing field password");
    ordered_json list = ordered_json::array();
    // The player types these: anything that names no account (unknown, over-long, the
    // placeholder) and a wrong password all answer the empty list.
    if (!userId->empty() && userId->size() <= kIdMax && password->size() <= kPasswordMax &&
        *userId != config_.placeholderId) {
        std::optional<Reply> refused;
        if (!password->empty()) refused = CheckAccount(*userId, *password, address);
        if (refused && refused->status != 403) return *refused;  // over the limit, or the store failed
        if (!refused && !password->empty()) {
            if (std::optional<Backup> b = storage_.GetBackup(*userId))
                list.push_back(ordered_json{{"savedata", b->saveData}});
        }
    }
    return Json(list);
}

// Answers a list with the one event to show, or an empty list when there is none. Numbers are sent
// as strings.
Reply GameService::GetEventData() {
    // One time text serves both the choice of the event and its flags, so they cannot disagree.
    // While the event runs, pre_flag and end_flag are both "0".
    std::string now = LocalDateTimeText(Now());
    ordered_json list = ordered_json::array();
    std::optional<Event> e = CurrentEvent(storage_.ListEvents(), now);
    if (!e) return Json(list);
    EventStanding s = storage_.GetEventStanding(e->eventId);
    ordered_json j;
    j["event_id"] = std::to_string(e->eventId);
    j["kind"] = std::to_string(e->kind);
    j["icon_id"] = std::to_string(e->iconId);
    j["name"] = e->name;
    j["description"] = e->description;
    j["event_start_day"] = e->startAt;
    j["event_end_day"] = e->endAt;
    j["reword_start_day"] = e->rewordStartAt;
    j["reword_end_day"] = e->rewordEndAt;
    j["rupina_score"] = std::to_string(s.rupinaScore);
    j["nerika_score"] = std::to_string(s.nerikaScore);
    j["yunon_score"] = std::to_string(s.yunonScore);
    j["event_value"] = std::to_string(s.eventValue);
    j["user_name"] = s.userName;
    j["user_id"] = s.userId;
    j["pre_flag"] = EventPending(*e, now) ? "1" : "0";
    j["end_flag"] = EventEnded(*e, now) ? "1" : "0";
    list.push_back(std::move(j));
    return Json(list);
}

Reply GameService::SetEventData(const Form& form, const std::string& address) {
    namespace f = protocol::report_field;
    using protocol::EventKind;
    FormReader r(form);
    const std::string* text = r.Optional(protocol::kEventReportField);
    if (text == nullptr) return Error(400, "missing field eventJson");
    // A report is a few hundred bytes; a larger text is not parsed (nesting a megabyte deep would
    // cost the parser tens of megabytes).
    if (text->size() > kEventJsonMax)
        return Error(400, "eventJson is longer than " + std::to_string(kEventJsonMax) + " bytes");
    nlohmann::json j = nlohmann::json::parse(*text, nullptr, false);
    if (j.is_discarded() || !j.is_object()) return Error(400, "eventJson is not a JSON object");
    EventReport rep;
    std::string why;
    int64_t wireKind = 0;
    bool ok = ReportNumber(j, f::kEventId, 1, INT64_MAX / 2, &rep.event_id, &why) &&
              ReportNumber(j, f::kKind, INT64_MIN / 2, INT64_MAX / 2, &wireKind, &why);
    std::optional<EventKind> kind = wireKind >= INT32_MIN && wireKind <= INT32_MAX
                                        ? protocol::KindOf(static_cast<int>(wireKind))
                                        : std::nullopt;
    if (ok && !kind) return Error(400, "unknown event kind " + std::to_string(wireKind));
    if (ok && !protocol::TakesReports(*kind)) return Error(400, "events of kind 2 take no reports");
    rep.kind = static_cast<int>(wireKind);
    // Each figure within what one play can produce, so that no report (least of all an
    // anonymous one) can move the community's standing by more than a play does.
    ok = ok && ReportNumber(j, f::kGrimblotCount, 0, kMaxReportBlockers, &rep.grimblot_count, &why) &&
         ReportNumber(j, f::kSelectCharacter, 0, 3, &rep.select_character, &why) &&
         ReportNumber(j, f::kSelectCharaScore, 0, kMaxReportScore, &rep.select_chara_score, &why) &&
         ReportText(j, f::kUserName, kNameMax, &rep.user_name, &why) &&
         ReportNumber(j, f::kMaxCombo, 0, kMaxReportCombo, &rep.max_combo, &why) &&
         ReportNumber(j, f::kDeletePiece, 0, kMaxReportPieces, &rep.delete_piece, &why) &&
         ReportNumber(j, f::kPuzzleScore, 0, kMaxReportScore, &rep.puzzle_score, &why) &&
         ReportText(j, f::kUserId, kIdMax, &rep.user_id, &why);
    if (!ok) return Error(400, why);
    if (!IsAlphanumeric(rep.user_id)) return Error(400, "eventJson member user_id must be letters or digits");
    if (*kind == EventKind::HeroineScores && rep.select_character == 0)
        return Error(400, "a kind 3 report needs select_character 1 to 3");
    if (protocol::CrownsOnePlayer(*kind) && rep.user_id.empty())
        return Error(400, "a kind " + std::to_string(rep.kind) + " report needs user_id");
    // NOTE: "password" is ours, beside eventJson: a report names its player (kinds 4 and 5 crown
    // one by that id), so only the account holder may send it.
    if (!rep.user_id.empty()) {
        std::string password = r.Secret("password", kPasswordMax);
        if (!r.ok()) return Error(400, r.error());
        if (std::optional<Reply> refused = CheckAccount(rep.user_id, password, address)) return *refused;
    }
    std::string now = LocalDateTimeText(Now());
    std::optional<Event> e = storage_.FindEvent(rep.event_id);
    if (!e) return Error(404, "no event " + std::to_string(rep.event_id));
    if (e->kind != rep.kind)
        return Error(409, "event " + std::to_string(rep.event_id) + " is of kind " + std::to_string(e->kind));
    if (!EventRunning(*e, now))
        return Error(409, "event " + std::to_string(rep.event_id) + " is not running");
    if (!storage_.AddEventReport(rep, now)) return StoreFailure();
    return Ok();
}

// An unknown event, a kind without tickets and a closed reward period all answer the empty list,
// not an error.
Reply GameService::GetEventReword(const Form& form) {
    FormReader r(form);
    int64_t id = r.Integer("eventId", INT64_MIN / 2, INT64_MAX / 2);
    if (!r.ok()) return Error(400, r.error());
    ordered_json list = ordered_json::array();
    std::optional<Event> e = storage_.FindEvent(id);
    if (e && EventRewordOpen(*e, LocalDateTimeText(Now())))
        list.push_back(ordered_json{{"ticket", std::to_string(e->rewordTicket)}});
    return Json(list);
}

// ---------------------------------------------------------------------------------------------

namespace {

/// What an event loop's `quick` check found for the request it then handles (event loops only).
struct LoopReply {
    bool onLoop = false;  ///< this thread is an event loop (it has run `quick`)
    std::optional<Reply> reply;
    std::string body;  ///< the request it answers
};
LoopReply& LoopStash() {
    thread_local LoopReply stash;
    return stash;
}

/// The endpoints; any other path (or a method other than POST) answers 404 before the body is read.
bool IsEndpoint(const std::string& path) {
    for (const char* p : {"/GetTime.php", "/GetVersion.php", "/SetRanking.php", "/GetRanking.php",
                          "/SetSaveData.php", "/GetSaveData.php", "/GetEventData.php", "/SetEventData.php",
                          "/GetEventRewordData.php", "/GetPlaySeeds.php"})
        if (path == p) return true;
    return false;
}

}  // namespace

std::unique_ptr<Storage> OpenStore(const std::string& db, const std::string& synchronous, std::string* error,
                                   int timeoutMs) {
    if (PgStorage::IsConnectionUri(db))
        return PgStorage::Open(db, error, std::chrono::milliseconds(timeoutMs));
    SqliteStorage::Options options;
    options.synchronous = synchronous;
    return SqliteStorage::Open(db, options, error);
}

int DefaultWorkerThreads() {
    unsigned cores = std::thread::hardware_concurrency();
    return static_cast<int>(std::clamp(cores == 0 ? 4u : 4u * cores, 4u, 256u));
}

int DefaultIoThreads() {
    unsigned cores = std::thread::hardware_concurrency();
    return static_cast<int>(std::clamp(cores / 4u, 1u, 8u));
}

struct GameServer::Http {
    Metrics metrics;
    HttpServer server;
    HttpServer admin;  ///< /metrics and /healthz, when an admin port is set
};

namespace {

/// `GET /healthz`: whether the store answers (never the ranking); asked on a worker, never on an
/// event loop.
HttpResponse Health(Storage& storage, RankingBook& book, int timeoutMs) {
    // Bounded as a request's store calls are: a database that hangs answers 503, late.
    Storage::SetCallDeadline(std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs));
    if (!storage.Ping()) {
        HttpResponse r{503, "store unavailable\n"};
        r.logNote = storage.LastError();
        return r;
    }
    // NOTE: the database is the truth and serves everything but own ranks while Redis fails, on
    // every server of the deployment alike: the check says so without taking the server out.
    if (!book.PingIndex()) {
        HttpResponse r{200, "ok; the rank index does not answer (own ranks answer 500)\n"};
        r.logNote = "rank index: " + book.IndexError();
        return r;
    }
    return HttpResponse{200, "ok\n"};
}
bool IsHealthCheck(const HttpRequest& req) {
    return req.path == "/healthz" && (req.method == "GET" || req.method == "HEAD");
}

}  // namespace

Metrics* GameServer::metrics() {
    return http_ ? &http_->metrics : nullptr;
}

int GameServer::adminPort() const {
    return http_ && http_->admin.running() ? http_->admin.port() : -1;
}

GameServer::GameServer() = default;
GameServer::~GameServer() {
    // The thread must be joined before its member is destroyed; destroying a joinable std::thread
    // ends the program.
    Stop();
}

int GameServer::Start(const std::string& dbPath, const std::string& host, int port) {
    ServerConfig c;
    c.dbPath = dbPath;
    c.host = host;
    c.port = port;
    // NOTE: embedded in the game, the server serves one player: a few threads are plenty.
    c.threads = 2;
    c.ioThreads = 1;
    c.maxConnections = 256;  // nor does it need the game's descriptor limit raised
    return Start(c);
}

int GameServer::Start(const ServerConfig& config) {
    Stop();
    config_ = config;
    if (!config_.log) {
        config_.log = [](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); };
    }
    // Every log line of the server (its threads, the rank index) goes through one lock.
    config_.log = [this, sink = config_.log](const std::string& line) {
        std::lock_guard lock(logMutex_);
        sink(line);
    };
    std::optional<VerifyMode> verify = VerifyModeFromName(config_.verify);
    if (!verify) {
        lastError_ = "verify must be \"off\", \"async\" or \"strict\"";
        return -1;
    }
    if (*verify != VerifyMode::Off && !config_.replayer) {
        lastError_ = "verify " + config_.verify + " needs the play's replayer (this program has none)";
        return -1;
    }
    if (config_.rankIndex != "memory" && config_.rankIndex != "store") {
        lastError_ = "the rank index must be \"memory\" or \"store\"";
        return -1;
    }
    storage_ = OpenStore(config_.dbPath, config_.synchronous, &lastError_, config_.storeTimeoutMs);
    if (!storage_) return -1;
    std::unique_ptr<RankIndex> index;
    if (!config_.redisUrl.empty()) {
        std::unique_ptr<RedisRankIndex> redis = RedisRankIndex::Connect(
            config_.redisUrl, config_.redisPrefix, &lastError_,
            // a fraction of the store's, so that an entry stored while Redis
            // hangs is still answered within the request's time
            std::chrono::milliseconds(std::clamp(config_.storeTimeoutMs / 4, 50, 2000)));
        if (!redis) {
            storage_.reset();
            return -1;
        }
        redis->SetLog(config_.log);
        index = std::move(redis);
    } else if (config_.rankIndex == "memory") {
        index = std::make_unique<MemoryRankIndex>();
    }
    service_ = std::make_unique<GameService>(*storage_, config_, std::move(index));
    if (!service_->Load()) {
        lastError_ = "cannot load the rank index or the entries left unverified: " + storage_->LastError();
        service_.reset();
        storage_.reset();
        return -1;
    }
    http_ = std::make_unique<Http>();
    HttpOptions http;
    http.host = config_.host;
    http.port = config_.port;
    http.workers = config_.threads > 0 ? config_.threads : DefaultWorkerThreads();
    http.ioThreads = config_.ioThreads > 0 ? config_.ioThreads : DefaultIoThreads();
    http.requestDeadline = std::chrono::milliseconds(config_.requestDeadlineMs);
    http.idleTimeout = std::chrono::milliseconds(config_.idleTimeoutMs);
    http.bodyLimit = config_.bodyLimit;
    http.maxConnections = config_.maxConnections;
    http.observe = [metrics = &http_->metrics](const HttpExchange& e) { metrics->Count(e); };
    // NOTE: only what never touches the store is answered on the event loops: a database that
    // hangs instead of refusing would hold a loop and every connection on it. The clock
    // answers whatever the store does, and a top list known to be current is answered as it was.
    service_->WatchSerial();
    http.quick = [this](const HttpRequest& req) {
        LoopReply& stash = LoopStash();
        stash.onLoop = true;
        stash.reply.reset();
        if (req.path == "/GetTime.php") return true;
        if (req.path != "/GetRanking.php" || req.method != "POST") return false;
        stash.reply = service_->CurrentTopList(req.body);
        stash.body = stash.reply ? req.body : std::string();
        return stash.reply.has_value();
    };
    auto handler = [this](const HttpRequest& req) -> HttpResponse {
        if (IsHealthCheck(req)) return Health(*storage_, service_->book(), config_.storeTimeoutMs);
        if (req.method != "POST" || !IsEndpoint(req.path)) return HttpResponse{404, "unknown endpoint\n"};
        if (req.contentType.rfind("multipart/", 0) == 0)
            return HttpResponse{415, "multipart bodies are not accepted; send a URL-encoded form\n"};
        Reply reply;
        LoopReply& stash = LoopStash();
        if (!stash.onLoop || req.path == "/GetTime.php") {
            reply = service_->Handle(req.path, req.body, req.remoteAddr);
        } else if (stash.reply && stash.body == req.body) {
            reply = std::move(*stash.reply);  // what `quick` found current
            stash.reply.reset();
        } else {
            // Never here: an event loop handles only what `quick` took. It must not wait for the store.
            reply = Reply{503, "busy; try again\n"};
            reply.logNote = "a request the event loop cannot answer without the store";
        }
        if (reply.status == 500) http_->metrics.CountStoreError();
        HttpResponse res{reply.status, std::move(reply.body), std::move(reply.contentType)};
        res.logNote = std::move(reply.logNote);
        res.retryAfterSeconds = reply.retryAfterSeconds;
        return res;
    };
    if (!http_->server.Start(http, handler, config_.log, &lastError_)) {
        http_.reset();
        service_.reset();
        storage_.reset();
        return -1;
    }
    http_->metrics.AddSource([this](std::string& out) {
        HttpGauges g = http_->server.Gauges();
        Metrics::WriteFamily(out, "game_http_connections", "gauge", "Open connections.", g.connections);
        Metrics::WriteFamily(out, "game_http_connections_max", "gauge",
                             "The connection cap (fitted to the descriptor limit at start).",
                             g.maxConnections);
        Metrics::WriteFamily(out, "game_http_queued_requests", "gauge", "Requests waiting for a worker.",
                             static_cast<double>(g.queued));
        Metrics::WriteFamily(out, "game_http_handling_requests", "gauge",
                             "Requests handed to the handlers and not yet answered.", g.handling);
        Metrics::WriteFamily(out, "game_http_accept_errors_total", "counter",
                             "Failed accepts (out of descriptors and the like).",
                             static_cast<double>(g.acceptErrors));
        Metrics::WriteFamily(out, "game_http_idle_closed_total", "counter",
                             "Idle kept-alive connections closed to take in new clients.",
                             static_cast<double>(g.idleClosed));
        Metrics::WriteFamily(out, "game_ranking_queued_entries", "gauge",
                             "Ranking entries and submissions waiting for the writer's next group.",
                             static_cast<double>(service_->book().queued()));
        Metrics::WriteFamily(out, "game_ranking_groups_total", "counter",
                             "Groups of ranking entries written.",
                             static_cast<double>(service_->book().groups()));
    });
    // The checks of ranking entries, from counters only: a scrape is answered on an event loop
    // and never waits for the store.
    http_->metrics.AddSource([this](std::string& out) {
        RankingChecks& checks = service_->checks();
        RankingChecks::StateCounts c = checks.Counts();
        Metrics::WriteLabelledFamily(
            out, "game_ranking_entries_total", "counter",
            "Ranking entries taken since the start by the verification state each reached (pending when "
            "stored for a replay, then verified or rejected by it).",
            "state",
            {{"pending", static_cast<double>(c.pending)},
             {"verified", static_cast<double>(c.verified)},
             {"rejected", static_cast<double>(c.rejected)},
             {"unverifiable", static_cast<double>(c.unverifiable)}});
        VerifyPool* pool = checks.pool();
        Metrics::WriteFamily(out, "game_verify_pending_entries", "gauge",
                             "Entries stored unverified and not checked yet (queued or being replayed).",
                             pool ? static_cast<double>(pool->queued()) : 0.0);
        Metrics::WriteFamily(out, "game_verify_queue_depth", "gauge",
                             "Entries waiting for a replay (none of the workers has taken them yet).",
                             pool ? static_cast<double>(pool->waiting()) : 0.0);
    });
    if (config_.adminPort >= 0) {
        HttpOptions admin;
        admin.host = config_.adminHost;
        admin.port = config_.adminPort;
        admin.workers = 1;
        admin.ioThreads = 1;
        admin.maxConnections = 64;
        admin.requestDeadline = http.requestDeadline;
        admin.idleTimeout = http.idleTimeout;
        admin.quick = [](const HttpRequest& req) { return req.path == "/metrics"; };
        auto adminHandler = [this](const HttpRequest& req) -> HttpResponse {
            if (req.method != "GET" && req.method != "HEAD") return HttpResponse{404, "unknown endpoint\n"};
            if (req.path == "/metrics")
                return HttpResponse{200, http_->metrics.Render(), "text/plain; version=0.0.4; charset=utf-8"};
            if (req.path == "/healthz") return Health(*storage_, service_->book(), config_.storeTimeoutMs);
            return HttpResponse{404, "unknown endpoint\n"};
        };
        // Scrapes are not written to the access log, refusals and health failures are.
        auto adminLog = [log = config_.log](const std::string& line) {
            if (line.find(" /metrics 200 ") == std::string::npos &&
                line.find(" /healthz 200 ") == std::string::npos)
                log("admin: " + line);
        };
        std::string error;
        if (!http_->admin.Start(admin, adminHandler, adminLog, &error)) {
            lastError_ = "admin address: " + error;
            http_->server.Stop();
            http_.reset();
            service_.reset();
            storage_.reset();
            return -1;
        }
    }
    port_ = http_->server.port();
    return port_;
}

void GameServer::Stop() {
    if (http_) {
        http_->admin.Stop();
        http_->server.Stop();
        http_.reset();
    }
    service_.reset();
    storage_.reset();
    port_ = -1;
}

bool GameServer::IsRunning() const {
    return http_ && http_->server.running();
}

std::string GameServer::BaseUrl() const {
    return port_ > 0 ? "http://" + config_.host + ":" + std::to_string(port_) + "/" : std::string();
}

}  // namespace server
