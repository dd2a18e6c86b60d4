#include "online/server_client.h"

#include <openssl/rand.h>

#include <cstdio>
#include <utility>

#include "platform/log.h"

namespace {

// Reads exactly n digits from pos; signs and spaces are refused. *out is written only when every
// character passed, so a failed read leaves it as it was. Callers ask for four digits at most,
// which keeps v far from overflow.
bool Digits(const std::string& s, size_t pos, size_t n, int* out) {
    if (pos + n > s.size()) return false;
    int v = 0;
    for (size_t i = pos; i < pos + n; ++i) {
        if (s[i] < '0' || s[i] > '9') return false;
        v = v * 10 + (s[i] - '0');
    }
    *out = v;
    return true;
}

/// A decimal number as the title screen reads it: digits with at most one '.' between digits.
bool IsDecimalNumber(const std::string& s) {
    // "12" and "1.25" pass; ".5", "5." and "1.2.3" do not. Without a dot, find returns npos and
    // dot + 1 wraps to 0, which equals the size only for an empty text, and that is refused first.
    size_t dot = s.find('.');
    if (s.empty() || dot == 0 || dot + 1 == s.size()) return false;
    if (dot != std::string::npos && s.find('.', dot + 1) != std::string::npos) return false;
    for (char c : s)
        if (c != '.' && (c < '0' || c > '9')) return false;
    return true;
}

/// `s` without the white space around it ("1.25\n" -> "1.25").
std::string Trimmed(const std::string& s) {
    const char* kSpace = " \t\r\n\f\v";
    const size_t first = s.find_first_not_of(kSpace);
    if (first == std::string::npos) return {};
    return s.substr(first, s.find_last_not_of(kSpace) - first + 1);
}

/// "HTTP 403: wrong password" from a refused request's status and the reason line of its body.
std::string HttpErrorText(const platform::HttpRequest& r) {
    std::string text = "HTTP " + std::to_string(r.status);
    // A body without a line break is taken whole, because substr accepts npos as its length. An
    // empty first line leaves just "HTTP 500".
    std::string reason = r.body.substr(0, r.body.find('\n'));
    if (reason.size() > 120) reason.resize(120);
    if (!reason.empty()) text += ": " + reason;
    return text;
}

}  // namespace

std::optional<ServerTime> ServerTime::Parse(const std::string& text) {
    ServerTime t;
    // The length is tested first, so the fixed positions read here and the separators below are
    // all inside the text.
    if (text.size() != 19 || !Digits(text, 0, 4, &t.year) || !Digits(text, 5, 2, &t.month) ||
        !Digits(text, 8, 2, &t.day) || !Digits(text, 11, 2, &t.hour) || !Digits(text, 14, 2, &t.minute) ||
        !Digits(text, 17, 2, &t.second))
        return std::nullopt;
    char sep = text[4];
    // Both date separators must be the same character: "2024/05/01 ..." is accepted, "2024-05/01
    // ..." is not.
    if ((sep != '-' && sep != '/') || text[7] != sep || (text[10] != ' ' && text[10] != 'T') ||
        text[13] != ':' || text[16] != ':')
        return std::nullopt;
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (t.year < 1 || t.month < 1 || t.month > 12 || t.day < 1 || t.hour > 23 || t.minute > 59 ||
        t.second > 59)
        return std::nullopt;
    // 2000 and 2024 are leap years, 1900 is not. The month was checked to be 1 to 12 above, so it
    // can index kDays below.
    bool leap = (t.year % 4 == 0 && t.year % 100 != 0) || t.year % 400 == 0;
    if (t.day > kDays[t.month - 1] + (t.month == 2 && leap ? 1 : 0)) return std::nullopt;
    return t;
}

