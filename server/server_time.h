#pragma once
// The server's clock: its local time zone decides "today" and "yesterday"; date-times travel and
// are stored as local text "YYYY-MM-DD HH:MM:SS".
#include <chrono>
#include <functional>
#include <optional>
#include <string>

namespace server {

using Clock = std::function<std::chrono::system_clock::time_point()>;

/// "YYYY-MM-DD HH:MM:SS" in the local time zone.
std::string LocalDateTimeText(std::chrono::system_clock::time_point t);
/// "YYYY-MM-DD" of the local date, moved by `dayOffset` calendar days (-1 = yesterday).
std::string LocalDayText(std::chrono::system_clock::time_point t, int dayOffset = 0);
/// Reads "YYYY-MM-DD HH:MM:SS", "YYYY-MM-DD HH:MM" or "YYYY-MM-DD" (midnight) as a local date-time
/// and gives it back in the full text form; nothing when the text is not a real date-time.
std::optional<std::string> NormalizeDateTime(const std::string& text);
/// Reads "YYYY-MM-DD" (a real date); nothing otherwise.
std::optional<std::string> NormalizeDay(const std::string& text);
/// Milliseconds since the epoch.
int64_t EpochMs(std::chrono::system_clock::time_point t);

}  // namespace server
