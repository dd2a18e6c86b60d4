#pragma once
// Throwaway PostgreSQL and Redis servers that a test starts in a temporary folder (Debian's
// packages; `make check` installs them) and stops at its end. PostgreSQL refuses to run as root:
// as root its programs run as the user "postgres". Both listen on Unix sockets in the folder only.
#include <fcntl.h>
#include <hiredis/hiredis.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace server_test {

/// Processes stopped with SIGSTOP (a host that hangs: connections stay open, nothing answers)
/// until Thaw() or the end of this.
class Frozen {
  public:
    Frozen() = default;
    ~Frozen() { Thaw(); }
    Frozen(const Frozen&) = delete;
    Frozen& operator=(const Frozen&) = delete;
    /// Stops `pid` and every process whose parent it is; true when at least `pid` stopped.
    bool Freeze(pid_t pid) {
        if (pid <= 0 || ::kill(pid, SIGSTOP) != 0) return false;
        pids_.push_back(pid);
        for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
            std::string name = entry.path().filename().string();
            if (name.find_first_not_of("0123456789") != std::string::npos) continue;
            std::ifstream stat(entry.path() / "stat");
            std::string line;
            std::getline(stat, line);
            size_t close = line.rfind(')');  // "pid (name) state ppid ..."
            if (close == std::string::npos || close + 4 >= line.size()) continue;
            if (std::atoi(line.c_str() + close + 4) == pid) {
                pid_t child = std::atoi(name.c_str());
                if (::kill(child, SIGSTOP) == 0) pids_.push_back(child);
            }
        }
        return true;
    }
    void Thaw() {
        for (pid_t p : pids_) ::kill(p, SIGCONT);
        pids_.clear();
    }
    bool frozen() const { return !pids_.empty(); }

  private:
    std::vector<pid_t> pids_;
};

inline std::string FindProgram(const std::string& name, const std::vector<std::string>& dirs) {
    for (const std::string& dir : dirs) {
        std::string p = dir + "/" + name;
        if (::access(p.c_str(), X_OK) == 0) return p;
    }
    return {};
}

/// A PostgreSQL cluster of its own in `dir`; Uri() is the database to give the server.
class ThrowawayPostgres {
  public:
    explicit ThrowawayPostgres(const std::filesystem::path& parent) {
        bin_ = std::filesystem::path(
                   FindProgram("initdb", {"/usr/lib/postgresql/15/bin", "/usr/lib/postgresql/16/bin",
                                          "/usr/lib/postgresql/17/bin"}))
                   .parent_path()
                   .string();
        if (bin_.empty()) return;
        dir_ = parent / "pg";
        std::filesystem::create_directories(dir_);
        std::string as;
        if (::geteuid() == 0) {
            passwd* pw = ::getpwnam("postgres");
            if (pw == nullptr) return;
            if (::chown(dir_.c_str(), pw->pw_uid, pw->pw_gid) != 0) return;
            as = "runuser -u postgres -- ";
        }
        port_ = 20000 + static_cast<int>(::getpid() % 20000);
        std::string d = dir_.string();
        std::string init =
            as + bin_ + "/initdb --no-sync -D '" + d + "/data' -A trust -U game >'" + d + "/initdb.log' 2>&1";
        if (std::system(init.c_str()) != 0) return;
        as_ = as;
        initialised_ = true;
        Start();
    }
    /// Starts the cluster (again, after Stop()); true once it accepts connections.
    bool Start() {
        if (!initialised_ || started_) return started_;
        std::string d = dir_.string();
        std::string start = as_ + bin_ + "/pg_ctl -D '" + d + "/data' -o \"-k '" + d + "' -p " +
                            std::to_string(port_) + " -c listen_addresses='' -c fsync=off\" -l '" + d +
                            "/log' -w start >/dev/null 2>&1";
        started_ = std::system(start.c_str()) == 0;
        return started_;
    }
    ~ThrowawayPostgres() { Stop(); }
    void Stop() {
        frozen_.Thaw();
        if (!started_) return;
        std::string d = dir_.string();
        std::string stop = as_ + bin_ + "/pg_ctl -D '" + d + "/data' -m immediate -w stop >/dev/null 2>&1";
        (void)std::system(stop.c_str());
        started_ = false;
    }
    bool installed() const { return !bin_.empty(); }
    bool started() const { return started_; }
    /// Hangs the whole cluster (its postmaster and every backend) with SIGSTOP; Thaw() or Stop()
    /// lets it go on.
    bool Freeze() {
        std::ifstream pidFile(dir_ / "data" / "postmaster.pid");
        pid_t pid = 0;
        pidFile >> pid;
        return started_ && frozen_.Freeze(pid);
    }
    void Thaw() { frozen_.Thaw(); }
    /// A fresh database of its own for each name.
    std::string Create(const std::string& name) {
        std::string create = bin_ + "/createdb -h '" + dir_.string() + "' -p " + std::to_string(port_) +
                             " -U game " + name + " >/dev/null 2>&1";
        if (std::system(create.c_str()) != 0) return {};
        return "postgresql://game@/" + name + "?host=" + dir_.string() + "&port=" + std::to_string(port_);
    }

