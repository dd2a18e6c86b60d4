#pragma once
// The game server client without the engine: the nine operations, their form fields, the
// time-out, the judging and the log lines. ServerConnection (the resident component) drives it
// once per frame; tests drive Tick() with chosen frame times.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/http.h"
#include "protocol/server_records.h"

/// A server clock reading as the server sends it (its local date and time).
struct ServerTime {
    int year = 1, month = 1, day = 1, hour = 0, minute = 0, second = 0;

    /// Reads "YYYY-MM-DD HH:MM:SS" (also with '/' in the date or 'T' before the time); nothing
    /// when the text is not a real date-time.
    static std::optional<ServerTime> Parse(const std::string& text);
    bool operator==(const ServerTime&) const = default;
};

/// The accumulated play time of the saved record.
struct PlayTime {
    int playDay = 0, playHour = 0, playMinute = 0, playSecond = 0;

    int64_t TotalSeconds() const;
    static PlayTime FromSeconds(int64_t seconds);
    /// "05:07:09" below a day; from a day on, total hours unpadded: "26:05:09".
    std::string Text() const;
};

/// What a backup upload reads from and writes into the saved record.
class BackupRecord {
  public:
    virtual ~BackupRecord() = default;
    virtual PlayTime GetPlayTime() = 0;
    virtual void SetPlayTime(const PlayTime& time) = 0;
    /// Saves the record (as after any change).
    virtual void Save() = 0;
    virtual std::string UserId() = 0;
    virtual std::string Password() = 0;
    /// The enciphered record exactly as written to the save file.
    virtual std::string EncipheredRecord() = 0;
    virtual int PlayCount() = 0;
};

/// Who submits a ranking entry (from the saved record and the chosen heroine).
struct RankingSender {
    std::string userId;
    std::string userName;
    std::string password;
    int character = 1;
    int iconId = 0;
};

class ServerClient {
  public:
    using Action = std::function<void()>;
    using TextAction = std::function<void(const std::string&)>;
    using RequestId = uint64_t;

    static constexpr const char* GETTIME_URL = "GetTime.php";
    static constexpr const char* GET_VERSION = "GetVersion.php";
    static constexpr const char* SET_RANKKING_URL = "SetRanking.php";
    static constexpr const char* GET_RANKKING_URL = "GetRanking.php";
    static constexpr const char* SET_SAVEDATA = "SetSaveData.php";
    static constexpr const char* GET_SAVEDATA = "GetSaveData.php";
    static constexpr const char* GET_EVENTDATA_URL = "GetEventData.php";
    static constexpr const char* SET_EVENTDATA_URL = "SetEventData.php";
    static constexpr const char* GET_EVENTDATA_REWORD_URL = "GetEventRewordData.php";

    /// Length of a user id and of a password, and the characters they are drawn from.
    static constexpr int USERID_LENGTH = 12;
    static constexpr const char* PASSWORD_CHAR =
        "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    /// A fresh user id or password: USERID_LENGTH characters of PASSWORD_CHAR, each drawn
    /// uniformly from the system's secure random source.
    static std::string GenerateCredential();

    using WallClock = std::function<std::chrono::system_clock::time_point()>;
    /// `wallClock` is the device's local clock for the play time (default: the system clock).
    explicit ServerClient(std::string baseUrl = {}, WallClock wallClock = {});
    ~ServerClient();

    /// The server's base URL; endpoint paths are appended to it.
    void SetBaseUrl(std::string baseUrl);
    const std::string& baseUrl() const { return baseUrl_; }

    /// Once per frame: moves the transfers on, ends the finished and the timed-out ones and calls
    /// their callbacks (a timed-out upload is reported failed but its transfer runs on to the end). The
    /// time-out counts `deltaTime` (game time), or `unscaledDeltaTime` while `timeScale` is 0, so a request
    /// never waits forever on a frozen game clock.
    void Tick(float deltaTime, float unscaledDeltaTime, float timeScale);

    /// Server clock: on success logs "HttpPost OK: " + body, sets serverTime and calls back.
    /// Failure and an unreadable body call nothing.
    RequestId SetReceiveTime(std::function<void(const ServerTime&)> callBack);
    /// The latest version text, without the white space around it; a body that is not a decimal
    /// number is a failure.
    RequestId GetVersion(const std::string& appVersion, TextAction success, Action failed);
    RequestId SetRanking(const RankingSender& sender, int score, int pieceClearCount, Action success,
                         Action failed);
    /// `date` is "today", "yesterday" or "all"; an empty `userId` asks for the whole list.
    RequestId GetRanking(const std::string& date, const std::string& userId, TextAction success,
                         Action failed);
    /// Adds the time since the last upload to the play time, saves the record and uploads it.
    RequestId SetSaveData(BackupRecord& record, Action success, Action failed);
    RequestId GetSaveData(const std::string& userId, const std::string& password, TextAction success,
                          Action failed);
    RequestId GetEventData(TextAction success, Action failed);
    RequestId GetEventReword(int eventId, TextAction success, Action failed);
    /// Sends a play's report with the sender's backup password (checked by the server); the reply
    /// and any error are ignored.
    RequestId SetEventData(const eventJson& json, const std::string& password);

    /// Drops a request: none of its callbacks will run.
    void Cancel(RequestId id);
    /// Drops every request: no callback runs.
    void CancelAll();
    /// Requests not yet ended.
    size_t Pending() const { return pending_.size(); }
    /// True while that request has not ended (its callbacks have not run yet).
    bool IsPending(RequestId id) const {
        for (const Call& p : pending_)
            if (p.id == id) return true;
        return false;
    }
    /// Waits up to `timeoutMs` for network activity (tests and tools only).
    void WaitForActivity(int timeoutMs) { http_.WaitForActivity(timeoutMs); }

    std::optional<ServerTime> serverTime;
    float timeoutsec = 5.0f;
    /// Start of the current play-time span; end of it, set at each upload.
    std::chrono::system_clock::time_point oldTime;
    std::chrono::system_clock::time_point nowTime;

  private:
    enum class Check { None, List, Version };
    struct Call {
        RequestId id = 0;
        std::shared_ptr<platform::HttpRequest> request;
        float waited = 0;
        bool logErrors = false;  // the backup and event operations log "HttpPost NG: ..."
        bool upload = false;     // sends the player's data: runs on after its time-out
        Check check = Check::None;
        std::function<bool(const std::string&)> listCheck;
        TextAction success;
        Action failed;
    };
    RequestId Start(const char* path, const platform::FormFields& fields, Call p);
    void Judge(Call& p, bool timedOut);

    platform::HttpClient http_;
    std::string baseUrl_;
    WallClock wallClock_;
    std::vector<Call> pending_;
    RequestId nextId_ = 1;
};
