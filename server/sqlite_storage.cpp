/*
 * Keeps accounts, backups, rankings, events, submissions and play seeds in one SQLite database in
 * WAL mode. Rows are written through one connection under writeMutex_, reads borrow from a bounded
 * pool through ReadLease, and a separate thread with its own connection copies the WAL into the
 * database file. A write commits, draws a ticket from NoteCommit, lets go of the lock and waits in
 * Durable until a sync covers the ticket, so that one sync can serve many commits. The methods
 * ending in Committed hand the ticket to the caller instead. After a failed sync, leases and row
 * writes are refused.
 */
#include "server/sqlite_storage.h"

#include <fcntl.h>
#include <pthread.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <thread>
#include <utility>

#include "protocol/event_kind.h"
#include "server/migrations.h"

namespace server {

// One database handle with the statements prepared on it. The map compares pointers, not text, so
// the SQL passed to Query must have static storage: a temporary string's address could later be
// taken by other SQL, which would then fetch the wrong statement.
struct SqliteStorage::Connection {
    sqlite3* db = nullptr;
    std::map<const char*, sqlite3_stmt*> statements;  // keyed by the address of the SQL literal

    // The statements go first, because sqlite3_close refuses a handle that still has unfinalized
    // statements and would leave it open.
    ~Connection() {
        for (auto& [sql, stmt] : statements) sqlite3_finalize(stmt);
        if (db != nullptr) sqlite3_close(db);
    }
    // SQLite keeps one message per handle, so it has to be read before a later call on the
    // connection replaces it; callers note it before Transaction's destructor runs its ROLLBACK.
    std::string Error() const { return db != nullptr ? sqlite3_errmsg(db) : "no database"; }
};

namespace {

/// SQLite's wait for a lock that another connection (another server) holds: at most 5 s, and
/// never past the calling thread's store deadline (a request then fails instead of waiting on).
int WaitForLock(void*, int count) {
    // SQLite passes how often it has already called for the present wait, so a count of 0 begins a
    // new one and fixes its end, which the later calls find in the thread's own variable. The
    // sleeps go 1, 2, 4, 8 and then 10 ms (1 << 4 is 16, cut to 10). Returning 0 gives up, and the
    // statement fails with SQLITE_BUSY.
    thread_local Storage::Deadline until;
    if (count == 0) until = Storage::CallDeadlineWithin(std::chrono::milliseconds(5000));
    if (std::chrono::steady_clock::now() >= until) return 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(std::min(1 << std::min(count, 4), 10)));
    return 1;
}

using Connection = SqliteStorage::Connection;

/// One use of a cached prepared statement: bind, step, read; reset when it goes.
class Query {
  public:
    // Takes the statement from the connection's cache, or prepares and caches it. Two live Query
    // objects with the same literal on one connection would share a statement and disturb each
    // other, so one use must end before the next begins. SQL that cannot be prepared is not
    // cached; ok_ turns false and later binds and steps do nothing.
    Query(Connection& c, const char* sql) : c_(c) {
        auto it = c.statements.find(sql);
        if (it != c.statements.end()) {
            stmt_ = it->second;
        } else if (sqlite3_prepare_v2(c.db, sql, -1, &stmt_, nullptr) == SQLITE_OK) {
            c.statements.emplace(sql, stmt_);
        } else {
            stmt_ = nullptr;
            ok_ = false;
        }
    }
    // The reset ends the statement's read or write; left open, it would pin its snapshot of the
    // WAL and hold back checkpoints. Readers declare the ReadLease before the Query, so this runs
    // before the connection goes back to the pool.
    ~Query() {
        if (stmt_ != nullptr) {
            sqlite3_reset(stmt_);
            sqlite3_clear_bindings(stmt_);
        }
    }
    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;

    // Parameters are filled by position: the first call binds ?1, the second ?2, so a chain must
    // follow the numbers in the SQL. After one failure the rest of the chain is skipped and the
    // error shows up at Row() or Run(), so callers need not test each bind.
    Query& Bind(int64_t v) {
        if (ok_) ok_ = sqlite3_bind_int64(stmt_, ++index_, v) == SQLITE_OK;
        return *this;
    }
    // SQLITE_TRANSIENT makes SQLite copy the bytes at once, so a temporary string may be passed.
    // An empty string is stored as empty text and not as NULL, since a string's data() is not
    // null.
    Query& Bind(const std::string& v) {
        if (ok_)
            ok_ = sqlite3_bind_text(stmt_, ++index_, v.data(), static_cast<int>(v.size()),
                                    SQLITE_TRANSIENT) == SQLITE_OK;
        return *this;
    }
    Query& Bind(const std::vector<unsigned char>& v) {
        if (ok_)
            ok_ = sqlite3_bind_blob(stmt_, ++index_, v.data(), static_cast<int>(v.size()),
                                    SQLITE_TRANSIENT) == SQLITE_OK;
        return *this;
    }
    Query& BindNull() {
        if (ok_) ok_ = sqlite3_bind_null(stmt_, ++index_) == SQLITE_OK;
        return *this;
    }
    Query& BindBlob(const std::string& v) {
        if (ok_)
            ok_ = sqlite3_bind_blob(stmt_, ++index_, v.data(), static_cast<int>(v.size()),
                                    SQLITE_TRANSIENT) == SQLITE_OK;
        return *this;
    }
    // Ask this before reading the same column as text or blob; after a conversion the type SQLite
    // reports is undefined.
    bool IsNull(int col) const { return sqlite3_column_type(stmt_, col) == SQLITE_NULL; }
    /// Steps once: true when a row is there. A failure sets ok() false.
    bool Row() {
        // After false, ok() tells the reasons apart: it is still true when the rows have simply
        // ended, and false when this step or an earlier prepare or bind failed. Readers depend on
        // this to tell a missing record from a failing database.
        if (!ok_) return false;
        int rc = sqlite3_step(stmt_);
        if (rc == SQLITE_ROW) return true;
        if (rc != SQLITE_DONE) ok_ = false;
        return false;
    }
    /// Runs a statement that gives no rows; true on success.
    bool Run() {
        // Row()'s own answer is dropped: a plain write ends with SQLITE_DONE, for which Row()
        // returns false although all went well. A write that changed no row also counts as
        // success; Changes() tells about that.
        Row();
        return ok_;
    }
    bool ok() const { return ok_; }
    int64_t Int(int col) const { return sqlite3_column_int64(stmt_, col); }
    std::string Text(int col) const {
        // The text is fetched before its length, since the fetch may convert the value and the
        // length is that of the converted form. Using SQLite's length keeps bytes after an
        // embedded zero. NULL reads as an empty string.
        const unsigned char* p = sqlite3_column_text(stmt_, col);
        return p != nullptr ? std::string(reinterpret_cast<const char*>(p), sqlite3_column_bytes(stmt_, col))
                            : std::string();
    }
    std::vector<unsigned char> Blob(int col) const {
        const auto* p = static_cast<const unsigned char*>(sqlite3_column_blob(stmt_, col));
        int n = sqlite3_column_bytes(stmt_, col);
        return p != nullptr ? std::vector<unsigned char>(p, p + n) : std::vector<unsigned char>();
    }
    // Counts the rows of the latest finished INSERT, UPDATE or DELETE on the connection, so it
    // must be read before another write runs there.
    int Changes() const { return sqlite3_changes(c_.db); }

