#include "server/pg_storage.h"

#include <libpq-fe.h>

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <functional>

#include "protocol/event_kind.h"
#include "server/migrations.h"

namespace server {

struct PgStorage::Connection {
    PGconn* conn = nullptr;
    std::set<std::string> prepared;  // statement names prepared on this connection
    std::chrono::milliseconds timeout{kDefaultStoreTimeoutMs};
    /// Set when a call ran out of time on it: what the server sends or answers next is unknown,
    /// so it is never used again.
    bool timedOut = false;
    std::string error;  ///< why it timed out
    ~Connection() {
        if (conn != nullptr) PQfinish(conn);
    }
    std::string Error() const {
        if (!error.empty()) return error;
        return conn != nullptr ? PQerrorMessage(conn) : "no connection";
    }
    bool usable() const { return conn != nullptr && !timedOut && PQstatus(conn) == CONNECTION_OK; }
};

namespace {

using Connection = PgStorage::Connection;

/// A statement parameter: text, or bytes (sent binary, for BYTEA).
struct Param {
    std::string value;
    bool binary = false;
    Param(std::string v) : value(std::move(v)) {}   // NOLINT: parameters read best as plain values
    Param(const char* v) : value(v) {}              // NOLINT
    Param(int64_t v) : value(std::to_string(v)) {}  // NOLINT
    Param(int v) : value(std::to_string(v)) {}      // NOLINT
    Param(const std::vector<unsigned char>& bytes, bool) : value(bytes.begin(), bytes.end()), binary(true) {}
};

class Result {
  public:
    explicit Result(PGresult* r) : r_(r) {}
    ~Result() {
        if (r_ != nullptr) PQclear(r_);
    }
    Result(Result&& o) noexcept : r_(o.r_) { o.r_ = nullptr; }
    Result(const Result&) = delete;
    Result& operator=(const Result&) = delete;
    bool ok() const {
        ExecStatusType s = r_ != nullptr ? PQresultStatus(r_) : PGRES_FATAL_ERROR;
        return s == PGRES_COMMAND_OK || s == PGRES_TUPLES_OK;
    }
    int rows() const { return r_ != nullptr ? PQntuples(r_) : 0; }
    std::string Text(int row, int col) const {
        return std::string(PQgetvalue(r_, row, col), static_cast<size_t>(PQgetlength(r_, row, col)));
    }
    int64_t Int(int row, int col) const { return std::strtoll(PQgetvalue(r_, row, col), nullptr, 10); }
    /// A BYTEA in the text form "\x0a1b...".
    std::vector<unsigned char> Bytes(int row, int col) const {
        std::string t = Text(row, col);
        std::vector<unsigned char> out;
        if (t.rfind("\\x", 0) != 0) return out;
        auto nibble = [](char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; };
        for (size_t i = 2; i + 1 < t.size(); i += 2)
            out.push_back(static_cast<unsigned char>(nibble(t[i]) * 16 + nibble(t[i + 1])));
        return out;
    }

