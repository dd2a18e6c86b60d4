#pragma once
// The rank index in Redis sorted sets, shared by every server of a deployment: one set per day
// and one for the all-time list, member = user id, score = the entry's score. Each server adds
// its own entries after they are stored; a set is filled from the store the first time any
// server asks about it (a marker key says it has been).
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "server/rank_index.h"

struct redisContext;

namespace server {

class RedisRankIndex final : public RankIndex {
  public:
    /// `url`: redis://HOST[:PORT][/DB] or unix:///PATH/TO/SOCKET; keys begin with `prefix`.
    /// Null with `error` set when the URL is not understood or Redis cannot be reached.
    static std::unique_ptr<RedisRankIndex> Connect(const std::string& url, const std::string& prefix,
                                                   std::string* error);
    ~RedisRankIndex() override;

    bool Shared() const override { return true; }
    bool Load(Storage& storage, const std::vector<std::string>& days) override;
    bool HasDay(const std::string& day) override;
    bool LoadDay(Storage& storage, const std::string& day) override;
    void Apply(const std::vector<RankingPut>& puts, const std::vector<RankingChange>& changes) override;
    std::optional<int64_t> CountAbove(const std::string& day, int64_t score) override;

    /// Text of the last failure.
    std::string LastError();

  private:
    RedisRankIndex() = default;
    struct Lease;
    redisContext* Open(std::string* error);
    std::string Key(const std::string& day) const;

    std::string host_, socket_, prefix_;
    int port_ = 6379;
    int db_ = 0;
    std::mutex poolMutex_;
    std::vector<redisContext*> pool_;
    std::mutex errorMutex_;
    std::string lastError_;
};

}  // namespace server
