#pragma once
// Files of the two storage roots: read-only resources (see resources.h) and the writable user
// data directory, where the saved record, the preferences and the log live.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

/// The user data directory of the running game (the current engine; created on first use).
/// Default: DefaultDataDirectory().
const std::string& DataDirectory();
/// Chooses the running game's data directory (the `--data-dir` flag, tests); creates it.
void SetDataDirectory(const std::string& dir);
/// $XDG_DATA_HOME/chain-puzzle, else ~/.local/share/chain-puzzle.
std::string DefaultDataDirectory();

bool FileExists(const std::string& path);
/// Whole content of a file, or nothing when it cannot be read.
std::optional<std::string> ReadWholeFile(const std::string& path);
/// A whole file mapped read-only into memory: opening it costs no read and no copy, its pages are
/// read when first touched. Files are replaced by rename (WriteWholeFileAtomic), so a mapping
/// keeps the content it was opened with.
class MappedFile {
  public:
    /// The mapped file, or nullptr (with the reason in `error`) when it cannot be opened or mapped.
    static std::shared_ptr<const MappedFile> Open(const std::string& path, std::string* error = nullptr);
    ~MappedFile();
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;
    std::string_view bytes() const { return {static_cast<const char*>(data_), size_}; }

  private:
    MappedFile(void* data, size_t size) : data_(data), size_(size) {}
    void* data_;
    size_t size_;
};
/// Replaces the file's whole content atomically: writes a temporary file in the same folder,
/// flushes it to disk and renames it over the old one. On failure the old file is untouched and
/// `error` (when given) says why.
bool WriteWholeFileAtomic(const std::string& path, const std::string& content, std::string* error = nullptr);
/// Who may read a written file: only this user (the player's data, the default) or everyone
/// (generated resources, mode 0644 whatever the umask).
enum class FileAccess { Private, Shared };
bool WriteWholeFileAtomic(const std::string& path, const std::string& content, FileAccess access,
                          std::string* error = nullptr);
/// Creates a folder and its parents; true when it exists afterwards.
bool MakeDirectories(const std::string& dir);

/// Renames `from` to `to` (same folder); false with the reason in `error` when it did not happen.
bool MoveFile(const std::string& from, const std::string& to, std::string* error = nullptr);

/// Removes the temporary files that a write killed before its rename left in `dir` (those of
/// WriteWholeFileAtomic whose writing process is gone); returns how many were removed.
int RemoveStaleTemporaryFiles(const std::string& dir);

/// One game per data directory: holds an exclusive lock on the file "game.lock" in the folder for
/// as long as it lives. The system releases it when the process ends, also by a crash or a kill.
class DataDirectoryLock {
  public:
    explicit DataDirectoryLock(const std::string& dir);
    ~DataDirectoryLock();
    DataDirectoryLock(const DataDirectoryLock&) = delete;
    DataDirectoryLock& operator=(const DataDirectoryLock&) = delete;
    /// The lock is ours.
    bool held() const { return fd_ >= 0; }
    /// Another process holds it (as opposed to a lock file that cannot be opened at all).
    bool heldElsewhere() const { return heldElsewhere_; }
    /// Why the lock is not held; empty when it is.
    const std::string& error() const { return error_; }

  private:
    int fd_ = -1;
    bool heldElsewhere_ = false;
    std::string error_;
};

/// Test hook: when set, MoveFile fails (as on a folder that refuses the rename).
void SetMoveFileFailForTesting(bool fail);

/// Test hook: when set, WriteWholeFileAtomic stops after writing the temporary file (as a crash
/// between the write and the rename would) and reports failure.
void SetAtomicWriteFailBeforeRename(bool fail);

}  // namespace platform