  private:
    PGresult* r_;
};

using Deadline = Storage::Deadline;

/// Waits until the socket can be read (and written, with `write`) or `deadline` passes.
bool WaitSocket(PGconn* conn, bool write, Deadline deadline) {
    int fd = PQsocket(conn);
    if (fd < 0) return false;
    for (;;) {
        auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd p{fd, static_cast<short>(POLLIN | (write ? POLLOUT : 0)), 0};
        int n = ::poll(&p, 1, static_cast<int>(std::min<int64_t>(left.count(), 60000)));
        if (n > 0) return true;
        if (n < 0 && errno != EINTR) return false;
    }
}

Result TimedOut(Connection& c) {
    c.timedOut = true;
    c.error = "the database did not answer within " + std::to_string(c.timeout.count()) + " ms";
    return Result(nullptr);
}

/// Sends what libpq holds and collects the statement's result, waiting at most until `deadline`.
/// The first failing result of a multi-statement text wins, else the last.
Result Await(Connection& c, Deadline deadline) {
    for (;;) {
        int left = PQflush(c.conn);
        if (left == 0) break;
        if (left < 0) return Result(nullptr);
        if (!WaitSocket(c.conn, true, deadline)) return TimedOut(c);
        if (PQconsumeInput(c.conn) == 0) return Result(nullptr);
    }
    PGresult* kept = nullptr;
    for (;;) {
        while (PQisBusy(c.conn) != 0) {
            if (!WaitSocket(c.conn, false, deadline)) {
                if (kept != nullptr) PQclear(kept);
                return TimedOut(c);
            }
            if (PQconsumeInput(c.conn) == 0) return Result(kept);
        }
        PGresult* r = PQgetResult(c.conn);
        if (r == nullptr) break;
        ExecStatusType k = kept != nullptr ? PQresultStatus(kept) : PGRES_COMMAND_OK;
        if (kept != nullptr && k != PGRES_COMMAND_OK && k != PGRES_TUPLES_OK) {
            PQclear(r);
        } else {
            if (kept != nullptr) PQclear(kept);
            kept = r;
        }
    }
    return Result(kept);
}

/// The calling thread's deadline for one call on `c` (see Storage::SetCallDeadline).
Deadline CallDeadline(const Connection& c) {
    return Storage::CallDeadlineWithin(c.timeout);
}

bool Usable(Connection& c, Deadline deadline) {
    if (c.timedOut) return false;
    if (std::chrono::steady_clock::now() >= deadline) {
        TimedOut(c);
        return false;
    }
    return true;
}

/// Runs `sql` as a prepared statement of this connection (prepared on its first use) with
/// `params` bound: values never enter the SQL text.
Result Run(Connection& c, const char* sql, const std::vector<Param>& params = {}) {
    Deadline deadline = CallDeadline(c);
    if (!Usable(c, deadline)) return Result(nullptr);
    std::string name = "s" + std::to_string(std::hash<std::string_view>()(sql));
    if (c.prepared.count(name) == 0) {
        if (PQsendPrepare(c.conn, name.c_str(), sql, static_cast<int>(params.size()), nullptr) == 0)
            return Result(nullptr);
        Result prepared = Await(c, deadline);
        if (!prepared.ok()) return prepared;
        c.prepared.insert(name);
    }
    std::vector<const char*> values;
    std::vector<int> lengths, formats;
    for (const Param& p : params) {
        values.push_back(p.value.data());
        lengths.push_back(static_cast<int>(p.value.size()));
        formats.push_back(p.binary ? 1 : 0);
    }
    if (PQsendQueryPrepared(c.conn, name.c_str(), static_cast<int>(params.size()), values.data(),
                            lengths.data(), formats.data(), 0) == 0)
        return Result(nullptr);
    return Await(c, deadline);
}

/// Statements without values (BEGIN, COMMIT, the migrations' fixed text), waiting until `deadline`.
Result ExecText(Connection& c, const char* sql, Deadline deadline) {
    if (!Usable(c, deadline)) return Result(nullptr);
    if (PQsendQuery(c.conn, sql) == 0) return Result(nullptr);
    return Await(c, deadline);
}

bool Exec(Connection& c, const char* sql) {
    return ExecText(c, sql, CallDeadline(c)).ok();
}

class Transaction {
  public:
    explicit Transaction(Connection& c) : c_(c), begun_(Exec(c, "BEGIN")) {}
    ~Transaction() {
        if (begun_ && !done_) Exec(c_, "ROLLBACK");
    }
    bool begun() const { return begun_; }
    bool Commit() {
        done_ = Exec(c_, "COMMIT");
        return done_;
    }

