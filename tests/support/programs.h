#pragma once
// The built programs (game, game-save, game-server) run as a player or an operator runs them:
// a command to its end with its output, the game headless on a script of steps, and a game server
// of its own on a free port for the length of a test.
#include <sys/types.h>

#include <string>
#include <vector>

namespace test {

struct ProgramResult {
    int code = -1;  // exit status, -1 when it did not exit normally
    std::string out, err;
};

/// Path of a built program ("game", "game-save", "game-server").
std::string ProgramPath(const std::string& name);

/// Runs the program with these arguments to its end (no shell: arguments are passed as they are).
ProgramResult RunProgram(const std::string& name, const std::vector<std::string>& args);

/// Runs `game --headless --data-dir DATA --drive SCRIPT ARGS...`, writing the script to a file
/// beside the data directory first.
ProgramResult RunGameScript(const std::string& dataDir, const std::string& script,
                            const std::vector<std::string>& args = {});

/// `--drive` steps from the start of a play to a filled-in restore form: the pause menu, its
/// restore button, the id and the password typed into the backup dialog's fields.
std::string RestoreFormSteps(const std::string& id, const std::string& password);

/// Writes into `dataDir` the saved record of a returning player whose first start is behind them
/// and whose day's grants are taken (no welcome, bonus or ranking dialog covers the home screen),
/// with `membersJson` (a JSON object) on top. False, with the reason, when game-save refuses it.
bool WriteReturningPlayer(const std::string& dataDir, std::string* error,
                          const std::string& membersJson = "{}");

/// A `game-server` process on a free port of 127.0.0.1 with its own database, stopped (SIGTERM)
/// when the object goes.
class ServerProcess {
  public:
    explicit ServerProcess(std::string dbPath);
    /// With more options of the program after --db and the address ("--redis", URL, ...);
    /// `dbPath` may be a PostgreSQL URI.
    ServerProcess(std::string dbPath, std::vector<std::string> extraArgs);
    ~ServerProcess();
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;
    /// Starts it; false with the reason in error() when it did not come up.
    bool Start();
    /// "http://127.0.0.1:PORT/".
    std::string Url() const;
    const std::string& error() const { return error_; }
    /// Runs an admin command of the program on the same database ("event", "add", ...).
    ProgramResult Admin(const std::vector<std::string>& args) const;

  private:
    std::string db_;
    std::vector<std::string> extraArgs_;
    pid_t pid_ = -1;
    int port_ = 0;
    std::string error_;
};

}  // namespace test
