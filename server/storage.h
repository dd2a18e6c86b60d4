#pragma once
// What the game server keeps, behind an interface so that the store can change (SQLite now).
// Every method is safe to call from several request threads at once.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "protocol/event_report.h"

namespace server {

struct Account {
    std::string userId;
    std::vector<unsigned char> salt;
    std::vector<unsigned char> hash;
    int iterations = 0;
};

struct Backup {
    std::string saveData;
    std::string playTime;
    int64_t playCount = 0;
};

/// One ranking submission.
struct RankingEntry {
    std::string userId;
    std::string userName;
    int64_t score = 0;
    int64_t piece = 0;
    int64_t character = 0;
    int64_t iconId = 0;
    std::string scoreTime;    ///< local date-time text of the submission
    int64_t submittedMs = 0;  ///< the same instant in milliseconds, orders equal scores
};

/// One entry to store for a day, as part of a group written in one transaction.
struct RankingPut {
    std::string day;
    RankingEntry entry;
};

/// What storing one entry changed, for the rank index kept beside the store.
struct RankingChange {
    std::optional<int64_t> oldDayScore;   ///< the user's entry of that day before, if any
    std::optional<int64_t> oldBestScore;  ///< the user's best day before, if any
    int64_t newBestScore = 0;             ///< the user's best day after
};

/// A ranking row as answered, with its competition rank (ties share a rank).
struct RankingRow {
    int64_t rank = 0;
    RankingEntry entry;
};

/// Where a ranking submission stands with the replay that checks it.
enum class Verification : int {
    Unchecked,     ///< shown without a replay (taken while verification was off; no submission kept)
    Unverified,    ///< waiting for its replay; shown to its player only
    Verified,      ///< the replay agrees; shown
    Rejected,      ///< the replay or the record disagrees; kept for the operator, never shown
    Unverifiable,  ///< no record, or a seed this server did not issue; shown to its player only
};
/// "unchecked", "unverified", "verified", "rejected", "unverifiable" (as stored).
const char* VerificationName(Verification v);
std::optional<Verification> VerificationFromName(const std::string& name);

/// One SetRanking as it came, with its play record and the state of its check.
struct Submission {
    int64_t entryId = 0;
    std::string day;
    RankingEntry entry;
    std::optional<std::string> seed;  ///< the key of the play's seed as its record names it, if any
    std::string record;               ///< the play record as sent; empty when none came
    Verification state = Verification::Unverified;
    std::string reason;     ///< why it was rejected or is unverifiable
    std::string checkedAt;  ///< when the state was last set by a check
};

/// Which submissions ListSubmissions gives (newest first).
struct SubmissionFilter {
    std::optional<Verification> state;
    std::string day;     ///< empty: any day
    std::string userId;  ///< empty: any user
    int limit = 100;
    bool withRecords = false;  ///< else `record` is left empty (the lists need no records)
};

/// What claiming a submission's seed found.
enum class SeedClaim { None, Claimed, NotIssued, Used };

/// One submission to store as part of a group written in one transaction.
struct SubmissionPut {
    Submission submission;              ///< its entryId (and state, by its seed) are set once stored
    std::string now;                    ///< when it came
    SeedClaim claim = SeedClaim::None;  ///< set once stored: what taking its seed found
};
/// How long a store call may wait for the database (and a request for the store) by default.
inline constexpr int kDefaultStoreTimeoutMs = 3000;

/// `day` of the ranking methods: a local date "YYYY-MM-DD", or kAllDays for each user's best day.
inline constexpr const char* kAllDays = "all";

struct Event {
    int64_t eventId = 0;
    int kind = 0;
    int64_t iconId = 0;
    std::string name;
    std::string description;
    std::string startAt;  ///< local date-time texts "YYYY-MM-DD HH:MM:SS"
    std::string endAt;
    std::string rewordStartAt;  ///< empty when the event has no reward period
    std::string rewordEndAt;
    int64_t rewordTicket = 0;
};

/// One play's report of an event, as the game sends it.
using EventReport = protocol::eventJson;

struct EventStanding {
    int64_t rupinaScore = 0;
    int64_t nerikaScore = 0;
    int64_t yunonScore = 0;
    int64_t eventValue = 0;
    std::string userName;
    std::string userId;
};

class Storage {
  public:
    virtual ~Storage() = default;

