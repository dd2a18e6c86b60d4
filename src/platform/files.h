#pragma once
// Files of the two storage roots: read-only resources (see resources.h) and the writable user
// data directory, where the saved record, the preferences and the log live.
#include <optional>
#include <string>

namespace platform {

/// The user data directory in use (created on first use). Default: $XDG_DATA_HOME/chain-puzzle,
/// else ~/.local/share/chain-puzzle.
const std::string& DataDirectory();
/// Chooses the data directory (the `--data-dir` flag, tests); creates it.
void SetDataDirectory(const std::string& dir);

bool FileExists(const std::string& path);
/// Whole content of a file, or nothing when it cannot be read.
std::optional<std::string> ReadWholeFile(const std::string& path);
/// Replaces the file's whole content atomically: writes a temporary file in the same folder,
/// flushes it to disk and renames it over the old one. On failure the old file is untouched and
/// `error` (when given) says why.
bool WriteWholeFileAtomic(const std::string& path, const std::string& content, std::string* error = nullptr);
/// Creates a folder and its parents; true when it exists afterwards.
bool MakeDirectories(const std::string& dir);

/// Test hook: when set, WriteWholeFileAtomic stops after writing the temporary file (as a crash
/// between the write and the rename would) and reports failure.
void SetAtomicWriteFailBeforeRename(bool fail);

}  // namespace platform