int64_t PlayTime::TotalSeconds() const {
    // The cast makes the whole sum 64-bit before the first multiplication. One day, 2 hours, 5
    // minutes and 9 seconds give ((24 + 2) * 60 + 5) * 60 + 9 = 93909. A negative total counts as
    // zero.
    int64_t s = ((static_cast<int64_t>(playDay) * 24 + playHour) * 60 + playMinute) * 60 + playSecond;
    return s > 0 ? s : 0;
}

PlayTime PlayTime::FromSeconds(int64_t seconds) {
    // The inverse of TotalSeconds for totals from zero up: 93909 gives day 1, hour 26 % 24 = 2,
    // minute 1565 % 60 = 5 and second 9.
    if (seconds < 0) seconds = 0;
    PlayTime t;
    t.playDay = static_cast<int>(seconds / 86400);
    t.playHour = static_cast<int>(seconds / 3600 % 24);
    t.playMinute = static_cast<int>(seconds / 60 % 60);
    t.playSecond = static_cast<int>(seconds % 60);
    return t;
}

std::string PlayTime::Text() const {
    char buf[64];
    if (playDay <= 0)
        std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", playHour, playMinute, playSecond);
    else
        std::snprintf(buf, sizeof buf, "%lld:%02d:%02d", static_cast<long long>(playDay) * 24 + playHour,
                      playMinute, playSecond);
    return buf;
}

std::string ServerClient::GenerateCredential() {
    static constexpr int kAlphabet = 62;
    std::string out;
    while (out.size() < static_cast<size_t>(USERID_LENGTH)) {
        unsigned char bytes[32];
        // RAND_bytes returns 1 on success; the buffer of a failed draw is never used. Skipped
        // bytes can leave a round short, so the outer loop draws again until the text is full.
        if (RAND_bytes(bytes, sizeof bytes) != 1) continue;
        for (unsigned char b : bytes) {
            // NOTE: 248 = 4 x 62; larger bytes are skipped so that every character is equally likely.
            if (b < 248 && out.size() < static_cast<size_t>(USERID_LENGTH))
                out.push_back(PASSWORD_CHAR[b % kAlphabet]);
        }
    }
    return out;
}

ServerClient::ServerClient(std::string baseUrl, WallClock wallClock) : wallClock_(std::move(wallClock)) {
    // The default clock must be in place before oldTime is read from it below.
    if (!wallClock_) wallClock_ = [] { return std::chrono::system_clock::now(); };
    SetBaseUrl(std::move(baseUrl));
    oldTime = wallClock_();
    nowTime = oldTime;
}

ServerClient::~ServerClient() = default;

void ServerClient::SetBaseUrl(std::string baseUrl) {
    // Start joins base and path without a separator, so the slash is added here when it is absent.
    // An empty base stays empty instead of becoming "/".
    if (!baseUrl.empty() && baseUrl.back() != '/') baseUrl.push_back('/');
    baseUrl_ = std::move(baseUrl);
}

// Ids count up from 1 and are not reused within a client, so an old id cannot hit a newer request.
// The Call stays in pending_ until Tick ends it or a cancel removes it.
ServerClient::RequestId ServerClient::Start(const char* path, const platform::FormFields& fields, Call p) {
    p.id = nextId_++;
    p.request = http_.PostForm(baseUrl_ + path, fields);
    RequestId id = p.id;
    pending_.push_back(std::move(p));
    return id;
}

void ServerClient::Tick(float deltaTime, float unscaledDeltaTime, float timeScale) {
    http_.Poll();
    float step = timeScale == 0.0f ? unscaledDeltaTime : deltaTime;
    std::vector<std::pair<Call, bool>> ended;
    for (size_t i = 0; i < pending_.size();) {
        Call& p = pending_[i];
        bool timedOut = false;
        if (!p.request->isDone) {
            p.waited += step;
            timedOut = p.waited >= timeoutsec;
            if (!timedOut) {
                ++i;
                continue;
            }
            // NOTE: the caller hears of the time-out now; an upload still goes on to the end (the
            // server gets the record or the entry even when it answers slowly), anything else is
            // dropped. A late reply is never read either way.
            if (!p.upload) http_.Cancel(p.request);
        }
        ended.emplace_back(std::move(p), timedOut);
        pending_.erase(pending_.begin() + static_cast<std::ptrdiff_t>(i));
    }
    // Callbacks run after the list is settled: they may start new requests.
    for (auto& [p, timedOut] : ended) Judge(p, timedOut);
}

