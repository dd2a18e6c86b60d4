#include "server/ranking_book.h"

namespace server {

struct RankingBook::Pending {
    RankingPut put;
    bool done = false;
    bool ok = false;
    std::condition_variable finished;
};

RankingBook::RankingBook(Storage& storage, std::unique_ptr<RankIndex> index,
                         std::function<void(const std::string&)> log)
    : storage_(storage), index_(std::move(index)), log_(std::move(log)) {
    writer_ = std::thread([this] { WriteLoop(); });
}

RankingBook::~RankingBook() {
    {
        std::lock_guard lock(queueMutex_);
        stop_ = true;
    }
    queued_.notify_all();
    writer_.join();
}

bool RankingBook::Load(const std::vector<std::string>& days) {
    if (!index_) return true;
    std::lock_guard lock(commitMutex_);
    int64_t serial = storage_.RankingSerial();
    if (serial < 0 || !index_->Load(storage_, days)) {
        log_("rank index: cannot load it: " + storage_.LastError());
        return false;
    }
    appliedSerial_ = serial;
    return true;
}

bool RankingBook::Put(const std::string& day, const RankingEntry& entry) {
    Pending mine{RankingPut{day, entry}};
    std::unique_lock lock(queueMutex_);
    queue_.push_back(&mine);
    if (queue_.size() == 1) queued_.notify_one();
    // NOTE: each waiter has its own wake-up, so a finished group wakes only its own entries.
    mine.finished.wait(lock, [&] { return mine.done; });
    return mine.ok;
}

void RankingBook::WriteLoop() {
    // One writer: while it writes a group, the entries that arrive queue up for the next.
    std::unique_lock lock(queueMutex_);
    for (;;) {
        queued_.wait(lock, [this] { return stop_ || !queue_.empty(); });
        if (queue_.empty()) return;
        std::vector<Pending*> group;
        group.swap(queue_);
        writing_ = true;
        lock.unlock();
        WriteGroup(group);
        lock.lock();
        writing_ = false;
        for (Pending* p : group) {
            p->done = true;
            p->finished.notify_one();
        }
    }
}

void RankingBook::WriteGroup(std::vector<Pending*>& group) {
    std::vector<RankingPut> puts;
    puts.reserve(group.size());
    for (Pending* p : group) puts.push_back(p->put);
    std::vector<RankingChange> changes;
    int64_t serial = 0;
    std::lock_guard commit(commitMutex_);
    committing_ = 1;
    bool ok = storage_.PutRankings(puts, &changes, &serial);
    if (ok && index_) {
        index_->Apply(puts, changes);
        // Each group counts the serial up by one: a larger step means another server wrote between.
        if (!index_->Shared() && serial != appliedSerial_.load() + 1) NoteForeignWrites();
        appliedSerial_ = serial;
    }
    committing_ = 0;
    for (Pending* p : group) p->ok = ok;
    groups_ += 1;
    entries_ += static_cast<int64_t>(group.size());
}

void RankingBook::NoteForeignWrites() {
    if (!foreign_.exchange(true))
        log_(
            "rank index: another server writes this database's ranking; own ranks are counted in the "
            "store from now on (give every server the same --redis to share the index)");
}

std::optional<RankingRow> RankingBook::Own(const std::string& day, const std::string& userId) {
    if (!index_ || foreign_) return storage_.OwnRanking(day, userId);
    int64_t stored = index_->Shared() ? 0 : storage_.RankingSerial();
    std::optional<RankingEntry> entry = storage_.FindRanking(day, userId);
    if (!entry || stored < 0) return std::nullopt;
    if (!index_->Shared()) {
        // NOTE: the store's serial may be one ahead of the index while this process folds its own
        // group in; further ahead, another process has written, and this index no longer knows.
        int64_t tolerance = committing_.load();
        if (stored > appliedSerial_.load() + tolerance) {
            NoteForeignWrites();
            return storage_.OwnRanking(day, userId);
        }
    }
    if (!index_->HasDay(day)) {
        std::lock_guard commit(commitMutex_);
        if (!index_->LoadDay(storage_, day)) return storage_.OwnRanking(day, userId);
    }
    std::optional<int64_t> above = index_->CountAbove(day, entry->score);
    if (!above) return storage_.OwnRanking(day, userId);
    return RankingRow{*above + 1, std::move(*entry)};
}

}  // namespace server
