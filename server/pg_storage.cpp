#include "server/pg_storage.h"

#include <libpq-fe.h>

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <map>
#include <string_view>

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
    /// Set when it is left in a state that no later call can use (a pipeline cut short).
    bool broken = false;
    std::string error;  ///< why it timed out
    ~Connection() {
        if (conn != nullptr) PQfinish(conn);
    }
    std::string Error() const {
        if (!error.empty()) return error;
        return conn != nullptr ? PQerrorMessage(conn) : "no connection";
    }
    bool usable() const { return conn != nullptr && !timedOut && !broken && PQstatus(conn) == CONNECTION_OK; }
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
    bool null = false;
    /// SQL NULL.
    static Param Null() {
        Param p("");
        p.null = true;
        return p;
    }
    /// Bytes from a text (sent binary, for BYTEA); NULL when empty.
    static Param BytesOrNull(const std::string& bytes) {
        Param p(bytes);
        p.binary = true;
        p.null = bytes.empty();
        return p;
    }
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
    Result& operator=(Result&& o) noexcept {
        if (this != &o) {
            if (r_ != nullptr) PQclear(r_);
            r_ = o.r_;
            o.r_ = nullptr;
        }
        return *this;
    }
    bool answered() const { return r_ != nullptr; }
    bool ok() const {
        ExecStatusType s = r_ != nullptr ? PQresultStatus(r_) : PGRES_FATAL_ERROR;
        return s == PGRES_COMMAND_OK || s == PGRES_TUPLES_OK;
    }
    int rows() const { return r_ != nullptr ? PQntuples(r_) : 0; }
    std::string Text(int row, int col) const {
        return std::string(PQgetvalue(r_, row, col), static_cast<size_t>(PQgetlength(r_, row, col)));
    }
    int64_t Int(int row, int col) const { return std::strtoll(PQgetvalue(r_, row, col), nullptr, 10); }
    bool IsNull(int row, int col) const { return PQgetisnull(r_, row, col) != 0; }
    /// The database's message when it failed.
    std::string Error() const {
        if (r_ == nullptr) return "no answer";
        if (PQresultStatus(r_) == PGRES_PIPELINE_ABORTED) return "skipped after an earlier failure";
        return PQresultErrorMessage(r_);
    }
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

std::string StatementName(const char* sql) {
    return "s" + std::to_string(std::hash<std::string_view>()(sql));
}

