#include "server/redis_rank_index.h"

#include <hiredis/hiredis.h>

#include <cstdlib>

#include "server/form.h"

namespace server {
namespace {

/// A reply that frees itself.
struct Reply {
    redisReply* r = nullptr;
    explicit Reply(void* p) : r(static_cast<redisReply*>(p)) {}
    ~Reply() {
        if (r != nullptr) freeReplyObject(r);
    }
    Reply(const Reply&) = delete;
    Reply& operator=(const Reply&) = delete;
    bool ok() const { return r != nullptr && r->type != REDIS_REPLY_ERROR; }
};

}  // namespace

/// A connection borrowed from the pool for one use; a broken one is dropped, not returned.
struct RedisRankIndex::Lease {
    RedisRankIndex& index;
    redisContext* c = nullptr;
    explicit Lease(RedisRankIndex& i) : index(i) {
        {
            std::lock_guard lock(i.poolMutex_);
            if (!i.pool_.empty()) {
                c = i.pool_.back();
                i.pool_.pop_back();
            }
        }
        if (c == nullptr) {
            std::string error;
            c = i.Open(&error);
            if (c == nullptr) {
                std::lock_guard lock(i.errorMutex_);
                i.lastError_ = error;
            }
        }
    }
    ~Lease() {
        if (c == nullptr) return;
        if (c->err != 0) {
            std::lock_guard lock(index.errorMutex_);
            index.lastError_ = std::string("redis: ") + c->errstr;
            redisFree(c);
            return;
        }
        std::lock_guard lock(index.poolMutex_);
        index.pool_.push_back(c);
    }
};

std::unique_ptr<RedisRankIndex> RedisRankIndex::Connect(const std::string& url, const std::string& prefix,
                                                        std::string* error) {
    std::unique_ptr<RedisRankIndex> index(new RedisRankIndex());
    index->prefix_ = prefix;
    auto fail = [&](const std::string& why) {
        if (error != nullptr) *error = why;
        return nullptr;
    };
    if (url.rfind("unix://", 0) == 0) {
        index->socket_ = url.substr(7);
        if (index->socket_.empty()) return fail("the Redis URL names no socket: " + url);
    } else if (url.rfind("redis://", 0) == 0) {
        std::string rest = url.substr(8);
        size_t slash = rest.find('/');
        if (slash != std::string::npos) {
            std::optional<int64_t> db = ParseInteger(rest.substr(slash + 1));
            if (!db || *db < 0 || *db > 1000) return fail("the Redis database must be a number: " + url);
            index->db_ = static_cast<int>(*db);
            rest = rest.substr(0, slash);
        }
        size_t colon = rest.rfind(':');
        if (colon != std::string::npos) {
            std::optional<int64_t> port = ParseInteger(rest.substr(colon + 1));
            if (!port || *port < 1 || *port > 65535) return fail("the Redis port must be 1 to 65535: " + url);
            index->port_ = static_cast<int>(*port);
            rest = rest.substr(0, colon);
        }
        index->host_ = rest.empty() ? "127.0.0.1" : rest;
    } else {
        return fail("the Redis URL must begin with redis:// or unix://: " + url);
    }
    redisContext* c = index->Open(error);
    if (c == nullptr) return nullptr;
    index->pool_.push_back(c);
    return index;
}

RedisRankIndex::~RedisRankIndex() {
    for (redisContext* c : pool_) redisFree(c);
}

redisContext* RedisRankIndex::Open(std::string* error) {
    timeval timeout{2, 0};
    redisContext* c = socket_.empty() ? redisConnectWithTimeout(host_.c_str(), port_, timeout)
                                      : redisConnectUnixWithTimeout(socket_.c_str(), timeout);
    if (c == nullptr || c->err != 0) {
        *error = std::string("cannot reach Redis: ") + (c != nullptr ? c->errstr : "out of memory");
        if (c != nullptr) redisFree(c);
        return nullptr;
    }
    redisSetTimeout(c, timeout);
    if (db_ != 0) {
        Reply r(redisCommand(c, "SELECT %d", db_));
        if (!r.ok()) {
            *error = "cannot select Redis database " + std::to_string(db_);
            redisFree(c);
            return nullptr;
        }
    }
    return c;
}

std::string RedisRankIndex::LastError() {
    std::lock_guard lock(errorMutex_);
    return lastError_;
}

std::string RedisRankIndex::Key(const std::string& day) const {
    return prefix_ + (day == kAllDays ? std::string("rank:all") : "rank:day:" + day);
}

bool RedisRankIndex::Load(Storage& storage, const std::vector<std::string>& days) {
    if (!HasDay(kAllDays) && !LoadDay(storage, kAllDays)) return false;
    for (const std::string& day : days)
        if (!HasDay(day) && !LoadDay(storage, day)) return false;
    return true;
}

bool RedisRankIndex::HasDay(const std::string& day) {
    Lease l(*this);
    if (l.c == nullptr) return false;
    std::string marker = Key(day) + ":filled";
    Reply r(redisCommand(l.c, "EXISTS %b", marker.data(), marker.size()));
    return r.ok() && r.r->type == REDIS_REPLY_INTEGER && r.r->integer == 1;
}

bool RedisRankIndex::LoadDay(Storage& storage, const std::string& day) {
    // NOTE: members already there are left as they are (NX): another server's newer entry may
    // have arrived while this one read the store.
    Lease l(*this);
    if (l.c == nullptr) return false;
    std::string key = Key(day);
    int pending = 0;
    bool ok = true;
    auto flush = [&] {
        for (; pending > 0; --pending) {
            void* p = nullptr;
            if (redisGetReply(l.c, &p) != REDIS_OK) ok = false;
            Reply r(p);
            if (!r.ok()) ok = false;
        }
    };
    bool read = storage.ForEachScore(day, [&](const std::string& userId, int64_t score) {
        std::string s = std::to_string(score);
        redisAppendCommand(l.c, "ZADD %b NX %b %b", key.data(), key.size(), s.data(), s.size(), userId.data(),
                           userId.size());
        if (++pending == 1000) flush();
    });
    flush();
    if (!read || !ok) return false;
    std::string marker = key + ":filled";
    Reply r(redisCommand(l.c, "SET %b 1", marker.data(), marker.size()));
    return r.ok();
}

void RedisRankIndex::Apply(const std::vector<RankingPut>& puts, const std::vector<RankingChange>& changes) {
    Lease l(*this);
    if (l.c == nullptr) return;
    std::string all = Key(kAllDays);
    int pending = 0;
    for (size_t i = 0; i < puts.size() && i < changes.size(); ++i) {
        const std::string& user = puts[i].entry.userId;
        std::string day = Key(puts[i].day);
        std::string score = std::to_string(puts[i].entry.score);
        std::string best = std::to_string(changes[i].newBestScore);
        redisAppendCommand(l.c, "ZADD %b %b %b", day.data(), day.size(), score.data(), score.size(),
                           user.data(), user.size());
        redisAppendCommand(l.c, "ZADD %b %b %b", all.data(), all.size(), best.data(), best.size(),
                           user.data(), user.size());
        pending += 2;
    }
    for (; pending > 0; --pending) {
        void* p = nullptr;
        if (redisGetReply(l.c, &p) != REDIS_OK) break;
        Reply r(p);
    }
}

std::optional<int64_t> RedisRankIndex::CountAbove(const std::string& day, int64_t score) {
    Lease l(*this);
    if (l.c == nullptr) return std::nullopt;
    std::string key = Key(day);
    std::string above = "(" + std::to_string(score);
    Reply r(redisCommand(l.c, "ZCOUNT %b %b +inf", key.data(), key.size(), above.data(), above.size()));
    if (!r.ok() || r.r->type != REDIS_REPLY_INTEGER) return std::nullopt;
    return r.r->integer;
}

}  // namespace server
