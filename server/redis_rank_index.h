#pragma once
// The rank index in Redis sorted sets, shared by every server of a deployment: one set per day
// and one for the all-time list, member = user id, score = the entry's score. Each server adds
// its own entries after they are stored; a set is filled from the store the first time any
// server asks about it (a marker key says it has been, and in which generation).
//
// Redis may go away under a running server, or come back empty or from an old snapshot. The store
// is the truth, so a set answers only while its marker names the current generation, and the
// generation is counted up (every set then fills again from the store) whenever a set may lack
// entries: when this server failed to add entries, and when Redis is found restarted (another run
// id than the one the sets were built on). While Redis fails, ranks cannot be told (the server
// answers 500); the failure is logged once, and so is the recovery.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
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
    /// Connecting and each command wait at most `timeout` (and never past the calling thread's
    /// store deadline, see Storage::SetCallDeadline): a Redis that hangs fails like one that is
    /// gone.
    static std::unique_ptr<RedisRankIndex> Connect(
        const std::string& url, const std::string& prefix, std::string* error,
        std::chrono::milliseconds timeout = std::chrono::seconds(2));
    ~RedisRankIndex() override;

    /// Receives the notices of an outage and of the recovery (one line each).
    void SetLog(std::function<void(const std::string&)> log);

    bool Shared() const override { return true; }
    bool Load(Storage& storage, const std::vector<std::string>& days) override;
    bool HasDay(const std::string& day) override;
    bool LoadDay(Storage& storage, const std::string& day) override;
    bool Apply(const std::vector<RankingPut>& puts, const std::vector<RankingChange>& changes) override;
    std::optional<int64_t> CountAbove(const std::string& day, int64_t score) override;
    bool Invalidate() override;
    bool Ready() override { return !down_.load() && misses_.load() == mended_.load(); }
    std::string LastError() override;
    /// A PING, bounded like any command.
    bool Ping() override;

  private:
    RedisRankIndex() = default;
    struct Lease;
    redisContext* Open(std::string* error, bool* timedOut);
    std::string Key(const std::string& day) const;
    /// Runs `f` on a connection; once more on a new one when a kept connection turned out broken
    /// (Redis restarted). False, with the failure noted, when Redis did not answer.
    bool With(const std::function<bool(redisContext*)>& f);
    /// Counts the generation up on `c`; with `runId` only when the sets were built on another run.
    bool NewGeneration(redisContext* c, const std::string& runId, bool always);
    void NoteFailure(const std::string& why);
    void NoteCallTimeout();
    void NoteSuccess();
    void DropPool();

    std::string host_, socket_, prefix_;
    int port_ = 6379;
    int db_ = 0;
    std::mutex poolMutex_;
    std::vector<redisContext*> pool_;
    std::chrono::milliseconds timeout_{2000};
    std::mutex connectMutex_;  ///< while Redis is down, one request at a time tries to reconnect
    /// While Redis is down, no new try before this (steady clock, in its ticks).
    std::atomic<int64_t> nextTry_{0};
    std::mutex errorMutex_;
    std::string lastError_;
    std::function<void(const std::string&)> log_;
    std::atomic<bool> down_{false};
    /// Each time entries of this server could not be added, misses_ counts up; a new generation
    /// (under mendMutex_) then mends every miss up to mended_, before anything answers.
    std::atomic<uint64_t> misses_{0};
    std::atomic<uint64_t> mended_{0};
    std::mutex mendMutex_;
};

}  // namespace server
