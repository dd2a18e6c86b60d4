#pragma once
// The PostgreSQL store (libpq): the same interface and the same numbered migrations as the SQLite
// one (server/sql/postgresql/), prepared statements only (no value is ever put into SQL text), a
// pool of connections shared by the request threads. Several servers, on several machines, can
// use one database; the migrations run under an advisory lock so that they start together.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "server/storage.h"

struct pg_conn;

namespace server {

class PgStorage final : public Storage {
  public:
    /// `conninfo`: a libpq connection URI ("postgresql://user@host:5432/dbname", or with
    /// "?host=/path/to/socket/dir") or key=value text. Null with `error` set when it fails.
    /// Every call waits for the database at most `timeout` (or until the calling thread's
    /// deadline, see Storage::SetCallDeadline), which is also the statement time-out the
    /// database applies; connecting is bounded the same way, and TCP keepalives are on.
    static std::unique_ptr<PgStorage> Open(
        const std::string& conninfo, std::string* error,
        std::chrono::milliseconds timeout = std::chrono::milliseconds(kDefaultStoreTimeoutMs));
    /// True when `dbArgument` names a PostgreSQL database rather than an SQLite file.
    static bool IsConnectionUri(const std::string& dbArgument);
    ~PgStorage() override;

    int SchemaVersion();

    std::optional<std::string> GetSetting(const std::string& key) override;
    bool SetSetting(const std::string& key, const std::string& value) override;
    std::optional<Account> FindAccount(const std::string& userId) override;
    bool CreateAccountWithBackup(const Account& account, const Backup& backup,
                                 const std::string& now) override;
    /// A statement for every few thousand accounts (each part one transaction).
    bool CreateAccounts(const std::vector<Account>& accounts, const Backup& backup,
                        const std::string& now) override;
    bool PutBackup(const std::string& userId, const Backup& backup, const std::string& now) override;
    std::optional<Backup> GetBackup(const std::string& userId) override;
    bool PutRankings(const std::vector<RankingPut>& puts, std::vector<RankingChange>* changes,
                     int64_t* serial) override;
    int64_t RankingSerial() override;
    std::optional<RankingEntry> FindRanking(const std::string& day, const std::string& userId) override;
    bool ForEachScore(const std::string& day,
                      const std::function<void(const std::string& userId, int64_t score)>& f) override;
    std::vector<RankingRow> TopRanking(const std::string& day, int limit) override;
    std::optional<RankingRow> OwnRanking(const std::string& day, const std::string& userId) override;
    int64_t RankingCount(const std::string& day) override;
    int64_t AddEvent(const Event& event, const std::string& now) override;
    std::vector<Event> ListEvents() override;
    std::optional<Event> FindEvent(int64_t eventId) override;
    bool SetEventEnd(int64_t eventId, const std::string& endAt, const std::string& rewordEndAt) override;
    bool AddEventReport(const EventReport& report, const std::string& now) override;
    EventStanding GetEventStanding(int64_t eventId) override;
    bool AddSubmission(Submission* s, const std::string& now, SeedClaim* claim) override;
    bool AddSubmissionsCommitted(std::vector<SubmissionPut>* puts, uint64_t* ticket) override;
    bool SetSubmissionState(int64_t entryId, Verification from, Verification to, const std::string& reason,
                            const std::string& now) override;
    std::optional<Submission> FindSubmission(int64_t entryId) override;
    std::vector<Submission> ListSubmissions(const SubmissionFilter& filter) override;
    std::vector<std::pair<Verification, int64_t>> CountSubmissions() override;
    int64_t CountScoresAbove(const std::string& day, int64_t score) override;
    bool IssueSeeds(const std::string& userId, const std::vector<std::string>& seeds, int64_t keepOpen,
                    const std::string& now) override;
    std::string LastError() override;

    struct Connection;

  private:
    PgStorage() = default;
    class Lease;
    struct AccountRead;
    std::unique_ptr<Connection> Connect(std::string* error, bool* timedOut);
    /// One query for the accounts of every read in `batch`, each answered in its read.
    void ReadAccounts(const std::vector<std::shared_ptr<AccountRead>>& batch);
    void NoteError(const std::string& what);

    std::string conninfo_;
    std::chrono::milliseconds timeout_{kDefaultStoreTimeoutMs};
    std::string sessionSettings_;       ///< run on each new connection
    std::atomic<bool> stalled_{false};  ///< a call ran out of time and none has succeeded since
    std::mutex probeMutex_;             ///< held by the one call that tries a stalled database
    std::mutex poolMutex_;
    std::vector<std::unique_ptr<Connection>> pool_;
    std::mutex errorMutex_;
    std::string lastError_;
    std::mutex accountMutex_;
    std::condition_variable accountsRead_;
    std::vector<std::shared_ptr<AccountRead>> accountQueue_;  ///< waiting for the next read
    bool readingAccounts_ = false;                            ///< a read is under way
};

}  // namespace server