  private:
    Connection& c_;
    bool begun_;
    bool done_ = false;
};

int MigrationNumber(std::string_view name) {
    return std::atoi(std::string(name.substr(0, name.find('_'))).c_str());
}

constexpr const char* kEntryColumns =
    "user_id, user_name, score, piece, character_id, icon_id, score_time, submitted_ms";

RankingEntry ReadEntry(const Result& r, int row) {
    RankingEntry e;
    e.userId = r.Text(row, 0);
    e.userName = r.Text(row, 1);
    e.score = r.Int(row, 2);
    e.piece = r.Int(row, 3);
    e.character = r.Int(row, 4);
    e.iconId = r.Int(row, 5);
    e.scoreTime = r.Text(row, 6);
    e.submittedMs = r.Int(row, 7);
    return e;
}

Event ReadEvent(const Result& r, int row) {
    Event e;
    e.eventId = r.Int(row, 0);
    e.kind = static_cast<int>(r.Int(row, 1));
    e.iconId = r.Int(row, 2);
    e.name = r.Text(row, 3);
    e.description = r.Text(row, 4);
    e.startAt = r.Text(row, 5);
    e.endAt = r.Text(row, 6);
    e.rewordStartAt = r.Text(row, 7);
    e.rewordEndAt = r.Text(row, 8);
    e.rewordTicket = r.Int(row, 9);
    return e;
}

/// The one key of the advisory lock that the migrations of every server take.
constexpr const char* kMigrationLock = "SELECT pg_advisory_xact_lock(727375)";
constexpr std::chrono::minutes kMigrationWait{10};

}  // namespace

/// A connection borrowed from the pool for one call; a broken one is dropped, not returned.
/// After a call ran out of time (a database that hangs rather than refuses) one call at a time
/// tries the database again and the others fail at once, so that no request waits out the
/// time-out behind another; the first call that succeeds ends that.
class PgStorage::Lease {
  public:
    explicit Lease(PgStorage& s) : s_(s), probe_(s.probeMutex_, std::defer_lock) {
        if (s.stalled_.load() && !probe_.try_lock()) {
            s.NoteError("the database did not answer within " + std::to_string(s.timeout_.count()) +
                        " ms; one request at a time tries it again");
            return;
        }
        {
            std::lock_guard lock(s.poolMutex_);
            if (!s.pool_.empty()) {
                c_ = std::move(s.pool_.back());
                s.pool_.pop_back();
            }
        }
        if (!c_) {
            std::string error;
            bool timedOut = false;
            c_ = s.Connect(&error, &timedOut);
            if (!c_) {
                s.NoteError(error);
                if (timedOut) s.stalled_ = true;
            }
        }
    }
    ~Lease() {
        if (!c_) return;
        if (c_->timedOut) {
            s_.stalled_ = true;
            return;
        }
        if (!c_->usable()) return;
        if (probe_.owns_lock() && !Storage::CallFailed()) s_.stalled_ = false;
        std::lock_guard lock(s_.poolMutex_);
        s_.pool_.push_back(std::move(c_));
    }
    explicit operator bool() const { return c_ != nullptr; }
    Connection& operator*() { return *c_; }

