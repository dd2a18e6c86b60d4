#pragma once
// The game server: the nine endpoints the game speaks, over a Storage.
//
// Embedding (what `game` does without --server):
//
//     server::GameServer gameServer;
//     int port = gameServer.Start(platform::DataDirectory() + "/server.db", "127.0.0.1", 0);
//     if (port < 0) { /* gameServer.LastError() says why; play offline */ }
//     std::string baseUrl = gameServer.BaseUrl();   // "http://127.0.0.1:<port>/"
//     ...
//     gameServer.Stop();                            // also done by the destructor
//
// Requests are served on the server's own threads; nothing of it runs on the caller's thread
// after Start returns, and its log lines go to the configured sink (stderr by default), never
// through the game's log.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "server/credential_cache.h"
#include "server/login_throttle.h"
#include "server/password.h"
#include "server/ranking_book.h"
#include "server/ranking_checks.h"
#include "server/server_time.h"
#include "server/storage.h"

namespace server {

struct Form;
class Metrics;

/// Credentials remembered by default: a million players with room to spare (29 MB).
inline constexpr size_t kDefaultCredentialCacheSize = 1200000;

struct ServerConfig {
    std::string dbPath;  ///< an SQLite file, or a PostgreSQL URI "postgresql://..."
    std::string host = "127.0.0.1";
    int port = 0;       ///< 0 picks a free port
    int threads = 0;    ///< request worker threads; 0 = DefaultWorkerThreads()
    int ioThreads = 0;  ///< event loops doing the sockets' reads and writes; 0 = DefaultIoThreads()
    /// A request must arrive whole within this time from its first byte (slow clients are cut off).
    int requestDeadlineMs = 10000;
    /// A kept-alive connection without a new request for this long is closed.
    int idleTimeoutMs = 60000;
    size_t bodyLimit = 1 << 20;  ///< larger request bodies are answered 413
    /// The id (and password) of a fresh install before it has an account; its uploads are
    /// acknowledged and not stored.
    std::string placeholderId = "000000000000";
    /// PBKDF2 rounds of the accounts made from now on (each account keeps its own count).
    int passwordIterations = kDefaultPasswordIterations;
    std::string synchronous = "full";    ///< SQLite synchronous mode, "full" or "normal"
    std::string defaultVersion = "1.0";  ///< answered by GetVersion until `version set` stores one
    /// Where own ranks are counted: "memory" (an index in this process, loaded at start) or
    /// "store" (the store's counting query; what a server without the index did).
    std::string rankIndex = "memory";
    /// A Redis server (redis://HOST[:PORT][/DB] or unix:///SOCKET) that keeps the rank index for
    /// every server of the deployment; empty = rankIndex decides.
    std::string redisUrl;
    std::string redisPrefix = "game:";  ///< the beginning of every Redis key
    /// Verified credentials remembered (as keyed hashes, 24 bytes each); 0 checks every
    /// request's password against the store. Sized for the players who post.
    size_t credentialCacheSize = kDefaultCredentialCacheSize;
    /// The admin address (`GET /metrics`, `GET /healthz`); a port below 0 serves none, 0 picks a
    /// free one. Loopback unless asked otherwise: the metrics are for the operator.
    std::string adminHost = "127.0.0.1";
    int adminPort = -1;
    /// Connections beyond this are answered 503 (lowered at start to what the descriptor limit allows).
    int maxConnections = 10000;
    /// How long a request waits for the store (and each store call for the database) before it
    /// answers 500; also PostgreSQL's statement time-out.
    int storeTimeoutMs = kDefaultStoreTimeoutMs;
    /// Failed password checks allowed in a row and given back per second, per account and per
    /// client address (a rate of 0 turns that limit off); beyond them 429 with Retry-After.
    ThrottleRate accountFailures{10, 10 / 60.0};
    ThrottleRate addressFailures{60, 1};
    Clock clock;  ///< the server's clock; empty = the system clock
    /// How ranking entries are checked by replaying their records: "off" (shown as they come),
    /// "async" (shown once a worker's replay agrees) or "strict" (SetRanking answers after the
    /// replay). "async" and "strict" need `replayer`.
    std::string verify = "off";
    std::shared_ptr<PlayReplayer> replayer;
    /// Replays at once (what the replayer's processes should number): the checking threads are
    /// four times as many, so that their store writes overlap the replays.
    int verifyWorkers = 4;
    /// Receives each log line (one per request, never a password or save data); empty = stderr.
    std::function<void(const std::string&)> log;
};

/// A reply to one request.
struct Reply {
    int status = 200;
    std::string body;
    std::string contentType = "text/plain; charset=utf-8";
    /// For the log only, never sent (the store's error text).
    std::string logNote;
    int retryAfterSeconds = 0;  ///< with 429: when to try again
};

/// Opens the store that `db` names: a PostgreSQL connection URI (postgresql://...) or an SQLite
/// file (`synchronous` is its sync mode). Null with `error` set when that fails.
/// `timeoutMs` bounds each PostgreSQL call (see PgStorage::Open).
std::unique_ptr<Storage> OpenStore(const std::string& db, const std::string& synchronous, std::string* error,
                                   int timeoutMs = kDefaultStoreTimeoutMs);

/// Worker threads when none are configured: four per core (a worker mostly waits on the store and
/// on disk syncs), at least 4.
int DefaultWorkerThreads();
/// Event loops when none are configured: one per four cores, 1 to 8.
int DefaultIoThreads();

/// Setting key of the latest version text.
inline constexpr const char* kVersionSetting = "latest_version";

/// The protocol without HTTP: endpoint path + form body in, reply out.
class GameService {
  public:
    /// `index` may be null (own ranks counted by the store).
    GameService(Storage& storage, const ServerConfig& config, std::unique_ptr<RankIndex> index);

