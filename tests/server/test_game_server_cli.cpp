// The game-server program itself: serving on a free port, stopping on SIGTERM, the admin commands
// and the usage text.
#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "server/server_program.h"

namespace {

using server_test::Child;
using server_test::ReadUntil;
using server_test::RunProgram;
using server_test::Spawn;
using server_test::Wait;
const std::string& kProgram = server_test::kServerProgram;

// Each test gets an empty directory and a database path inside it. The program runs as a real
// child process, so a test knows it through its printed lines, its answers and its exit code.
// State passes between runs through the database file.
class GameServerProgram : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id keeps test programs that run side by side apart. Tests within one process
        // share the name, which works because TearDown removes the directory before the next
        // SetUp.
        dir = std::filesystem::temp_directory_path() / ("game-server-cli-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        // This sets a path and creates no file, so the first program started with it finds no
        // database there.
        db = (dir / "cli.db").string();
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::filesystem::path dir;
    std::string db;
};

TEST_F(GameServerProgram, ServesOnAFreePortAndStopsOnSigterm) {
    ASSERT_TRUE(std::filesystem::exists(kProgram)) << kProgram;
    // Port 0 lets the system choose a free port, so the real number has to be read from the
    // output.
    Child c = Spawn({"--db", db, "--port", "0"});
    ASSERT_GT(c.pid, 0);
    // "game-server listening on ..." then "port N".
    std::string out =
        ReadUntil(c.out, [](const std::string& t) { return std::count(t.begin(), t.end(), '\n') >= 2; });
    size_t at = out.find("port ");
    ASSERT_NE(at, std::string::npos) << "prints the port: " << out;
    // "port " is five characters, so at + 5 is the first digit. The wait for two line ends above
    // makes sure the number has arrived whole.
    int port = std::stoi(out.substr(at + 5));
    EXPECT_GT(port, 0) << out;
    httplib::Client client("127.0.0.1", port);
    auto res = client.Post("/GetVersion.php", "VersionNumber=1.0", "application/x-www-form-urlencoded");
    ASSERT_TRUE(res) << "the program answers";
    EXPECT_EQ(res->body, "1.0");
    ::kill(c.pid, SIGTERM);
    // The wait comes before the pipe is closed, so anything the child prints while stopping still
    // has a reader.
    EXPECT_EQ(Wait(c.pid), 0) << "a clean stop on SIGTERM";
    ::close(c.out);
}

TEST_F(GameServerProgram, AdminAddressServesHealthAndMetrics) {
    Child c = Spawn({"--db", db, "--port", "0", "--admin-listen", "0"});
    ASSERT_GT(c.pid, 0);
    std::string out =
        ReadUntil(c.out, [](const std::string& t) { return std::count(t.begin(), t.end(), '\n') >= 3; });
    // The leading line end in the pattern ties "port" to the start of a line after the first, so
    // the admin line must not change what readers of the port rely on.
    ASSERT_NE(out.find("\nport "), std::string::npos) << "the port is still on the second line: " << out;
    size_t at = out.find("admin address http://127.0.0.1:");
    ASSERT_NE(at, std::string::npos) << "on loopback unless asked otherwise: " << out;
    // atoi gives 0 when no digits follow, and the next assertion catches that.
    int adminPort = std::atoi(out.c_str() + at + std::strlen("admin address http://127.0.0.1:"));
    ASSERT_GT(adminPort, 0) << out;
    httplib::Client admin("127.0.0.1", adminPort);
    auto health = admin.Get("/healthz");
    ASSERT_TRUE(health);
    EXPECT_EQ(health->status, 200);
    auto metrics = admin.Get("/metrics");
    ASSERT_TRUE(metrics);
    EXPECT_EQ(metrics->status, 200);
    EXPECT_NE(metrics->body.find("# TYPE game_http_requests_total counter"), std::string::npos)
        << metrics->body;
    ::kill(c.pid, SIGTERM);
    EXPECT_EQ(Wait(c.pid), 0);
    ::close(c.out);
}

TEST_F(GameServerProgram, TheDeploymentDocsUnitPassesSystemdsCheck) {
    // The unit as the server's README shows it, with the program built here in ExecStart.
    std::ifstream readme(std::string(GAME_TEST_FIXTURES) + "/../../server/README.md");
    ASSERT_TRUE(readme) << "server/README.md";
    std::string unit, line;
    bool inSection = false, inUnit = false;
    while (std::getline(readme, line)) {
        // Every "### " heading sets the flag anew, so the section ends at the next such heading.
        if (line.rfind("### ", 0) == 0) inSection = line == "### Under systemd";
        if (inSection && line == "    [Unit]") inUnit = true;
        if (!inUnit) continue;
        // Four spaces mark a Markdown code block. An empty line may belong to the block, but the
        // first other line without the indent ends the unit.
        if (!line.empty() && line.rfind("    ", 0) != 0) break;
        // "    [Unit]" becomes "[Unit]". Empty lines are passed through as they are, because
        // substr(4) throws on a string shorter than four characters.
        unit += (line.empty() ? line : line.substr(4)) + "\n";
    }
    ASSERT_NE(unit.find("[Service]"), std::string::npos) << unit;
    const std::string installed = "ExecStart=/usr/local/bin/game-server ";
    size_t exec = unit.find(installed);
    ASSERT_NE(exec, std::string::npos) << unit;
    // systemd's check also looks for the executable, so the installed path would be reported on a
    // machine without it. The arguments after the path stay as documented.
    unit.replace(exec, installed.size(), "ExecStart=" + kProgram + " ");
    std::string path = (dir / "game-server.service").string();
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the command reads it.
    std::ofstream(path) << unit;
    // popen captures standard output alone, so 2>&1 is needed to see the warnings. --man=no leaves
    // out the check that the manual pages named in the unit exist.
    std::string command = "systemd-analyze verify --man=no " + path + " 2>&1";
    FILE* p = ::popen(command.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string said;
    char buf[512];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) said.append(buf, n);
    int status = ::pclose(p);
    // pclose returns a wait status, not an exit code, hence the two macros.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << said;
    EXPECT_EQ(said, "") << "no warning about any line of the unit";
    // A broken line is what the check reports (so the empty report above means something).
    std::string broken = unit;
    // 17 is the length of "LimitNOFILE=32768". The documented unit has to keep that exact text:
    // without it find gives npos and replace throws.
    broken.replace(broken.find("LimitNOFILE=32768"), 17, "LimitNOFILE=lots");
    std::ofstream(path) << broken;
    p = ::popen(command.c_str(), "r");
    ASSERT_NE(p, nullptr);
    said.clear();
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) said.append(buf, n);
    ::pclose(p);
    EXPECT_NE(said.find("lots"), std::string::npos) << said;
}