  private:
    PgStorage& s_;
    std::unique_lock<std::mutex> probe_;
    std::unique_ptr<Connection> c_;
};

bool PgStorage::IsConnectionUri(const std::string& db) {
    return db.rfind("postgresql://", 0) == 0 || db.rfind("postgres://", 0) == 0;
}

std::unique_ptr<PgStorage> PgStorage::Open(const std::string& conninfo, std::string* error,
                                           std::chrono::milliseconds timeout) {
    auto fail = [&](const std::string& why) {
        if (error != nullptr) *error = why;
        return nullptr;
    };
    std::unique_ptr<PgStorage> s(new PgStorage());
    s->conninfo_ = conninfo;
    s->timeout_ = std::max(timeout, std::chrono::milliseconds(1));
    std::string why;
    std::unique_ptr<Connection> c = s->Connect(&why, nullptr);
    if (!c) return fail(why);
    {
        // Version check and migrations under one transaction and one lock, so that servers
        // starting together on a fresh database neither both create the schema nor see half of it.
        // NOTE: a migration may rewrite a large table: it runs without the statement time-out,
        // and this process waits for it up to kMigrationWait.
        Deadline deadline = std::chrono::steady_clock::now() + kMigrationWait;
        auto exec = [&](const char* sql) { return ExecText(*c, sql, deadline).ok(); };
        if (!exec("SET statement_timeout = 0")) return fail("cannot prepare the schema check: " + c->Error());
        Transaction t(*c);
        if (!t.begun() || !exec(kMigrationLock) ||
            !exec("CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)"))
            return fail("cannot lock the database to check its schema: " + c->Error());
        Result v = ExecText(*c, "SELECT version FROM schema_version", deadline);
        if (!v.ok()) return fail("cannot read the schema version: " + c->Error());
        int version = v.rows() > 0 ? static_cast<int>(v.Int(0, 0)) : 0;
        int newest = 0;
        for (const Migration& m : PostgresMigrations()) newest = std::max(newest, MigrationNumber(m.name));
        if (version > newest)
            return fail("the database has schema version " + std::to_string(version) +
                        ", newer than this server's " + std::to_string(newest));
        for (const Migration& m : PostgresMigrations()) {
            int number = MigrationNumber(m.name);
            if (number <= version) continue;
            std::string sql(m.sql);
            if (!exec(sql.c_str()))
                return fail("migration " + std::string(m.name) + " failed: " + c->Error());
            version = number;
        }
        if (!exec("DELETE FROM schema_version") ||
            !Run(*c, "INSERT INTO schema_version (version) VALUES ($1)", {version}).ok() || !t.Commit())
            return fail("cannot commit the schema: " + c->Error());
        if (!Exec(*c, s->sessionSettings_.c_str())) return fail("cannot set the session: " + c->Error());
    }
    s->pool_.push_back(std::move(c));
    return s;
}

PgStorage::~PgStorage() = default;

std::unique_ptr<Connection> PgStorage::Connect(std::string* error, bool* timedOut) {
    if (sessionSettings_.empty()) {
        int64_t ms = timeout_.count();
        // Quiet: the migrations' "already exists" notices are not the server's business. A
        // statement the database cannot finish in time ends there too, a little before this
        // process stops waiting (so that a slow database answers an error on a connection that
        // stays usable, and only one that hangs costs the connection), and a transaction its
        // client left open (a client that hung or was cut off) gives up its locks.
        sessionSettings_ =
            "SET client_min_messages = warning; SET statement_timeout = " +
            std::to_string(std::max<int64_t>(1, ms * 9 / 10)) +
            "; SET idle_in_transaction_session_timeout = " + std::to_string(std::max<int64_t>(ms * 4, 10000));
    }
    auto c = std::make_unique<Connection>();
    c->timeout = timeout_;
    // Settings first, the given connection text last: what it sets itself wins. The keepalives
    // notice a peer gone silent (a hung host, a cut network) on TCP; the user time-out bounds
    // data sent and never acknowledged.
    std::string seconds = std::to_string(std::max<int64_t>(2, (timeout_.count() + 999) / 1000));
    std::string userTimeout = std::to_string(timeout_.count());
    const char* keys[] = {"connect_timeout",  "keepalives",       "keepalives_idle", "keepalives_interval",
                          "keepalives_count", "tcp_user_timeout", "dbname",          nullptr};
    const char* values[] = {seconds.c_str(),   "1",    "10", "5", "3", userTimeout.c_str(),
                            conninfo_.c_str(), nullptr};
    Deadline deadline = Storage::CallDeadlineWithin(timeout_);
    c->conn = PQconnectStartParams(keys, values, 1);
    auto failed = [&](const std::string& why) -> std::unique_ptr<Connection> {
        *error = "cannot connect to PostgreSQL: " + why;
        return nullptr;
    };
    if (c->conn == nullptr) return failed("out of memory");
    PostgresPollingStatusType state = PGRES_POLLING_WRITING;
    while (PQstatus(c->conn) != CONNECTION_BAD && state != PGRES_POLLING_OK) {
        if (state == PGRES_POLLING_FAILED) break;
        if (!WaitSocket(c->conn, state == PGRES_POLLING_WRITING, deadline)) {
            if (timedOut != nullptr) *timedOut = true;
            return failed("no answer within " + std::to_string(timeout_.count()) + " ms");
        }
        state = PQconnectPoll(c->conn);
    }
    if (PQstatus(c->conn) != CONNECTION_OK) return failed(c->Error());
    if (PQsetnonblocking(c->conn, 1) != 0) return failed(c->Error());
    Result set = ExecText(*c, sessionSettings_.c_str(), deadline);
    if (!set.ok()) {
        if (c->timedOut && timedOut != nullptr) *timedOut = true;
        return failed(c->Error());
    }
    return c;
}

void PgStorage::NoteError(const std::string& what) {
    NoteCallFailure();
    std::lock_guard lock(errorMutex_);
    lastError_ = what;
    while (!lastError_.empty() && (lastError_.back() == '\n' || lastError_.back() == ' '))
        lastError_.pop_back();
}

std::string PgStorage::LastError() {
    std::lock_guard lock(errorMutex_);
    return lastError_;
}

int PgStorage::SchemaVersion() {
    Lease c(*this);
    if (!c) return -1;
    Result r = Run(*c, "SELECT version FROM schema_version");
    return r.ok() && r.rows() == 1 ? static_cast<int>(r.Int(0, 0)) : -1;
}

std::optional<std::string> PgStorage::GetSetting(const std::string& key) {
    Lease c(*this);
    if (!c) return std::nullopt;
    Result r = Run(*c, "SELECT value FROM setting WHERE key = $1", {key});
    if (!r.ok()) NoteError("GetSetting: " + (*c).Error());
    if (!r.ok() || r.rows() == 0) return std::nullopt;
    return r.Text(0, 0);
}

bool PgStorage::SetSetting(const std::string& key, const std::string& value) {
    Lease c(*this);
    if (!c) return false;
    if (Run(*c,
            "INSERT INTO setting (key, value) VALUES ($1, $2) ON CONFLICT (key) DO UPDATE SET value = "
            "excluded.value",
            {key, value})
            .ok())
        return true;
    NoteError("SetSetting: " + (*c).Error());
    return false;
}

std::optional<Account> PgStorage::FindAccount(const std::string& userId) {
    Lease c(*this);
    if (!c) return std::nullopt;
    Result r = Run(*c, "SELECT user_id, salt, hash, iterations FROM account WHERE user_id = $1", {userId});
    if (!r.ok()) NoteError("FindAccount: " + (*c).Error());
    if (!r.ok() || r.rows() == 0) return std::nullopt;
    Account a;
    a.userId = r.Text(0, 0);
    a.salt = r.Bytes(0, 1);
    a.hash = r.Bytes(0, 2);
    a.iterations = static_cast<int>(r.Int(0, 3));
    return a;
}

bool PgStorage::CreateAccountWithBackup(const Account& account, const Backup& backup,
                                        const std::string& now) {
    Lease c(*this);
    if (!c) return false;
    Transaction t(*c);
    if (!t.begun()) {
        NoteError("CreateAccount: " + (*c).Error());
        return false;
    }
    Result a =
        Run(*c,
            "INSERT INTO account (user_id, salt, hash, iterations, created_at) VALUES ($1, $2, $3, $4, $5)"
            " ON CONFLICT (user_id) DO NOTHING RETURNING user_id",
            {account.userId, Param(account.salt, true), Param(account.hash, true), Param(account.iterations),
             now});
    if (!a.ok()) {
        NoteError("CreateAccount: " + (*c).Error());
        return false;
    }
    if (a.rows() == 0) return false;  // taken meanwhile
    if (!Run(*c,
             "INSERT INTO backup (user_id, save_data, play_time, play_count, updated_at) VALUES ($1, $2, $3, "
             "$4, "
             "$5)",
             {account.userId, backup.saveData, backup.playTime, backup.playCount, now})
             .ok() ||
        !t.Commit()) {
        NoteError("CreateAccount backup: " + (*c).Error());
        return false;
    }
    return true;
}

bool PgStorage::PutBackup(const std::string& userId, const Backup& backup, const std::string& now) {
    Lease c(*this);
    if (!c) return false;
    if (Run(*c,
            "INSERT INTO backup (user_id, save_data, play_time, play_count, updated_at) VALUES ($1, $2, $3, "
            "$4, $5)"
            " ON CONFLICT (user_id) DO UPDATE SET save_data = excluded.save_data, play_time = "
            "excluded.play_time,"
            " play_count = excluded.play_count, updated_at = excluded.updated_at",
            {userId, backup.saveData, backup.playTime, backup.playCount, now})
            .ok())
        return true;
    NoteError("PutBackup: " + (*c).Error());
    return false;
}

std::optional<Backup> PgStorage::GetBackup(const std::string& userId) {
    Lease c(*this);
    if (!c) return std::nullopt;
    Result r = Run(*c, "SELECT save_data, play_time, play_count FROM backup WHERE user_id = $1", {userId});
    if (!r.ok()) NoteError("GetBackup: " + (*c).Error());
    if (!r.ok() || r.rows() == 0) return std::nullopt;
    return Backup{r.Text(0, 0), r.Text(0, 1), r.Int(0, 2)};
}

bool PgStorage::PutRankings(const std::vector<RankingPut>& puts, std::vector<RankingChange>* changes,
                            int64_t* serial) {
    Lease c(*this);
    if (!c) return false;
    Transaction t(*c);
    bool ok = t.begun();
    // NOTE: the serial's row is locked first, so the groups of every server on this database are
    // written one after another and each reads the scores the previous one left.
    int64_t after = 0;
    if (ok) {
        Result r = Run(*c, "UPDATE ranking_serial SET serial = serial + 1 WHERE id = 1 RETURNING serial");
        ok = r.ok() && r.rows() == 1;
        if (ok) after = r.Int(0, 0);
    }
    std::vector<RankingChange> made;
    for (const RankingPut& put : puts) {
        if (!ok) break;
        const RankingEntry& e = put.entry;
        RankingChange change;
        Result day =
            Run(*c, "SELECT score FROM ranking WHERE day = $1 AND user_id = $2", {put.day, e.userId});
        ok = day.ok();
        if (ok && day.rows() > 0) change.oldDayScore = day.Int(0, 0);
        if (ok) {
            Result best = Run(*c, "SELECT score FROM ranking_best WHERE user_id = $1", {e.userId});
            ok = best.ok();
            if (ok && best.rows() > 0) change.oldBestScore = best.Int(0, 0);
        }
        ok = ok &&
             Run(*c,
                 "INSERT INTO ranking (day, user_id, user_name, score, piece, character_id, icon_id, "
                 "score_time, submitted_ms) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9) ON CONFLICT (day, "
                 "user_id) DO UPDATE SET user_name = excluded.user_name, score = excluded.score, piece = "
                 "excluded.piece, character_id = excluded.character_id, icon_id = excluded.icon_id, "
                 "score_time = excluded.score_time, submitted_ms = excluded.submitted_ms",
                 {put.day, e.userId, e.userName, e.score, e.piece, e.character, e.iconId, e.scoreTime,
                  e.submittedMs})
                 .ok();
        if (ok) {
            // The best day is recomputed from the user's days, since an overwrite may lower it.
            Result best =
                Run(*c,
                    "INSERT INTO ranking_best (user_id, day, user_name, score, piece, character_id, "
                    "icon_id, score_time, submitted_ms) SELECT user_id, day, user_name, score, piece, "
                    "character_id, icon_id, score_time, submitted_ms FROM ranking WHERE user_id = $1 "
                    "ORDER BY score DESC, submitted_ms LIMIT 1 ON CONFLICT (user_id) DO UPDATE SET day "
                    "= excluded.day, user_name = excluded.user_name, score = excluded.score, piece = "
                    "excluded.piece, character_id = excluded.character_id, icon_id = excluded.icon_id, "
                    "score_time = excluded.score_time, submitted_ms = excluded.submitted_ms RETURNING "
                    "score",
                    {e.userId});
            ok = best.ok() && best.rows() == 1;
            if (ok) change.newBestScore = best.Int(0, 0);
        }
        made.push_back(change);
    }
    if (ok) ok = t.Commit();
    if (!ok) {
        NoteError("PutRankings: " + (*c).Error());
        return false;
    }
    if (changes != nullptr) *changes = std::move(made);
    if (serial != nullptr) *serial = after;
    return true;
}

int64_t PgStorage::RankingSerial() {
    Lease c(*this);
    if (!c) return -1;
    Result r = Run(*c, "SELECT serial FROM ranking_serial WHERE id = 1");
    if (r.ok() && r.rows() == 1) return r.Int(0, 0);
    NoteError("RankingSerial: " + (*c).Error());
    return -1;
}

std::optional<RankingEntry> PgStorage::FindRanking(const std::string& day, const std::string& userId) {
    Lease c(*this);
    if (!c) return std::nullopt;
    Result r =
        day == kAllDays
            ? Run(*c,
                  "SELECT user_id, user_name, score, piece, character_id, icon_id, score_time, submitted_ms "
                  "FROM ranking_best WHERE user_id = $1",
                  {userId})
            : Run(*c,
                  "SELECT user_id, user_name, score, piece, character_id, icon_id, score_time, submitted_ms "
                  "FROM ranking WHERE day = $1 AND user_id = $2",
                  {day, userId});
    if (!r.ok()) NoteError("FindRanking: " + (*c).Error());
    if (!r.ok() || r.rows() == 0) return std::nullopt;
    return ReadEntry(r, 0);
}

bool PgStorage::ForEachScore(const std::string& day,
                             const std::function<void(const std::string& userId, int64_t score)>& f) {
    Lease c(*this);
    if (!c) return false;
    Result r = day == kAllDays ? Run(*c, "SELECT user_id, score FROM ranking_best")
                               : Run(*c, "SELECT user_id, score FROM ranking WHERE day = $1", {day});
    if (!r.ok()) {
        NoteError("ForEachScore: " + (*c).Error());
        return false;
    }
    for (int i = 0; i < r.rows(); ++i) f(r.Text(i, 0), r.Int(i, 1));
    return true;
}

std::vector<RankingRow> PgStorage::TopRanking(const std::string& day, int limit) {
    std::vector<RankingRow> rows;
    Lease c(*this);
    if (!c) return rows;
    Result r =
        day == kAllDays
            ? Run(*c,
                  "SELECT user_id, user_name, score, piece, character_id, icon_id, score_time, submitted_ms "
                  "FROM ranking_best ORDER BY score DESC, submitted_ms, user_id LIMIT $1",
                  {limit})
            : Run(*c,
                  "SELECT user_id, user_name, score, piece, character_id, icon_id, score_time, submitted_ms "
                  "FROM ranking WHERE day = $1 ORDER BY score DESC, submitted_ms, user_id LIMIT $2",
                  {day, limit});
    if (!r.ok()) {
        NoteError("TopRanking: " + (*c).Error());
        return rows;
    }
    for (int i = 0; i < r.rows(); ++i) {
        RankingRow row;
        row.entry = ReadEntry(r, i);
        row.rank = (!rows.empty() && rows.back().entry.score == row.entry.score) ? rows.back().rank : i + 1;
        rows.push_back(std::move(row));
    }
    return rows;
}

std::optional<RankingRow> PgStorage::OwnRanking(const std::string& day, const std::string& userId) {
    std::optional<RankingEntry> entry = FindRanking(day, userId);
    if (!entry) return std::nullopt;
    Lease c(*this);
    if (!c) return std::nullopt;
    Result r = day == kAllDays ? Run(*c, "SELECT COUNT(*) FROM ranking_best WHERE score > $1", {entry->score})
                               : Run(*c, "SELECT COUNT(*) FROM ranking WHERE day = $1 AND score > $2",
                                     {day, entry->score});
    if (!r.ok() || r.rows() != 1) {
        NoteError("OwnRanking count: " + (*c).Error());
        return std::nullopt;
    }
    return RankingRow{r.Int(0, 0) + 1, std::move(*entry)};
}

int64_t PgStorage::RankingCount(const std::string& day) {
    Lease c(*this);
    if (!c) return 0;
    Result r = day == kAllDays ? Run(*c, "SELECT COUNT(*) FROM ranking_best")
                               : Run(*c, "SELECT COUNT(*) FROM ranking WHERE day = $1", {day});
    if (r.ok() && r.rows() == 1) return r.Int(0, 0);
    NoteError("RankingCount: " + (*c).Error());
    return 0;
}

int64_t PgStorage::AddEvent(const Event& e, const std::string& now) {
    Lease c(*this);
    if (!c) return 0;
    Result r =
        Run(*c,
            "INSERT INTO event (kind, icon_id, name, description, start_at, end_at, reward_start_at, "
            "reward_end_at, reward_ticket, created_at) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10) "
            "RETURNING event_id",
            {e.kind, e.iconId, e.name, e.description, e.startAt, e.endAt, e.rewordStartAt, e.rewordEndAt,
             e.rewordTicket, now});
    if (r.ok() && r.rows() == 1) return r.Int(0, 0);
    NoteError("AddEvent: " + (*c).Error());
    return 0;
}

std::vector<Event> PgStorage::ListEvents() {
    std::vector<Event> events;
    Lease c(*this);
    if (!c) return events;
    Result r = Run(*c,
                   "SELECT event_id, kind, icon_id, name, description, start_at, end_at, reward_start_at, "
                   "reward_end_at, reward_ticket FROM event ORDER BY start_at, event_id");
    if (!r.ok()) NoteError("ListEvents: " + (*c).Error());
    for (int i = 0; r.ok() && i < r.rows(); ++i) events.push_back(ReadEvent(r, i));
    return events;
}

std::optional<Event> PgStorage::FindEvent(int64_t eventId) {
    Lease c(*this);
    if (!c) return std::nullopt;
    Result r = Run(*c,
                   "SELECT event_id, kind, icon_id, name, description, start_at, end_at, reward_start_at, "
                   "reward_end_at, reward_ticket FROM event WHERE event_id = $1",
                   {eventId});
    if (!r.ok()) NoteError("FindEvent: " + (*c).Error());
    if (!r.ok() || r.rows() == 0) return std::nullopt;
    return ReadEvent(r, 0);
}

bool PgStorage::SetEventEnd(int64_t eventId, const std::string& endAt, const std::string& rewordEndAt) {
    Lease c(*this);
    if (!c) return false;
    Result r =
        Run(*c, "UPDATE event SET end_at = $2, reward_end_at = $3 WHERE event_id = $1 RETURNING event_id",
            {eventId, endAt, rewordEndAt});
    if (!r.ok()) {
        NoteError("SetEventEnd: " + (*c).Error());
        return false;
    }
    return r.rows() == 1;
}

bool PgStorage::AddEventReport(const EventReport& r, const std::string& now) {
    Lease c(*this);
    if (!c) return false;
    Transaction t(*c);
    bool ok =
        t.begun() &&
        Run(*c,
            "INSERT INTO event_report (event_id, kind, grimblot_count, select_character, select_chara_score,"
            " user_name, max_combo, delete_piece, puzzle_score, user_id, reported_at)"
            " VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11)",
            {r.event_id, r.kind, r.grimblot_count, r.select_character, r.select_chara_score, r.user_name,
             r.max_combo, r.delete_piece, r.puzzle_score, r.user_id, now})
            .ok() &&
        Run(*c, "INSERT INTO event_standing (event_id) VALUES ($1) ON CONFLICT (event_id) DO NOTHING",
            {r.event_id})
            .ok();
    if (ok) {
        static constexpr const char* kAddValue =
            "UPDATE event_standing SET event_value = event_value + $2 WHERE event_id = $1";
        // NOTE: the first report sets the best play even with a figure of 0; a later one only by beating it.
        static constexpr const char* kBest =
            "UPDATE event_standing SET event_value = $2, user_name = $3, user_id = $4"
            " WHERE event_id = $1 AND ($2 > event_value OR user_id = '')";
        // NOTE: a report of a kind that adds no figure (2, refused before it is stored) adds nothing.
        switch (protocol::KindOf(r.kind).value_or(protocol::EventKind::BombTickets)) {
            case protocol::EventKind::BlockersCleared:
                ok = Run(*c, kAddValue, {r.event_id, r.grimblot_count}).ok();
                break;
            case protocol::EventKind::PiecesCleared:
                ok = Run(*c, kAddValue, {r.event_id, r.delete_piece}).ok();
                break;
            case protocol::EventKind::ScoreTotal:
                ok = Run(*c, kAddValue, {r.event_id, r.puzzle_score}).ok();
                break;
            case protocol::EventKind::HeroineScores: {
                const char* sql =
                    r.select_character == 1
                        ? "UPDATE event_standing SET rupina_score = rupina_score + $2 WHERE event_id = $1"
                    : r.select_character == 2
                        ? "UPDATE event_standing SET nerika_score = nerika_score + $2 WHERE event_id = $1"
                        : "UPDATE event_standing SET yunon_score = yunon_score + $2 WHERE event_id = $1";
                ok = Run(*c, sql, {r.event_id, r.select_chara_score}).ok();
                break;
            }
            case protocol::EventKind::LongestChain:
                ok = Run(*c, kBest, {r.event_id, r.max_combo, r.user_name, r.user_id}).ok();
                break;
            case protocol::EventKind::MostPieces:
                ok = Run(*c, kBest, {r.event_id, r.delete_piece, r.user_name, r.user_id}).ok();
                break;
            default:
                break;
        }
    }
    if (ok) ok = t.Commit();
    if (!ok) NoteError("AddEventReport: " + (*c).Error());
    return ok;
}

EventStanding PgStorage::GetEventStanding(int64_t eventId) {
    EventStanding s;
    Lease c(*this);
    if (!c) return s;
    Result r = Run(*c,
                   "SELECT rupina_score, nerika_score, yunon_score, event_value, user_name, user_id FROM "
                   "event_standing WHERE event_id = $1",
                   {eventId});
    if (!r.ok()) {
        NoteError("GetEventStanding: " + (*c).Error());
    } else if (r.rows() == 1) {
        s.rupinaScore = r.Int(0, 0);
        s.nerikaScore = r.Int(0, 1);
        s.yunonScore = r.Int(0, 2);
        s.eventValue = r.Int(0, 3);
        s.userName = r.Text(0, 4);
        s.userId = r.Text(0, 5);
    }
    return s;
}

}  // namespace server
