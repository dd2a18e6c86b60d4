#include "server/rank_index.h"

#include <mutex>

namespace server {

void ScoreCounts::Pull(int32_t t) {
    Node& n = nodes_[static_cast<size_t>(t)];
    n.sum = n.count + Sum(n.left) + Sum(n.right);
}

void ScoreCounts::Split(int32_t t, int64_t score, int32_t* left, int32_t* right) {
    // Nodes below `score` go left, the others right.
    if (t < 0) {
        *left = *right = -1;
        return;
    }
    Node& n = nodes_[static_cast<size_t>(t)];
    if (n.score < score) {
        int32_t r = n.right;
        Split(r, score, &nodes_[static_cast<size_t>(t)].right, right);
        *left = t;
    } else {
        int32_t l = n.left;
        Split(l, score, left, &nodes_[static_cast<size_t>(t)].left);
        *right = t;
    }
    Pull(t);
}

int32_t ScoreCounts::Insert(int32_t t, int32_t node) {
    if (t < 0) return node;
    Node& n = nodes_[static_cast<size_t>(node)];
    if (n.priority > nodes_[static_cast<size_t>(t)].priority) {
        int32_t l = -1, r = -1;
        Split(t, n.score, &l, &r);
        nodes_[static_cast<size_t>(node)].left = l;
        nodes_[static_cast<size_t>(node)].right = r;
        Pull(node);
        return node;
    }
    if (n.score < nodes_[static_cast<size_t>(t)].score) {
        int32_t child = Insert(nodes_[static_cast<size_t>(t)].left, node);
        nodes_[static_cast<size_t>(t)].left = child;
    } else {
        int32_t child = Insert(nodes_[static_cast<size_t>(t)].right, node);
        nodes_[static_cast<size_t>(t)].right = child;
    }
    Pull(t);
    return t;
}

void ScoreCounts::Add(int64_t score, int64_t delta) {
    // A held score: change its count and the sums on the path down to it (found first, then
    // walked again, so that nothing changes when the score is not held).
    int32_t t = root_;
    while (t >= 0 && nodes_[static_cast<size_t>(t)].score != score)
        t = score < nodes_[static_cast<size_t>(t)].score ? nodes_[static_cast<size_t>(t)].left
                                                         : nodes_[static_cast<size_t>(t)].right;
    if (t >= 0) {
        for (int32_t p = root_; p >= 0;) {
            Node& n = nodes_[static_cast<size_t>(p)];
            n.sum += delta;
            if (n.score == score) {
                n.count += delta;
                break;
            }
            p = score < n.score ? n.left : n.right;
        }
        return;
    }
    if (delta <= 0) return;  // removing what is not held: nothing to do
    seed_ ^= seed_ << 13;
    seed_ ^= seed_ >> 17;
    seed_ ^= seed_ << 5;
    nodes_.push_back(Node{score, delta, delta, seed_, -1, -1});
    root_ = Insert(root_, static_cast<int32_t>(nodes_.size() - 1));
}

int64_t ScoreCounts::CountAbove(int64_t score) const {
    int64_t above = 0;
    int32_t t = root_;
    while (t >= 0) {
        const Node& n = nodes_[static_cast<size_t>(t)];
        if (n.score > score) {
            above += n.count + Sum(n.right);
            t = n.left;
        } else {
            t = n.right;
        }
    }
    return above;
}

bool MemoryRankIndex::Load(Storage& storage, const std::vector<std::string>& days) {
    std::unique_lock lock(mutex_);
    all_ = ScoreCounts();
    days_.clear();
    if (!storage.ForEachScore(kAllDays, [this](const std::string&, int64_t s) { all_.Add(s, 1); }))
        return false;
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
    ScoreCounts counts;
    if (!storage.ForEachScore(day, [&counts](const std::string&, int64_t s) { counts.Add(s, 1); }))
        return false;
    std::unique_lock lock(mutex_);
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
            if (c.oldDayScore) day->second.Add(*c.oldDayScore, -1);
            day->second.Add(puts[i].entry.score, 1);
        }
        if (c.oldBestScore) all_.Add(*c.oldBestScore, -1);
        all_.Add(c.newBestScore, 1);
    }
    return true;
}

std::optional<int64_t> MemoryRankIndex::CountAbove(const std::string& day, int64_t score) {
    std::shared_lock lock(mutex_);
    if (day == kAllDays) return all_.CountAbove(score);
    auto it = days_.find(day);
    if (it == days_.end()) return std::nullopt;
    return it->second.CountAbove(score);
}

}  // namespace server
