#pragma once
// The ranking between the endpoints and the store: entries are written in groups (those that
// arrive while a group is being written share the next transaction), each group is answered only
// once it is durable, and own ranks come from a rank index when one is kept, else from the
// store's count.
//
// Two threads: the writer commits one group after another; the syncer folds each committed group
// into the index, waits for the disk (one sync for every group committed meanwhile) and then wakes
// the group's requests. So the writer neither waits for the disk nor updates the index, and both
// overlap the next group's writing. (Another request may see an entry of the last moment in the
// store before it is in the index: its rank then lags by that one group.)
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "server/rank_index.h"
#include "server/storage.h"

namespace server {

/// Setting that says the shared index lacks entries that are in the store ("1"): the next server
/// to start has every set filled again.
inline constexpr const char* kIndexBehindSetting = "rank_index_behind";

class RankingBook {
  public:
    /// `index` may be null: ranks are then counted by the store. `log` gets the book's notices.
    RankingBook(Storage& storage, std::unique_ptr<RankIndex> index,
                std::function<void(const std::string&)> log);
    ~RankingBook();
    RankingBook(const RankingBook&) = delete;
    RankingBook& operator=(const RankingBook&) = delete;

    /// Loads the index (the all-time list and `days`); false, with the reason logged, when it fails.
    bool Load(const std::vector<std::string>& days);
    /// Stores an entry in the next group; true once that group is committed and durable. False,
    /// with `why`, when it failed or was not durable by the calling thread's deadline (or within
    /// the time-out).
    bool Put(const std::string& day, const RankingEntry& entry, std::string* why = nullptr);
    /// Stores a submission (that awaits its check) in the next group of submissions, written by
    /// the same writer in a transaction of its own, as Put does: true once that group is committed
    /// and durable, with `*put` as stored (its entryId, state and claim). False, with `why`, as Put
    /// (`*put` is then left empty).
    bool PutSubmission(SubmissionPut* put, std::string* why = nullptr);
    /// How long a request waits for its group, and the writer for the store, when the calling
    /// thread sets no deadline of its own.
    void SetTimeout(std::chrono::milliseconds timeout) { timeout_ = timeout; }
    /// The user's row of `day` (or kAllDays) with its rank, at any place. Nothing, with
    /// `*indexFailed` set, when the shared index cannot tell the rank (Redis fails).
    std::optional<RankingRow> Own(const std::string& day, const std::string& userId,
                                  bool* indexFailed = nullptr);
    /// Why the index last failed.
    std::string IndexError() { return index_ ? index_->LastError() : std::string(); }
    /// False while the index is known to fail or to lag the store.
    bool indexReady() { return index_ == nullptr || index_->Ready(); }
    /// Asks the index whether it answers now (true without one).
    bool PingIndex() { return index_ == nullptr || index_->Ping(); }

    /// Groups written so far and the entries in them (for the benchmarks and the log).
    int64_t groups() const { return groups_.load(); }
    int64_t entries() const { return entries_.load(); }
    /// Groups of submissions written so far and the submissions in them.
    int64_t submissionGroups() const { return submissionGroups_.load(); }
    int64_t submissions() const { return submissions_.load(); }
    /// True while a group is being written.
    bool writing() {
        std::lock_guard lock(queueMutex_);
        return writing_;
    }
    /// Entries and submissions waiting for the next group.
    size_t queued();
    /// The ranking's serial after this book's last group (0 before any).
    int64_t writtenSerial() const { return writtenSerial_.load(); }
    /// True while ranks come from the index (false once another server is seen writing to a store
    /// whose index is this process's own).
    bool indexInUse() const { return index_ != nullptr && !foreign_.load(); }

  private:
    struct Group;
    void WriteLoop();
    void SyncLoop();
    void WriteGroup(std::shared_ptr<Group> group);
    void WriteSubmissions(std::shared_ptr<Group> group);
    /// A written group goes to the sync thread, which answers it once durable; a failed one is
    /// answered at once.
    void HandToSync(std::shared_ptr<Group> group, bool written);
    /// Waits for `group` until `deadline`: true once it is durable.
    bool Await(Group& group, Storage::Deadline deadline, std::string* why);
    void NoteForeignWrites();
    std::optional<RankingRow> OwnShared(const std::string& day, const std::string& userId, bool* indexFailed);

    Storage& storage_;
    std::chrono::milliseconds timeout_{kDefaultStoreTimeoutMs};
    std::unique_ptr<RankIndex> index_;
    std::function<void(const std::string&)> log_;

    std::mutex queueMutex_;
    std::condition_variable queued_;
    std::shared_ptr<Group> open_;      ///< the group that new entries join
    std::shared_ptr<Group> openSubs_;  ///< the group that new submissions join
    bool writing_ = false;
    bool stop_ = false;

    std::mutex syncMutex_;
    std::condition_variable committedGroups_;
    std::vector<std::shared_ptr<Group>> committed_;  ///< committed, waiting for the disk
    bool stopSync_ = false;

    // Held while a group is written, and while a day is loaded into the index.
    std::mutex commitMutex_;
    std::atomic<int64_t> writtenSerial_{0};  ///< the serial after this book's last group
    std::atomic<int> committing_{0};
    std::mutex appliedMutex_;
    std::condition_variable allApplied_;
    int64_t appliedSerial_ = 0;  ///< the serial after the last group folded into the index
    std::atomic<bool> foreign_{false};
    bool behindNoted_ = false;  ///< the shared index lacks entries of this run (sync thread only)
    std::atomic<int64_t> groups_{0};
    std::atomic<int64_t> entries_{0};
    std::atomic<int64_t> submissionGroups_{0};
    std::atomic<int64_t> submissions_{0};
    std::thread syncer_;  // last: started once everything above is made
    std::thread writer_;
};

}  // namespace server
