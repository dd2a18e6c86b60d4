/*
 * Finds and creates the game's data directory, reads files whole or memory-mapped, and replaces
 * files so that a reader sees the old content or the new, not a mix. The directory path lives in a
 * service of the current engine, so an engine must exist on the calling thread before it is asked
 * for or set. Writes go to a temporary file that is renamed over the target; leftovers of
 * processes that died in between are recognised by the process id in their names and swept up
 * separately. Failures come back as false, null or an empty optional, with a message where the
 * caller passes a string for it.
 */
#include "platform/files.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/engine.h"

namespace platform {
namespace {
// Atomic: background writes read them on their worker thread.
std::atomic<bool> g_failBeforeRename = false;
std::atomic<bool> g_failMove = false;
// Shared by the writer, which appends its process id after it, and the sweep, which parses that id
// back; both must agree on the form, as in "save.dat.tmp.4242".
constexpr const char* kTemporaryMark = ".tmp.";

// The data directory of one running game (a service of its engine).
struct DataFolder {
    // Empty means not chosen yet; DataDirectory then fills in the default.
    std::string path;
};
}  // namespace

// A variable that is set but empty counts as unset, otherwise the path would begin at the file
// system root.
std::string DefaultDataDirectory() {
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && *xdg != '\0')
        return std::string(xdg) + "/chain-puzzle";
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0')
        return std::string(home) + "/.local/share/chain-puzzle";
    return "./chain-puzzle-data";
}

const std::string& DataDirectory() {
    DataFolder& folder = Engine::Current().Service<DataFolder>();
    if (folder.path.empty()) SetDataDirectory(DefaultDataDirectory());
    return folder.path;
}

void SetDataDirectory(const std::string& dir) {
    std::string& path = Engine::Current().Service<DataFolder>().path;
    path = dir;
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    // A failure here isn't reported; it shows up when a file in the directory is opened.
    MakeDirectories(path);
}

bool MakeDirectories(const std::string& dir) {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    // create_directories returns false for a directory that already exists, so success is judged
    // by what is there afterwards.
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
        // Runs even when the size was right, because only a read of 0 bytes proves the end. A
        // 10-byte file fills its 10 bytes, the buffer grows to 4096, the next read gives 0 and the
        // final resize cuts it back to 10.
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

std::shared_ptr<const MappedFile> MappedFile::Open(const std::string& path, std::string* error) {
    auto fail = [&](const std::string& why) -> std::shared_ptr<const MappedFile> {
        if (error != nullptr) *error = path + ": " + why;
        return nullptr;
    };
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return fail(std::string("cannot open: ") + std::strerror(errno));
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return fail("not a regular file");
    }
    const auto size = static_cast<size_t>(st.st_size);
    void* data = nullptr;
    // mmap refuses a length of zero, so an empty file gives a valid object with a null pointer and
    // size 0, which the destructor then doesn't unmap.
    if (size > 0) {
        data = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
        if (data == MAP_FAILED) {
            // The message is built before close, which may overwrite errno.
            const std::string why = std::string("cannot map: ") + std::strerror(errno);
            ::close(fd);
            return fail(why);
        }
        // The pages are read ahead in the background; the first touch then finds them in memory.
        ::madvise(data, size, MADV_WILLNEED);
    }
    ::close(fd);  // the mapping holds the file
    return std::shared_ptr<const MappedFile>(new MappedFile(data, size));
}

MappedFile::~MappedFile() {
    if (data_ != nullptr) ::munmap(data_, size_);
}

bool WriteWholeFileAtomic(const std::string& path, const std::string& content, std::string* error) {
    return WriteWholeFileAtomic(path, content, FileAccess::Private, error);
}

// On failure the target keeps its earlier content, since only the final rename touches it.
bool WriteWholeFileAtomic(const std::string& path, const std::string& content, FileAccess access,
                          std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error != nullptr) *error = why;
        return false;
    };
    // Beside the target, because rename can't cross file systems.
    std::string tmp = path + kTemporaryMark + std::to_string(::getpid());
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return fail("cannot create " + tmp + ": " + std::strerror(errno));
    // NOTE: set whatever the umask: a generated resource is read by every user of the build.
    if (access == FileAccess::Shared) ::fchmod(fd, 0644);
    size_t done = 0;
    // write may take only part of the data, so the loop continues from the bytes already done.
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
    // The data must reach the disk before the rename; otherwise a power cut could leave the new
    // name on an incomplete file.
    if (::fsync(fd) != 0) {
        std::string why = std::string("cannot flush ") + tmp + ": " + std::strerror(errno);
        ::close(fd);
        ::unlink(tmp.c_str());
        return fail(why);
    }
    ::close(fd);
    // Leaves the temporary file behind, just as a process killed at this point would.
    if (g_failBeforeRename) return fail("interrupted before rename (test hook)");
    if (::rename(tmp.c_str(), path.c_str()) != 0) {
        std::string why = std::string("cannot rename ") + tmp + ": " + std::strerror(errno);
        ::unlink(tmp.c_str());
        return fail(why);
    }
    return true;
}

// An existing file at the destination is replaced; a move to another file system fails and leaves
// the source in place.
bool MoveFile(const std::string& from, const std::string& to, std::string* error) {
    if (g_failMove || ::rename(from.c_str(), to.c_str()) != 0) {
        if (error != nullptr)
            *error = std::string("cannot rename ") + from + ": " +
                     (g_failMove ? "refused (test hook)" : std::strerror(errno));
        return false;
    }
    return true;
}

// Returns the number of files removed, 0 when the directory can't be read.
int RemoveStaleTemporaryFiles(const std::string& dir) {
    int removed = 0;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
        if (!entry.is_regular_file(ec)) continue;
        const std::string name = entry.path().filename().string();
        const size_t mark = name.rfind(kTemporaryMark);
        if (mark == std::string::npos || mark == 0) continue;
        const std::string digits = name.substr(mark + std::strlen(kTemporaryMark));
        // Nine digits at most keep the value within a 32-bit pid; other endings belong to files
        // this code didn't name.
        if (digits.empty() || digits.size() > 9 ||
            digits.find_first_not_of("0123456789") != std::string::npos)
            continue;
        const pid_t pid = static_cast<pid_t>(std::stol(digits));
        // A writer still running (another tool on this folder) keeps its file.
        if (pid == ::getpid() || (::kill(pid, 0) == 0 || errno == EPERM)) continue;
        if (std::filesystem::remove(entry.path(), ec)) ++removed;
    }
    return removed;
}

DataDirectoryLock::DataDirectoryLock(const std::string& dir) {
    const std::string path = dir + "/game.lock";
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        error_ = "cannot open " + path + ": " + std::strerror(errno);
        return;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Only this error means that the lock is held; a second lock object in the same process
        // meets it too, as flock belongs to the open file and not to the process.
        heldElsewhere_ = errno == EWOULDBLOCK;
        error_ =
            heldElsewhere_ ? "another game uses " + dir : "cannot lock " + path + ": " + std::strerror(errno);
        ::close(fd);
        return;
    }
    fd_ = fd;
}

DataDirectoryLock::~DataDirectoryLock() {
    if (fd_ >= 0) ::close(fd_);  // closing the last descriptor releases the lock
}

void SetMoveFileFailForTesting(bool fail) {
    g_failMove = fail;
}

void SetAtomicWriteFailBeforeRename(bool fail) {
    g_failBeforeRename = fail;
}

}  // namespace platform
