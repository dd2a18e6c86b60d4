// The game-server program itself: serving on a free port, stopping on SIGTERM, the admin commands
// and the usage text.
#include <gtest/gtest.h>
#include <httplib.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace {

const std::string kProgram = std::string(GAME_BINARY_DIR) + "/game-server";

struct Child {
    pid_t pid = -1;
    int out = -1;  // its standard output
};

Child Spawn(const std::vector<std::string>& args) {
    int fds[2];
    if (::pipe(fds) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(kProgram.c_str()));
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    Child c;
    if (posix_spawn(&c.pid, kProgram.c_str(), &actions, nullptr, argv.data(), environ) != 0) c.pid = -1;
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

int Wait(pid_t pid) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

/// Runs the program to its end; gives the exit code and the output.
int RunProgram(const std::vector<std::string>& args, std::string* out) {
    Child c = Spawn(args);
    if (c.pid < 0) return -1;
    *out = ReadUntil(c.out, [](const std::string&) { return false; });
    ::close(c.out);
    return Wait(c.pid);
}

class GameServerProgram : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = std::filesystem::temp_directory_path() / ("game-server-cli-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        db = (dir / "cli.db").string();
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::filesystem::path dir;
    std::string db;
};

TEST_F(GameServerProgram, ServesOnAFreePortAndStopsOnSigterm) {
    ASSERT_TRUE(std::filesystem::exists(kProgram)) << kProgram;
    Child c = Spawn({"--db", db, "--port", "0"});
    ASSERT_GT(c.pid, 0);
    // "game-server listening on ..." then "port N".
    std::string out =
        ReadUntil(c.out, [](const std::string& t) { return std::count(t.begin(), t.end(), '\n') >= 2; });
    size_t at = out.find("port ");
    ASSERT_NE(at, std::string::npos) << "prints the port: " << out;
    int port = std::stoi(out.substr(at + 5));
    EXPECT_GT(port, 0) << out;
    httplib::Client client("127.0.0.1", port);
    auto res = client.Post("/GetVersion.php", "VersionNumber=1.0", "application/x-www-form-urlencoded");
    ASSERT_TRUE(res) << "the program answers";
    EXPECT_EQ(res->body, "1.0");
    ::kill(c.pid, SIGTERM);
    EXPECT_EQ(Wait(c.pid), 0) << "a clean stop on SIGTERM";
    ::close(c.out);
}

TEST_F(GameServerProgram, TwoServersStartTogetherOnOneFreshDatabase) {
    // Several rounds, each on a database that does not exist yet: both create-or-migrate at once.
    for (int round = 0; round < 5; ++round) {
        std::string fresh = (dir / ("fresh" + std::to_string(round) + ".db")).string();
        Child a = Spawn({"--db", fresh, "--port", "0"});
        Child b = Spawn({"--db", fresh, "--port", "0"});
        // Both are stopped however the round ends.
        struct Stopper {
            Child& c;
            ~Stopper() {
                if (c.pid <= 0) return;
                ::kill(c.pid, SIGTERM);
                Wait(c.pid);
                ::close(c.out);
            }
        } stopA{a}, stopB{b};
        ASSERT_GT(a.pid, 0);
        ASSERT_GT(b.pid, 0);
        for (Child* c : {&a, &b}) {
            std::string out =
                ReadUntil(c->out, [](const std::string& t) { return t.find("\nport ") != t.npos; });
            size_t at = out.find("port ");
            ASSERT_NE(at, std::string::npos) << "round " << round << ": both servers start: " << out;
            httplib::Client client("127.0.0.1", std::stoi(out.substr(at + 5)));
            auto res = client.Post("/GetRanking.php", "date=today", "application/x-www-form-urlencoded");
            ASSERT_TRUE(res) << "round " << round;
            EXPECT_EQ(res->status, 200) << "round " << round << ": both serve the schema";
        }
        for (Child* c : {&a, &b}) {
            ::kill(c->pid, SIGTERM);
            EXPECT_EQ(Wait(c->pid), 0) << "round " << round;
            ::close(c->out);
            c->pid = -1;
        }
    }
}

TEST_F(GameServerProgram, AdminCommandsAndUsage) {
    std::string out;
    EXPECT_EQ(RunProgram({"--help"}, &out), 0);
    EXPECT_NE(out.find("event add"), std::string::npos) << out;
    EXPECT_EQ(RunProgram({"--db", db, "version", "set", "2.5"}, &out), 0) << out;
    EXPECT_EQ(RunProgram({"--db", db, "version", "show"}, &out), 0);
    EXPECT_EQ(out, "2.5\n");
    EXPECT_EQ(RunProgram({"--db", db, "event", "add", "--kind", "6", "--name", "春", "--start", "2030-04-01",
                          "--end", "2030-04-08", "--tickets", "30"},
                         &out),
              0)
        << out;
    EXPECT_EQ(RunProgram({"--db", db, "event", "list"}, &out), 0);
    EXPECT_NE(out.find("kind 6  announced  2030-04-01 00:00:00 to 2030-04-08 00:00:00  tickets 30"),
              std::string::npos)
        << out;
    EXPECT_EQ(RunProgram({"--db", db, "ranking", "today"}, &out), 0);
    EXPECT_NE(out.find("0 entries"), std::string::npos) << out;
    EXPECT_EQ(RunProgram({"--db", db, "frobnicate"}, &out), 2) << "unknown command";
    EXPECT_EQ(RunProgram({"--port", "70000"}, &out), 2) << "bad port";
    EXPECT_EQ(RunProgram({"--db", db, "event", "end", "99"}, &out), 1) << "unknown event";
}

}  // namespace
