#pragma once
// The SQLite store: one file in WAL mode, migrations of server/sql/ applied when it opens,
// prepared statements only. One writing connection behind a mutex and a pool of reading
// connections, so rankings can be read while a submission is written. Commits are synced to disk
// in groups (every write that committed while a sync ran shares the next one), and checkpoints
// (copying the WAL back into the database file) run on a thread of their own beside the writer.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "server/storage.h"

struct sqlite3;

namespace server {

class SqliteStorage final : public Storage {
  public:
    struct Options {
        /// "full": every write returns only once it is durable (nothing acknowledged is lost on
        /// power failure); "normal" syncs at checkpoints only (faster; a power failure may lose
        /// the last commits, never corrupts).
        std::string synchronous = "full";
        /// The WAL is copied back into the database once it holds this many frames (pages).
        int checkpointFrames = 16000;
    };

    /// Opens (creating when missing) the database at `path` and brings its schema up to date.
    /// Null with `error` set when that fails; a database newer than this program is refused.
    static std::unique_ptr<SqliteStorage> Open(const std::string& path, std::string* error);
    static std::unique_ptr<SqliteStorage> Open(const std::string& path, const Options& options,
                                               std::string* error);
    ~SqliteStorage() override;

    /// Checkpoints run so far (for tests).
    int64_t checkpoints();

    /// Caps the database at `pages` pages; writes that need more fail as on a full disk.
    bool SetMaxPageCount(int64_t pages);

    /// Schema version of the open database (the number of the last migration applied).
    int SchemaVersion();

    std::optional<std::string> GetSetting(const std::string& key) override;
    bool SetSetting(const std::string& key, const std::string& value) override;
    std::optional<Account> FindAccount(const std::string& userId) override;
    bool CreateAccountWithBackup(const Account& account, const Backup& backup,
                                 const std::string& now) override;
    /// All in one transaction (nothing stored when one fails).
    bool CreateAccounts(const std::vector<Account>& accounts, const Backup& backup,
                        const std::string& now) override;
    bool PutBackup(const std::string& userId, const Backup& backup, const std::string& now) override;
    std::optional<Backup> GetBackup(const std::string& userId) override;
    bool PutRankings(const std::vector<RankingPut>& puts, std::vector<RankingChange>* changes,
                     int64_t* serial) override;
    bool PutRankingsCommitted(const std::vector<RankingPut>& puts, std::vector<RankingChange>* changes,
                              int64_t* serial, uint64_t* ticket) override;
    bool AwaitDurable(uint64_t ticket) override;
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
    SqliteStorage() = default;
    class ReadLease;
    std::unique_ptr<Connection> OpenConnection(std::string* error);
    void NoteError(const std::string& what);
    bool FileStillThere(Connection& c);
    static int OnWalCommit(void* self, sqlite3* db, const char* name, int frames);
    /// Counts a commit of the writer (called with writeMutex_ held); gives its ticket.
    uint64_t NoteCommit();
    /// AwaitDurable, with the failure noted for the calling request.
    bool Durable(uint64_t ticket);
    /// False, with the failure noted, once a sync has failed.
    bool StillDurable();
    bool SyncWal(std::string* error);
    void CheckpointLoop();

    std::string path_;
    Options options_;
    std::mutex writeMutex_;
    std::unique_ptr<Connection> writer_;
    static constexpr int kMaxReaders = 24;
    std::mutex poolMutex_;
    std::condition_variable readerFreed_;
    std::vector<std::unique_ptr<Connection>> readers_;
    int openReaders_ = 0;  ///< reading connections made (in the pool or lent out)
    std::mutex errorMutex_;
    std::string lastError_;

    // Commits are made without a sync (SQLite's NORMAL); AwaitDurable syncs the WAL file, once
    // for every commit made before it began.
    std::atomic<uint64_t> committed_{0};
    std::mutex syncMutex_;
    std::condition_variable syncDone_;
    uint64_t syncedUpTo_ = 0;
    bool syncing_ = false;
    bool syncFailed_ = false;
    std::string syncError_;
    std::atomic<bool> lostWrites_{false};
    int walFd_ = -1;

    std::mutex checkpointMutex_;
    std::condition_variable checkpointWanted_;
    bool checkpointDue_ = false;
    bool stopCheckpoints_ = false;
    int64_t checkpoints_ = 0;
    int dbFd_ = -1;  ///< the checkpoint thread's, to sync what it copied
    std::unique_ptr<Connection> checkpointer_;
    std::thread checkpointThread_;
};

}  // namespace server
