#include "server/ranking_book.h"

#include <pthread.h>

#include <algorithm>

namespace server {

namespace {
enum GroupState : int { kWaiting = 0, kDurable = 1, kFailed = 2 };
}

struct RankingBook::Group {
    std::vector<RankingPut> puts;
    std::vector<RankingChange> changes;  ///< what storing them changed, for the index
    std::vector<SubmissionPut> subs;     ///< a group of submissions holds these instead of puts
    int64_t serial = 0;                  ///< the ranking's serial after the group
    uint64_t ticket = 0;                 ///< what the store's AwaitDurable waits for
    /// kWaiting until the group is durable or has failed; its requests wait on it (each at
    /// most until its deadline).
    int state = kWaiting;
    std::mutex mutex;
    std::condition_variable finished;

    void Finish(bool ok) {
        {
            std::lock_guard lock(mutex);
            state = ok ? kDurable : kFailed;
        }
        finished.notify_all();  // one wake-up call for all of the group's requests
    }
};

RankingBook::RankingBook(Storage& storage, std::unique_ptr<RankIndex> index,
                         std::function<void(const std::string&)> log)
    : storage_(storage),
      index_(std::move(index)),
      log_(std::move(log)),
      open_(std::make_shared<Group>()),
      openSubs_(std::make_shared<Group>()) {
    // Named, so that a profile tells them apart from the request threads.
    syncer_ = std::thread([this] {
        pthread_setname_np(pthread_self(), "rank-sync");
        SyncLoop();
    });
    writer_ = std::thread([this] {
        pthread_setname_np(pthread_self(), "rank-writer");
        WriteLoop();
    });
}

RankingBook::~RankingBook() {
    {
        std::lock_guard lock(queueMutex_);
        stop_ = true;
    }
    queued_.notify_all();
    writer_.join();  // after it has written every group that was queued
    {
        std::lock_guard lock(syncMutex_);
        stopSync_ = true;
    }
    committedGroups_.notify_all();
    syncer_.join();
}

size_t RankingBook::queued() {
    std::lock_guard lock(queueMutex_);
    return open_->puts.size() + openSubs_->subs.size();
}

bool RankingBook::Load(const std::vector<std::string>& days) {
    if (!index_) return true;
    std::lock_guard lock(commitMutex_);
    int64_t serial = storage_.RankingSerial();
    if (index_->Shared() && serial >= 0) {
        // A server that stopped while the shared index lacked some of its entries left a note.
        Storage::ClearCallFailure();
        std::optional<std::string> behind = storage_.GetSetting(kIndexBehindSetting);
        if (behind && *behind == "1") {
            if (!index_->Invalidate()) {
                log_("rank index: cannot start a new generation of it: " + index_->LastError());
                return false;
            }
            log_("rank index: it lacked entries when a server stopped; every set fills again from the store");
            if (!storage_.SetSetting(kIndexBehindSetting, "0")) serial = -1;
        } else if (!behind && Storage::CallFailed()) {
            serial = -1;
        }
    }
    if (serial < 0 || !index_->Load(storage_, days)) {
        log_("rank index: cannot load it: " + storage_.LastError());
        return false;
    }
    writtenSerial_ = serial;
    appliedSerial_ = serial;
    return true;
}

bool RankingBook::Put(const std::string& day, const RankingEntry& entry, std::string* why) {
    Storage::Deadline deadline = Storage::CallDeadlineWithin(timeout_);
    std::shared_ptr<Group> group;
    bool first = false;
    {
        std::lock_guard lock(queueMutex_);
        group = open_;
        group->puts.push_back(RankingPut{day, entry});
        first = group->puts.size() == 1;
    }
    if (first) queued_.notify_one();
    // NOTE: an entry not answered in time may still be stored later; it is not acknowledged, so
    // the player's game sends it again (one entry per user and day: nothing is counted twice).
    return Await(*group, deadline, why);
}

bool RankingBook::PutSubmission(SubmissionPut* put, std::string* why) {
    Storage::Deadline deadline = Storage::CallDeadlineWithin(timeout_);
    std::shared_ptr<Group> group;
    size_t at = 0;
    {
        std::lock_guard lock(queueMutex_);
        group = openSubs_;
        at = group->subs.size();
        group->subs.push_back(std::move(*put));
    }
    if (at == 0) queued_.notify_one();
    // NOTE: a submission not answered in time may still be stored later, unverifiable or checked
    // as any other; the game sends its entry again.
    if (!Await(*group, deadline, why)) return false;
    *put = std::move(group->subs[at]);  // the writer is done with the group
    return true;
}

bool RankingBook::Await(Group& group, Storage::Deadline deadline, std::string* why) {
    std::unique_lock lock(group.mutex);
    if (!group.finished.wait_until(lock, deadline, [&] { return group.state != kWaiting; })) {
        if (why != nullptr) *why = "the ranking write did not finish in time";
        return false;
    }
    if (group.state != kDurable && why != nullptr) *why = storage_.LastError();
    return group.state == kDurable;
}

void RankingBook::WriteLoop() {
    // One writer: while it writes a group, the entries that arrive join the next.
    std::unique_lock lock(queueMutex_);
    for (;;) {
        queued_.wait(lock, [this] { return stop_ || !open_->puts.empty() || !openSubs_->subs.empty(); });
        if (open_->puts.empty() && openSubs_->subs.empty()) return;
        std::shared_ptr<Group> group, subs;
        if (!open_->puts.empty()) {
            group = std::move(open_);
            open_ = std::make_shared<Group>();
        }
        if (!openSubs_->subs.empty()) {
            subs = std::move(openSubs_);
            openSubs_ = std::make_shared<Group>();
        }
        writing_ = true;
        lock.unlock();
        Storage::SetCallDeadline(std::chrono::steady_clock::now() + timeout_);
        if (group) WriteGroup(std::move(group));
        if (subs) WriteSubmissions(std::move(subs));
        lock.lock();
        writing_ = false;
    }
}

void RankingBook::WriteGroup(std::shared_ptr<Group> group) {
    bool ok = false;
    {
        std::lock_guard commit(commitMutex_);
        committing_ = 1;
        ok = storage_.PutRankingsCommitted(group->puts, &group->changes, &group->serial, &group->ticket);
        if (ok) {
            // Each group counts the serial up by one: a larger step means another server wrote between.
            if (index_ && !index_->Shared() && group->serial != writtenSerial_.load() + 1)
                NoteForeignWrites();
            writtenSerial_ = group->serial;
        }
        committing_ = 0;
    }
    groups_ += 1;
    entries_ += static_cast<int64_t>(group->puts.size());
    HandToSync(std::move(group), ok);
}

void RankingBook::HandToSync(std::shared_ptr<Group> group, bool written) {
    if (!written) {
        group->Finish(false);
        return;
    }
    {
        std::lock_guard lock(syncMutex_);
        committed_.push_back(std::move(group));
    }
    committedGroups_.notify_one();
}

void RankingBook::WriteSubmissions(std::shared_ptr<Group> group) {
    // Submissions touch neither the lists nor the serial: no index to follow, no commit lock.
    bool ok = storage_.AddSubmissionsCommitted(&group->subs, &group->ticket);
    submissionGroups_ += 1;
    submissions_ += static_cast<int64_t>(group->subs.size());
    HandToSync(std::move(group), ok);
}

void RankingBook::SyncLoop() {
    std::unique_lock lock(syncMutex_);
    for (;;) {
        committedGroups_.wait(lock, [this] { return stopSync_ || !committed_.empty(); });
        if (committed_.empty()) return;
        std::vector<std::shared_ptr<Group>> groups;
        groups.swap(committed_);
        lock.unlock();
        Storage::SetCallDeadline(std::chrono::steady_clock::now() + timeout_);
        // The index follows the store group by group, off the writer's way; a request is answered
        // only once its group is in the index too.
        uint64_t ticket = 0;
        for (const std::shared_ptr<Group>& g : groups) {
            ticket = std::max(ticket, g->ticket);
            if (!g->subs.empty()) continue;
            if (index_ && !index_->Apply(g->puts, g->changes) && index_->Shared() && !behindNoted_) {
                // The entries are in the store, the truth, and are answered OK once durable; the
                // index fills again from it before it answers ranks. This note (once per run)
                // tells the next server to start that, should this one stop before Redis is back.
                behindNoted_ = storage_.SetSetting(kIndexBehindSetting, "1");
            }
            {
                std::lock_guard applied(appliedMutex_);
                appliedSerial_ = g->serial;
            }
            allApplied_.notify_all();
        }
        // One sync for every group committed so far: the last ticket covers the others.
        bool ok = storage_.AwaitDurable(ticket);
        for (const std::shared_ptr<Group>& g : groups) g->Finish(ok);
        lock.lock();
    }
}

void RankingBook::NoteForeignWrites() {
    if (!foreign_.exchange(true))
        log_(
            "rank index: another server writes this database's ranking; own ranks are counted in the "
            "store from now on (give every server the same --redis to share the index)");
}

std::optional<RankingRow> RankingBook::Own(const std::string& day, const std::string& userId,
                                           bool* indexFailed) {
    if (!index_ || foreign_) return storage_.OwnRanking(day, userId);
    if (index_->Shared()) return OwnShared(day, userId, indexFailed);
    int64_t stored = storage_.RankingSerial();
    std::optional<RankingEntry> entry = storage_.FindRanking(day, userId);
    if (!entry || stored < 0) return std::nullopt;
    // NOTE: the store's serial may be one ahead of this book's while the writer commits a group;
    // further ahead, another process has written, and this index no longer knows.
    int64_t tolerance = committing_.load();
    if (stored > writtenSerial_.load() + tolerance) {
        NoteForeignWrites();
        return storage_.OwnRanking(day, userId);
    }
    if (!index_->HasDay(day)) {
        // NOTE: the day is read from the store with no group committed and not yet in the index,
        // or that group would be counted twice.
        std::lock_guard commit(commitMutex_);
        {
            std::unique_lock applied(appliedMutex_);
            allApplied_.wait(applied, [this] { return appliedSerial_ == writtenSerial_.load(); });
        }
        if (!index_->LoadDay(storage_, day)) return storage_.OwnRanking(day, userId);
    }
    std::optional<int64_t> above = index_->CountAbove(day, entry->score);
    if (!above) return storage_.OwnRanking(day, userId);
    return RankingRow{*above + 1, std::move(*entry)};
}

std::optional<RankingRow> RankingBook::OwnShared(const std::string& day, const std::string& userId,
                                                 bool* indexFailed) {
    // NOTE: no fallback to the store's count: with many players it costs the database a scan per
    // request, at the moment it serves every server alone. A rank that cannot be told fails.
    auto fail = [&]() -> std::optional<RankingRow> {
        if (indexFailed != nullptr) *indexFailed = true;
        return std::nullopt;
    };
    std::optional<RankingEntry> entry = storage_.FindRanking(day, userId);
    if (!entry) return std::nullopt;
    // A set emptied between the check and the count (a new generation) is filled once more.
    for (int round = 0; round < 2; ++round) {
        if (!index_->HasDay(day)) {
            std::lock_guard commit(commitMutex_);
            {
                std::unique_lock applied(appliedMutex_);
                allApplied_.wait(applied, [this] { return appliedSerial_ == writtenSerial_.load(); });
            }
            if (!index_->LoadDay(storage_, day)) {
                if (Storage::CallFailed()) return std::nullopt;  // the store's failure answers
                return fail();
            }
        }
        if (std::optional<int64_t> above = index_->CountAbove(day, entry->score))
            return RankingRow{*above + 1, std::move(*entry)};
        if (!index_->Ready()) break;
    }
    return fail();
}

}  // namespace server