void ServerClient::Judge(Call& p, bool timedOut) {
    const platform::HttpRequest& r = *p.request;
    bool ok = false;
    if (timedOut) {
        platform::Log("TimeOut");
    } else if (r.transportCode != 0) {
        if (p.logErrors) platform::Log("HttpPost NG: " + r.error);
    } else if (r.status < 200 || r.status >= 300) {
        if (p.logErrors) platform::Log("HttpPost NG: " + HttpErrorText(r));
    } else if (p.check == Check::Version && !IsDecimalNumber(Trimmed(r.body))) {
        // NOTE: not a version number: the caller would fail on it anyway.
    } else if (p.check == Check::List && !p.listCheck(r.body)) {
        if (p.logErrors) platform::Log("HttpPost NG: the reply is not the expected list");
    } else {
        ok = true;
    }
    if (ok) {
        if (p.success) p.success(p.check == Check::Version ? Trimmed(r.body) : r.body);
    } else if (p.failed) {
        p.failed();
    }
}

// An id that has already ended or was never given out changes nothing. The loop must stop after
// the erase, which invalidates the iterator.
void ServerClient::Cancel(RequestId id) {
    for (auto it = pending_.begin(); it != pending_.end(); ++it) {
        if (it->id == id) {
            http_.Cancel(it->request);
            pending_.erase(it);
            return;
        }
    }
}

void ServerClient::CancelAll() {
    for (Call& p : pending_) http_.Cancel(p.request);
    pending_.clear();
}

ServerClient::RequestId ServerClient::SetReceiveTime(std::function<void(const ServerTime&)> callBack) {
    Call p;
    // There is no failed callback and no check here, so any 2xx body is logged as OK before it is
    // parsed. serverTime is set first, so the callback already sees the new value.
    p.success = [this, callBack = std::move(callBack)](const std::string& body) {
        platform::Log("HttpPost OK: " + body.substr(0, 200));
        std::optional<ServerTime> t = ServerTime::Parse(body);
        if (!t) return;  // an unreadable clock changes nothing
        serverTime = *t;
        if (callBack) callBack(*t);
    };
    return Start(GETTIME_URL, {{"purchaserId", "GetServerTimeRequest"}}, std::move(p));
}

ServerClient::RequestId ServerClient::GetVersion(const std::string& appVersion, TextAction success,
                                                 Action failed) {
    Call p;
    // This check makes Judge send a body such as "1.2.3" or an HTML page to failed, without a log
    // line.
    p.check = Check::Version;
    p.success = std::move(success);
    p.failed = std::move(failed);
    return Start(GET_VERSION, {{"VersionNumber", appVersion}}, std::move(p));
}

ServerClient::RequestId ServerClient::SetRanking(const RankingSender& sender, int score, int pieceClearCount,
                                                 Action success, Action failed) {
    Call p;
    p.upload = true;
    p.success = [success = std::move(success)](const std::string&) {
        if (success) success();
    };
    p.failed = std::move(failed);
    // NOTE: "password" is ours, after the fields of the protocol: the server accepts entries only
    // from the account holder.
    return Start(SET_RANKKING_URL,
                 {{"userId", sender.userId},
                  {"userName", sender.userName},
                  {"score", std::to_string(score)},
                  {"piece", std::to_string(pieceClearCount)},
                  {"character", std::to_string(sender.character)},
                  {"iconId", std::to_string(sender.iconId)},
                  {"password", sender.password}},
                 std::move(p));
}

