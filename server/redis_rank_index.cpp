#include "server/redis_rank_index.h"

#include <hiredis/hiredis.h>
#include <signal.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string_view>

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
    bool Integer(long long* out) const {
        if (!ok() || r->type != REDIS_REPLY_INTEGER) return false;
        *out = r->integer;
        return true;
    }
};

// The scripts run inside Redis, each at once, so that no other server's step comes between the
// check of a marker and what depends on it. KEYS[n] of every script: the generation counter last.

/// KEYS set, marker, generation; ARGV lower bound. The entries above it, or -1 when the set is not
/// filled in the current generation.
constexpr const char* kCountScript =
    "local g = redis.call('GET', KEYS[3]) or '0' "
    "if redis.call('GET', KEYS[2]) ~= 'g' .. g then return -1 end "
    "return redis.call('ZCOUNT', KEYS[1], ARGV[1], '+inf')";

/// KEYS marker, generation. 1 when the set is filled in the current generation.
constexpr const char* kFilledScript =
    "local g = redis.call('GET', KEYS[2]) or '0' "
    "if redis.call('GET', KEYS[1]) == 'g' .. g then return 1 end return 0";

/// KEYS set, marker, generation. Starts a fill: -1 when the set is filled already, else the
/// generation the fill belongs to. The first fill of a generation empties the set (it may hold
/// what an older generation or an old snapshot left); other fills of the same one join it.
constexpr const char* kClaimScript =
    "local g = redis.call('GET', KEYS[3]) or '0' "
    "local m = redis.call('GET', KEYS[2]) "
    "if m == 'g' .. g then return -1 end "
    "if m ~= 'fill:' .. g then redis.call('DEL', KEYS[1]) redis.call('SET', KEYS[2], 'fill:' .. g) end "
    "return tonumber(g)";

/// KEYS set, generation; ARGV generation, then score and member pairs. Adds the members not there
/// yet (an entry added meanwhile is newer than the store's row that was read); 0, adding nothing,
/// once the generation has moved on.
constexpr const char* kFillScript =
    "if (redis.call('GET', KEYS[2]) or '0') ~= ARGV[1] then return 0 end "
    "for i = 2, #ARGV, 2 do redis.call('ZADD', KEYS[1], 'NX', ARGV[i], ARGV[i + 1]) end "
    "return 1";

/// KEYS marker, generation; ARGV generation. Marks the set filled unless the generation moved on.
constexpr const char* kFilledMarkScript =
    "if (redis.call('GET', KEYS[2]) or '0') ~= ARGV[1] then return 0 end "
    "redis.call('SET', KEYS[1], 'g' .. ARGV[1]) return 1";

/// KEYS run id, generation; ARGV this run's id, 'always' or 'check'. Counts the generation up
/// (always, or when the sets were built on another run of Redis) and notes the run.
constexpr const char* kGenerationScript =
    "if ARGV[2] ~= 'always' and redis.call('GET', KEYS[1]) == ARGV[1] then return 0 end "
    "redis.call('INCR', KEYS[2]) redis.call('SET', KEYS[1], ARGV[1]) return 1";

constexpr size_t kFillBatch = 500;

/// Writing to a Redis that has gone raises SIGPIPE, which would end the process: while this is
/// alive the calling thread holds it back, and one raised meanwhile is taken away unseen.
class HoldSigpipe {
  public:
    HoldSigpipe() {
        sigemptyset(&pipe_);
        sigaddset(&pipe_, SIGPIPE);
        sigset_t pending;
        sigemptyset(&pending);
        sigpending(&pending);
        wasPending_ = sigismember(&pending, SIGPIPE) == 1;
        pthread_sigmask(SIG_BLOCK, &pipe_, &old_);
    }
    ~HoldSigpipe() {
        if (!wasPending_) {
            timespec none{0, 0};
            while (sigtimedwait(&pipe_, nullptr, &none) < 0 && errno == EINTR) {
            }
        }
        pthread_sigmask(SIG_SETMASK, &old_, nullptr);
    }
    HoldSigpipe(const HoldSigpipe&) = delete;
    HoldSigpipe& operator=(const HoldSigpipe&) = delete;

  private:
    sigset_t pipe_, old_;
    bool wasPending_ = false;
};

/// The id of the Redis process's run (new at each start).
bool RunId(redisContext* c, std::string* out) {
    Reply info(redisCommand(c, "INFO server"));
    if (!info.ok() || info.r->type != REDIS_REPLY_STRING) return false;
    std::string text(info.r->str, info.r->len);
    size_t at = text.find("run_id:");
    if (at == std::string::npos) return false;
    at += 7;
    *out = text.substr(at, text.find_first_of("\r\n", at) - at);
    return !out->empty();
}

