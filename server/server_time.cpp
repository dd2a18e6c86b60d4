/*
 * Converts between time points and local calendar text. Outgoing times go through LocalTm and
 * Format; incoming text is checked for its exact layout, then against the calendar, and comes back
 * in one fixed-width form. No state is kept between calls, and localtime_r fills the caller's own
 * struct, so threads do not overwrite each other's result.
 */
#include "server/server_time.h"

#include <cstdio>
#include <ctime>

namespace server {
namespace {

std::tm LocalTm(std::chrono::system_clock::time_point t) {
    std::time_t secs = std::chrono::system_clock::to_time_t(t);
    std::tm tm{};
    localtime_r(&secs, &tm);
    return tm;
}

std::string Format(const std::tm& tm, bool withTime) {
    char buf[96];
    if (withTime)
        std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1,
                      tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
    else
        std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
    return buf;
}

bool IsLeap(int y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

bool ValidDate(int y, int m, int d) {
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (y < 1970 || y > 9999 || m < 1 || m > 12 || d < 1) return false;
    // February gains a day in leap years: 2024 allows 29, while 2100 allows 28 because it divides
    // by 100 but not by 400.
    int max = kDays[m - 1] + (m == 2 && IsLeap(y) ? 1 : 0);
    return d <= max;
}

/// Reads exactly `n` digits at `pos`.
bool Digits(const std::string& s, size_t pos, size_t n, int* out) {
    if (pos + n > s.size()) return false;
    int v = 0;
    for (size_t i = pos; i < pos + n; ++i) {
        if (s[i] < '0' || s[i] > '9') return false;
        v = v * 10 + (s[i] - '0');
    }
    *out = v;
    return true;
}

}  // namespace

std::string LocalDateTimeText(std::chrono::system_clock::time_point t) {
    return Format(LocalTm(t), true);
}

std::string LocalDayText(std::chrono::system_clock::time_point t, int dayOffset) {
    std::tm tm = LocalTm(t);
    if (dayOffset != 0) {
        // Noon keeps the calendar step clear of daylight-saving shifts.
        tm.tm_mday += dayOffset;
        tm.tm_hour = 12;
        tm.tm_min = tm.tm_sec = 0;
        // Makes mktime work out daylight saving for the moved date instead of keeping the setting
        // of the original one.
        tm.tm_isdst = -1;
        // mktime normalizes a day outside the month, so one day back from 1 March is day 0, which
        // becomes the last day of February.
        std::time_t moved = std::mktime(&tm);
        localtime_r(&moved, &tm);
    }
    return Format(tm, false);
}

std::optional<std::string> NormalizeDay(const std::string& text) {
    int y, m, d;
    // The length test runs first and keeps the fixed positions after it in range.
    if (text.size() != 10 || !Digits(text, 0, 4, &y) || text[4] != '-' || !Digits(text, 5, 2, &m) ||
        text[7] != '-' || !Digits(text, 8, 2, &d) || !ValidDate(y, m, d))
        return std::nullopt;
    return text;
}

std::optional<std::string> NormalizeDateTime(const std::string& text) {
    // A text shorter than 10 characters gives a shorter piece, which NormalizeDay refuses, so the
    // indexing below is not reached.
    auto day = NormalizeDay(text.substr(0, 10));
    if (!day) return std::nullopt;
    if (text.size() == 10) return *day + " 00:00:00";
    int h, mi, s = 0;
    if (text.size() != 16 && text.size() != 19) return std::nullopt;
    if (text[10] != ' ' || !Digits(text, 11, 2, &h) || text[13] != ':' || !Digits(text, 14, 2, &mi))
        return std::nullopt;
    // Without seconds `s` stays 0: "2024-05-01 09:30" becomes "2024-05-01 09:30:00".
    if (text.size() == 19 && (text[16] != ':' || !Digits(text, 17, 2, &s))) return std::nullopt;
    if (h > 23 || mi > 59 || s > 59) return std::nullopt;
    char buf[48];
    std::snprintf(buf, sizeof buf, " %02d:%02d:%02d", h, mi, s);
    return *day + buf;
}

int64_t EpochMs(std::chrono::system_clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
}

}  // namespace server