    /// NOTE: "found nothing" and "the store failed" look alike in the results below (an empty
    /// list, no row); a failure is also noted for the calling thread. The service clears the
    /// note before a request and answers 500 when any call of the request failed, so a failing
    /// store never passes for an empty one or for a write that was kept.
    static void ClearCallFailure() { CallFailureFlag() = false; }
    static bool CallFailed() { return CallFailureFlag(); }

    /// When the calling thread stops waiting for the store: a call still unanswered then fails
    /// (noted like any failure), and so does every call of the thread after it, until the
    /// deadline is moved. The service sets one per request; without one (the steady clock's
    /// epoch) each call is bounded by the store's own time-out.
    using Deadline = std::chrono::steady_clock::time_point;
    static void SetCallDeadline(Deadline deadline) { CallDeadlineRef() = deadline; }
    static Deadline CallDeadline() { return CallDeadlineRef(); }
    /// The earlier of the thread's deadline and `timeout` from now.
    static Deadline CallDeadlineWithin(std::chrono::milliseconds timeout) {
        Deadline own = std::chrono::steady_clock::now() + timeout;
        Deadline set = CallDeadlineRef();
        return set != Deadline{} && set < own ? set : own;
    }

    virtual std::optional<std::string> GetSetting(const std::string& key) = 0;
    virtual bool SetSetting(const std::string& key, const std::string& value) = 0;

    virtual std::optional<Account> FindAccount(const std::string& userId) = 0;
    /// Creates the account together with its first backup, in one transaction. False (and nothing
    /// stored) when the id is already taken or the store fails.
    virtual bool CreateAccountWithBackup(const Account& account, const Backup& backup,
                                         const std::string& now) = 0;
    /// Creates many accounts, each with `backup` (tools and benchmarks that fill a store). False
    /// when any fails; a store may then have kept the ones before it.
    virtual bool CreateAccounts(const std::vector<Account>& accounts, const Backup& backup,
                                const std::string& now) {
        for (const Account& a : accounts)
            if (!CreateAccountWithBackup(a, backup, now)) return false;
        return true;
    }
    /// Replaces the backup of an existing account.
    virtual bool PutBackup(const std::string& userId, const Backup& backup, const std::string& now) = 0;
    virtual std::optional<Backup> GetBackup(const std::string& userId) = 0;

    /// Stores each entry in order (replacing the user's entry of the same day and updating the
    /// user's best day), all in one transaction with one sync, and counts the ranking serial up
    /// once. `changes` (when given) gets one change per entry; `serial` the serial after.
    /// False, with nothing stored, when any of it fails.
    virtual bool PutRankings(const std::vector<RankingPut>& puts, std::vector<RankingChange>* changes,
                             int64_t* serial) = 0;
    /// PutRankings that may return once the transaction is committed, before it is durable
    /// (other readers may see the entries from then on): `*ticket` is then what AwaitDurable
    /// waits for, 0 when the write is durable already. A writer can so go on with the next group
    /// while the disk syncs this one.
    virtual bool PutRankingsCommitted(const std::vector<RankingPut>& puts,
                                      std::vector<RankingChange>* changes, int64_t* serial,
                                      uint64_t* ticket) {
        *ticket = 0;
        return PutRankings(puts, changes, serial);
    }
    /// Waits until every write up to `ticket` is durable (one sync serves all who wait meanwhile).
    /// False when the sync failed: then those writes may be lost, and so may every later one.
    virtual bool AwaitDurable(uint64_t ticket) {
        (void)ticket;
        return true;
    }
    /// One entry in its own transaction.
    bool PutRanking(const std::string& day, const RankingEntry& entry) {
        return PutRankings({RankingPut{day, entry}}, nullptr, nullptr);
    }
    /// The serial of the ranking: counted up by every PutRankings, by any process on this store,
    /// so that a rank index can tell when another process has written. -1 on failure.
    virtual int64_t RankingSerial() = 0;
    /// The user's own entry of `day` (or kAllDays), without its rank.
    virtual std::optional<RankingEntry> FindRanking(const std::string& day, const std::string& userId) = 0;
    /// Calls `f` with the user id and score of every entry of `day` (or kAllDays). False on failure.
    virtual bool ForEachScore(const std::string& day,
                              const std::function<void(const std::string& userId, int64_t score)>& f) = 0;
    /// The first `limit` rows of `day` (or kAllDays) by score, then submission time.
    virtual std::vector<RankingRow> TopRanking(const std::string& day, int limit) = 0;
    /// The user's own row of `day` (or kAllDays) with the true rank, at any place.
    virtual std::optional<RankingRow> OwnRanking(const std::string& day, const std::string& userId) = 0;
    /// Number of entries of `day` (or kAllDays).
    virtual int64_t RankingCount(const std::string& day) = 0;

