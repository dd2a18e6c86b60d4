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

/// A multiset of scores that answers "how many above s" in O(log n): a treap keyed by score with
/// a count per score and the sum of the counts below each node.
class ScoreCounts {
  public:
    /// Adds `delta` (may be negative) entries of `score`.
    void Add(int64_t score, int64_t delta);
    /// Entries with a score strictly above `score`.
    int64_t CountAbove(int64_t score) const;
    int64_t size() const { return root_ < 0 ? 0 : nodes_[static_cast<size_t>(root_)].sum; }
    /// Distinct scores held (a score whose count fell to 0 keeps its node).
    size_t nodes() const { return nodes_.size(); }

  private:
    struct Node {
        int64_t score;
        int64_t count;
        int64_t sum;
        uint32_t priority;
        int32_t left, right;
    };
    int64_t Sum(int32_t t) const { return t < 0 ? 0 : nodes_[static_cast<size_t>(t)].sum; }
    void Pull(int32_t t);
    void Split(int32_t t, int64_t score, int32_t* left, int32_t* right);
    int32_t Insert(int32_t t, int32_t node);
    std::vector<Node> nodes_;
    int32_t root_ = -1;
    uint32_t seed_ = 2463534242u;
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