TEST_F(GameServerProgram, TwoServersStartTogetherOnOneFreshDatabase) {
    // Several rounds, each on a database that does not exist yet: both create-or-migrate at once.
    for (int round = 0; round < 5; ++round) {
        std::string fresh = (dir / ("fresh" + std::to_string(round) + ".db")).string();
        Child a = Spawn({"--db", fresh, "--port", "0"});
        Child b = Spawn({"--db", fresh, "--port", "0"});
        // Both are stopped however the round ends.
        struct Stopper {
            // A reference, so that setting pid to -1 at the end of the round is seen by the
            // destructor.
            Child& c;
            ~Stopper() {
                // This covers a failed start and a child already stopped below. It also keeps -1
                // away from kill, where it would mean every process the caller may signal.
                if (c.pid <= 0) return;
                ::kill(c.pid, SIGTERM);
                Wait(c.pid);
                ::close(c.out);
            }
        } stopA{a}, stopB{b};
        ASSERT_GT(a.pid, 0);
        ASSERT_GT(b.pid, 0);
        // Both children were spawned before either is read, so their start-ups can overlap on the
        // same new file.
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
            // Marks the child as done, so its Stopper neither signals it again nor closes a
            // descriptor number that may since have been reused.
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
    // The set and the show were separate processes, so the value came back from the database file.
    EXPECT_EQ(out, "2.5\n");
    EXPECT_EQ(RunProgram({"--db", db, "event", "add", "--kind", "6", "--name", "春", "--start", "2030-04-01",
                          "--end", "2030-04-08", "--tickets", "30"},
                         &out),
              0)
        << out;
    EXPECT_EQ(RunProgram({"--db", db, "event", "list"}, &out), 0);
    // Dates given without a time are listed as midnight.
    EXPECT_NE(out.find("kind 6  announced  2030-04-01 00:00:00 to 2030-04-08 00:00:00  tickets 30"),
              std::string::npos)
        << out;
    EXPECT_EQ(RunProgram({"--db", db, "ranking", "today"}, &out), 0);
    EXPECT_NE(out.find("0 entries"), std::string::npos) << out;
    // Exit code 2 stands for a command line that is not accepted, such as a port above 65535. Code
    // 1 below is for a well-formed command that cannot be carried out.
    EXPECT_EQ(RunProgram({"--db", db, "frobnicate"}, &out), 2) << "unknown command";
    EXPECT_EQ(RunProgram({"--port", "70000"}, &out), 2) << "bad port";
    EXPECT_EQ(RunProgram({"--db", db, "event", "end", "99"}, &out), 1) << "unknown event";
}

}  // namespace
