#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace platform {
namespace {
std::string g_dataDir;
bool g_failBeforeRename = false;

std::string DefaultDataDirectory() {
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && *xdg != '\0')
        return std::string(xdg) + "/chain-puzzle";
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0')
        return std::string(home) + "/.local/share/chain-puzzle";
    return "./chain-puzzle-data";
}
}  // namespace

const std::string& DataDirectory() {
    if (g_dataDir.empty()) SetDataDirectory(DefaultDataDirectory());
    return g_dataDir;
}

void SetDataDirectory(const std::string& dir) {
    g_dataDir = dir;
    while (g_dataDir.size() > 1 && g_dataDir.back() == '/') g_dataDir.pop_back();
    MakeDirectories(g_dataDir);
}

bool MakeDirectories(const std::string& dir) {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    return std::filesystem::is_directory(dir, ec);
}

bool FileExists(const std::string& path) {
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
}

std::optional<std::string> ReadWholeFile(const std::string& path) {
    // One read of the file's size when it has one (music and art are megabytes); more reads for
    // files that grow or have no size (pipes).
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct stat st {};
    std::string out;
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(fd);
        return std::nullopt;
    }
    if (st.st_size > 0) out.resize(static_cast<size_t>(st.st_size));
    size_t have = 0;
    for (;;) {
        if (have == out.size()) out.resize(std::max<size_t>(4096, out.size() * 2));
        const ssize_t n = ::read(fd, out.data() + have, out.size() - have);
        if (n < 0) {
            if (errno == EINTR) continue;
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0) break;
        have += static_cast<size_t>(n);
    }
    ::close(fd);
    out.resize(have);
    return out;
}

bool WriteWholeFileAtomic(const std::string& path, const std::string& content, std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error != nullptr) *error = why;
        return false;
    };
    std::string tmp = path + ".tmp." + std::to_string(::getpid());
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return fail("cannot create " + tmp + ": " + std::strerror(errno));
    size_t done = 0;
    while (done < content.size()) {
        ssize_t n = ::write(fd, content.data() + done, content.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            std::string why = std::string("cannot write ") + tmp + ": " + std::strerror(errno);
            ::close(fd);
            ::unlink(tmp.c_str());
            return fail(why);
        }
        done += static_cast<size_t>(n);
    }
    if (::fsync(fd) != 0) {
        std::string why = std::string("cannot flush ") + tmp + ": " + std::strerror(errno);
        ::close(fd);
        ::unlink(tmp.c_str());
        return fail(why);
    }
    ::close(fd);
    if (g_failBeforeRename) return fail("interrupted before rename (test hook)");
    if (::rename(tmp.c_str(), path.c_str()) != 0) {
        std::string why = std::string("cannot rename ") + tmp + ": " + std::strerror(errno);
        ::unlink(tmp.c_str());
        return fail(why);
    }
    return true;
}

void SetAtomicWriteFailBeforeRename(bool fail) {
    g_failBeforeRename = fail;
}

}  // namespace platform