/// The time a call may wait now: the time-out, or less when the thread's deadline comes first.
std::chrono::milliseconds CallTimeout(std::chrono::milliseconds timeout) {
    return std::chrono::ceil<std::chrono::milliseconds>(Storage::CallDeadlineWithin(timeout) -
                                                        std::chrono::steady_clock::now());
}

timeval Timeval(std::chrono::milliseconds ms) {
    int64_t v = std::max<int64_t>(ms.count(), 1);
    return timeval{static_cast<time_t>(v / 1000), static_cast<suseconds_t>((v % 1000) * 1000)};
}

/// True when the connection failed because a read or write ran out of time.
bool TimedOut(const redisContext* c) {
    if (c->err == REDIS_ERR_IO) {
        std::string_view why(c->errstr);
        return why == std::strerror(EAGAIN) || why == std::strerror(EWOULDBLOCK) ||
               why == std::strerror(ETIMEDOUT);
    }
#ifdef REDIS_ERR_TIMEOUT
    return c->err == REDIS_ERR_TIMEOUT;
#else
    return false;
#endif
}

}  // namespace

void RedisRankIndex::NoteCallTimeout() {
    // The request's own time ran out, not Redis: nothing to log as an outage.
    std::lock_guard lock(errorMutex_);
    lastError_ = "the request's time ran out before the rank index was asked";
}

/// A connection borrowed from the pool for one use; a broken one is dropped, not returned.
struct RedisRankIndex::Lease {
    RedisRankIndex& index;
    redisContext* c = nullptr;
    bool fresh = false;
    explicit Lease(RedisRankIndex& i) : index(i) {
        {
            std::lock_guard lock(i.poolMutex_);
            if (!i.pool_.empty()) {
                c = i.pool_.back();
                i.pool_.pop_back();
            }
        }
        if (c != nullptr) return;
        fresh = true;
        // NOTE: while Redis is down, one request tries to reach it and the others fail at once, so
        // that an unreachable host (each try may wait for the connect time-out) holds one worker.
        // A Redis that hangs would cost each try the whole time-out: while it is down, tries are
        // at least a second apart.
        std::unique_lock connecting(i.connectMutex_, std::defer_lock);
        auto now = std::chrono::steady_clock::now().time_since_epoch().count();
        if (i.down_.load()) {
            if (now < i.nextTry_.load() || !connecting.try_lock()) return;
        }
        std::string error;
        bool timedOut = false;
        c = i.Open(&error, &timedOut);
        if (c == nullptr) {
            // (A refused connection costs nothing: the next request tries again at once.)
            if (timedOut)
                i.nextTry_ = now + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                       std::chrono::seconds(1))
                                       .count();
            i.NoteFailure(error);
        }
    }
    ~Lease() {
        if (c == nullptr) return;
        if (c->err != 0) {
            redisFree(c);
            return;
        }
        std::lock_guard lock(index.poolMutex_);
        index.pool_.push_back(c);
    }
};

std::unique_ptr<RedisRankIndex> RedisRankIndex::Connect(const std::string& url, const std::string& prefix,
                                                        std::string* error,
                                                        std::chrono::milliseconds timeout) {
    std::unique_ptr<RedisRankIndex> index(new RedisRankIndex());
    index->prefix_ = prefix;
    index->timeout_ = std::max(timeout, std::chrono::milliseconds(1));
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
    std::string why;
    HoldSigpipe hold;
    redisContext* c = index->Open(&why, nullptr);
    if (c == nullptr) return fail(why);
    index->pool_.push_back(c);
    return index;
}

RedisRankIndex::~RedisRankIndex() {
    for (redisContext* c : pool_) redisFree(c);
}

void RedisRankIndex::SetLog(std::function<void(const std::string&)> log) {
    log_ = std::move(log);
}

