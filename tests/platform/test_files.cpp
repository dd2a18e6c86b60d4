// The data directory's files: the one-game lock, the clean-up of interrupted writes, the modes of
// written files, and the log file with its time stamps, header and rotation.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>

#include "platform/files.h"
#include "platform/log.h"
#include "support/harness.h"

namespace {

namespace fs = std::filesystem;

// A process id that no process has: a child that has already ended and been reaped.
pid_t EndedProcess() {
    pid_t pid = ::fork();
    // The child leaves through _exit, so it runs none of the exit handlers and flushes none of the
    // buffered output it copied from the test process.
    if (pid == 0) ::_exit(0);
    // Until waitpid collects it, the ended child is a zombie that still owns its id. Only after
    // the wait is the id free.
    int status = 0;
    ::waitpid(pid, &status, 0);
    return pid;
}

TEST(DataDirectoryLock, OneHolderAtATimeAndAKilledHolderReleasesIt) {
    test::TempDir dir;
    {
        // Both locks live in this inner block, so their destructors have run before the folder is
        // tried again below.
        platform::DataDirectoryLock first(dir.path());
        ASSERT_TRUE(first.held()) << first.error();
        platform::DataDirectoryLock second(dir.path());
        EXPECT_FALSE(second.held()) << "a second holder on the same folder";
        EXPECT_TRUE(second.heldElsewhere()) << "and it knows why: " << second.error();
    }
    // The temporary is destroyed as soon as held() has been read, so the folder is free again when
    // the child below takes its lock.
    EXPECT_TRUE(platform::DataDirectoryLock(dir.path()).held()) << "released when its holder goes";
    platform::DataDirectoryLock nowhere("/nonexistent/folder/for/the/lock");
    EXPECT_FALSE(nowhere.held()) << "no folder";
    EXPECT_FALSE(nowhere.heldElsewhere()) << "is not another game";

    // A game killed while it holds the lock leaves none behind.
    int ready[2];
    // The child sends one byte through the pipe once it has tried the lock. The parent's read
    // blocks until then, so the check cannot run too early and no sleep is needed.
    ASSERT_EQ(::pipe(ready), 0);
    pid_t child = ::fork();
    if (child == 0) {
        platform::DataDirectoryLock held(dir.path());
        // A failed expectation in the child would not reach the parent's test result, so the
        // outcome travels as a letter and the parent asserts on it.
        char c = held.held() ? 'y' : 'n';
        (void)!::write(ready[1], &c, 1);
        ::pause();
        ::_exit(0);
    }
    char c = 0;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    ASSERT_EQ(c, 'y') << "the child holds the lock";
    EXPECT_FALSE(platform::DataDirectoryLock(dir.path()).held()) << "while the child runs";
    ::kill(child, SIGKILL);
    // kill only sends the signal. waitpid returns once the child has really ended, so the last
    // check does not race with its death.
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(platform::DataDirectoryLock(dir.path()).held()) << "after the child was killed";
    ::close(ready[0]);
    ::close(ready[1]);
}

TEST(DataDirectoryLock, ASecondGameSaysItIsAlreadyRunningAndExits) {
    test::TempDir dir;
    const std::string game = std::string(GAME_BINARY_DIR) + "/game";
    ASSERT_TRUE(fs::exists(game)) << game;
    const std::string err = dir.path() + "/err.txt";
    // Two headless frames let the game end by itself. Its error output goes to err.txt, where the
    // test looks for the message.
    const std::string run = "'" + game + "' --headless --frames 2 --data-dir '" + dir.path() + "' 2>'" + err +
                            "' >/dev/null </dev/null";
    {
        // The test process plays the first game simply by holding the lock on the folder.
        platform::DataDirectoryLock running(dir.path());
        ASSERT_TRUE(running.held());
        const int status = std::system(run.c_str());
        // std::system returns a wait status, not the exit code, so it must be taken apart with the
        // W macros.
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 1) << "the second game exits";
        EXPECT_NE(platform::ReadWholeFile(err).value_or("").find("the game is already running"),
                  std::string::npos)
            << "and says why: " << platform::ReadWholeFile(err).value_or("");
        EXPECT_FALSE(fs::exists(dir.path() + "/SaveData")) << "having written nothing";
    }
    const int status = std::system(run.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "alone, the game runs";
}

TEST(DataDirectoryFiles, TemporaryFilesOfAKilledWriteAreRemoved) {
    test::TempDir dir;
    const std::string dead = std::to_string(EndedProcess());
    // The parent of the test process is still running and is not the process doing the clean-up,
    // so its id stands for another live writer.
    const std::string alive = std::to_string(::getppid());
    // With a dead id of 4242, SaveData.tmp.4242 goes, but notes.tmp.txt stays because no process
    // id follows ".tmp.", and .tmp.4242 stays although its process is dead, having no file name in
    // front.
    const struct {
        std::string name;
        bool removed;
    } cases[] = {
        {"SaveData.tmp." + dead, true},   {"prefs.json.tmp." + dead, true},
        {"SaveData.tmp." + alive, false}, {"SaveData", false},
        {"notes.tmp.txt", false},         {"SaveData.unreadable-20261224-101010", false},
        {".tmp." + dead, false},
    };
    for (const auto& c : cases) ASSERT_TRUE(platform::WriteWholeFileAtomic(dir.path() + "/" + c.name, "x"));
    EXPECT_EQ(platform::RemoveStaleTemporaryFiles(dir.path()), 2);
    for (const auto& c : cases) EXPECT_EQ(fs::exists(dir.path() + "/" + c.name), !c.removed) << c.name;
}

TEST(DataDirectoryFiles, ThePlayersFilesArePrivateAndSharedFilesReadableByEveryone) {
    test::TempDir dir;
    // This mask strips the group and other bits from modes requested at creation: 0644 would
    // become 0600. The shared file therefore reaches 0644 only if its mode is set explicitly.
    const mode_t old = ::umask(077);
    ASSERT_TRUE(platform::WriteWholeFileAtomic(dir.path() + "/private", "x"));
    ASSERT_TRUE(platform::WriteWholeFileAtomic(dir.path() + "/shared", "x", platform::FileAccess::Shared));
    ::umask(old);
    struct stat st {};
    ASSERT_EQ(::stat((dir.path() + "/private").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << "the player's data";
    ASSERT_EQ(::stat((dir.path() + "/shared").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u) << "a generated resource, even under umask 077";
}

TEST(LogFile, LinesAreStampedTheRunHeaderComesFirstAndTheFileIsRotated) {
    test::TempDir dir;
    const std::string path = dir.path() + "/game.log";
    platform::SetLogQuiet(true);
    platform::SetLogFile(path, "game 1.0.0 started: --headless");
    platform::Log("first line");
    std::string text = platform::ReadWholeFile(path).value_or("");
    // regex_match must cover the whole text, so the file holds exactly these two lines, each
    // ending in a line break from the raw string.
    const std::regex stamped(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} game 1\.0\.0 started: --headless
\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} first line
)");
    EXPECT_TRUE(std::regex_match(text, stamped)) << text;

    const std::string line(1000, 'x');
    // Each line takes 1025 bytes: a 24-byte stamp, 1000 letters and a line break. 1100 of them
    // make 1,127,500 bytes, enough to pass 1 MiB once and leave roughly 79,000 bytes in the new
    // file.
    for (int i = 0; i < 1100; ++i) platform::Log(line);
    platform::Log("after the rotation");
    platform::SetLogFile("");
    platform::SetLogQuiet(false);
    ASSERT_TRUE(fs::exists(path + ".1")) << "the full log was set aside";
    // The allowance of 1100 bytes covers one whole line beyond the limit.
    EXPECT_LE(fs::file_size(path + ".1"), static_cast<uintmax_t>(platform::kLogRotateBytes + 1100))
        << "at about 1 MiB";
    EXPECT_NE(platform::ReadWholeFile(path + ".1").value_or("").find("started: --headless"),
              std::string::npos)
        << "the older part keeps the header";
    EXPECT_LT(fs::file_size(path), 200000u) << "the new log is small";
    EXPECT_NE(platform::ReadWholeFile(path).value_or("").find("after the rotation"), std::string::npos);
}

}  // namespace

namespace {

TEST(GameFlags, TheReadmeListsEveryFlagOfTheHelp) {
    const std::string game = std::string(GAME_BINARY_DIR) + "/game";
    test::TempDir dir;
    const std::string help = dir.path() + "/help.txt";
    ASSERT_EQ(std::system(("'" + game + "' --help >'" + help + "'").c_str()), 0);
    const std::string text = platform::ReadWholeFile(help).value_or("");
    const std::string readme =
        platform::ReadWholeFile(std::string(GAME_TEST_FIXTURES) + "/../../README.md").value_or("");
    ASSERT_FALSE(readme.empty()) << "README.md";
    // Takes only lines indented by exactly two spaces, and captures the flag without its argument:
    // "  --frames N" gives "--frames". More deeply indented lines are skipped.
    const std::regex flag(R"(^  (--[a-z-]+))");
    int flags = 0;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        std::smatch m;
        if (!std::regex_search(line, m, flag)) continue;
        ++flags;
        EXPECT_NE(readme.find("| `" + m[1].str()), std::string::npos)
            << m[1] << " is missing from the README";
    }
    // Without this count, an empty or differently laid out help would match nothing and the test
    // would pass unchecked.
    EXPECT_GT(flags, 10) << "the help lists the flags: " << text;
}

}  // namespace