ServerClient::RequestId ServerClient::GetRanking(const std::string& date, const std::string& userId,
                                                 TextAction success, Action failed) {
    Call p;
    p.check = Check::List;
    // The parse only decides between success and failure and its result is dropped; success
    // receives the raw text and has to parse it again.
    p.listCheck = [](const std::string& body) { return ListFromJson<RankingItemData>(body).has_value(); };
    p.success = std::move(success);
    p.failed = std::move(failed);
    platform::FormFields fields = {{"date", date}};
    // The field is left out altogether, not sent empty, when the whole list is wanted.
    if (!userId.empty()) fields.emplace_back("userId", userId);
    return Start(GET_RANKKING_URL, fields, std::move(p));
}

ServerClient::RequestId ServerClient::SetSaveData(BackupRecord& record, Action success, Action failed) {
    nowTime = wallClock_();
    auto elapsed = nowTime - oldTime;
    // NOTE: a clock set back never takes play time away.
    if (elapsed < std::chrono::system_clock::duration::zero())
        elapsed = std::chrono::system_clock::duration::zero();
    auto whole = std::chrono::duration_cast<std::chrono::seconds>(elapsed);
    PlayTime time = PlayTime::FromSeconds(record.GetPlayTime().TotalSeconds() + whole.count());
    record.SetPlayTime(time);
    record.Save();
    // NOTE: the fraction of a second not stored is carried into the next span instead of lost.
    oldTime = nowTime - (elapsed - whole);
    Call p;
    p.logErrors = true;
    p.upload = true;
    p.success = [success = std::move(success)](const std::string&) {
        if (success) success();
    };
    p.failed = std::move(failed);
    return Start(SET_SAVEDATA,
                 {{"userId", record.UserId()},
                  {"password", record.Password()},
                  {"saveData", record.EncipheredRecord()},
                  {"playTime", time.Text()},
                  {"playCount", std::to_string(record.PlayCount())}},
                 std::move(p));
}

ServerClient::RequestId ServerClient::GetSaveData(const std::string& userId, const std::string& password,
                                                  TextAction success, Action failed) {
    Call p;
    p.logErrors = true;
    p.check = Check::List;
    // Unlike the ranking list, a reply that fails this check is also logged, because logErrors is
    // set.
    p.listCheck = [](const std::string& body) { return ListFromJson<savedataClass>(body).has_value(); };
    p.success = std::move(success);
    p.failed = std::move(failed);
    return Start(GET_SAVEDATA, {{"userId", userId}, {"password", password}}, std::move(p));
}

ServerClient::RequestId ServerClient::GetEventData(TextAction success, Action failed) {
    Call p;
    p.logErrors = true;
    p.check = Check::List;
    p.listCheck = [](const std::string& body) { return ListFromJson<EventDataJson>(body).has_value(); };
    p.success = std::move(success);
    p.failed = std::move(failed);
    return Start(GET_EVENTDATA_URL, {{"Dammy", "Dammy"}}, std::move(p));
}

ServerClient::RequestId ServerClient::GetEventReword(int eventId, TextAction success, Action failed) {
    Call p;
    p.logErrors = true;
    // NOTE: any answer of the server reaches `success`, also one that is not a list: the caller
    // tells the player the reward could not be had, which is not a connection failure.
    p.success = std::move(success);
    p.failed = std::move(failed);
    return Start(GET_EVENTDATA_REWORD_URL, {{"eventId", std::to_string(eventId)}}, std::move(p));
}

ServerClient::RequestId ServerClient::SetEventData(const eventJson& json, const std::string& password) {
    // NOTE: "password" is ours, after the protocol's field: the server accepts a report that names
    // a player only from that account.
    // Only a report that names its player (user_id) carries the password; the others have no
    // account to prove and send none.
    Call p;
    p.upload = true;
    platform::FormFields fields = {{"eventJson", json.ToJson()}};
    if (!json.user_id.empty()) fields.push_back({"password", password});
    return Start(SET_EVENTDATA_URL, fields, std::move(p));
}