redisContext* RedisRankIndex::Open(std::string* error, bool* timedOut) {
    timeval timeout = Timeval(CallTimeout(timeout_));
    redisContext* c = socket_.empty() ? redisConnectWithTimeout(host_.c_str(), port_, timeout)
                                      : redisConnectUnixWithTimeout(socket_.c_str(), timeout);
    if (c == nullptr || c->err != 0) {
        *error = std::string("cannot reach Redis: ") + (c != nullptr ? c->errstr : "out of memory");
        if (c != nullptr && timedOut != nullptr) *timedOut = TimedOut(c);
        if (c != nullptr) redisFree(c);
        return nullptr;
    }
    redisSetTimeout(c, timeout);
    auto fail = [&](const std::string& why) -> redisContext* {
        *error = c->err != 0 ? std::string("Redis: ") + c->errstr : why;
        if (timedOut != nullptr) *timedOut = TimedOut(c);
        redisFree(c);
        return nullptr;
    };
    if (db_ != 0) {
        Reply r(redisCommand(c, "SELECT %d", db_));
        if (!r.ok()) return fail("cannot select Redis database " + std::to_string(db_));
    }
    // A Redis that restarted may hold an old snapshot of the sets: built on another run, they all
    // fill again (also when it restarted empty; there is nothing to keep then).
    std::string runId;
    if (!RunId(c, &runId)) return fail("Redis does not tell its run id");
    if (!NewGeneration(c, runId, false)) return fail("cannot check the rank sets' generation");
    return c;
}

bool RedisRankIndex::NewGeneration(redisContext* c, const std::string& runId, bool always) {
    std::string runKey = prefix_ + "rank:runid", genKey = prefix_ + "rank:gen";
    const char* mode = always ? "always" : "check";
    Reply r(redisCommand(c, "EVAL %s 2 %b %b %b %s", kGenerationScript, runKey.data(), runKey.size(),
                         genKey.data(), genKey.size(), runId.data(), runId.size(), mode));
    long long changed = 0;
    return r.Integer(&changed);
}

std::string RedisRankIndex::LastError() {
    std::lock_guard lock(errorMutex_);
    return lastError_;
}

void RedisRankIndex::NoteFailure(const std::string& why) {
    {
        std::lock_guard lock(errorMutex_);
        lastError_ = why;
    }
    if (!down_.exchange(true) && log_)
        log_("rank index: Redis fails (" + why + "); own ranks answer 500 until it answers again");
}

void RedisRankIndex::NoteSuccess() {
    if (down_.load() && down_.exchange(false) && log_)
        log_("rank index: Redis answers again; sets that may lack entries fill again from the store");
}

void RedisRankIndex::DropPool() {
    std::lock_guard lock(poolMutex_);
    for (redisContext* c : pool_) redisFree(c);
    pool_.clear();
}

bool RedisRankIndex::With(const std::function<bool(redisContext*)>& f) {
    HoldSigpipe hold;
    for (int attempt = 0; attempt < 2; ++attempt) {
        std::chrono::milliseconds wait = CallTimeout(timeout_);
        if (wait.count() <= 0) {
            NoteCallTimeout();
            return false;
        }
        Lease l(*this);
        if (l.c == nullptr) {
            if (!down_.load()) NoteFailure(LastError());
            return false;
        }
        redisSetTimeout(l.c, Timeval(wait));
        bool ok = true;
        if (misses_.load() != mended_.load()) {
            // This server's entries are missing: a new generation, so that every set fills again
            // from the store (which holds them) before anything answers.
            std::lock_guard mending(mendMutex_);
            uint64_t misses = misses_.load();
            if (misses != mended_.load()) {
                std::string runId;
                ok = RunId(l.c, &runId) && NewGeneration(l.c, runId, true);
                if (ok) mended_ = misses;
            }
        }
        if (ok) ok = f(l.c);
        if (ok) {
            NoteSuccess();
            return true;
        }
        if (l.c->err == 0) {
            NoteFailure("Redis answered a command with an error");
            return false;
        }
        std::string why = std::string("Redis: ") + l.c->errstr;
        if (l.fresh || TimedOut(l.c)) {
            // A Redis that does not answer in time hangs rather than restarted: no second try.
            NoteFailure(why);
            return false;
        }
        // A kept connection broke (Redis restarted or dropped it): the others likely too.
        DropPool();
        if (attempt == 1) NoteFailure(why);
    }
    return false;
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
    std::string marker = Key(day) + ":filled", gen = prefix_ + "rank:gen";
    long long filled = 0;
    bool ok = With([&](redisContext* c) {
        Reply r(redisCommand(c, "EVAL %s 2 %b %b", kFilledScript, marker.data(), marker.size(), gen.data(),
                             gen.size()));
        return r.Integer(&filled);
    });
    return ok && filled == 1;
}