  private:
    Connection& c_;
    sqlite3_stmt* stmt_ = nullptr;
    bool ok_ = true;
    int index_ = 0;
};

bool Exec(Connection& c, const char* sql) {
    return sqlite3_exec(c.db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

/// BEGIN IMMEDIATE ... COMMIT on the writing connection; rolls back unless committed.
class Transaction {
  public:
    // IMMEDIATE takes the write lock at the start, waiting in WaitForLock when another server has
    // it. A plain BEGIN would take it at the first write, and if another connection had committed
    // since this one's first read, that write would fail at once without waiting. Callers must
    // test begun(), or their statements would commit one by one.
    explicit Transaction(Connection& c) : c_(c), begun_(Exec(c, "BEGIN IMMEDIATE")) {}
    // Undoes the work on an early return. A COMMIT that fails leaves done_ false and is rolled
    // back here too, so the connection is not left inside a transaction for the next writer.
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

// The number is what stands before the first underscore: "0003_name" gives 3. Without leading
// digits atoi gives 0, and such a migration would count as already applied.
int MigrationNumber(std::string_view name) {
    return std::atoi(std::string(name.substr(0, name.find('_'))).c_str());
}

// Reads eight neighbouring columns starting at `first`, so a SELECT must list them in just this
// order. The ranking queries start at 0; the submission queries have entry_id and day in front and
// start at 2.
RankingEntry ReadEntry(const Query& q, int first) {
    RankingEntry e;
    e.userId = q.Text(first);
    e.userName = q.Text(first + 1);
    e.score = q.Int(first + 2);
    e.piece = q.Int(first + 3);
    e.character = q.Int(first + 4);
    e.iconId = q.Int(first + 5);
    e.scoreTime = q.Text(first + 6);
    e.submittedMs = q.Int(first + 7);
    return e;
}

// The column numbers fit both kSelectEvent and kListEvents; a column added or moved in one must be
// changed in the other and here.
Event ReadEvent(const Query& q) {
    Event e;
    e.eventId = q.Int(0);
    e.kind = static_cast<int>(q.Int(1));
    e.iconId = q.Int(2);
    e.name = q.Text(3);
    e.description = q.Text(4);
    e.startAt = q.Text(5);
    e.endAt = q.Text(6);
    e.rewordStartAt = q.Text(7);
    e.rewordEndAt = q.Text(8);
    e.rewordTicket = q.Int(9);
    return e;
}

constexpr const char* kSelectEvent =
    "SELECT event_id, kind, icon_id, name, description, start_at, end_at, reward_start_at, reward_end_at,"
    " reward_ticket FROM event WHERE event_id = ?1";
constexpr const char* kListEvents =
    "SELECT event_id, kind, icon_id, name, description, start_at, end_at, reward_start_at, reward_end_at,"
    " reward_ticket FROM event ORDER BY start_at, event_id";

}  // namespace

constexpr const char* kReaderCache = "PRAGMA cache_size = -256";  // KiB

/// A reading connection borrowed from the pool for one call.
class SqliteStorage::ReadLease {
  public:
    // A lease can end up empty, holding a connection that failed the checks, or usable, and
    // converts to true in the last case alone. In the second case the connection still returns to
    // the pool when the lease ends.
    explicit ReadLease(SqliteStorage& s) : s_(s) {
        // NOTE: at most kMaxReaders connections, each with a small page cache of its own (the
        // pages on the way to the rows, mostly; the rest comes from the system's file cache),
        // so that their memory stays bounded however many requests read at once. A read is
        // short: one that finds none free waits for one, never past the request's deadline.
        bool open = false;
        {
            std::unique_lock lock(s.poolMutex_);
            const Deadline until = CallDeadlineWithin(std::chrono::milliseconds(5000));
            for (;;) {
                if (!s.readers_.empty()) {
                    c_ = std::move(s.readers_.back());
                    s.readers_.pop_back();
                    break;
                }
                if (s.openReaders_ < kMaxReaders) {
                    // The place is counted under the lock but the file is opened after its
                    // release, so a slow opening does not hold up threads that take or return
                    // connections.
                    ++s.openReaders_;
                    open = true;
                    break;
                }
                // A timeout alone is not the end: a connection may have come back just as the time
                // ran out, so the pool is looked at again. A thread woken for nothing goes round
                // and waits on, still until the same deadline.
                if (s.readerFreed_.wait_until(lock, until) == std::cv_status::timeout && s.readers_.empty() &&
                    s.openReaders_ >= kMaxReaders) {
                    lock.unlock();
                    s.NoteError("no reading connection came free in time");
                    return;
                }
            }
        }
        if (open) {
            std::string error;
            c_ = s.OpenConnection(&error);
            if (c_) {
                Exec(*c_, kReaderCache);
            } else {
                s.NoteError(error);
                // The place counted above is given up again, or failed openings would use up
                // kMaxReaders and leave later reads nothing to wait for.
                std::lock_guard lock(s.poolMutex_);
                --s.openReaders_;
            }
            s.readerFreed_.notify_one();
        }
        // The checks run for each lease and not just at opening, since the file can be replaced or
        // a sync can fail at a later time.
        usable_ = c_ && s.FileStillThere(*c_) && s.StillDurable();
    }
    ~ReadLease() {
        if (!c_) return;
        {
            std::lock_guard lock(s_.poolMutex_);
            s_.readers_.push_back(std::move(c_));
        }
        s_.readerFreed_.notify_one();
    }
    explicit operator bool() const { return usable_; }
    Connection& operator*() { return *c_; }

  private:
    SqliteStorage& s_;
    std::unique_ptr<Connection> c_;
    bool usable_ = false;
};

std::unique_ptr<SqliteStorage> SqliteStorage::Open(const std::string& path, std::string* error) {
    return Open(path, Options{}, error);
}

// Builds the store in a fixed order: writer, WAL mode, schema, sync, checkpoint connection, hook,
// thread. When a step fails, the destructors undo what exists: the open transaction, declared
// after the store, rolls back first, and then the store closes its connections.
std::unique_ptr<SqliteStorage> SqliteStorage::Open(const std::string& path, const Options& options,
                                                   std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error != nullptr) *error = why;
        return nullptr;
    };
    if (options.synchronous != "full" && options.synchronous != "normal")
        return fail("synchronous must be \"full\" or \"normal\"");
    // NOTE: SQLite's memory statistics take one process-wide lock on every allocation, which
    // serialises the request threads' reads; they are switched off before SQLite starts (when
    // it has started already, this does nothing).
    static const bool configured = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0) == SQLITE_OK;
    (void)configured;
    std::unique_ptr<SqliteStorage> s(new SqliteStorage());
    s->path_ = path;
    s->options_ = options;
    std::string why;
    s->writer_ = s->OpenConnection(&why);
    if (!s->writer_) return fail(why);
    Connection& w = *s->writer_;
    {
        // NOTE: the journal mode is a property of the file; setting it on the writer sets it for all.
        // Switching a fresh file takes a lock for which SQLite does not wait, so another server
        // starting beside this one is waited out here.
        bool wal = false;
        for (int attempt = 0; attempt < 500 && !wal; ++attempt) {
            Query q(w, "PRAGMA journal_mode = WAL");
            wal = q.Row() && q.Text(0) == "wal";
            if (!wal && sqlite3_errcode(w.db) != SQLITE_BUSY && sqlite3_errcode(w.db) != SQLITE_LOCKED) break;
            if (!wal) sqlite3_sleep(10);
        }
        if (!wal) return fail("cannot switch " + path + " to WAL mode: " + w.Error());
    }
    // The version is read and every missing migration applied under one write transaction, so
    // that servers starting together on one fresh database neither both create the schema nor
    // see it half made.
    Transaction t(w);
    if (!t.begun()) return fail("cannot lock " + path + " to check its schema: " + w.Error());
    int version = 0;
    {
        Query q(w, "PRAGMA user_version");
        if (!q.Row()) return fail("cannot read the schema version of " + path + ": " + w.Error());
        version = static_cast<int>(q.Int(0));
    }
    int newest = 0;
    for (const Migration& m : Migrations()) newest = std::max(newest, MigrationNumber(m.name));
    // A file made by a newer server is refused before its schema is touched.
    if (version > newest)
        return fail(path + " has schema version " + std::to_string(version) + ", newer than this server's " +
                    std::to_string(newest));
    // The list must be in ascending order, because `version` moves up with each migration and a
    // lower number coming later would be skipped. With version 2 in the file and migrations 1 to
    // 4, the first two are passed over and 3 and 4 run.
    for (const Migration& m : Migrations()) {
        int number = MigrationNumber(m.name);
        if (number <= version) continue;
        std::string sql(m.sql);
        sql += "\nPRAGMA user_version = " + std::to_string(number) + ";";
        if (sqlite3_exec(w.db, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
            return fail("migration " + std::string(m.name) + " failed on " + path + ": " + w.Error());
        version = number;
    }
    if (!t.Commit()) return fail("cannot commit the schema of " + path + ": " + w.Error());
    // With "full" the schema is on disk before the store is handed out. syncError_ can be read
    // without its mutex here, as no other thread knows the store yet.
    if (!s->AwaitDurable(s->NoteCommit()))
        return fail("cannot sync the schema of " + path + ": " + s->syncError_);
    // NOTE: SQLite checkpoints on the committing connection: every thousand pages a commit also
    // copies them into the database file and syncs it, which cost the writer most of its time.
    // The writer only signals here; the checkpoint thread does the copying beside it.
    s->checkpointer_ = s->OpenConnection(&why);
    if (!s->checkpointer_) return fail(why);
    // Setting a hook also removes SQLite's automatic checkpoint from the writer, because that is
    // itself such a hook. From here on CheckpointLoop has to keep the WAL short, so the hook and
    // the thread belong together.
    sqlite3_wal_hook(w.db, &SqliteStorage::OnWalCommit, s.get());
    // The hook and the thread keep the bare address, which stays the same when the unique_ptr is
    // moved. The thread starts last, once both connections it depends on are set.
    SqliteStorage* self = s.get();
    s->checkpointThread_ = std::thread([self] { self->CheckpointLoop(); });
    return s;
}

SqliteStorage::~SqliteStorage() {
    {
        // The flag is set under the mutex so that the thread cannot test it and then fall asleep
        // just as the notice passes. A checkpoint in progress is finished first, so closing the
        // store may take that long.
        std::lock_guard lock(checkpointMutex_);
        stopCheckpoints_ = true;
    }
    checkpointWanted_.notify_all();
    // Joined before the members are destroyed, since the loop uses the checkpoint connection and
    // the mutexes. When Open failed early there is no thread and joinable() is false.
    if (checkpointThread_.joinable()) checkpointThread_.join();
    if (walFd_ >= 0) ::close(walFd_);
    if (dbFd_ >= 0) ::close(dbFd_);
}

// Gives a commit its number: the first gets 1, which leaves 0 to mean that there is nothing to
// wait for. It must be called after the commit has succeeded; a number drawn earlier could be
// covered by a sync that ran before the commit reached the WAL.
uint64_t SqliteStorage::NoteCommit() {
    return committed_.fetch_add(1) + 1;
}

// Lets one thread sync for many. Say the thread with ticket 5 finds nobody syncing and syncs up to
// 5, while 6 and 7 commit and wait. Once woken they see syncedUpTo_ at 5; one of them syncs up to
// 7, and the other returns without a sync of its own. With "normal" nothing is waited for, and a
// power cut may take the latest commits.
bool SqliteStorage::AwaitDurable(uint64_t ticket) {
    if (ticket == 0 || options_.synchronous != "full") return true;
    std::unique_lock lock(syncMutex_);
    for (;;) {
        // Failure is looked at first, so after a failed sync even a ticket that an earlier sync
        // had covered gets false.
        if (syncFailed_) return false;
        if (syncedUpTo_ >= ticket) return true;
        if (!syncing_) break;
        syncDone_.wait(lock);
    }
    // This thread syncs, for every commit made until now (its own among them).
    syncing_ = true;
    // Read before the sync begins: the commits counted by now have their frames in the WAL file,
    // while one made during the sync may miss it and has to wait for the next.
    uint64_t upTo = committed_.load();
    // The mutex is free during the sync so that other threads can come in and wait. syncing_ keeps
    // a second sync from starting, which also makes this thread the sole user of walFd_.
    lock.unlock();
    std::string error;
    bool ok = SyncWal(&error);
    lock.lock();
    syncing_ = false;
    if (ok) {
        syncedUpTo_ = std::max(syncedUpTo_, upTo);
    } else if (!syncFailed_) {
        // NOTE: after a failed sync the kernel may have dropped the pages it could not write, and
        // a later sync can succeed without them: nothing written before can be called durable
        // any more. Every later call fails too, reads as well, since what they would answer may
        // not survive.
        syncFailed_ = true;
        syncError_ = error;
        lostWrites_ = true;
    }
    // All waiters are woken because their tickets differ: those now covered return, one of the
    // others takes the next sync, and after a failure none may go on waiting.
    syncDone_.notify_all();
    return ok;
}

bool SqliteStorage::StillDurable() {
    // lostWrites_ repeats syncFailed_ in a form that can be read without the mutex, so the usual
    // path of a read or write takes no lock here. The mutex is needed for the text in syncError_.
    if (!lostWrites_.load()) return true;
    std::lock_guard lock(syncMutex_);
    NoteError("a write could not be made durable: " + syncError_);
    return false;
}

// Does what AwaitDurable does and notes the failure. False does not mean that the write was
// undone: it is committed but may not survive a crash. Callers release writeMutex_ first, since
// otherwise no other write could commit during the sync and share the next one.
bool SqliteStorage::Durable(uint64_t ticket) {
    if (AwaitDurable(ticket)) return true;
    std::lock_guard lock(syncMutex_);
    NoteError("a write could not be made durable: " + syncError_);
    return false;
}

bool SqliteStorage::SyncWal(std::string* error) {
    // The WAL file as named now: it is the one SQLite writes while this store holds its
    // connections (it is only replaced once every connection to the database has closed).
    const std::string wal = path_ + "-wal";
    // The named file is compared with the one held open by inode and device: a WAL deleted and
    // made anew has the same name but is another file, and syncing the old one would succeed
    // without saving the new frames.
    struct stat named {};
    if (::stat(wal.c_str(), &named) != 0) {
        *error = "cannot find " + wal + ": " + std::strerror(errno);
        return false;
    }
    struct stat held {};
    if (walFd_ >= 0 &&
        (::fstat(walFd_, &held) != 0 || held.st_ino != named.st_ino || held.st_dev != named.st_dev)) {
        ::close(walFd_);
        walFd_ = -1;
    }
    if (walFd_ < 0) walFd_ = ::open(wal.c_str(), O_RDONLY | O_CLOEXEC);
    if (walFd_ < 0) {
        *error = "cannot open " + wal + ": " + std::strerror(errno);
        return false;
    }
    // The sync covers what other descriptors wrote to the file, so one opened for reading is
    // enough for SQLite's writes. It also brings out a changed file length, without which added
    // frames could not be read back.
    if (::fdatasync(walFd_) != 0) {
        *error = "cannot sync " + wal + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

int SqliteStorage::OnWalCommit(void* self, sqlite3*, const char*, int frames) {
    // SQLite calls this on the committing thread after a commit on the writer, with the number of
    // frames now in the WAL. That thread holds writeMutex_, so no copying is done here. The answer
    // stays SQLITE_OK because another code would be reported as a failure of a commit that has
    // already happened.
    auto* s = static_cast<SqliteStorage*>(self);
    if (frames < s->options_.checkpointFrames) return SQLITE_OK;
    {
        std::lock_guard lock(s->checkpointMutex_);
        // The flag stays up until the checkpoint has finished, so commits made meanwhile ask for
        // no second one. If the WAL is still long afterwards, the next commit asks again.
        if (s->checkpointDue_) return SQLITE_OK;
        s->checkpointDue_ = true;
    }
    s->checkpointWanted_.notify_one();
    return SQLITE_OK;
}

void SqliteStorage::CheckpointLoop() {
    pthread_setname_np(pthread_self(), "sqlite-ckpt");
    std::unique_lock lock(checkpointMutex_);
    for (;;) {
        checkpointWanted_.wait(lock, [this] { return checkpointDue_ || stopCheckpoints_; });
        if (stopCheckpoints_) return;
        // checkpointMutex_ must be free before writeMutex_ is taken below: a committing thread
        // holds writeMutex_ and then takes checkpointMutex_ in OnWalCommit, so holding them here
        // in the opposite order could deadlock.
        lock.unlock();
        // Beside the writer: a passive checkpoint copies what is committed and never blocks a
        // writer, but the writer goes on adding frames meanwhile. SQLite syncs the database file
        // only once a checkpoint has reached the WAL's end, which under steady writes only the
        // pass below with the writer held does; so each pass here is synced at once, and the
        // passes go on while they leave much behind, so that little is left for that one.
        if (dbFd_ < 0) dbFd_ = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
        int log = 0, copied = 0;
        for (int pass = 0; pass < 4; ++pass) {
            // `copied` is the total copied so far from the present WAL, not the figure of one
            // pass. If the passes report 1000, 1300 and 1340, the second copied 300 and the loop
            // goes on; the third copied 40, which is under 64, and it stops.
            const int before = copied;
            if (sqlite3_wal_checkpoint_v2(checkpointer_->db, "main", SQLITE_CHECKPOINT_PASSIVE, &log,
                                          &copied) != SQLITE_OK)
                break;
            if (dbFd_ >= 0) (void)::fdatasync(dbFd_);
            // Each pass copies what the writer added during the one before; once that is little,
            // the rest is left for the pass with the writer held.
            if (pass > 0 && copied - before < 64) break;
        }
        {
            // The rest with the writer held, so that the WAL is wholly copied and the next write
            // starts it over from its beginning (else it would grow without end under steady
            // writes).
            std::lock_guard write(writeMutex_);
            // A reader on an older snapshot can stop the copying short, as a passive checkpoint
            // does not wait for it. The outcome is not tested: the frames stay in the WAL, and the
            // next commit over the threshold asks for another round.
            sqlite3_wal_checkpoint_v2(checkpointer_->db, "main", SQLITE_CHECKPOINT_PASSIVE, &log, &copied);
        }
        lock.lock();
        checkpointDue_ = false;
        ++checkpoints_;
    }
}

int64_t SqliteStorage::checkpoints() {
    std::lock_guard lock(checkpointMutex_);
    return checkpoints_;
}

// Makes a connection for writing, reading or checkpointing, and creates the file when it is
// missing. NOMUTEX turns off SQLite's own lock on the handle, so one connection must not be used
// by two threads at once.
std::unique_ptr<Connection> SqliteStorage::OpenConnection(std::string* error) {
    auto c = std::make_unique<Connection>();
    int rc = sqlite3_open_v2(path_.c_str(), &c->db,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        *error = "cannot open database " + path_ + ": " + c->Error();
        return nullptr;
    }
    sqlite3_busy_handler(c->db, WaitForLock, nullptr);
    // NOTE: no connection syncs at its commits (NORMAL: SQLite syncs only around checkpoints and
    // when it starts the WAL over); with "full" every write waits in AwaitDurable, which syncs the
    // WAL once for all the commits made before it.
    std::string pragmas = "PRAGMA foreign_keys = ON; PRAGMA synchronous = NORMAL;";
    if (sqlite3_exec(c->db, pragmas.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
        *error = "cannot set up database " + path_ + ": " + c->Error();
        return nullptr;
    }
    return c;
}

// Keeps the latest message of the whole store, not one per thread. Callers may hold writeMutex_ or
// syncMutex_, so neither may be taken while errorMutex_ is held.
void SqliteStorage::NoteError(const std::string& what) {
    NoteCallFailure();
    std::lock_guard lock(errorMutex_);
    lastError_ = what;
}

bool SqliteStorage::FileStillThere(Connection& c) {
    // NOTE: an open connection goes on working on a database file that was deleted or replaced,
    // and everything written then is lost with the process; such a store counts as failed.
    int moved = 0;
    // When SQLite cannot tell whether the file has moved, that counts as moved.
    if (sqlite3_file_control(c.db, "main", SQLITE_FCNTL_HAS_MOVED, &moved) != SQLITE_OK || moved != 0) {
        NoteError("the database file " + path_ + " was deleted or replaced under the server");
        return false;
    }
    return true;
}

std::string SqliteStorage::LastError() {
    std::lock_guard lock(errorMutex_);
    return lastError_;
}

// Limits how far the file may grow; a write that needs more pages then fails with SQLITE_FULL. The
// limit belongs to the connection, so it is set on the one that writes rows, and SQLite does not
// put it below the file's present size.
bool SqliteStorage::SetMaxPageCount(int64_t pages) {
    std::lock_guard lock(writeMutex_);
    std::string sql = "PRAGMA max_page_count = " + std::to_string(pages);
    return Exec(*writer_, sql.c_str());
}

int SqliteStorage::SchemaVersion() {
    std::lock_guard lock(writeMutex_);
    Query q(*writer_, "PRAGMA user_version");
    return q.Row() ? static_cast<int>(q.Int(0)) : -1;
}

// Nothing comes back both for an unknown key and for a failed read, but the failure leaves a
// message through NoteError. FindAccount, GetBackup and the other lookups that return an optional
// work in the same way.
std::optional<std::string> SqliteStorage::GetSetting(const std::string& key) {
    ReadLease c(*this);
    if (!c) return std::nullopt;
    Query q(*c, "SELECT value FROM setting WHERE key = ?1");
    q.Bind(key);
    if (q.Row()) return q.Text(0);
    if (!q.ok()) NoteError("GetSetting: " + (*c).Error());
    return std::nullopt;
}

bool SqliteStorage::SetSetting(const std::string& key, const std::string& value) {
    uint64_t ticket = 0;
    {
        // The block resets the statement and lets go of writeMutex_ before the wait in Durable.
        // Without a BEGIN the single statement is its own transaction and is committed when Run()
        // returns true.
        std::lock_guard lock(writeMutex_);
        if (!FileStillThere(*writer_) || !StillDurable()) return false;
        Query q(*writer_,
                "INSERT INTO setting (key, value) VALUES (?1, ?2) ON CONFLICT (key) DO UPDATE SET value = "
                "excluded.value");
        if (!q.Bind(key).Bind(value).Run()) {
            NoteError("SetSetting: " + writer_->Error());
            return false;
        }
        ticket = NoteCommit();
    }
    return Durable(ticket);
}

std::optional<Account> SqliteStorage::FindAccount(const std::string& userId) {
    ReadLease c(*this);
    if (!c) return std::nullopt;
    Query q(*c, "SELECT user_id, salt, hash, iterations FROM account WHERE user_id = ?1");
    q.Bind(userId);
    if (!q.Row()) {
        if (!q.ok()) NoteError("FindAccount: " + (*c).Error());
        return std::nullopt;
    }
    Account a;
    a.userId = q.Text(0);
    a.salt = q.Blob(1);
    a.hash = q.Blob(2);
    a.iterations = static_cast<int>(q.Int(3));
    return a;
}

bool SqliteStorage::CreateAccountWithBackup(const Account& account, const Backup& backup,
                                            const std::string& now) {
    // The lock is declared before the transaction, so on an early return the rollback runs while
    // the writer is still held.
    std::unique_lock lock(writeMutex_);
    if (!FileStillThere(*writer_) || !StillDurable()) return false;
    Connection& w = *writer_;
    Transaction t(w);
    if (!t.begun()) {
        NoteError("CreateAccount: " + w.Error());
        return false;
    }
    {
        Query q(
            w,
            "INSERT INTO account (user_id, salt, hash, iterations, created_at) VALUES (?1, ?2, ?3, ?4, ?5)"
            " ON CONFLICT (user_id) DO NOTHING");
        if (!q.Bind(account.userId)
                 .Bind(account.salt)
                 .Bind(account.hash)
                 .Bind(account.iterations)
                 .Bind(now)
                 .Run()) {
            NoteError("CreateAccount: " + w.Error());
            return false;
        }
        // DO NOTHING turns a taken id into zero changed rows instead of an error. The result is
        // false with no error noted, which sets this case apart from a failing store.
        if (q.Changes() == 0) return false;  // taken meanwhile
    }
    {
        Query q(w,
                "INSERT INTO backup (user_id, save_data, play_time, play_count, updated_at) VALUES (?1, ?2, "
                "?3, ?4, ?5)");
        if (!q.Bind(account.userId)
                 .Bind(backup.saveData)
                 .Bind(backup.playTime)
                 .Bind(backup.playCount)
                 .Bind(now)
                 .Run()) {
            NoteError("CreateAccount backup: " + w.Error());
            return false;
        }
    }
    if (!t.Commit()) {
        NoteError("CreateAccount commit: " + w.Error());
        return false;
    }
    uint64_t ticket = NoteCommit();
    // `t` is still alive here, but after a successful COMMIT its destructor does not touch the
    // writer, so the lock may go before the wait.
    lock.unlock();
    return Durable(ticket);
}

// Without a DO NOTHING, one id that is already taken fails its INSERT and undoes the whole batch.
// The accounts all start with the same backup. An empty list succeeds and adds nothing.
bool SqliteStorage::CreateAccounts(const std::vector<Account>& accounts, const Backup& backup,
                                   const std::string& now) {
    std::unique_lock lock(writeMutex_);
    if (!FileStillThere(*writer_) || !StillDurable()) return false;
    Connection& w = *writer_;
    Transaction t(w);
    bool ok = t.begun();
    for (const Account& account : accounts) {
        if (!ok) break;
        // The Query is a temporary that is reset at the end of this full expression, so the next
        // turn of the loop finds the cached statement ready for use again.
        ok =
            Query(w,
                  "INSERT INTO account (user_id, salt, hash, iterations, created_at) VALUES (?1, ?2, ?3, ?4, "
                  "?5)")
                .Bind(account.userId)
                .Bind(account.salt)
                .Bind(account.hash)
                .Bind(static_cast<int64_t>(account.iterations))
                .Bind(now)
                .Run();
        if (ok)
            ok = Query(
                     w,
                     "INSERT INTO backup (user_id, save_data, play_time, play_count, updated_at) VALUES (?1, "
                     "?2, ?3, ?4, ?5)")
                     .Bind(account.userId)
                     .Bind(backup.saveData)
                     .Bind(backup.playTime)
                     .Bind(backup.playCount)
                     .Bind(now)
                     .Run();
    }
    if (ok) ok = t.Commit();
    if (!ok) {
        NoteError("CreateAccounts: " + w.Error());
        return false;
    }
    uint64_t ticket = NoteCommit();
    lock.unlock();
    return Durable(ticket);
}

bool SqliteStorage::PutBackup(const std::string& userId, const Backup& backup, const std::string& now) {
    std::unique_lock lock(writeMutex_);
    if (!FileStillThere(*writer_) || !StillDurable()) return false;
    Query q(
        *writer_,
        "INSERT INTO backup (user_id, save_data, play_time, play_count, updated_at) VALUES (?1, ?2, ?3, ?4, "
        "?5)"
        " ON CONFLICT (user_id) DO UPDATE SET save_data = excluded.save_data, play_time = excluded.play_time,"
        " play_count = excluded.play_count, updated_at = excluded.updated_at");
    if (!q.Bind(userId).Bind(backup.saveData).Bind(backup.playTime).Bind(backup.playCount).Bind(now).Run()) {
        NoteError("PutBackup: " + writer_->Error());
        return false;
    }
    uint64_t ticket = NoteCommit();
    lock.unlock();
    return Durable(ticket);
}

std::optional<Backup> SqliteStorage::GetBackup(const std::string& userId) {
    ReadLease c(*this);
    if (!c) return std::nullopt;
    Query q(*c, "SELECT save_data, play_time, play_count FROM backup WHERE user_id = ?1");
    q.Bind(userId);
    if (!q.Row()) {
        if (!q.ok()) NoteError("GetBackup: " + (*c).Error());
        return std::nullopt;
    }
    // The values fill Backup's fields in their declared order, so the SELECT list has to follow
    // that order.
    return Backup{q.Text(0), q.Text(1), q.Int(2)};
}

// Commits and waits in one call. `changes` and `serial` are filled at the commit, so they may hold
// new values even when the wait fails and the result is false.
bool SqliteStorage::PutRankings(const std::vector<RankingPut>& puts, std::vector<RankingChange>* changes,
                                int64_t* serial) {
    uint64_t ticket = 0;
    return PutRankingsCommitted(puts, changes, serial, &ticket) && Durable(ticket);
}

// Stores a batch in one transaction and leaves the wait for `ticket` to the caller. For each put
// it reads the user's old scores, replaces the day's row and then settles the row in ranking_best.
// The reads run inside the transaction, so a second put of the same user sees the effect of the
// first.
bool SqliteStorage::PutRankingsCommitted(const std::vector<RankingPut>& puts,
                                         std::vector<RankingChange>* changes, int64_t* serial,
                                         uint64_t* ticket) {
    *ticket = 0;
    std::lock_guard lock(writeMutex_);
    if (!FileStillThere(*writer_) || !StillDurable()) return false;
    Connection& w = *writer_;
    Transaction t(w);
    bool ok = t.begun();
    // Collected aside and handed over after the commit, so a failed batch leaves the caller's
    // vector as it was.
    std::vector<RankingChange> made;
    made.reserve(puts.size());
    static constexpr const char* kDayScore = "SELECT score FROM ranking WHERE day = ?1 AND user_id = ?2";
    static constexpr const char* kBest =
        "SELECT score, day, submitted_ms FROM ranking_best WHERE user_id = ?1";
    for (const RankingPut& put : puts) {
        if (!ok) break;
        const RankingEntry& e = put.entry;
        RankingChange change;
        {
            Query q(w, kDayScore);
            q.Bind(put.day).Bind(e.userId);
            // Finding no row is no error: the old score stays empty, which tells that the user had
            // no entry on this day.
            if (q.Row()) change.oldDayScore = q.Int(0);
            ok = q.ok();
        }
        std::string bestDay;
        int64_t bestMs = 0;
        if (ok) {
            Query q(w, kBest);
            q.Bind(e.userId);
            if (q.Row()) {
                change.oldBestScore = q.Int(0);
                bestDay = q.Text(1);
                bestMs = q.Int(2);
            }
            ok = q.ok();
        }
        if (ok) {
            Query q(w,
                    "INSERT INTO ranking (day, user_id, user_name, score, piece, character_id, icon_id, "
                    "score_time, submitted_ms) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9) ON CONFLICT (day, "
                    "user_id) DO UPDATE SET user_name = excluded.user_name, score = excluded.score, piece = "
                    "excluded.piece, character_id = excluded.character_id, icon_id = excluded.icon_id, "
                    "score_time = excluded.score_time, submitted_ms = excluded.submitted_ms");
            ok = q.Bind(put.day)
                     .Bind(e.userId)
                     .Bind(e.userName)
                     .Bind(e.score)
                     .Bind(e.piece)
                     .Bind(e.character)
                     .Bind(e.iconId)
                     .Bind(e.scoreTime)
                     .Bind(e.submittedMs)
                     .Run();
        }
        // The best day after: this entry when it comes before the best (by score, then time) or
        // there was none; the best as it was when that is another day's and this entry does not
        // come before it; otherwise (the best day itself lowered) recomputed from the user's days.
        const bool beatsBest = !change.oldBestScore || e.score > *change.oldBestScore ||
                               (e.score == *change.oldBestScore && e.submittedMs < bestMs);
        // Say the best is 500 from the 1st. A put of 600 on the 2nd comes here, and so would 500
        // with an earlier submittedMs. A put of 400 on the 2nd instead leaves the best at 500. If
        // 300 is then put on the 1st, the best day itself is lowered, and the last branch finds
        // 400 on the 2nd.
        if (ok && beatsBest) {
            Query q(
                w,
                "INSERT INTO ranking_best (user_id, day, user_name, score, piece, character_id, icon_id, "
                "score_time, submitted_ms) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9) ON CONFLICT "
                "(user_id) DO UPDATE SET day = excluded.day, user_name = excluded.user_name, score = "
                "excluded.score, piece = excluded.piece, character_id = excluded.character_id, icon_id = "
                "excluded.icon_id, score_time = excluded.score_time, submitted_ms = excluded.submitted_ms");
            ok = q.Bind(e.userId)
                     .Bind(put.day)
                     .Bind(e.userName)
                     .Bind(e.score)
                     .Bind(e.piece)
                     .Bind(e.character)
                     .Bind(e.iconId)
                     .Bind(e.scoreTime)
                     .Bind(e.submittedMs)
                     .Run();
            change.newBestScore = e.score;
        } else if (ok && bestDay != put.day) {
            change.newBestScore = *change.oldBestScore;
        } else if (ok) {
            // The day's row must have been replaced above, or its old, higher score would be found
            // again. That row also means the SELECT has at least one to offer, so getting none
            // back from RETURNING is a failure.
            Query q(
                w,
                "INSERT INTO ranking_best (user_id, day, user_name, score, piece, character_id, icon_id, "
                "score_time, submitted_ms) SELECT user_id, day, user_name, score, piece, character_id, "
                "icon_id, score_time, submitted_ms FROM ranking WHERE user_id = ?1 ORDER BY score DESC, "
                "submitted_ms LIMIT 1 ON CONFLICT (user_id) DO UPDATE SET day = excluded.day, user_name = "
                "excluded.user_name, score = excluded.score, piece = excluded.piece, character_id = "
                "excluded.character_id, icon_id = excluded.icon_id, score_time = excluded.score_time, "
                "submitted_ms = excluded.submitted_ms RETURNING score");
            q.Bind(e.userId);
            ok = q.Row();
            if (ok) change.newBestScore = q.Int(0);
        }
        made.push_back(change);
    }
    int64_t after = 0;
    if (ok) {
        // The serial goes up by one per committed batch, whatever its size, and in the same
        // transaction, so a reader that sees the new number can also see its entries. The block
        // resets the statement before Commit, which SQLite would refuse while a write is still in
        // progress.
        Query q(w, "UPDATE ranking_serial SET serial = serial + 1 WHERE id = 1 RETURNING serial");
        ok = q.Row();
        if (ok) after = q.Int(0);
    }
    if (ok) ok = t.Commit();
    if (!ok) {
        NoteError("PutRankings: " + w.Error());
        return false;
    }
    *ticket = NoteCommit();
    if (changes != nullptr) *changes = std::move(made);
    if (serial != nullptr) *serial = after;
    return true;
}

int64_t SqliteStorage::RankingSerial() {
    ReadLease c(*this);
    if (!c) return -1;
    Query q(*c, "SELECT serial FROM ranking_serial WHERE id = 1");
    if (q.Row()) return q.Int(0);
    NoteError("RankingSerial: " + (*c).Error());
    return -1;
}

std::optional<RankingEntry> SqliteStorage::FindRanking(const std::string& day, const std::string& userId) {
    ReadLease c(*this);
    if (!c) return std::nullopt;
    static constexpr const char* kOwnDay =
        "SELECT user_id, user_name, score, piece, character_id, icon_id, score_time, submitted_ms FROM "
        "ranking WHERE day = ?1 AND user_id = ?2";
    // ?1 = ?1 is true for the bound text and filters nothing. It keeps ?1 in the SQL so that the
    // same binds serve both the day's table and the all-time table; the other ranking queries do
    // likewise.
    static constexpr const char* kOwnAll =
        "SELECT user_id, user_name, score, piece, character_id, icon_id, score_time, submitted_ms FROM "
        "ranking_best WHERE ?1 = ?1 AND user_id = ?2";
    Query q(*c, day == kAllDays ? kOwnAll : kOwnDay);
    q.Bind(day).Bind(userId);
    if (q.Row()) return ReadEntry(q, 0);
    if (!q.ok()) NoteError("FindRanking: " + (*c).Error());
    return std::nullopt;
}

// Calls `f` during the read, while a pooled connection is held and its snapshot is open, so `f`
// should be quick, and a store read inside it would need a second connection. On false some rows
// may already have gone to `f`, and what was built from them is incomplete.
bool SqliteStorage::ForEachScore(const std::string& day,
                                 const std::function<void(const std::string& userId, int64_t score)>& f) {
    ReadLease c(*this);
    if (!c) return false;
    Query q(*c, day == kAllDays ? "SELECT user_id, score FROM ranking_best WHERE ?1 = ?1"
                                : "SELECT user_id, score FROM ranking WHERE day = ?1");
    q.Bind(day);
    while (q.Row()) f(q.Text(0), q.Int(1));
    if (q.ok()) return true;
    NoteError("ForEachScore: " + (*c).Error());
    return false;
}

std::vector<RankingRow> SqliteStorage::TopRanking(const std::string& day, int limit) {
    std::vector<RankingRow> rows;
    ReadLease c(*this);
    if (!c) return rows;
    bool all = day == kAllDays;
    // NOTE: both texts are fixed; only the bound values come from outside.
    static constexpr const char* kTopDay =
        "SELECT user_id, user_name, score, piece, character_id, icon_id, score_time, submitted_ms FROM "
        "ranking"
        " WHERE day = ?1 ORDER BY score DESC, submitted_ms, user_id LIMIT ?2";
    static constexpr const char* kTopAll =
        "SELECT user_id, user_name, score, piece, character_id, icon_id, score_time, submitted_ms FROM "
        "ranking_best"
        " WHERE ?1 = ?1 ORDER BY score DESC, submitted_ms, user_id LIMIT ?2";
    Query q(*c, all ? kTopAll : kTopDay);
    q.Bind(day).Bind(static_cast<int64_t>(limit));
    int64_t place = 0;
    while (q.Row()) {
        ++place;
        RankingRow row;
        row.entry = ReadEntry(q, 0);
        // Equal scores share a rank and the next lower one skips places: 900, 800, 800, 700 get 1,
        // 2, 2, 4. Time and user id in ORDER BY settle the order of the rows but not the rank.
        row.rank = (!rows.empty() && rows.back().entry.score == row.entry.score) ? rows.back().rank : place;
        rows.push_back(std::move(row));
    }
    if (!q.ok()) NoteError("TopRanking: " + (*c).Error());
    return rows;
}

std::optional<RankingRow> SqliteStorage::OwnRanking(const std::string& day, const std::string& userId) {
    ReadLease c(*this);
    if (!c) return std::nullopt;
    bool all = day == kAllDays;
    static constexpr const char* kOwnDay =
        "SELECT user_id, user_name, score, piece, character_id, icon_id, score_time, submitted_ms FROM "
        "ranking"
        " WHERE day = ?1 AND user_id = ?2";
    static constexpr const char* kOwnAll =
        "SELECT user_id, user_name, score, piece, character_id, icon_id, score_time, submitted_ms FROM "
        "ranking_best"
        " WHERE ?1 = ?1 AND user_id = ?2";
    static constexpr const char* kAboveDay = "SELECT COUNT(*) FROM ranking WHERE day = ?1 AND score > ?2";
    static constexpr const char* kAboveAll = "SELECT COUNT(*) FROM ranking_best WHERE ?1 = ?1 AND score > ?2";
    RankingRow row;
    {
        Query q(*c, all ? kOwnAll : kOwnDay);
        q.Bind(day).Bind(userId);
        if (!q.Row()) {
            if (!q.ok()) NoteError("OwnRanking: " + (*c).Error());
            return std::nullopt;
        }
        row.entry = ReadEntry(q, 0);
    }
    Query q(*c, all ? kAboveAll : kAboveDay);
    q.Bind(day).Bind(row.entry.score);
    if (!q.Row()) {
        NoteError("OwnRanking count: " + (*c).Error());
        return std::nullopt;
    }
    // Counting the scores strictly above gives ranks by the same rule as TopRanking: among 900,
    // 800, 800, 700 both 800s have one above them and get 2, and 700 has three above and gets 4.
    row.rank = q.Int(0) + 1;
    return row;
}

// 0 may mean no entries or a failed read; the noted error tells which.
int64_t SqliteStorage::RankingCount(const std::string& day) {
    ReadLease c(*this);
    if (!c) return 0;
    Query q(*c, day == kAllDays ? "SELECT COUNT(*) FROM ranking_best WHERE ?1 = ?1"
                                : "SELECT COUNT(*) FROM ranking WHERE day = ?1");
    q.Bind(day);
    if (q.Row()) return q.Int(0);
    NoteError("RankingCount: " + (*c).Error());
    return 0;
}

int64_t SqliteStorage::AddEvent(const Event& e, const std::string& now) {
    std::unique_lock lock(writeMutex_);
    if (!FileStillThere(*writer_) || !StillDurable()) return 0;
    Query q(*writer_,
            "INSERT INTO event (kind, icon_id, name, description, start_at, end_at, reward_start_at, "
            "reward_end_at,"
            " reward_ticket, created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)");
    if (!q.Bind(static_cast<int64_t>(e.kind))
             .Bind(e.iconId)
             .Bind(e.name)
             .Bind(e.description)
             .Bind(e.startAt)
             .Bind(e.endAt)
             .Bind(e.rewordStartAt)
             .Bind(e.rewordEndAt)
             .Bind(e.rewordTicket)
             .Bind(now)
             .Run()) {
        NoteError("AddEvent: " + writer_->Error());
        return 0;
    }
    // This is the id of the connection's latest insert, so it is read before the lock is released
    // and another insert can replace it.
    int64_t id = sqlite3_last_insert_rowid(writer_->db);
    uint64_t ticket = NoteCommit();
    lock.unlock();
    return Durable(ticket) ? id : 0;
}

std::vector<Event> SqliteStorage::ListEvents() {
    std::vector<Event> events;
    ReadLease c(*this);
    if (!c) return events;
    Query q(*c, kListEvents);
    while (q.Row()) events.push_back(ReadEvent(q));
    if (!q.ok()) NoteError("ListEvents: " + (*c).Error());
    return events;
}

std::optional<Event> SqliteStorage::FindEvent(int64_t eventId) {
    ReadLease c(*this);
    if (!c) return std::nullopt;
    Query q(*c, kSelectEvent);
    q.Bind(eventId);
    if (q.Row()) return ReadEvent(q);
    if (!q.ok()) NoteError("FindEvent: " + (*c).Error());
    return std::nullopt;
}

bool SqliteStorage::SetEventEnd(int64_t eventId, const std::string& endAt, const std::string& rewordEndAt) {
    std::unique_lock lock(writeMutex_);
    if (!FileStillThere(*writer_) || !StillDurable()) return false;
    Query q(*writer_, "UPDATE event SET end_at = ?2, reward_end_at = ?3 WHERE event_id = ?1");
    if (!q.Bind(eventId).Bind(endAt).Bind(rewordEndAt).Run()) {
        NoteError("SetEventEnd: " + writer_->Error());
        return false;
    }
    // An unknown id updates no row, and the result is false with no error noted. Writing the same
    // times again still counts as a change, since SQLite counts the rows matched.
    bool changed = q.Changes() == 1;
    uint64_t ticket = NoteCommit();
    lock.unlock();
    return Durable(ticket) && changed;
}

// Stores the report and brings the event's standing up to date in one transaction, so a report
// cannot be kept without its effect on the standing, nor counted without being kept.
bool SqliteStorage::AddEventReport(const EventReport& r, const std::string& now) {
    std::unique_lock lock(writeMutex_);
    if (!FileStillThere(*writer_) || !StillDurable()) return false;
    Connection& w = *writer_;
    Transaction t(w);
    bool ok = t.begun();
    if (ok) {
        Query q(
            w,
            "INSERT INTO event_report (event_id, kind, grimblot_count, select_character, select_chara_score,"
            " user_name, max_combo, delete_piece, puzzle_score, user_id, reported_at)"
            " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)");
        ok = q.Bind(r.event_id)
                 .Bind(static_cast<int64_t>(r.kind))
                 .Bind(r.grimblot_count)
                 .Bind(r.select_character)
                 .Bind(r.select_chara_score)
                 .Bind(r.user_name)
                 .Bind(r.max_combo)
                 .Bind(r.delete_piece)
                 .Bind(r.puzzle_score)
                 .Bind(r.user_id)
                 .Bind(now)
                 .Run();
    }
    if (ok) {
        // The first report of an event makes its standing row, with the other columns at the
        // table's defaults. The updates below rely on it: an UPDATE that finds no row changes
        // nothing and still succeeds.
        Query q(w, "INSERT INTO event_standing (event_id) VALUES (?1) ON CONFLICT (event_id) DO NOTHING");
        ok = q.Bind(r.event_id).Run();
    }
    if (ok) {
        // The sum is formed inside the UPDATE, so no old value has to be read first. A column name
        // cannot be bound as a parameter, hence one fixed text per column.
        static constexpr const char* kAddValue =
            "UPDATE event_standing SET event_value = event_value + ?2 WHERE event_id = ?1";
        static constexpr const char* kAddRupina =
            "UPDATE event_standing SET rupina_score = rupina_score + ?2 WHERE event_id = ?1";
        static constexpr const char* kAddNerika =
            "UPDATE event_standing SET nerika_score = nerika_score + ?2 WHERE event_id = ?1";
        static constexpr const char* kAddYunon =
            "UPDATE event_standing SET yunon_score = yunon_score + ?2 WHERE event_id = ?1";
        // NOTE: the first report sets the best play even with a figure of 0; a later one only by beating it.
        static constexpr const char* kBest =
            "UPDATE event_standing SET event_value = ?2, user_name = ?3, user_id = ?4"
            " WHERE event_id = ?1 AND (?2 > event_value OR user_id = '')";
        // NOTE: a report of a kind that adds no figure (2, refused before it is stored) adds nothing.
        switch (protocol::KindOf(r.kind).value_or(protocol::EventKind::BombTickets)) {
            case protocol::EventKind::BlockersCleared:
                ok = Query(w, kAddValue).Bind(r.event_id).Bind(r.grimblot_count).Run();
                break;
            case protocol::EventKind::PiecesCleared:
                ok = Query(w, kAddValue).Bind(r.event_id).Bind(r.delete_piece).Run();
                break;
            case protocol::EventKind::ScoreTotal:
                ok = Query(w, kAddValue).Bind(r.event_id).Bind(r.puzzle_score).Run();
                break;
            case protocol::EventKind::HeroineScores: {
                // 1 picks rupina_score, 2 picks nerika_score, and a different value goes to
                // yunon_score.
                const char* sql = r.select_character == 1   ? kAddRupina
                                  : r.select_character == 2 ? kAddNerika
                                                            : kAddYunon;
                ok = Query(w, sql).Bind(r.event_id).Bind(r.select_chara_score).Run();
                break;
            }
            case protocol::EventKind::LongestChain:
                // An equal chain does not replace the best, so the player who reached it first
                // keeps the place. The UPDATE then matches no row, which Run() still takes as
                // success, and the report itself is stored all the same.
                ok = Query(w, kBest)
                         .Bind(r.event_id)
                         .Bind(r.max_combo)
                         .Bind(r.user_name)
                         .Bind(r.user_id)
                         .Run();
                break;
            case protocol::EventKind::MostPieces:
                ok = Query(w, kBest)
                         .Bind(r.event_id)
                         .Bind(r.delete_piece)
                         .Bind(r.user_name)
                         .Bind(r.user_id)
                         .Run();
                break;
            default:
                break;
        }
    }
    if (ok) ok = t.Commit();
    if (!ok) {
        NoteError("AddEventReport: " + w.Error());
        return false;
    }
    uint64_t ticket = NoteCommit();
    lock.unlock();
    return Durable(ticket);
}

// An event without reports gives a default EventStanding, and so does a failed read, which is
// noted.
EventStanding SqliteStorage::GetEventStanding(int64_t eventId) {
    EventStanding s;
    ReadLease c(*this);
    if (!c) return s;
    Query q(
        *c,
        "SELECT rupina_score, nerika_score, yunon_score, event_value, user_name, user_id FROM event_standing"
        " WHERE event_id = ?1");
    q.Bind(eventId);
    if (q.Row()) {
        s.rupinaScore = q.Int(0);
        s.nerikaScore = q.Int(1);
        s.yunonScore = q.Int(2);
        s.eventValue = q.Int(3);
        s.userName = q.Text(4);
        s.userId = q.Text(5);
    } else if (!q.ok()) {
        NoteError("GetEventStanding: " + (*c).Error());
    }
    return s;
}

// Submissions and play seeds ---------------------------------------------------------------

namespace {

// Ends with a comma after the fourteenth column so that a query can append its own last one,
// record or NULL. ReadSubmission reads by these positions. As a macro it joins with the
// neighbouring literals into one fixed text, whose address can serve as the key of the statement
// cache.
#define GAME_SUBMISSION_COLUMNS                                                                   \
    "SELECT entry_id, day, user_id, user_name, score, piece, character_id, icon_id, score_time, " \
    "submitted_ms, "                                                                              \
    "seed, state, reason, checked_at, "

Submission ReadSubmission(const Query& q) {
    Submission s;
    s.entryId = q.Int(0);
    s.day = q.Text(1);
    s.entry = ReadEntry(q, 2);
    if (!q.IsNull(10)) s.seed = q.Text(10);
    // A state name that is not recognised is read as Rejected, so such an entry does not pass as a
    // verified one.
    s.state = VerificationFromName(q.Text(11)).value_or(Verification::Rejected);
    s.reason = q.Text(12);
    s.checkedAt = q.Text(13);
    std::vector<unsigned char> record = q.Blob(14);
    s.record.assign(record.begin(), record.end());
    return s;
}

}  // namespace

namespace {

/// Stores `s` on the writing connection within a transaction, taking its seed (see AddSubmission).
bool InsertSubmission(Connection& w, Submission* s, const std::string& now, SeedClaim* claim) {
    bool ok = true;
    // Looks up the seed, stores the entry with the state that follows from it, and then marks the
    // seed with the entry's id. The caller's transaction holds these steps together, so two
    // entries cannot both claim one seed: a second one in the same batch finds entry_id set and
    // counts as Used.
    SeedClaim found = SeedClaim::None;
    if (ok && s->seed) {
        Query q(w, "SELECT user_id, entry_id FROM play_seed WHERE seed = ?1");
        q.Bind(*s->seed);
        if (q.Row()) {
            // A seed of another account gives the same result as one that does not exist. For the
            // owner, an entry_id of NULL means that the seed is still free.
            found = q.Text(0) != s->entry.userId ? SeedClaim::NotIssued
                    : q.IsNull(1)                ? SeedClaim::Claimed
                                                 : SeedClaim::Used;
        } else {
            found = SeedClaim::NotIssued;
        }
        ok = q.ok();
    }
    if (found == SeedClaim::NotIssued) {
        // Written into `*s`, so the caller's copy shows the state that is stored. With None or
        // Claimed the state the caller set stands.
        s->state = Verification::Unverifiable;
        s->reason = "the play seed was not issued to this account by this server";
    } else if (found == SeedClaim::Used) {
        s->state = Verification::Rejected;
        s->reason = "the play seed was used by an earlier entry";
    }
    if (ok) {
        Query q(
            w,
            "INSERT INTO ranking_submission (day, user_id, user_name, score, piece, character_id, icon_id, "
            "score_time, submitted_ms, seed, record, state, reason, checked_at) VALUES (?1, ?2, ?3, ?4, ?5, "
            "?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14)");
        const RankingEntry& e = s->entry;
        q.Bind(s->day)
            .Bind(e.userId)
            .Bind(e.userName)
            .Bind(e.score)
            .Bind(e.piece)
            .Bind(e.character)
            .Bind(e.iconId)
            .Bind(e.scoreTime)
            .Bind(e.submittedMs);
        // A missing seed is bound as NULL and not skipped, because the binds count up and the
        // values after it would move one place forward.
        if (s->seed) {
            q.Bind(*s->seed);
        } else {
            q.BindNull();
        }
        if (s->record.empty()) {
            q.BindNull();
        } else {
            q.BindBlob(s->record);
        }
        // checked_at stays empty for an entry that is still Unverified; one whose state is already
        // settled when it is stored gets `now`.
        ok = q.Bind(VerificationName(s->state))
                 .Bind(s->reason)
                 .Bind(s->state == Verification::Unverified ? "" : now)
                 .Run();
    }
    if (ok) s->entryId = sqlite3_last_insert_rowid(w.db);
    if (ok && found == SeedClaim::Claimed) {
        Query q(w, "UPDATE play_seed SET entry_id = ?2 WHERE seed = ?1");
        ok = q.Bind(*s->seed).Bind(s->entryId).Run();
    }
    if (ok) *claim = found;
    return ok;
}

}  // namespace

bool SqliteStorage::AddSubmission(Submission* s, const std::string& now, SeedClaim* claim) {
    std::unique_lock lock(writeMutex_);
    if (!FileStillThere(*writer_) || !StillDurable()) return false;
    Connection& w = *writer_;
    Transaction t(w);
    SeedClaim found = SeedClaim::None;
    bool ok = t.begun() && InsertSubmission(w, s, now, &found);
    if (ok) ok = t.Commit();
    if (!ok) {
        NoteError("AddSubmission: " + w.Error());
        return false;
    }
    if (claim != nullptr) *claim = found;
    // The sync is awaited without the writer's lock, so that other writes commit meanwhile and
    // share it.
    const uint64_t ticket = NoteCommit();
    lock.unlock();
    return Durable(ticket);
}

// Stores the batch in one transaction and leaves the wait for `ticket` to the caller. One failing
// entry undoes them all; ids and claims already written into `puts` then belong to rows that do
// not exist and must be ignored.
bool SqliteStorage::AddSubmissionsCommitted(std::vector<SubmissionPut>* puts, uint64_t* ticket) {
    *ticket = 0;
    std::lock_guard lock(writeMutex_);
    if (!FileStillThere(*writer_) || !StillDurable()) return false;
    Connection& w = *writer_;
    Transaction t(w);
    bool ok = t.begun();
    for (size_t i = 0; ok && i < puts->size(); ++i) {
        SubmissionPut& p = (*puts)[i];
        ok = InsertSubmission(w, &p.submission, p.now, &p.claim);
    }
    if (ok) ok = t.Commit();
    if (!ok) {
        NoteError("AddSubmission: " + w.Error());
        return false;
    }
    *ticket = NoteCommit();
    return true;
}

// Moves an entry on if it is still in state `from`, with the test and the change in one statement.
// When two checkers try to move the same entry out of one state, the first gets true; the second
// finds no matching row and gets false with no error noted.
bool SqliteStorage::SetSubmissionState(int64_t entryId, Verification from, Verification to,
                                       const std::string& reason, const std::string& now) {
    std::unique_lock lock(writeMutex_);
    if (!FileStillThere(*writer_) || !StillDurable()) return false;
    Connection& w = *writer_;
    bool changed = false;
    {
        Query q(w,
                "UPDATE ranking_submission SET state = ?3, reason = ?4, checked_at = ?5 WHERE entry_id = ?1 "
                "AND state = ?2");
        if (!q.Bind(entryId)
                 .Bind(VerificationName(from))
                 .Bind(VerificationName(to))
                 .Bind(reason)
                 .Bind(now)
                 .Run()) {
            NoteError("SetSubmissionState: " + w.Error());
            return false;
        }
        changed = q.Changes() > 0;
    }
    const uint64_t ticket = NoteCommit();
    lock.unlock();
    return Durable(ticket) && changed;
}

std::optional<Submission> SqliteStorage::FindSubmission(int64_t entryId) {
    ReadLease c(*this);
    if (!c) return std::nullopt;
    Query q(*c, GAME_SUBMISSION_COLUMNS "record FROM ranking_submission WHERE entry_id = ?1");
    q.Bind(entryId);
    if (q.Row()) return ReadSubmission(q);
    if (!q.ok()) NoteError("FindSubmission: " + (*c).Error());
    return std::nullopt;
}

std::vector<Submission> SqliteStorage::ListSubmissions(const SubmissionFilter& f) {
    std::vector<Submission> out;
    ReadLease c(*this);
    if (!c) return out;
        // NOTE: fixed texts; an empty filter value matches everything.
#define GAME_SUBMISSION_FILTER                                                                          \
    " FROM ranking_submission WHERE (?1 = '' OR state = ?1) AND (?2 = '' OR day = ?2) AND (?3 = '' OR " \
    "user_id "                                                                                          \
    "= ?3) ORDER BY entry_id DESC LIMIT ?4"
    static constexpr const char* kWithRecords = GAME_SUBMISSION_COLUMNS "record" GAME_SUBMISSION_FILTER;
    // NULL takes the place of the record, so column 14 exists for ReadSubmission and comes out as
    // an empty record without being loaded.
    static constexpr const char* kWithout = GAME_SUBMISSION_COLUMNS "NULL" GAME_SUBMISSION_FILTER;
#undef GAME_SUBMISSION_FILTER
    Query q(*c, f.withRecords ? kWithRecords : kWithout);
    // An unset state is bound as empty text, which switches its condition off through the first
    // half of the OR. A negative limit means no limit in SQLite.
    q.Bind(std::string(f.state ? VerificationName(*f.state) : ""))
        .Bind(f.day)
        .Bind(f.userId)
        .Bind(static_cast<int64_t>(f.limit));
    while (q.Row()) out.push_back(ReadSubmission(q));
    if (!q.ok()) NoteError("ListSubmissions: " + (*c).Error());
    return out;
}

// States that no entry has are absent from the result, not listed with 0, and names that
// VerificationFromName does not know are left out.
std::vector<std::pair<Verification, int64_t>> SqliteStorage::CountSubmissions() {
    std::vector<std::pair<Verification, int64_t>> out;
    ReadLease c(*this);
    if (!c) return out;
    Query q(*c, "SELECT state, COUNT(*) FROM ranking_submission GROUP BY state ORDER BY state");
    while (q.Row())
        if (std::optional<Verification> v = VerificationFromName(q.Text(0))) out.emplace_back(*v, q.Int(1));
    if (!q.ok()) NoteError("CountSubmissions: " + (*c).Error());
    return out;
}

// Counts strictly greater scores, so the result plus one is the rank of `score`. COUNT gives a row
// even for an empty table, so getting none is a failure, told as -1 because 0 is a real answer.
int64_t SqliteStorage::CountScoresAbove(const std::string& day, int64_t score) {
    ReadLease c(*this);
    if (!c) return -1;
    Query q(*c, day == kAllDays ? "SELECT COUNT(*) FROM ranking_best WHERE ?1 = ?1 AND score > ?2"
                                : "SELECT COUNT(*) FROM ranking WHERE day = ?1 AND score > ?2");
    q.Bind(day).Bind(score);
    if (q.Row()) return q.Int(0);
    NoteError("CountScoresAbove: " + (*c).Error());
    return -1;
}

// Adds the new seeds and then deletes the user's oldest unused ones down to keepOpen. With three
// open, two new and a keepOpen of 4, five are open after the inserts and the oldest goes. Seeds
// with an entry_id are left alone, so a second use is still recognised; a deleted seed sent in
// later counts as NotIssued.
bool SqliteStorage::IssueSeeds(const std::string& userId, const std::vector<std::string>& seeds,
                               int64_t keepOpen, const std::string& now) {
    std::unique_lock lock(writeMutex_);
    if (!FileStillThere(*writer_) || !StillDurable()) return false;
    Connection& w = *writer_;
    Transaction t(w);
    bool ok = t.begun();
    for (const std::string& seed : seeds) {
        if (!ok) break;
        Query q(w, "INSERT INTO play_seed (seed, user_id, issued_at) VALUES (?1, ?2, ?3)");
        ok = q.Bind(seed).Bind(userId).Bind(now).Run();
    }
    if (ok) {
        // The seeds of one call share issued_at, so rowid decides between them and the later
        // insert counts as newer. As the inserts come first, a call with more seeds than keepOpen
        // also loses some of its own.
        Query q(
            w,
            "DELETE FROM play_seed WHERE user_id = ?1 AND entry_id IS NULL AND rowid NOT IN (SELECT rowid "
            "FROM play_seed WHERE user_id = ?1 AND entry_id IS NULL ORDER BY issued_at DESC, rowid DESC "
            "LIMIT ?2)");
        ok = q.Bind(userId).Bind(keepOpen).Run();
    }
    if (ok) ok = t.Commit();
    if (!ok) {
        NoteError("IssueSeeds: " + w.Error());
        return false;
    }
    const uint64_t ticket = NoteCommit();
    lock.unlock();
    return Durable(ticket);
}

}  // namespace server
