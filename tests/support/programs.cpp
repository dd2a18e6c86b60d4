/*
 * Runs the built programs as child processes and hands their exit status and output back to a
 * test. RunProgram is the common path for commands that end by themselves: it spawns, waits, then
 * reads the captured files, and the game script, the saved record and the server's admin commands
 * go through it. ServerProcess instead keeps its child running and reads its output through a pipe
 * until the port is known, so Start must succeed before Url is of use. Its destructor ends the
 * child.
 */
#include "support/programs.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>

#include "platform/files.h"

extern char** environ;

namespace test {
namespace {

std::string ReadAll(int fd) {
    std::string text;
    char buf[4096];
    // A read error ends the loop just as end of file does, and the text gathered so far is
    // returned.
    for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) text.append(buf, static_cast<size_t>(n));
    return text;
}

/// Starts the program with its output going to `outFd` and its errors to `errFd`.
pid_t Spawn(const std::string& path, const std::vector<std::string>& args, int outFd, int errFd) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // With standard input on /dev/null, a program that reads it gets end of file and cannot hang
    // on the terminal.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, outFd, 1);
    posix_spawn_file_actions_adddup2(&actions, errFd, 2);
    // The array borrows the callers' strings, which stay alive through the spawn call; the casts
    // only satisfy its signature. The closing null pointer marks the end of the list.
    std::vector<char*> argv{const_cast<char*>(path.c_str())};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

int WaitFor(pid_t pid) {
    int status = 0;
    if (::waitpid(pid, &status, 0) < 0) return -1;
    // A child ended by a signal has no exit status and gives -1, the same as a failed wait.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

std::string ProgramPath(const std::string& name) {
    return std::string(GAME_BINARY_DIR) + "/" + name;
}

ProgramResult RunProgram(const std::string& name, const std::vector<std::string>& args) {
    ProgramResult r;
    // Output into unlinked temporary files: a pipe would need reading both while the program runs.
    char outName[] = "/tmp/game-test-out-XXXXXX", errName[] = "/tmp/game-test-err-XXXXXX";
    const int out = ::mkstemp(outName), err = ::mkstemp(errName);
    if (out < 0 || err < 0) return r;
    ::unlink(outName);
    ::unlink(errName);
    const pid_t pid = Spawn(ProgramPath(name), args, out, err);
    // Waiting first means the output is complete when it is read. If the spawn failed, code keeps
    // its initial -1.
    if (pid > 0) r.code = WaitFor(pid);
    ::lseek(out, 0, SEEK_SET);
    ::lseek(err, 0, SEEK_SET);
    // The child shares the file offsets and leaves them at the end of what it wrote; without the
    // rewinds above, both reads would come back empty.
    r.out = ReadAll(out);
    r.err = ReadAll(err);
    ::close(out);
    ::close(err);
    return r;
}

ProgramResult RunGameScript(const std::string& dataDir, const std::string& script,
                            const std::vector<std::string>& args) {
    // The suffix is joined to the directory's name, so "/tmp/a" gives "/tmp/a.drive.txt", a
    // sibling that stays out of the game's data.
    const std::string file = dataDir + ".drive.txt";
    if (!platform::WriteWholeFileAtomic(file, script)) return {};
    std::vector<std::string> all = {"--headless", "--data-dir", dataDir, "--drive", file};
    all.insert(all.end(), args.begin(), args.end());
    return RunProgram("game", all);
}

std::string RestoreFormSteps(const std::string& id, const std::string& password) {
    // The steps stop once the password is typed, leaving the form unsent; the final line break
    // lets the caller append further steps directly. A line break inside the id or password would
    // start a new step.
    return "until scene puzzle\n"
           "frames 200\n"
           "tap PauseButton\n"
           "frames 30\n"
           "tap BackupLoadButton\n"
           "until object BackupDialog(Clone) 600\n"
           "frames 20\n"
           "tap BackupDialog(Clone)/Window/IdFrame/IdField\n"
           "type " +
           id +
           "\n"
           "tap BackupDialog(Clone)/Window/PasswordFrame/PasswordField\n"
           "type " +
           password + "\n";
}

bool WriteReturningPlayer(const std::string& dataDir, std::string* error, const std::string& membersJson) {
    // game-save turns the date into the form the record stores. A date this far ahead is used for
    // both grant times below.
    const ProgramResult later = RunProgram("game-save", {"time", "2099-01-01 00:00:00"});
    if (later.code != 0) {
        *error = later.err;
        return false;
    }
    const std::string taken = later.out.substr(0, later.out.find('\n'));
    std::string json =
        "{\"firstPlay\": true, \"userId\": \"Rt0000000001\", \"password\": \"Rp0000000001\", "
        "\"getPlamiumTicketTime\": \"" +
        taken + "\", \"getRankingItemTime\": \"" + taken + "\"";
    const size_t open = membersJson.find('{'), close = membersJson.rfind('}');
    // The members are spliced in as text, without the outer braces: {"a": 1} has them at 0 and 7,
    // so the 6 characters "a": 1 are added. For {} the close is at open + 1 and nothing is added,
    // which avoids a dangling comma.
    if (open != std::string::npos && close != std::string::npos && close > open + 1)
        json += ", " + membersJson.substr(open + 1, close - open - 1);
    json += "}";
    std::error_code ec;
    std::filesystem::create_directories(dataDir, ec);
    const std::string input = dataDir + ".record.json";
    if (!platform::WriteWholeFileAtomic(input, json)) {
        *error = "cannot write " + input;
        return false;
    }
    const ProgramResult encoded = RunProgram("game-save", {"encode", input, "-o", dataDir + "/SaveData"});
    if (encoded.code != 0) *error = encoded.err;
    return encoded.code == 0;
}

ServerProcess::ServerProcess(std::string dbPath) : db_(std::move(dbPath)) {}

ServerProcess::ServerProcess(std::string dbPath, std::vector<std::string> extraArgs)
    : db_(std::move(dbPath)), extraArgs_(std::move(extraArgs)) {}

ServerProcess::~ServerProcess() {
    // The guard matters because pid_ is -1 before a start, and kill with -1 signals every process
    // the user may signal. Waiting afterwards reaps the child, so none is left as a zombie.
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        WaitFor(pid_);
    }
}

bool ServerProcess::Start() {
    int fds[2];
    if (::pipe(fds) != 0) return false;
    const int quiet = ::open("/dev/null", O_WRONLY);
    // Port 0 asks the system for a free port, so servers of parallel tests do not collide; the
    // number has to be learned from the output.
    std::vector<std::string> args = {"--db", db_, "--host", "127.0.0.1", "--port", "0"};
    args.insert(args.end(), extraArgs_.begin(), extraArgs_.end());
    pid_ = Spawn(ProgramPath("game-server"), args, fds[1], quiet);
    ::close(fds[1]);
    ::close(quiet);
    if (pid_ < 0) {
        ::close(fds[0]);
        error_ = "game-server did not start";
        return false;
    }
    // It prints "port N" once it listens.
    std::string text;
    char buf[256];
    // One read may bring just part of the line, so the loop wants a line break after "port ":
    // "port 81" alone is not yet taken as a number. The 30 seconds limit one wait for output, not
    // the whole start. The parent's write end is closed by now, so a server that exits shows up as
    // end of file.
    while (text.find('\n', text.find("port ")) == std::string::npos) {
        pollfd p{fds[0], POLLIN, 0};
        if (::poll(&p, 1, 30000) <= 0) break;
        const ssize_t n = ::read(fds[0], buf, sizeof buf);
        if (n <= 0) break;
        text.append(buf, static_cast<size_t>(n));
    }
    ::close(fds[0]);
    const size_t at = text.find("port ");
    // Skips the 5 characters of "port "; atoi then stops at the line break, so "port 8123" gives
    // 8123.
    if (at != std::string::npos) port_ = std::atoi(text.c_str() + at + 5);
    // pid_ stays set here, so the destructor still stops a server that ran but gave no port.
    if (port_ <= 0) error_ = "game-server printed no port: " + text;
    return port_ > 0;
}

std::string ServerProcess::Url() const {
    return "http://127.0.0.1:" + std::to_string(port_) + "/";
}

ProgramResult ServerProcess::Admin(const std::vector<std::string>& args) const {
    // This is a separate process that shares just the database with the server; extraArgs_ are not
    // passed on.
    std::vector<std::string> all = {"--db", db_};
    all.insert(all.end(), args.begin(), args.end());
    return RunProgram("game-server", all);
}

}  // namespace test
