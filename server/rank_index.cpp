/*
 * Counts the scores above a given one from sorted blocks, so that a count steps through part of
 * one block and adds the stored sums of the later ones. The in-memory index keeps such a multiset
 * for the all-time list and for each held day: loading fills them from the store, Apply moves them
 * along with stored entries, and a shared mutex lets counts run side by side while changes run
 * alone.
 */
#include "server/rank_index.h"

#include <algorithm>
#include <mutex>

namespace server {

ScoreCounts ScoreCounts::Of(std::vector<int64_t> scores) {
    std::sort(scores.begin(), scores.end());
    ScoreCounts c;
    // Blocks built three quarters full, so that the next scores fit without splitting at once.
    constexpr size_t kFill = kBlock * 3 / 4;
    // Each pass takes one run of equal scores: sorted 5, 5, 7 gives 5 with count 2, then 7 with
    // count 1.
    for (size_t i = 0; i < scores.size();) {
        if (c.blocks_.empty() || c.blocks_.back().scores.size() >= kFill) {
            c.blocks_.emplace_back();
            c.blocks_.back().scores.reserve(kBlock);
            c.blocks_.back().counts.reserve(kBlock);
        }
        Block& b = c.blocks_.back();
        size_t j = i;
        while (j < scores.size() && scores[j] == scores[i]) ++j;
        b.scores.push_back(scores[i]);
        b.counts.push_back(static_cast<int32_t>(j - i));
        b.sum += static_cast<int64_t>(j - i);
        c.total_ += static_cast<int64_t>(j - i);
        ++c.distinct_;
        i = j;
    }
    return c;
}

// Callers rule out an empty `blocks_` first, since the 0 returned then would name no block.
size_t ScoreCounts::BlockOf(int64_t score) const {
    // The last block whose first score is at most `score`. (Only a lone first block is ever
    // empty: blocks are made by splitting full ones.)
    if (blocks_.size() == 1) return 0;
    // With blocks starting at 10, 50 and 90, a score of 60 finds the third and steps back to index
    // 1; a score of 5 stays at 0.
    auto it = std::upper_bound(blocks_.begin(), blocks_.end(), score,
                               [](int64_t s, const Block& b) { return s < b.scores.front(); });
    return it == blocks_.begin() ? 0 : static_cast<size_t>(it - blocks_.begin() - 1);
}

void ScoreCounts::Add(int64_t score, int64_t delta) {
    if (blocks_.empty()) {
        if (delta <= 0) return;  // removing what is not held: nothing to do
        blocks_.emplace_back();
    }
    Block& b = blocks_[BlockOf(score)];
    auto at = std::lower_bound(b.scores.begin(), b.scores.end(), score);
    // Taken before the insert below, which invalidates `at`; the count must go in at the same
    // place to stay paired with its score.
    const size_t i = static_cast<size_t>(at - b.scores.begin());
    if (at != b.scores.end() && *at == score) {
        b.counts[i] = static_cast<int32_t>(b.counts[i] + delta);
    } else {
        if (delta <= 0) return;
        b.scores.insert(at, score);
        b.counts.insert(b.counts.begin() + static_cast<std::ptrdiff_t>(i), static_cast<int32_t>(delta));
        ++distinct_;
    }
    b.sum += delta;
    total_ += delta;
    if (b.scores.size() > kBlock) {
        // Full: the upper half becomes a block of its own.
        const size_t index = static_cast<size_t>(&b - blocks_.data());
        Block upper;
        // A block splits at 513 scores: 256 stay and 257 move up.
        const auto half = static_cast<std::ptrdiff_t>(b.scores.size() / 2);
        upper.scores.assign(b.scores.begin() + half, b.scores.end());
        upper.counts.assign(b.counts.begin() + half, b.counts.end());
        for (int32_t n : upper.counts) upper.sum += n;
        b.scores.resize(static_cast<size_t>(half));
        b.counts.resize(static_cast<size_t>(half));
        b.sum -= upper.sum;
        upper.scores.reserve(kBlock);
        upper.counts.reserve(kBlock);
        // Comes last because the insert may reallocate `blocks_` and leave `b` dangling.
        blocks_.insert(blocks_.begin() + static_cast<std::ptrdiff_t>(index) + 1, std::move(upper));
    }
}

int64_t ScoreCounts::CountAbove(int64_t score) const {
    if (blocks_.empty()) return 0;
    const size_t first = BlockOf(score);
    const Block& b = blocks_[first];
    int64_t above = 0;
    // Starts past scores equal to `score`, so ties share a rank: with counts 2, 1 and 3 for 5, 7
    // and 9, the count above 7 is 3.
    for (size_t i = static_cast<size_t>(std::upper_bound(b.scores.begin(), b.scores.end(), score) -
                                        b.scores.begin());
         i < b.scores.size(); ++i)
        above += b.counts[i];
    // Every score in a later block is above `score`, so its sum counts whole.
    for (size_t k = first + 1; k < blocks_.size(); ++k) above += blocks_[k].sum;
    return above;
}

size_t ScoreCounts::bytes() const {
    size_t n = blocks_.capacity() * sizeof(Block);
    for (const Block& b : blocks_)
        n += b.scores.capacity() * sizeof(int64_t) + b.counts.capacity() * sizeof(int32_t);
    return n;
}

bool MemoryRankIndex::Load(Storage& storage, const std::vector<std::string>& days) {
    std::unique_lock lock(mutex_);
    days_.clear();
    std::vector<int64_t> scores;
    if (!storage.ForEachScore(kAllDays, [&scores](const std::string&, int64_t s) { scores.push_back(s); }))
        return false;
    all_ = ScoreCounts::Of(std::move(scores));
    // LoadDay locks the same mutex, which is not recursive, so it must be free by then.
    lock.unlock();
    for (const std::string& day : days)
        if (!LoadDay(storage, day)) return false;
    return true;
}

bool MemoryRankIndex::HasDay(const std::string& day) {
    if (day == kAllDays) return true;
    std::shared_lock lock(mutex_);
    return days_.count(day) != 0;
}

bool MemoryRankIndex::LoadDay(Storage& storage, const std::string& day) {
    // Read before locking, so counts go on meanwhile. Apply skips a day that is not held, so an
    // entry applied between this read and the emplace would be lost; RankingBook keeps its commit
    // lock during the call to prevent that.
    std::vector<int64_t> scores;
    if (!storage.ForEachScore(day, [&scores](const std::string&, int64_t s) { scores.push_back(s); }))
        return false;
    ScoreCounts counts = ScoreCounts::Of(std::move(scores));
    std::unique_lock lock(mutex_);
    // Another thread may have loaded the day meanwhile; its copy stays, as Apply may already have
    // updated it.
    if (days_.count(day) != 0) return true;
    days_.emplace(day, std::move(counts));
    while (days_.size() > kHeldDays) days_.erase(days_.begin());
    return true;
}

bool MemoryRankIndex::Apply(const std::vector<RankingPut>& puts, const std::vector<RankingChange>& changes) {
    std::unique_lock lock(mutex_);
    for (size_t i = 0; i < puts.size() && i < changes.size(); ++i) {
        const RankingChange& c = changes[i];
        auto day = days_.find(puts[i].day);
        if (day != days_.end()) {
            // A replaced score moves: going from 300 to 450 takes one from 300 and adds one to
            // 450, leaving the total as it was.
            if (c.oldDayScore) day->second.Add(*c.oldDayScore, -1);
            day->second.Add(puts[i].entry.score, 1);
        }
        // When the best score has not changed, the two steps cancel out.
        if (c.oldBestScore) all_.Add(*c.oldBestScore, -1);
        all_.Add(c.newBestScore, 1);
    }
    return true;
}

std::optional<int64_t> MemoryRankIndex::CountAbove(const std::string& day, int64_t score) {
    std::shared_lock lock(mutex_);
    if (day == kAllDays) return all_.CountAbove(score);
    auto it = days_.find(day);
    // Nothing, rather than 0, tells the caller that the day is not held; a 0 would read as first
    // place.
    if (it == days_.end()) return std::nullopt;
    return it->second.CountAbove(score);
}

}  // namespace server
