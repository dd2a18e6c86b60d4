#pragma once
// A calendar date and time of day as the saved record and the preferences keep it: ticks of 100 ns
// since 0001-01-01 00:00:00 with a kind (unspecified, UTC or local), its signed 64-bit binary form
// and the decimal text of that form. Local times are converted through the system time-zone
// database (the TZ variable applies).
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

enum class DateTimeKind : std::uint8_t { Unspecified = 0, Utc = 1, Local = 2 };

class DateTime {
  public:
    static constexpr std::int64_t kTicksPerMillisecond = 10'000;
    static constexpr std::int64_t kTicksPerSecond = 1'000 * kTicksPerMillisecond;
    static constexpr std::int64_t kTicksPerMinute = 60 * kTicksPerSecond;
    static constexpr std::int64_t kTicksPerHour = 60 * kTicksPerMinute;
    static constexpr std::int64_t kTicksPerDay = 24 * kTicksPerHour;
    /// 9999-12-31 23:59:59.9999999.
    static constexpr std::int64_t kMaxTicks = 3'155'378'975'999'999'999;
    /// 1970-01-01 00:00:00.
    static constexpr std::int64_t kUnixEpochTicks = 621'355'968'000'000'000;

    /// The minimum date-time (0001-01-01 00:00:00, unspecified kind): "never" in stored texts.
    constexpr DateTime() = default;
    /// `ticks` is clamped to the valid range.
    constexpr DateTime(std::int64_t ticks, DateTimeKind kind)
        : ticks_(ticks < 0           ? 0
                 : ticks > kMaxTicks ? kMaxTicks
                                     : ticks),
          kind_(kind) {}

    /// A date and time of day; nothing when a part is out of range (month 13, February 30, ...).
    static std::optional<DateTime> FromParts(int year, int month, int day, int hour = 0, int minute = 0,
                                             int second = 0, DateTimeKind kind = DateTimeKind::Unspecified);
    static constexpr DateTime MinValue() { return DateTime(); }
    static constexpr DateTime MaxValue() { return DateTime(kMaxTicks, DateTimeKind::Unspecified); }

    /// The device's local clock, kind local.
    static DateTime Now();
    /// The device's clock in UTC.
    static DateTime UtcNow();
    /// Test hook: while set, Now() returns this time as local (a UTC time is converted; others are
    /// taken as local wall-clock time) and UtcNow() its UTC equivalent.
    static void SetNowForTesting(std::optional<DateTime> now);

    std::int64_t Ticks() const { return ticks_; }
    DateTimeKind Kind() const { return kind_; }
    static DateTime SpecifyKind(DateTime value, DateTimeKind kind) { return DateTime(value.ticks_, kind); }

    int Year() const;
    int Month() const;
    int Day() const;
    int Hour() const { return static_cast<int>(ticks_ / kTicksPerHour % 24); }
    int Minute() const { return static_cast<int>(ticks_ / kTicksPerMinute % 60); }
    int Second() const { return static_cast<int>(ticks_ / kTicksPerSecond % 60); }
    int Millisecond() const { return static_cast<int>(ticks_ / kTicksPerMillisecond % 1000); }
    /// 0 = Sunday ... 6 = Saturday.
    int DayOfWeek() const { return static_cast<int>((ticks_ / kTicksPerDay + 1) % 7); }
    /// Midnight of the same day, same kind.
    DateTime Date() const { return DateTime(ticks_ - ticks_ % kTicksPerDay, kind_); }

    /// Results are clamped to the valid range.
    DateTime AddTicks(std::int64_t ticks) const;
    /// NOTE: fractional amounts are rounded to whole milliseconds (half away from zero), as the
    /// stored times of the game always were.
    DateTime AddSeconds(double seconds) const;
    DateTime AddMinutes(double minutes) const;
    DateTime AddHours(double hours) const;
    DateTime AddDays(double days) const;

    /// (this - earlier): plain tick difference, whatever the kinds.
    std::int64_t TicksSince(DateTime earlier) const { return ticks_ - earlier.ticks_; }
    double SecondsSince(DateTime earlier) const {
        return static_cast<double>(TicksSince(earlier)) / static_cast<double>(kTicksPerSecond);
    }

    /// Local time of this instant (an unspecified time counts as UTC). Local stays as it is.
    DateTime ToLocalTime() const;
    /// UTC of this instant (an unspecified time counts as local). UTC stays as it is.
    DateTime ToUniversalTime() const;

    /// Offset of local time from UTC (local minus UTC) that applies to this time: at this wall-clock
    /// time for a local or unspecified time, at this instant for a UTC time.
    std::int64_t UtcOffsetTicks() const;

    /// The signed 64-bit binary form: ticks in bits 0-61, kind in bits 62-63 (bit 62 UTC, bit 63
    /// local). A local time is stored as its UTC ticks with bit 63 set.
    std::int64_t ToBinary() const;
    /// Nothing when the ticks are out of range.
    static std::optional<DateTime> FromBinary(std::int64_t binary);
    /// Decimal text of the binary form ("0" for the minimum date-time).
    std::string ToBinaryText() const;
    /// Reads a decimal binary form (optional '-', digits); local times come back as local times.
    static std::optional<DateTime> FromBinaryText(std::string_view text);

    /// "yyyy-MM-dd HH:mm:ss".
    std::string ToString() const;
    /// Reads "yyyy-MM-dd HH:mm:ss" ('/' for '-' and 'T' for the space allowed; seconds, and the time
    /// of day, optional; a fraction of up to 7 digits allowed after the seconds).
    static std::optional<DateTime> Parse(std::string_view text, DateTimeKind kind);

    /// Comparison by ticks only, whatever the kinds.
    friend bool operator==(const DateTime& a, const DateTime& b) { return a.ticks_ == b.ticks_; }
    friend std::strong_ordering operator<=>(const DateTime& a, const DateTime& b) {
        return a.ticks_ <=> b.ticks_;
    }

  private:
    std::int64_t ticks_ = 0;
    DateTimeKind kind_ = DateTimeKind::Unspecified;
};

/// Offset of local time from UTC, in seconds, at a UTC instant given in seconds since 1970.
/// NOTE: truncated to whole minutes, as the binary forms stored by the game expect (old local mean
/// times such as +09:18:59 count as +09:18).
std::int64_t LocalUtcOffsetAtUtc(std::int64_t unixSeconds);

}  // namespace platform
