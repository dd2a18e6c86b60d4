#pragma once
// The game's plain-text log: one line per message, to standard error and, with a time stamp, to
// "game.log" in the data directory once that is known. Tests capture it to check exact texts.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

/// Writes one line to the log.
void Log(std::string_view line);

/// Size from which the log file is rotated: it becomes "<file>.1" (replacing the older one) and a
/// new file is started.
inline constexpr long kLogRotateBytes = 1024 * 1024;

/// Sends the log also to this file (appended, each line after a local time stamp
/// "2026-12-24 18:40:01.123"), starting with `firstLine` when given (the run's header; the file
/// only). An empty path stops writing to a file.
void SetLogFile(const std::string& path, std::string_view firstLine = {});

/// Silences standard error (the file and captures still receive every line).
void SetLogQuiet(bool quiet);
/// Milliseconds since this process started (as the system counts it, in steps of its clock tick),
/// for the start-up figures in the log; negative when the system does not say.
double MillisecondsSinceProcessStart();

/// Collects every logged line while it lives; for tests.
class LogCapture {
  public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    const std::vector<std::string>& lines() const { return lines_; }
    bool Contains(std::string_view text) const;
    int Count(std::string_view text) const;
    void Clear() { lines_.clear(); }

  private:
    friend void Log(std::string_view line);
    std::vector<std::string> lines_;
    LogCapture* previous_ = nullptr;
};

}  // namespace platform
