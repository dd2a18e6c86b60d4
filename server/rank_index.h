#pragma once
// Ranks without counting rows: the number of entries above a score, kept beside the store for
// the all-time list and for the days asked about (today and yesterday), updated with each entry.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <vector>

#include "server/storage.h"

namespace server {

/// A multiset of scores that answers "how many above s": the distinct scores in ascending order,
/// with a count each, cut into blocks of at most kBlock that know their sums. Twelve bytes a
/// distinct score (a million players fit in about 16 MB), no allocation per score; an update
/// or a count costs a binary search, a step through one block and a sum over the block sums.
class ScoreCounts {
  public:
    static constexpr size_t kBlock = 512;
    ScoreCounts() = default;
    /// The counts of `scores` (in any order), built at once.
    static ScoreCounts Of(std::vector<int64_t> scores);
    /// Adds `delta` (may be negative) entries of `score`.
    void Add(int64_t score, int64_t delta);
    /// Entries with a score strictly above `score`.
    int64_t CountAbove(int64_t score) const;
    int64_t size() const { return total_; }
    /// Distinct scores held (a score whose count fell to 0 keeps its place).
    size_t nodes() const { return distinct_; }
    /// Bytes held by the blocks.
    size_t bytes() const;

  private:
    struct Block {
        std::vector<int64_t> scores;  ///< ascending
        std::vector<int32_t> counts;
        int64_t sum = 0;
    };
    /// The block whose range holds `score` (the first when it is below every block).
    size_t BlockOf(int64_t score) const;
    std::vector<Block> blocks_;
    int64_t total_ = 0;
    size_t distinct_ = 0;
};

/// Where ranks are counted: in this process (MemoryRankIndex) or shared by every server (Redis).
class RankIndex {
  public:
    virtual ~RankIndex() = default;
    /// Whether every server on the store shares this index (then writes of other servers reach it).
    virtual bool Shared() const = 0;
    /// Fills the index from the store: the all-time list and `days`. False on failure.
    virtual bool Load(Storage& storage, const std::vector<std::string>& days) = 0;
    virtual bool HasDay(const std::string& day) = 0;
    /// Takes in one more day from the store (a held day stays as it is).
    virtual bool LoadDay(Storage& storage, const std::string& day) = 0;
    /// Folds in entries just stored. False when they could not be (the index then lacks them
    /// until it is rebuilt).
    virtual bool Apply(const std::vector<RankingPut>& puts, const std::vector<RankingChange>& changes) = 0;
    /// Entries of `day` (or kAllDays) above `score`; nothing when the index cannot tell.
    virtual std::optional<int64_t> CountAbove(const std::string& day, int64_t score) = 0;
    /// Marks every held set stale, so that each is filled again from the store before it answers.
    virtual bool Invalidate() { return true; }
    /// False while the index is known to fail or to lag the store (then it is not asked on the
    /// event loops, whose requests must not wait).
    virtual bool Ready() { return true; }
    /// Why the index last failed (for the log).
    virtual std::string LastError() { return {}; }
    /// True when the index answers now (the health check asks); an index in memory always does.
    virtual bool Ping() { return true; }
};

/// The index in this process's memory: a ScoreCounts for the all-time list and for each held day
/// (at most kHeldDays; the oldest goes first).
class MemoryRankIndex final : public RankIndex {
  public:
    static constexpr size_t kHeldDays = 4;
    bool Shared() const override { return false; }
    bool Load(Storage& storage, const std::vector<std::string>& days) override;
    bool HasDay(const std::string& day) override;
    bool LoadDay(Storage& storage, const std::string& day) override;
    bool Apply(const std::vector<RankingPut>& puts, const std::vector<RankingChange>& changes) override;
    std::optional<int64_t> CountAbove(const std::string& day, int64_t score) override;

  private:
    std::shared_mutex mutex_;
    ScoreCounts all_;
    std::map<std::string, ScoreCounts> days_;
};

}  // namespace server