bool RedisRankIndex::LoadDay(Storage& storage, const std::string& day) {
    std::string key = Key(day), marker = key + ":filled", genKey = prefix_ + "rank:gen";
    // NOTE: a fill whose generation moves on meanwhile (another server found entries missing)
    // starts over in the new one.
    for (int round = 0; round < 3; ++round) {
        bool done = false, stale = false;
        bool ok = With([&](redisContext* c) {
            long long gen = 0;
            {
                Reply r(redisCommand(c, "EVAL %s 3 %b %b %b", kClaimScript, key.data(), key.size(),
                                     marker.data(), marker.size(), genKey.data(), genKey.size()));
                if (!r.Integer(&gen)) return false;
            }
            if (gen < 0) {
                done = true;
                return true;
            }
            std::string g = std::to_string(gen);
            int pending = 0;
            bool answered = true;
            auto collect = [&] {
                for (; pending > 0; --pending) {
                    void* p = nullptr;
                    if (redisGetReply(c, &p) != REDIS_OK) {
                        answered = false;
                        pending = 0;
                        return;
                    }
                    Reply r(p);
                    long long added = 0;
                    if (!r.Integer(&added)) answered = false;
                    if (added == 0) stale = true;
                }
            };
            std::vector<std::string> args = {"EVAL", kFillScript, "2", key, genKey, g};
            auto send = [&] {
                if (args.size() == 6) return;
                std::vector<const char*> argv;
                std::vector<size_t> lengths;
                for (const std::string& a : args) {
                    argv.push_back(a.data());
                    lengths.push_back(a.size());
                }
                redisAppendCommandArgv(c, static_cast<int>(argv.size()), argv.data(), lengths.data());
                args.resize(6);
                if (++pending == 8) collect();
            };
            bool read = storage.ForEachScore(day, [&](const std::string& userId, int64_t score) {
                if (!answered) return;
                args.push_back(std::to_string(score));
                args.push_back(userId);
                if (args.size() >= 6 + 2 * kFillBatch) send();
            });
            send();
            collect();
            if (!read || !answered || c->err != 0) {
                // NOTE: a store that failed leaves the set unmarked (it answers nothing); the
                // request fails with the store's reason, not the index's.
                return !read && c->err == 0 && answered;
            }
            if (stale) return true;
            Reply r(redisCommand(c, "EVAL %s 2 %b %b %b", kFilledMarkScript, marker.data(), marker.size(),
                                 genKey.data(), genKey.size(), g.data(), g.size()));
            long long marked = 0;
            if (!r.Integer(&marked)) return false;
            done = marked == 1;
            stale = marked == 0;
            return true;
        });
        if (!ok) return false;
        if (done) return true;
        if (!stale) return false;  // the store failed
    }
    NoteFailure("the rank sets' generation kept moving while a set was filled");
    return false;
}

bool RedisRankIndex::Apply(const std::vector<RankingPut>& puts, const std::vector<RankingChange>& changes) {
    std::string all = Key(kAllDays);
    bool ok = With([&](redisContext* c) {
        int pending = 0;
        for (size_t i = 0; i < puts.size() && i < changes.size(); ++i) {
            const std::string& user = puts[i].entry.userId;
            std::string day = Key(puts[i].day);
            std::string score = std::to_string(puts[i].entry.score);
            std::string best = std::to_string(changes[i].newBestScore);
            redisAppendCommand(c, "ZADD %b %b %b", day.data(), day.size(), score.data(), score.size(),
                               user.data(), user.size());
            redisAppendCommand(c, "ZADD %b %b %b", all.data(), all.size(), best.data(), best.size(),
                               user.data(), user.size());
            pending += 2;
        }
        bool answered = true;
        for (; pending > 0; --pending) {
            void* p = nullptr;
            if (redisGetReply(c, &p) != REDIS_OK) return false;
            Reply r(p);
            if (!r.ok()) answered = false;
        }
        return answered;
    });
    // Entries stored but not in the sets: every set fills again once Redis answers.
    if (!ok) misses_ += 1;
    return ok;
}

std::optional<int64_t> RedisRankIndex::CountAbove(const std::string& day, int64_t score) {
    std::string key = Key(day), marker = key + ":filled", gen = prefix_ + "rank:gen";
    std::string above = "(" + std::to_string(score);
    long long count = -1;
    bool ok = With([&](redisContext* c) {
        Reply r(redisCommand(c, "EVAL %s 3 %b %b %b %b", kCountScript, key.data(), key.size(), marker.data(),
                             marker.size(), gen.data(), gen.size(), above.data(), above.size()));
        return r.Integer(&count);
    });
    if (!ok || count < 0) return std::nullopt;
    return count;
}

bool RedisRankIndex::Ping() {
    return With([](redisContext* c) {
        Reply r(redisCommand(c, "PING"));
        return r.ok() && r.r->type == REDIS_REPLY_STATUS;
    });
}

bool RedisRankIndex::Invalidate() {
    misses_ += 1;
    return With([](redisContext*) { return true; });
}

}  // namespace server
