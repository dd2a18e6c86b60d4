#pragma once
// The game-server program as a child process of a test: started with arguments, its standard
// output read, stopped with a signal and waited for (within a bound).
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

extern char** environ;

namespace server_test {

inline const std::string kServerProgram = std::string(GAME_BINARY_DIR) + "/game-server";

struct Child {
    pid_t pid = -1;
    int out = -1;  // its standard output
};

/// Starts the program; its standard error goes to `errPath` (nothing: dropped).
inline Child Spawn(const std::vector<std::string>& args, const std::string& errPath = "/dev/null") {
    int fds[2];
    if (::pipe(fds) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(kServerProgram.c_str()));
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    Child c;
    if (posix_spawn(&c.pid, kServerProgram.c_str(), &actions, nullptr, argv.data(), environ) != 0) c.pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    c.out = fds[0];
    return c;
}

/// Reads the child's output until `done(text)` or it closes (bounded by `timeoutMs` of quiet).
template <typename Done>
std::string ReadUntil(int fd, Done done, int timeoutMs = 20000) {
    std::string text;
    char buf[512];
    while (!done(text)) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, timeoutMs) <= 0) break;
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n <= 0) break;
        text.append(buf, static_cast<size_t>(n));
    }
    return text;
}

/// The port a server prints on its second line ("port N"), or -1.
inline int ReadPort(const Child& c) {
    std::string out = ReadUntil(
        c.out, [](const std::string& t) { return t.find("\nport ") != t.npos && t.back() == '\n'; });
    size_t at = out.find("\nport ");
    return at == std::string::npos ? -1 : std::atoi(out.c_str() + at + 6);
}

inline int Wait(pid_t pid) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

/// Waits for the child's end at most `limit`: its exit code, -1 when it ended otherwise, -2 when
/// it is still running then (it is left running).
inline int WaitWithin(pid_t pid, std::chrono::milliseconds limit) {
    int fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (fd < 0) return -1;
    pollfd p{fd, POLLIN, 0};
    int ready = ::poll(&p, 1, static_cast<int>(limit.count()));
    ::close(fd);
    if (ready <= 0) return -2;
    return Wait(pid);
}

/// Runs the program to its end; gives the exit code and the output.
inline int RunProgram(const std::vector<std::string>& args, std::string* out) {
    Child c = Spawn(args);
    if (c.pid < 0) return -1;
    *out = ReadUntil(c.out, [](const std::string&) { return false; });
    ::close(c.out);
    return Wait(c.pid);
}

}  // namespace server_test
