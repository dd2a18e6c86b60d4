// game-server: serves the game's endpoints, or runs one admin command on the database.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "server/admin.h"
#include "server/form.h"
#include "server/game_server.h"
#ifdef GAME_SERVER_REPLAYS
#include "server/play/game_replayer.h"
#endif
#include "server/sqlite_storage.h"
#include "server/verifier.h"

namespace {

// Accepts min and max themselves. On failure it has already printed the reason and leaves *out
// alone, so callers just return 2. The cast loses nothing as long as the caller's max fits an int,
// as those below do.
bool IntOption(const std::string& name, const std::string& text, int64_t min, int64_t max, int* out) {
    std::optional<int64_t> n = server::ParseInteger(text);
    if (!n || *n < min || *n > max) {
        std::cerr << "game-server: " << name << " must be a whole number from " << min << " to " << max
                  << "\n";
        return false;
    }
    *out = static_cast<int>(*n);
    return true;
}

}  // namespace

// Three ways through: a replay worker, an admin command that runs and returns, or the server,
// which runs until SIGINT or SIGTERM. Exit status 2 means a bad command line; 1 means that the
// database, the log file or the server could not be opened or started.
int main(int argc, char** argv) {
    server::ServerConfig config;
    config.dbPath = "game-server.db";
    // 0 stands for "not given": the count is then chosen from the number of cores, further down.
    config.verifyWorkers = 0;
#ifdef GAME_SERVER_REPLAYS
    config.verify = "async";
    // A replay worker (started by the server itself): replays the records it is fed.
    if (argc == 2 && std::string(argv[1]) == "replay-worker") {
        // This is the command line that ProcessReplayer is given below. It is matched before the
        // options are read, so a worker opens neither the database nor a port.
        std::shared_ptr<server::PlayReplayer> replayer = server::MakeGameReplayer();
        return server::RunReplayWorker(*replayer, 0, 1);
    }
    auto makeReplayer = [] { return server::MakeGameReplayer(); };
#else
    // NOTE: a game without headless replays: nothing can be checked.
    config.verify = "off";
    // The empty pointer makes the later makeReplayer() test false, so no worker processes are set
    // up even when --verify async is given.
    auto makeReplayer = [] { return std::shared_ptr<server::PlayReplayer>(); };
#endif
    std::string logPath;
    // The admin command and its arguments. While it is empty the loop is still reading the
    // server's own options, so those have to come before the command.
    std::vector<std::string> rest;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Takes the next argument as the value of option `a` and moves `i` past it, so the loop
        // does not read it as an option. The value is taken as it stands, even when it begins with
        // "--".
        auto value = [&](std::string* out) {
            if (i + 1 >= argc) {
                std::cerr << "game-server: " << a << " needs a value\n";
                return false;
            }
            *out = argv[++i];
            return true;
        };
        std::string v;
        if (!rest.empty()) {
            rest.push_back(a);  // everything after the command belongs to it
        } else if (a == "--help" || a == "-h") {
            std::cout << server::UsageText();
            return 0;
        } else if (a == "--db") {
            if (!value(&config.dbPath)) return 2;
        } else if (a == "--host") {
            if (!value(&config.host)) return 2;
        } else if (a == "--port") {
            if (!value(&v) || !IntOption(a, v, 0, 65535, &config.port)) return 2;
        } else if (a == "--threads") {
            if (!value(&v) || !IntOption(a, v, 0, 1024, &config.threads)) return 2;
        } else if (a == "--io-threads") {
            if (!value(&v) || !IntOption(a, v, 0, 64, &config.ioThreads)) return 2;
        } else if (a == "--request-timeout") {
            if (!value(&v) || !IntOption(a, v, 1, 3600, &config.requestDeadlineMs)) return 2;
            // The option is in seconds and the field in milliseconds: 30 is read into the field
            // first, then becomes 30000. The largest, 3600, gives 3600000, well within an int.
            config.requestDeadlineMs *= 1000;
        } else if (a == "--idle-timeout") {
            if (!value(&v) || !IntOption(a, v, 1, 3600, &config.idleTimeoutMs)) return 2;
            config.idleTimeoutMs *= 1000;
        } else if (a == "--store-timeout") {
            // Already in milliseconds, unlike the two time-outs above, so it is not multiplied.
            if (!value(&v) || !IntOption(a, v, 10, 600000, &config.storeTimeoutMs)) return 2;
        } else if (a == "--failed-logins-account" || a == "--failed-logins-address") {
            int perMinute = 0;
            if (!value(&v) || !IntOption(a, v, 0, 1000000, &perMinute)) return 2;
            // One figure sets both parts of the rate: 30 per minute gives a burst of 30 and 0.5
            // per second. Dividing by 60.0 rather than 60 keeps the fraction.
            server::ThrottleRate& rate =
                a == "--failed-logins-account" ? config.accountFailures : config.addressFailures;
            rate.burst = perMinute;
            rate.perSecond = perMinute / 60.0;
        } else if (a == "--password-iterations") {
            if (!value(&v) || !IntOption(a, v, 1, 100000000, &config.passwordIterations)) return 2;
        } else if (a == "--credential-cache") {
            int entries = 0;
            if (!value(&v) || !IntOption(a, v, 0, 1000000000, &entries)) return 2;
            config.credentialCacheSize = static_cast<size_t>(entries);
        } else if (a == "--sync") {
            if (!value(&config.synchronous)) return 2;
        } else if (a == "--redis") {
            if (!value(&config.redisUrl)) return 2;
        } else if (a == "--redis-prefix") {
            if (!value(&config.redisPrefix)) return 2;
        } else if (a == "--rank-index") {
            if (!value(&config.rankIndex)) return 2;
        } else if (a == "--placeholder-id") {
            if (!value(&config.placeholderId)) return 2;
        } else if (a == "--verify") {
            if (!value(&config.verify)) return 2;
            // Checked here so that a misspelt mode stops the program before anything is opened.
            if (!server::VerifyModeFromName(config.verify)) {
                std::cerr << "game-server: --verify must be off, async or strict\n";
                return 2;
            }
        } else if (a == "--verify-workers") {
            if (!value(&v) || !IntOption(a, v, 0, 256, &config.verifyWorkers)) return 2;
        } else if (a == "--max-connections") {
            if (!value(&v) || !IntOption(a, v, 1, 1000000, &config.maxConnections)) return 2;
        } else if (a == "--admin-listen") {
            // [HOST:]PORT, the host loopback when not given ([::1]:PORT for IPv6).
            if (!value(&v)) return 2;
            std::string portText = v;
            // The last colon separates the port, since an IPv6 host has colons of its own:
            // "[::1]:9100" gives "[::1]" and "9100". Without a colon the whole value is the port
            // and the configured host stays.
            size_t colon = v.rfind(':');
            if (colon != std::string::npos) {
                config.adminHost = v.substr(0, colon);
                portText = v.substr(colon + 1);
                // The host is kept without brackets; they are put back when the address is
                // printed.
                if (config.adminHost.size() >= 2 && config.adminHost.front() == '[' &&
                    config.adminHost.back() == ']')
                    config.adminHost = config.adminHost.substr(1, config.adminHost.size() - 2);
                // ":9100" names no host, so it means loopback and not every interface.
                if (config.adminHost.empty()) config.adminHost = "127.0.0.1";
            }
            if (!IntOption(a, portText, 0, 65535, &config.adminPort)) return 2;
        } else if (a == "--log") {
            if (!value(&logPath)) return 2;
        } else if (a.rfind("--", 0) == 0) {
            std::cerr << "game-server: unknown option " << a << "\n" << server::UsageText();
            return 2;
        } else {
            rest.push_back(a);
        }
    }

    if (!rest.empty()) {
        // Tested before the database is opened, so a mistyped command does not touch it.
        if (!server::IsAdminCommand(rest)) {
            std::cerr << "game-server: unknown command " << rest[0] << "\n" << server::UsageText();
            return 2;
        }
        std::string error;
        std::unique_ptr<server::Storage> storage =
            server::OpenStore(config.dbPath, config.synchronous, &error, config.storeTimeoutMs);
        if (!storage) {
            std::cerr << "game-server: " << error << "\n";
            return 1;
        }
        // Only "verify" replays anything, so the other commands do not build a replayer. The
        // shared pointer stays alive here while RunAdmin uses the raw one; it is null when the
        // game has no headless replays.
        std::shared_ptr<server::PlayReplayer> replayer = rest[0] == "verify" ? makeReplayer() : nullptr;
        return server::RunAdmin(*storage, rest, nullptr, std::cout, std::cerr, replayer.get());
    }

    std::FILE* logFile = nullptr;
    if (!logPath.empty()) {
        // Opened for appending, so a restart keeps the lines of earlier runs.
        logFile = std::fopen(logPath.c_str(), "a");
        if (logFile == nullptr) {
            std::cerr << "game-server: cannot open log file " << logPath << "\n";
            return 1;
        }
    }
    // Called under the server's log lock, one line at a time.
    config.log = [logFile](const std::string& line) {
        std::fprintf(stderr, "%s\n", line.c_str());
        if (logFile != nullptr) {
            std::fprintf(logFile, "%s\n", line.c_str());
            // Flushed line by line, so the file can be followed while the server runs and holds
            // its last lines even if the process ends abruptly.
            std::fflush(logFile);
        }
    };

    // Block the stop signals before any thread starts, then wait for one here.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // New threads inherit this mask. If a thread had the signals unblocked, one could be delivered
    // there and end the process by default, without the orderly stop below.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    if (config.verify != "off" && makeReplayer()) {
        // Replays run in worker processes of this program, one for each verifying thread.
        unsigned cores = std::thread::hardware_concurrency();
        // Half the cores, from 1 to 8: 6 cores give 3 workers and 32 give 8. hardware_concurrency
        // may return 0 when it cannot tell, which gives 1.
        if (config.verifyWorkers == 0)
            config.verifyWorkers = static_cast<int>(std::clamp(cores / 2u, 1u, 8u));
        // /proc/self/exe is the running program itself, so the workers replay with the same build
        // as the server, wherever it was started from.
        config.replayer = std::make_shared<server::ProcessReplayer>(
            std::vector<std::string>{"/proc/self/exe", "replay-worker"}, makeReplayer(),
            config.verifyWorkers);
    }

    server::GameServer gameServer;
    int port = gameServer.Start(config);
    if (port < 0) {
        std::cerr << "game-server: " << gameServer.LastError() << "\n";
        return 1;
    }
    // Prints the port that Start returned, not the one asked for, which may be 0.
    std::printf("game-server listening on %s (database %s)\nport %d\n", gameServer.BaseUrl().c_str(),
                config.dbPath.c_str(), port);
    if (gameServer.adminPort() > 0) {
        bool v6 = config.adminHost.find(':') != std::string::npos;
        std::printf("admin address http://%s%s%s:%d/ (/metrics, /healthz)\n", v6 ? "[" : "",
                    config.adminHost.c_str(), v6 ? "]" : "", gameServer.adminPort());
    }
    // Output to a pipe or file is buffered in blocks; without the flush, a program waiting to read
    // the port would see nothing while this thread sleeps in sigwait.
    std::fflush(stdout);
    int sig = 0;
    sigwait(&stopSignals, &sig);
    std::fprintf(stderr, "game-server: stopping on signal %d\n", sig);
    // NOTE: the stop answers what has arrived and lets the store finish; should the store hang
    // beyond its time-outs, the process ends anyway within kStopLimit. Everything acknowledged is
    // durable already (an answer goes out only then), so nothing acknowledged is lost.
    constexpr auto kStopLimit = std::chrono::milliseconds(4500);
    std::mutex stopMutex;
    std::condition_variable stopDone;
    bool stopped = false;
    // Started before Stop, because Stop is the call that may not return in time.
    std::thread watchdog([&] {
        std::unique_lock lock(stopMutex);
        // The predicate makes early wake-ups harmless and returns at once if the stop finished
        // before the wait began. The result is false only when the limit has passed and `stopped`
        // is still false.
        if (!stopDone.wait_for(lock, kStopLimit, [&] { return stopped; })) {
            std::fprintf(stderr, "game-server: the store did not finish within %lld ms; stopped without it\n",
                         static_cast<long long>(kStopLimit.count()));
            // _exit flushes no stdio buffers and runs no destructors, so what is buffered has to
            // be written out first.
            if (logFile != nullptr) std::fflush(logFile);
            std::fflush(stderr);
            ::_exit(0);
        }
    });
    gameServer.Stop();
    {
        // Set under the mutex, so the change cannot fall between the watchdog's test of `stopped`
        // and its going to sleep, where the notification would be missed.
        std::lock_guard lock(stopMutex);
        stopped = true;
    }
    stopDone.notify_all();
    // Joined before the log file is closed, since the watchdog may flush it, and before the mutex
    // and condition it uses go out of scope. Destroying a thread not yet joined would end the
    // process.
    watchdog.join();
    if (logFile != nullptr) std::fclose(logFile);
    return 0;
}