    /// Stores a new event; gives its id, or 0 on failure.
    virtual int64_t AddEvent(const Event& event, const std::string& now) = 0;
    virtual std::vector<Event> ListEvents() = 0;
    virtual std::optional<Event> FindEvent(int64_t eventId) = 0;
    /// Moves an event's end to `endAt` and the end of its reward period to `rewordEndAt`.
    virtual bool SetEventEnd(int64_t eventId, const std::string& endAt, const std::string& rewordEndAt) = 0;
    /// Stores a play report and folds it into the event's standing, in one transaction.
    virtual bool AddEventReport(const EventReport& report, const std::string& now) = 0;
    virtual EventStanding GetEventStanding(int64_t eventId) = 0;

    // Submissions and play seeds (the replays that check entries). Stores that keep none fail
    // each call (noted as a failure).

    /// Stores `s` (its entryId is set) and, when it names a seed, takes that seed in the same
    /// transaction: `*claim` says how. A seed not issued to the entry's account makes the
    /// submission unverifiable, one already taken rejected (`s` is changed to say so). False,
    /// with nothing stored, on failure.
    virtual bool AddSubmission(Submission* s, const std::string& now, SeedClaim* claim);
    /// Stores each of `puts` as AddSubmission does, in order, all in one transaction that may be
    /// committed before it is durable (`*ticket` is then what AwaitDurable waits for, 0 when it is
    /// durable already). False, with nothing stored, on failure. (This default stores them one by
    /// one: it may have kept the ones before a failure.)
    virtual bool AddSubmissionsCommitted(std::vector<SubmissionPut>* puts, uint64_t* ticket);
    /// Moves a submission from state `from` to `to` with `reason`; false when it was not in
    /// `from` (another check got there first) or on failure.
    virtual bool SetSubmissionState(int64_t entryId, Verification from, Verification to,
                                    const std::string& reason, const std::string& now);
    virtual std::optional<Submission> FindSubmission(int64_t entryId);
    virtual std::vector<Submission> ListSubmissions(const SubmissionFilter& filter);
    /// Submissions of each state (all days).
    virtual std::vector<std::pair<Verification, int64_t>> CountSubmissions();
    /// Entries of `day` (or kAllDays) the lists show with a score above `score`; -1 on failure.
    virtual int64_t CountScoresAbove(const std::string& day, int64_t score);
    /// Records `seeds` as issued to `userId`, then forgets the account's untaken seeds beyond the
    /// newest `keepOpen`. False (nothing stored) when a seed exists already or on failure.
    virtual bool IssueSeeds(const std::string& userId, const std::vector<std::string>& seeds,
                            int64_t keepOpen, const std::string& now);
    /// True when the store answers a small read now (the health check); it touches neither the
    /// ranking nor any account. A store may answer it more cheaply.
    virtual bool Ping() {
        bool before = CallFailed();
        ClearCallFailure();
        (void)GetSetting("health check");
        bool ok = !CallFailed();
        CallFailureFlag() = before;
        return ok;
    }

    /// Text of the last failure, for the log.
    virtual std::string LastError() = 0;

  protected:
    static void NoteCallFailure() { CallFailureFlag() = true; }

  private:
    static bool& CallFailureFlag() {
        thread_local bool failed = false;
        return failed;
    }
    static Deadline& CallDeadlineRef() {
        thread_local Deadline deadline{};
        return deadline;
    }
};

}  // namespace server