/// Runs `sql` as a prepared statement of this connection (prepared on its first use) with
/// `params` bound: values never enter the SQL text.
Result Run(Connection& c, const char* sql, const std::vector<Param>& params = {}) {
    Deadline deadline = CallDeadline(c);
    if (!Usable(c, deadline)) return Result(nullptr);
    std::string name = StatementName(sql);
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
        values.push_back(p.null ? nullptr : p.value.data());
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

/// A one-dimensional array parameter in PostgreSQL's binary form (sent binary, so that no value
/// is ever quoted into an array literal): the header, then each element's length and bytes.
class ArrayParam {
  public:
    static constexpr uint32_t kText = 25, kInt8 = 20, kInt4 = 23, kBytea = 17;
    explicit ArrayParam(uint32_t elementType) : type_(elementType) {}
    void Add(std::string_view bytes) {
        Put32(static_cast<uint32_t>(bytes.size()));
        body_.append(bytes);
        ++count_;
    }
    void Add(int64_t v) {
        Put32(8);
        for (int shift = 56; shift >= 0; shift -= 8) body_.push_back(static_cast<char>((v >> shift) & 0xff));
        ++count_;
    }
    void Add(int32_t v) {
        Put32(4);
        Put32(static_cast<uint32_t>(v));
        ++count_;
    }
    Param Take() {
        std::string head;
        auto put = [&](uint32_t v) {
            for (int shift = 24; shift >= 0; shift -= 8)
                head.push_back(static_cast<char>((v >> shift) & 0xff));
        };
        put(count_ > 0 ? 1 : 0);  // dimensions (an empty array has none)
        put(0);                   // no NULL elements
        put(type_);
        if (count_ > 0) {
            put(count_);
            put(1);  // lower bound
        }
        Param p(head + body_);
        p.binary = true;
        return p;
    }

  private:
    void Put32(uint32_t v) {
        for (int shift = 24; shift >= 0; shift -= 8) body_.push_back(static_cast<char>((v >> shift) & 0xff));
    }
    uint32_t type_;
    uint32_t count_ = 0;
    std::string body_;
};

/// One statement of a pipeline: prepared on the connection's first use, like Run's; a statement
/// without values (BEGIN, COMMIT) is sent as it is.
struct Step {
    const char* sql;
    std::vector<Param> params;
};

/// Sends every step and one sync at once, then collects the steps' results: the whole list costs
/// one round trip. Once a step fails the database skips the rest (their results fail); a
/// transaction left open by a failed step is rolled back. Fewer results than steps when the
/// database did not answer in time or the connection broke.
std::vector<Result> RunPipeline(Connection& c, const std::vector<Step>& steps) {
    std::vector<Result> results;
    Deadline deadline = CallDeadline(c);
    if (!Usable(c, deadline) || PQenterPipelineMode(c.conn) == 0) return results;
    // What each command sent answers: a step's result, or the preparing of statement `name`.
    struct Sent {
        int step;
        std::string prepared;
    };
    std::vector<Sent> sent;
    bool queued = true;
    for (size_t i = 0; queued && i < steps.size(); ++i) {
        const Step& s = steps[i];
        std::vector<const char*> values;
        std::vector<int> lengths, formats;
        for (const Param& p : s.params) {
            values.push_back(p.null ? nullptr : p.value.data());
            lengths.push_back(static_cast<int>(p.value.size()));
            formats.push_back(p.binary ? 1 : 0);
        }
        int n = static_cast<int>(s.params.size());
        if (n == 0) {
            queued = PQsendQueryParams(c.conn, s.sql, 0, nullptr, nullptr, nullptr, nullptr, 0) != 0;
            sent.push_back({static_cast<int>(i), {}});
            continue;
        }
        std::string name = StatementName(s.sql);
        if (c.prepared.count(name) == 0 &&
            std::none_of(sent.begin(), sent.end(), [&](const Sent& x) { return x.prepared == name; })) {
            queued = PQsendPrepare(c.conn, name.c_str(), s.sql, n, nullptr) != 0;
            sent.push_back({-1, name});
        }
        queued = queued && PQsendQueryPrepared(c.conn, name.c_str(), n, values.data(), lengths.data(),
                                               formats.data(), 0) != 0;
        sent.push_back({static_cast<int>(i), {}});
    }
    if (!queued || PQpipelineSync(c.conn) == 0) {
        c.broken = true;  // half a pipeline queued: the connection is not used again
        return results;
    }
    for (;;) {
        int left = PQflush(c.conn);
        if (left == 0) break;
        if (left < 0 || PQconsumeInput(c.conn) == 0) {
            c.broken = true;
            return results;
        }
        if (!WaitSocket(c.conn, true, deadline)) {
            TimedOut(c);
            return results;
        }
    }
    // The next result of the pipeline; null at the end of each command's results.
    auto next = [&](bool* answered) -> PGresult* {
        *answered = false;
        while (PQisBusy(c.conn) != 0) {
            if (!WaitSocket(c.conn, false, deadline)) {
                TimedOut(c);
                return nullptr;
            }
            if (PQconsumeInput(c.conn) == 0) {
                c.broken = true;
                return nullptr;
            }
        }
        *answered = true;
        return PQgetResult(c.conn);
    };
    bool answered = false;
    Result failedPrepare(nullptr);  // answers for the step that would have used it
    for (const Sent& s : sent) {
        PGresult* first = next(&answered);
        if (!answered) return results;
        // One result per command, then a null.
        for (PGresult* more = first; more != nullptr;) {
            more = next(&answered);
            if (!answered) {
                PQclear(first);
                return results;
            }
            if (more != nullptr) PQclear(more);
        }
        if (s.step < 0) {
            Result prepared(first);
            if (prepared.ok())
                c.prepared.insert(s.prepared);
            else if (!failedPrepare.answered())
                failedPrepare = std::move(prepared);
        } else if (failedPrepare.answered() && first != nullptr &&
                   PQresultStatus(first) == PGRES_PIPELINE_ABORTED) {
            PQclear(first);
            results.push_back(std::move(failedPrepare));
        } else {
            results.emplace_back(first);
        }
    }
    PGresult* sync = next(&answered);
    if (!answered) return results;
    bool synced = sync != nullptr && PQresultStatus(sync) == PGRES_PIPELINE_SYNC;
    if (sync != nullptr) PQclear(sync);
    if (!synced || PQexitPipelineMode(c.conn) == 0) {
        c.broken = true;
        results.clear();
        return results;
    }
    if (PQtransactionStatus(c.conn) != PQTRANS_IDLE) Exec(c, "ROLLBACK");
    return results;
}

/// True when the pipeline answered its first `steps` steps and none of them failed.
bool AllOk(const std::vector<Result>& results, size_t steps) {
    return results.size() >= steps &&
           std::all_of(results.begin(), results.begin() + static_cast<std::ptrdiff_t>(steps),
                       [](const Result& r) { return r.ok(); });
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

struct PgStorage::AccountRead {
    std::string userId;
    bool done = false;  // under accountMutex_
    std::optional<Account> account;
    std::string error;  ///< why the read failed; empty when it answered
};

std::optional<Account> PgStorage::FindAccount(const std::string& userId) {
    // The requests that look accounts up at once share one query: the first to find no read
    // under way reads every id queued so far, and those that come meanwhile wait for the next
    // read, made by one of them. So a flood of first posts costs the database one query per
    // batch, not one per request.
    auto me = std::make_shared<AccountRead>();
    me->userId = userId;
    Deadline deadline = Storage::CallDeadlineWithin(timeout_);
    std::unique_lock lock(accountMutex_);
    if (stalled_.load() && readingAccounts_) {
        // The read under way tries a database that did not answer: fail at once, as every call
        // but the one that tries it does (see Lease).
        lock.unlock();
        NoteError("FindAccount: the database did not answer within " + std::to_string(timeout_.count()) +
                  " ms; one request at a time tries it again");
        return std::nullopt;
    }
    accountQueue_.push_back(me);
    while (!me->done) {
        if (!readingAccounts_) {
            readingAccounts_ = true;
            std::vector<std::shared_ptr<AccountRead>> batch;
            batch.swap(accountQueue_);
            lock.unlock();
            ReadAccounts(batch);
            lock.lock();
            for (const std::shared_ptr<AccountRead>& read : batch) read->done = true;
            readingAccounts_ = false;
            accountsRead_.notify_all();
            continue;
        }
        if (accountsRead_.wait_until(lock, deadline) == std::cv_status::timeout && !me->done) {
            // Still queued, or in a read that has not answered: either way this request is done waiting.
            accountQueue_.erase(std::remove(accountQueue_.begin(), accountQueue_.end(), me),
                                accountQueue_.end());
            lock.unlock();
            NoteError("FindAccount: the database did not answer within " + std::to_string(timeout_.count()) +
                      " ms");
            return std::nullopt;
        }
    }
    lock.unlock();
    if (!me->error.empty()) {
        NoteError("FindAccount: " + me->error);
        return std::nullopt;
    }
    return std::move(me->account);
}

void PgStorage::ReadAccounts(const std::vector<std::shared_ptr<AccountRead>>& batch) {
    auto fail = [&](const std::string& why) {
        for (const std::shared_ptr<AccountRead>& read : batch) read->error = why.empty() ? "failed" : why;
    };
    Lease c(*this);
    if (!c) return fail(LastError());
    ArrayParam ids(ArrayParam::kText);
    for (const std::shared_ptr<AccountRead>& read : batch) ids.Add(read->userId);
    Result r = Run(*c, "SELECT user_id, salt, hash, iterations FROM account WHERE user_id = ANY($1::text[])",
                   {ids.Take()});
    if (!r.ok()) return fail((*c).Error());
    std::map<std::string, int> rows;
    for (int i = 0; i < r.rows(); ++i) rows[r.Text(i, 0)] = i;
    for (const std::shared_ptr<AccountRead>& read : batch) {
        auto found = rows.find(read->userId);
        if (found == rows.end()) continue;
        Account a;
        a.userId = read->userId;
        a.salt = r.Bytes(found->second, 1);
        a.hash = r.Bytes(found->second, 2);
        a.iterations = static_cast<int>(r.Int(found->second, 3));
        read->account = std::move(a);
    }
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

bool PgStorage::CreateAccounts(const std::vector<Account>& accounts, const Backup& backup,
                               const std::string& now) {
    // Many at a time: one statement and one transaction for each part of up to kPart accounts.
    constexpr size_t kPart = 5000;
    for (size_t from = 0; from < accounts.size(); from += kPart) {
        ArrayParam ids(ArrayParam::kText), salts(ArrayParam::kBytea), hashes(ArrayParam::kBytea),
            iterations(ArrayParam::kInt4);
        for (size_t i = from; i < std::min(accounts.size(), from + kPart); ++i) {
            const Account& a = accounts[i];
            ids.Add(a.userId);
            salts.Add(std::string_view(reinterpret_cast<const char*>(a.salt.data()), a.salt.size()));
            hashes.Add(std::string_view(reinterpret_cast<const char*>(a.hash.data()), a.hash.size()));
            iterations.Add(static_cast<int32_t>(a.iterations));
        }
        Lease c(*this);
        if (!c) return false;
        // NOTE: an id taken already fails the part (a plain insert), like CreateAccountWithBackup.
        Result r =
            Run(*c,
                "WITH a AS (INSERT INTO account (user_id, salt, hash, iterations, created_at) SELECT "
                "user_id, salt, hash, iterations, $5 FROM unnest($1::text[], $2::bytea[], $3::bytea[], "
                "$4::int4[]) AS t(user_id, salt, hash, iterations) RETURNING user_id) INSERT INTO backup "
                "(user_id, save_data, play_time, play_count, updated_at) SELECT user_id, $6, $7, $8, $5 "
                "FROM a",
                {ids.Take(), salts.Take(), hashes.Take(), iterations.Take(), now, backup.saveData,
                 backup.playTime, backup.playCount});
        if (!r.ok()) {
            NoteError("CreateAccounts: " + (*c).Error());
            return false;
        }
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

namespace {

// A group of ranking entries is one pipeline, one round trip: BEGIN, the locks of its users, one
// statement that reads what it replaces and writes every entry and best day, the serial, COMMIT,
// and the serial read again after the commit.

/// Every group takes this lock shared (a group of more users than kMaxUserLocks takes it alone),
/// then an exclusive lock per user, in the order of their keys: so two groups wait for each
/// other only when they share a user (and never in a circle), and a group reads each of its
/// users' days as the last group of that user left them, whichever server wrote it.
constexpr int kGroupLockClass = 727376;
constexpr int kUserLockClass = 727377;
constexpr size_t kMaxUserLocks = 512;  // the database's lock table is shared, and not large
constexpr const char* kLockGroupsShared = "SELECT pg_advisory_xact_lock_shared(727376, 0)";
constexpr const char* kLockGroupsAlone = "SELECT pg_advisory_xact_lock(727376, 0)";
constexpr const char* kLockUsers = "SELECT pg_advisory_xact_lock(727377, k) FROM unnest($1::int4[]) AS k";
static_assert(kGroupLockClass + 1 == kUserLockClass);

/// The group's entries as arrays (one per column, the last entry of each day and user only).
/// Answers what they replace: (0, day, user, score) for each day entry there was, (1, '', user,
/// score) for each best day there was, (2, '', user, score) for the best of each user's other
/// days; and (3, '', '', serial), the serial as this transaction sees it after counting up the
/// slot of its connection (one of the 16, by the backend's process id: connections seldom share a
/// slot, and only groups of connections sharing one wait for each other there). The best day
/// is chosen from the user's best other day and the group's entries. (Each user's days are read by their
/// index, one user at a time, whatever plan the database keeps.)
/// The slot is a fixed value, not one picked by a locking sub-select: when another transaction has
/// just counted the same slot up, the database checks the UPDATE's condition again on the newer
/// row, and a sub-select there would be run again and might pick another slot, so that the UPDATE
/// counted nothing up while the group still committed.
constexpr const char* kPutGroup =
    "WITH i AS (SELECT * FROM unnest($1::text[], $2::text[], $3::text[], $4::int8[], $5::int8[], "
    "$6::int8[], $7::int8[], $8::text[], $9::int8[]) AS t(day, user_id, user_name, score, piece, "
    "character_id, icon_id, score_time, submitted_ms)), "
    "old AS (SELECT r.day, r.user_id, r.score FROM ranking r JOIN i ON r.day = i.day AND r.user_id = "
    "i.user_id), "
    "put AS (INSERT INTO ranking (day, user_id, user_name, score, piece, character_id, icon_id, score_time, "
    "submitted_ms) SELECT day, user_id, user_name, score, piece, character_id, icon_id, score_time, "
    "submitted_ms FROM i ON CONFLICT (day, user_id) DO UPDATE SET user_name = excluded.user_name, score = "
    "excluded.score, piece = excluded.piece, character_id = excluded.character_id, icon_id = "
    "excluded.icon_id, score_time = excluded.score_time, submitted_ms = excluded.submitted_ms), "
    "users AS (SELECT DISTINCT user_id FROM i), "
    "rest AS (SELECT u.user_id, o.* FROM users u CROSS JOIN LATERAL (SELECT r.day, r.user_name, r.score, "
    "r.piece, r.character_id, r.icon_id, r.score_time, r.submitted_ms FROM ranking r WHERE r.user_id = "
    "u.user_id AND NOT EXISTS (SELECT 1 FROM i WHERE i.day = r.day AND i.user_id = r.user_id) ORDER BY "
    "r.score DESC, r.submitted_ms LIMIT 1) AS o), "
    "best AS (SELECT DISTINCT ON (user_id) * FROM (SELECT * FROM rest UNION ALL SELECT user_id, day, "
    "user_name, score, piece, character_id, icon_id, score_time, submitted_ms FROM i) AS c ORDER BY "
    "user_id, score DESC, submitted_ms), "
    "old_best AS (SELECT b.user_id, b.score FROM ranking_best b JOIN users u ON b.user_id = u.user_id), "
    "put_best AS (INSERT INTO ranking_best (user_id, day, user_name, score, piece, character_id, icon_id, "
    "score_time, submitted_ms) SELECT user_id, day, user_name, score, piece, character_id, icon_id, "
    "score_time, submitted_ms FROM best ON CONFLICT (user_id) DO UPDATE SET day = excluded.day, user_name "
    "= excluded.user_name, score = excluded.score, piece = excluded.piece, character_id = "
    "excluded.character_id, icon_id = excluded.icon_id, score_time = excluded.score_time, submitted_ms = "
    "excluded.submitted_ms), "
    "s AS (UPDATE ranking_serial SET serial = serial + 1 WHERE id = pg_backend_pid() % 16 + 1 RETURNING id, "
    "serial) "
    "SELECT 0, day, user_id, score FROM old UNION ALL SELECT 1, '', user_id, score FROM old_best "
    "UNION ALL SELECT 2, '', user_id, score FROM rest UNION ALL SELECT 3, '', '', (s.serial + "
    "COALESCE((SELECT sum(r.serial) FROM ranking_serial r WHERE r.id <> s.id), 0))::int8 FROM s";
constexpr const char* kReadSerial = "SELECT sum(serial)::int8 FROM ranking_serial";

/// The key of a user's lock (FNV-1a); two users sharing one only wait for each other.
int32_t UserLockKey(const std::string& userId) {
    uint32_t h = 2166136261u;
    for (unsigned char ch : userId) h = (h ^ ch) * 16777619u;
    return static_cast<int32_t>(h);
}

/// What failed in a pipeline's results (or why they are missing).
std::string PipelineError(const std::vector<Result>& results, size_t steps, Connection& c) {
    for (const Result& r : results)
        if (!r.ok()) return r.Error();
    if (results.size() < steps) return c.Error();
    return {};
}

}  // namespace

bool PgStorage::PutRankings(const std::vector<RankingPut>& puts, std::vector<RankingChange>* changes,
                            int64_t* serial) {
    // Only the last entry of each user and day is stored (each replaces the one before); by user
    // then day, the order in which every group writes its rows.
    std::map<std::pair<std::string, std::string>, size_t> last;
    for (size_t i = 0; i < puts.size(); ++i) last[{puts[i].entry.userId, puts[i].day}] = i;
    ArrayParam days(ArrayParam::kText), users(ArrayParam::kText), names(ArrayParam::kText),
        scores(ArrayParam::kInt8), pieces(ArrayParam::kInt8), characters(ArrayParam::kInt8),
        icons(ArrayParam::kInt8), times(ArrayParam::kText), submitted(ArrayParam::kInt8);
    std::vector<int32_t> keys;
    for (const auto& [key, i] : last) {
        const RankingEntry& e = puts[i].entry;
        days.Add(puts[i].day);
        users.Add(e.userId);
        names.Add(e.userName);
        scores.Add(e.score);
        pieces.Add(e.piece);
        characters.Add(e.character);
        icons.Add(e.iconId);
        times.Add(e.scoreTime);
        submitted.Add(e.submittedMs);
        keys.push_back(UserLockKey(e.userId));
    }
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    bool alone = keys.size() > kMaxUserLocks;
    ArrayParam lockKeys(ArrayParam::kInt4);
    if (!alone)
        for (int32_t k : keys) lockKeys.Add(k);
    std::vector<Step> steps;
    steps.push_back({"BEGIN", {}});
    steps.push_back({alone ? kLockGroupsAlone : kLockGroupsShared, {}});
    steps.push_back({kLockUsers, {lockKeys.Take()}});
    const size_t put = steps.size();
    steps.push_back({kPutGroup,
                     {days.Take(), users.Take(), names.Take(), scores.Take(), pieces.Take(),
                      characters.Take(), icons.Take(), times.Take(), submitted.Take()}});
    const size_t commit = steps.size();
    steps.push_back({"COMMIT", {}});
    steps.push_back({kReadSerial, {}});

    Lease c(*this);
    if (!c) return false;
    std::vector<Result> results = RunPipeline(*c, steps);
    // Committed, and durable, once COMMIT has answered (the database's commits wait for the disk),
    // even if the serial could not be read again after it.
    if (!AllOk(results, commit + 1)) {
        NoteError("PutRankings: " + PipelineError(results, steps.size(), *c));
        return false;
    }

    // What each entry replaced, entry by entry, from what the group's rows replaced.
    const Result& replaced = results[put];
    int64_t after = 0;
    std::map<std::pair<std::string, std::string>, int64_t> dayScore;  // (user, day): its score now
    std::map<std::string, int64_t> bestScore, otherDays;              // user: best day, best other day
    for (int row = 0; row < replaced.rows(); ++row) {
        int64_t kind = replaced.Int(row, 0), score = replaced.Int(row, 3);
        std::string user = replaced.Text(row, 2);
        if (kind == 0) dayScore[{user, replaced.Text(row, 1)}] = score;
        if (kind == 1) bestScore[user] = score;
        if (kind == 2) otherDays[user] = score;
        if (kind == 3) after = score;
    }
    // The serial read after the commit counts every group committed before this one's end (the
    // watcher may have seen those already): a list read later is then known to hold this group.
    if (results.size() == steps.size() && results.back().ok() && results.back().rows() == 1)
        after = std::max(after, results.back().Int(0, 0));
    std::map<std::string, std::vector<std::string>> groupDays;  // user: the days of the group
    std::vector<RankingChange> made;
    made.reserve(puts.size());
    for (const RankingPut& p : puts) {
        const std::string& user = p.entry.userId;
        RankingChange change;
        std::pair<std::string, std::string> key{user, p.day};
        if (auto d = dayScore.find(key); d != dayScore.end()) change.oldDayScore = d->second;
        if (auto b = bestScore.find(user); b != bestScore.end()) change.oldBestScore = b->second;
        dayScore[key] = p.entry.score;
        std::vector<std::string>& mine = groupDays[user];
        if (std::find(mine.begin(), mine.end(), p.day) == mine.end()) mine.push_back(p.day);
        int64_t best = p.entry.score;
        if (auto o = otherDays.find(user); o != otherDays.end()) best = std::max(best, o->second);
        for (const std::string& day : mine) best = std::max(best, dayScore[{user, day}]);
        change.newBestScore = best;
        bestScore[user] = best;
        made.push_back(change);
    }
    if (changes != nullptr) *changes = std::move(made);
    if (serial != nullptr) *serial = after;
    return true;
}

int64_t PgStorage::RankingSerial() {
    Lease c(*this);
    if (!c) return -1;
    Result r = Run(*c, kReadSerial);
    if (r.ok() && r.rows() == 1 && !r.IsNull(0, 0)) return r.Int(0, 0);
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

// Submissions and play seeds ---------------------------------------------------------------

namespace {

#define GAME_PG_SUBMISSION_COLUMNS                                                                \
    "SELECT entry_id, day, user_id, user_name, score, piece, character_id, icon_id, score_time, " \
    "submitted_ms, "                                                                              \
    "seed, state, reason, checked_at, "

Submission ReadSubmission(const Result& r, int row) {
    Submission s;
    s.entryId = r.Int(row, 0);
    s.day = r.Text(row, 1);
    RankingEntry& e = s.entry;
    e.userId = r.Text(row, 2);
    e.userName = r.Text(row, 3);
    e.score = r.Int(row, 4);
    e.piece = r.Int(row, 5);
    e.character = r.Int(row, 6);
    e.iconId = r.Int(row, 7);
    e.scoreTime = r.Text(row, 8);
    e.submittedMs = r.Int(row, 9);
    if (!r.IsNull(row, 10)) s.seed = r.Text(row, 10);
    s.state = VerificationFromName(r.Text(row, 11)).value_or(Verification::Rejected);
    s.reason = r.Text(row, 12);
    s.checkedAt = r.Text(row, 13);
    if (!r.IsNull(row, 14)) {
        std::vector<unsigned char> bytes = r.Bytes(row, 14);
        s.record.assign(bytes.begin(), bytes.end());
    }
    return s;
}

}  // namespace

namespace {

/// Stores `s` within a transaction, taking its seed (see AddSubmission).
bool InsertSubmission(Connection& c, Submission* s, const std::string& now, SeedClaim* claim) {
    bool ok = true;
    SeedClaim found = SeedClaim::None;
    if (ok && s->seed) {
        // The seed's row is locked, so two servers taking one seed at once see it taken once.
        Result r =
            Run(c, "SELECT user_id, entry_id IS NULL FROM play_seed WHERE seed = $1 FOR UPDATE", {*s->seed});
        ok = r.ok();
        if (ok)
            found = r.rows() == 0 || r.Text(0, 0) != s->entry.userId ? SeedClaim::NotIssued
                    : r.Text(0, 1) == "t"                            ? SeedClaim::Claimed
                                                                     : SeedClaim::Used;
    }
    if (found == SeedClaim::NotIssued) {
        s->state = Verification::Unverifiable;
        s->reason = "the play seed was not issued to this account by this server";
    } else if (found == SeedClaim::Used) {
        s->state = Verification::Rejected;
        s->reason = "the play seed was used by an earlier entry";
    }
    if (ok) {
        const RankingEntry& e = s->entry;
        Result r =
            Run(c,
                "INSERT INTO ranking_submission (day, user_id, user_name, score, piece, character_id, "
                "icon_id, score_time, submitted_ms, seed, record, state, reason, checked_at) VALUES ($1, $2, "
                "$3, $4, $5, $6, $7, $8, $9, $10, $11, $12, $13, $14) RETURNING entry_id",
                {s->day, e.userId, e.userName, e.score, e.piece, e.character, e.iconId, e.scoreTime,
                 e.submittedMs, s->seed ? Param(*s->seed) : Param::Null(), Param::BytesOrNull(s->record),
                 VerificationName(s->state), s->reason,
                 s->state == Verification::Unverified ? std::string() : now});
        ok = r.ok() && r.rows() == 1;
        if (ok) s->entryId = r.Int(0, 0);
    }
    if (ok && found == SeedClaim::Claimed)
        ok = Run(c, "UPDATE play_seed SET entry_id = $2 WHERE seed = $1", {*s->seed, s->entryId}).ok();
    if (ok) *claim = found;
    return ok;
}

}  // namespace

bool PgStorage::AddSubmission(Submission* s, const std::string& now, SeedClaim* claim) {
    std::vector<SubmissionPut> puts(1);
    puts[0].submission = std::move(*s);
    puts[0].now = now;
    uint64_t ticket = 0;
    bool ok = AddSubmissionsCommitted(&puts, &ticket);
    *s = std::move(puts[0].submission);
    if (ok && claim != nullptr) *claim = puts[0].claim;
    return ok;
}

bool PgStorage::AddSubmissionsCommitted(std::vector<SubmissionPut>* puts, uint64_t* ticket) {
    // NOTE: one statement after another in one transaction (a submission claims its seed before
    // the next is stored, so that two of one group on one seed see it taken once); each commit
    // is durable when it returns.
    *ticket = 0;
    Lease c(*this);
    if (!c) return false;
    Transaction t(*c);
    bool ok = t.begun();
    std::vector<std::string> seeds;
    for (const SubmissionPut& p : *puts)
        if (p.submission.seed) seeds.push_back(*p.submission.seed);
    if (ok && seeds.size() > 1) {
        // The group's seeds are locked first, in one order, so that groups of two servers that
        // share seeds never wait for each other in a circle.
        std::sort(seeds.begin(), seeds.end());
        ArrayParam keys(ArrayParam::kText);
        for (const std::string& seed : seeds) keys.Add(seed);
        ok = Run(*c, "SELECT seed FROM play_seed WHERE seed = ANY($1::text[]) ORDER BY seed FOR UPDATE",
                 {keys.Take()})
                 .ok();
    }
    for (size_t i = 0; ok && i < puts->size(); ++i) {
        SubmissionPut& p = (*puts)[i];
        ok = InsertSubmission(*c, &p.submission, p.now, &p.claim);
    }
    if (ok) ok = t.Commit();
    if (!ok) {
        NoteError("AddSubmission: " + (*c).Error());
        return false;
    }
    return true;
}

bool PgStorage::SetSubmissionState(int64_t entryId, Verification from, Verification to,
                                   const std::string& reason, const std::string& now) {
    Lease c(*this);
    if (!c) return false;
    Result r =
        Run(*c,
            "UPDATE ranking_submission SET state = $3, reason = $4, checked_at = $5 WHERE entry_id = $1 "
            "AND state = $2 RETURNING entry_id",
            {entryId, VerificationName(from), VerificationName(to), reason, now});
    if (!r.ok()) {
        NoteError("SetSubmissionState: " + (*c).Error());
        return false;
    }
    return r.rows() > 0;
}

std::optional<Submission> PgStorage::FindSubmission(int64_t entryId) {
    Lease c(*this);
    if (!c) return std::nullopt;
    Result r =
        Run(*c, GAME_PG_SUBMISSION_COLUMNS "record FROM ranking_submission WHERE entry_id = $1", {entryId});
    if (!r.ok()) {
        NoteError("FindSubmission: " + (*c).Error());
        return std::nullopt;
    }
    if (r.rows() == 0) return std::nullopt;
    return ReadSubmission(r, 0);
}

std::vector<Submission> PgStorage::ListSubmissions(const SubmissionFilter& f) {
    std::vector<Submission> out;
    Lease c(*this);
    if (!c) return out;
#define GAME_PG_SUBMISSION_FILTER                                                                       \
    " FROM ranking_submission WHERE ($1 = '' OR state = $1) AND ($2 = '' OR day = $2) AND ($3 = '' OR " \
    "user_id "                                                                                          \
    "= $3) ORDER BY entry_id DESC LIMIT $4"
    Result r = Run(*c,
                   f.withRecords ? GAME_PG_SUBMISSION_COLUMNS "record" GAME_PG_SUBMISSION_FILTER
                                 : GAME_PG_SUBMISSION_COLUMNS "NULL::BYTEA" GAME_PG_SUBMISSION_FILTER,
                   {std::string(f.state ? VerificationName(*f.state) : ""), f.day, f.userId, f.limit});
#undef GAME_PG_SUBMISSION_FILTER
    if (!r.ok()) {
        NoteError("ListSubmissions: " + (*c).Error());
        return out;
    }
    for (int i = 0; i < r.rows(); ++i) out.push_back(ReadSubmission(r, i));
    return out;
}

std::vector<std::pair<Verification, int64_t>> PgStorage::CountSubmissions() {
    std::vector<std::pair<Verification, int64_t>> out;
    Lease c(*this);
    if (!c) return out;
    Result r = Run(*c, "SELECT state, COUNT(*) FROM ranking_submission GROUP BY state ORDER BY state");
    if (!r.ok()) {
        NoteError("CountSubmissions: " + (*c).Error());
        return out;
    }
    for (int i = 0; i < r.rows(); ++i)
        if (std::optional<Verification> v = VerificationFromName(r.Text(i, 0)))
            out.emplace_back(*v, r.Int(i, 1));
    return out;
}

int64_t PgStorage::CountScoresAbove(const std::string& day, int64_t score) {
    Lease c(*this);
    if (!c) return -1;
    Result r = day == kAllDays
                   ? Run(*c, "SELECT COUNT(*) FROM ranking_best WHERE score > $1", {score})
                   : Run(*c, "SELECT COUNT(*) FROM ranking WHERE day = $1 AND score > $2", {day, score});
    if (r.ok() && r.rows() == 1) return r.Int(0, 0);
    NoteError("CountScoresAbove: " + (*c).Error());
    return -1;
}

bool PgStorage::IssueSeeds(const std::string& userId, const std::vector<std::string>& seeds, int64_t keepOpen,
                           const std::string& now) {
    Lease c(*this);
    if (!c) return false;
    Transaction t(*c);
    bool ok = t.begun();
    for (const std::string& seed : seeds) {
        if (!ok) break;
        ok = Run(*c, "INSERT INTO play_seed (seed, user_id, issued_at) VALUES ($1, $2, $3)",
                 {seed, userId, now})
                 .ok();
    }
    ok = ok &&
         Run(*c,
             "DELETE FROM play_seed WHERE user_id = $1 AND entry_id IS NULL AND seed NOT IN (SELECT seed "
             "FROM play_seed WHERE user_id = $1 AND entry_id IS NULL ORDER BY issued_at DESC, seed DESC "
             "LIMIT $2)",
             {userId, keepOpen})
             .ok();
    if (ok) ok = t.Commit();
    if (!ok) {
        NoteError("IssueSeeds: " + (*c).Error());
        return false;
    }
    return true;
}

}  // namespace server