  private:
    std::string bin_, as_;
    std::filesystem::path dir_;
    int port_ = 0;
    bool initialised_ = false;
    bool started_ = false;
    Frozen frozen_;
};

/// redis-server on a socket in `dir`, stopped when this goes. It can be stopped and started again
/// (from the snapshot in `dir` that Save() wrote, if any) and hidden from new clients.
class ThrowawayRedis {
  public:
    explicit ThrowawayRedis(const std::filesystem::path& dir)
        : dir_(dir), socket_((dir / "redis.sock").string()) {
        program_ = FindProgram("redis-server", {"/usr/bin", "/usr/local/bin", "/usr/sbin"});
        installed_ = !program_.empty();
        Start();
    }
    ~ThrowawayRedis() { Stop(); }
    /// Starts it (again); true once it answers on its socket (bounded: 20 s).
    bool Start() {
        if (!installed_ || pid_ > 0) return ready_;
        std::vector<std::string> args = {program_, "--port", "0",          "--unixsocket",
                                         socket_,  "--save", "",           "--appendonly",
                                         "no",     "--dir",  dir_.string()};
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        // NOTE: a session of its own (as pg_ctl gives the postmaster): in the test's process group,
        // the kernel continues it (SIGHUP, SIGCONT) when that group is orphaned - the shell that
        // started the tests ending - and a Redis frozen by Freeze() would answer again.
        posix_spawnattr_t attr;
        posix_spawnattr_init(&attr);
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
        if (posix_spawn(&pid_, program_.c_str(), &actions, &attr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawnattr_destroy(&attr);
        posix_spawn_file_actions_destroy(&actions);
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        ready_ = false;
        while (pid_ > 0 && !ready_ && std::chrono::steady_clock::now() < until) {
            ready_ = Command("PING") == "PONG";
            if (!ready_) std::this_thread::yield();
        }
        return ready_;
    }
    /// Stops it (without writing a snapshot: it runs with --save "").
    void Stop() {
        frozen_.Thaw();
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        ready_ = false;
    }
    /// Runs one command (words without spaces) on a connection of its own; the reply as text
    /// (an integer in decimal), empty on failure.
    std::string Command(const std::string& words) const {
        redisContext* c = redisConnectUnix(socket_.c_str());
        std::string out;
        if (c != nullptr && c->err == 0) {
            auto* r = static_cast<redisReply*>(redisCommand(c, words.c_str()));
            if (r != nullptr && (r->type == REDIS_REPLY_STATUS || r->type == REDIS_REPLY_STRING))
                out.assign(r->str, r->len);
            if (r != nullptr && r->type == REDIS_REPLY_INTEGER) out = std::to_string(r->integer);
            if (r != nullptr) freeReplyObject(r);
        }
        if (c != nullptr) redisFree(c);
        return out;
    }
    /// Writes a snapshot into the folder, which the next Start() loads.
    bool Save() const { return Command("SAVE") == "OK"; }
    void RemoveSnapshot() const {
        std::error_code ec;
        std::filesystem::remove(dir_ / "dump.rdb", ec);
    }
    /// Unreachable while it keeps running with its data (a network split): its socket moved
    /// away and every client's connection closed. Show() undoes it.
    bool Hide() {
        redisContext* c = redisConnectUnix(socket_.c_str());
        if (c == nullptr || c->err != 0) {
            if (c != nullptr) redisFree(c);
            return false;
        }
        std::error_code ec;
        std::filesystem::rename(socket_, socket_ + ".hidden", ec);
        auto* r = static_cast<redisReply*>(redisCommand(c, "CLIENT KILL TYPE normal"));
        bool ok = !ec && r != nullptr && r->type == REDIS_REPLY_INTEGER;
        if (r != nullptr) freeReplyObject(r);
        redisFree(c);
        return ok;
    }
    bool Show() {
        std::error_code ec;
        std::filesystem::rename(socket_ + ".hidden", socket_, ec);
        return !ec;
    }
    /// Hangs it with SIGSTOP (connections stay open, nothing answers) until Thaw() or Stop().
    bool Freeze() { return frozen_.Freeze(pid_); }
    void Thaw() { frozen_.Thaw(); }
    bool installed() const { return installed_; }
    bool ready() const { return ready_; }
    std::string Url() const { return "unix://" + socket_; }

  private:
    std::filesystem::path dir_;
    std::string socket_;
    std::string program_;
    pid_t pid_ = -1;
    bool installed_ = false;
    bool ready_ = false;
    Frozen frozen_;
};

}  // namespace server_test