    /// Loads what is kept beside the store (the rank index); false when that fails.
    bool Load();
    /// Handles `path` (e.g. "/SetRanking.php") with a URL-encoded form body from `address` (the
    /// client's, for the limit of failed password checks; empty = none). Waits for the store at
    /// most the configured time-out.
    Reply Handle(const std::string& path, const std::string& body, const std::string& address = {});
    RankingBook& book() { return book_; }
    RankingChecks& checks() { return *checks_; }
    /// Today's (yesterday's, the all-time) top list as last answered, when it is known to be
    /// current without asking the store: no entry of this server since, and the ranking's serial,
    /// read at most 100 ms ago by the watcher, unchanged. Never touches the store: an event loop
    /// may answer it.
    std::optional<Reply> CurrentTopList(const std::string& body);
    /// Starts the thread that reads the ranking's serial every 20 ms (for CurrentTopList).
    void WatchSerial();
    ~GameService();
    std::chrono::system_clock::time_point Now() const;

  private:
    Reply Route(const std::string& path, const std::string& body, const std::string& address);
    Reply GetTime();
    Reply GetVersion();
    Reply SetRanking(const Form& form, const std::string& address);
    Reply GetRanking(const Form& form);
    Reply SetSaveData(const Form& form, const std::string& address);
    Reply GetSaveData(const Form& form, const std::string& address);
    Reply GetEventData();
    Reply SetEventData(const Form& form, const std::string& address);
    Reply GetEventReword(const Form& form);
    Reply GetPlaySeeds(const Form& form, const std::string& address);
    Reply StoreFailure();
    /// The account check of a request that names an account: empty when it passes, else the
    /// refusal (403, the same for an unknown id and a wrong password, after the same work; 429
    /// while the failures of the id or the address are over their limit). A password verified
    /// once is remembered (see CredentialCache).
    std::optional<Reply> CheckAccount(const std::string& userId, const std::string& password,
                                      const std::string& address);
    /// The password check of an existing `account` (nullptr: none; the same hash is computed).
    /// Empty when it passes.
    std::optional<Reply> CheckPasswordOf(const Account* account, const std::string& userId,
                                         const std::string& password, const std::string& address);

    Storage& storage_;
    const ServerConfig& config_;
    RankingBook book_;
    CredentialCache credentials_;
    std::unique_ptr<RankingChecks> checks_;
    LoginThrottle throttle_;
    Account dummy_;  ///< hashed against for unknown ids, so that they cost what a wrong password does
    std::mutex versionMutex_;
    std::string lastVersion_;  ///< the version last read, answered while the store fails
    std::mutex topMutex_;
    std::map<std::string, std::pair<int64_t, std::string>> topLists_;  ///< day -> serial, reply body
    std::atomic<int64_t> seenSerial_{-1};  ///< the store's ranking serial as the watcher last read it
    std::atomic<int64_t> seenAtMs_{0};     ///< when (steady clock, ms)
    std::mutex watchMutex_;
    std::condition_variable watchStop_;
    bool stopWatching_ = false;
    std::thread watcher_;
};

class GameServer {
  public:
    GameServer();
    ~GameServer();
    GameServer(const GameServer&) = delete;
    GameServer& operator=(const GameServer&) = delete;

    /// Opens the database (migrating it), binds `host`:`port` and serves on background threads
    /// (two workers and one event loop: the embedded server of one player). Returns the bound
    /// port, or -1 with LastError() set.
    int Start(const std::string& dbPath, const std::string& host, int port);
    int Start(const ServerConfig& config);
    /// Stops serving and closes the database; safe to call twice.
    void Stop();

    bool IsRunning() const;
    int port() const { return port_; }
    /// "http://host:port/", the base URL the game's client takes.
    std::string BaseUrl() const;
    const std::string& LastError() const { return lastError_; }
    /// The store, for tools and tests; null when not started.
    Storage* storage() { return storage_.get(); }
    /// The endpoints, for tests and benchmarks; null when not started.
    GameService* service() { return service_.get(); }
    /// The counters served at the admin address; null when not started. Other parts of the server
    /// add their own with AddSource.
    Metrics* metrics();
    /// The bound admin port, or -1 when there is no admin address.
    int adminPort() const;

  private:
    struct Http;
    ServerConfig config_;
    std::unique_ptr<Storage> storage_;
    std::unique_ptr<GameService> service_;
    std::unique_ptr<Http> http_;
    int port_ = -1;
    std::string lastError_;
    std::mutex logMutex_;
};

}  // namespace server
