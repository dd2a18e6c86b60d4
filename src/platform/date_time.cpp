/*
 * Turns tick counts into calendar dates, local or UTC time, a packed 64-bit number and text, and
 * back. Date parts go through day-count arithmetic relative to 1970 that kEpochDays shifts to year
 * 1. Each conversion between local time and UTC ends in ZoneAt, which asks the C library for the
 * offset at a UTC instant; a wall-clock time first needs OffsetAtLocal to find the offset that
 * fits it. Results that leave the valid range are clamped by the constructor, while FromParts,
 * FromBinary and Parse give nothing for bad input.
 */
#include "platform/date_time.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <mutex>

namespace platform {
namespace {

// Modulus for local times whose UTC ticks are negative: ToBinary adds it and FromBinary takes it
// off again. kMaxTicks is about 3.16e18 and this is about 4.61e18, so wrapped values cannot
// collide with ordinary ones.
constexpr std::int64_t kTicksCeiling = std::int64_t{1} << 62;
constexpr std::uint64_t kLocalBit = std::uint64_t{1} << 63;
constexpr std::uint64_t kUtcBit = std::uint64_t{1} << 62;
constexpr std::uint64_t kTicksMask = kUtcBit - 1;
// Days from 0001-01-01 to 1970-01-01.
constexpr std::int64_t kEpochDays = 719'162;

// Process-wide test clock read by Now() and UtcNow(); empty means the system clock is used.
std::optional<DateTime> g_nowForTesting;

// Days since 1970-01-01 of a civil date, and back (proleptic Gregorian calendar).
constexpr std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    // January and February count as months of the previous year, which puts the leap day at the
    // very end of the counted year.
    y -= m <= 2;
    // Division truncates toward zero, so negative years are shifted first to get the floor: -1
    // gives -400 / 400 = -1, and yoe stays within 0 to 399.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    // Day of a year that starts on 1 March. The fraction yields the days before each month: March
    // 2 / 5 = 0, April 155 / 5 = 31, May 308 / 5 = 61.
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // An era of 400 years has 146097 days, and 719468 days lie between 0000-03-01 and 1970-01-01.
    // For 1970-01-01, era is 4 and doe 135080, so 584388 + 135080 - 719468 = 0.
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

struct Civil {
    int year;
    int month;
    int day;
};

constexpr Civil CivilFromDays(std::int64_t z) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    // Takes the leap days out before dividing by 365. The last term matters on the final day of an
    // era alone: doe 146096 would otherwise give year 400 instead of 399.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t y = static_cast<std::int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Inverse of the month formula in DaysFromCivil: day 31 gives 157 / 153 = 1, which is April,
    // and the next line then gives day 1.
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    return Civil{static_cast<int>(y + (m <= 2)), static_cast<int>(m), static_cast<int>(d)};
}

constexpr bool IsLeap(int y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

constexpr int DaysInMonth(int y, int m) {
    constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month indexes the table directly, so it must be 1 to 12; FromParts tests that before it
    // calls this.
    return m == 2 && IsLeap(y) ? 29 : kDays[m - 1];
}

Civil CivilOf(std::int64_t ticks) {
    return CivilFromDays(ticks / DateTime::kTicksPerDay - kEpochDays);
}

// Seconds since 1970 of the instant `ticks` (floor), when the ticks count from 0001-01-01.
std::int64_t UnixSeconds(std::int64_t ticks) {
    std::int64_t t = ticks - DateTime::kUnixEpochTicks;
    std::int64_t s = t / DateTime::kTicksPerSecond;
    // Corrects truncation to a floor: one tick before 1970 divides to 0 with remainder -1 and must
    // count as second -1.
    if (t % DateTime::kTicksPerSecond < 0) --s;
    return s;
}

struct Zone {
    std::int64_t offset;  // seconds, truncated to whole minutes
    bool dst;
};

Zone ZoneAt(std::int64_t unixSeconds) {
    static std::once_flag once;
    // POSIX does not require localtime_r to set up the time zone from TZ, so tzset has to run
    // before the first conversion.
    std::call_once(once, [] { tzset(); });
    std::time_t t = static_cast<std::time_t>(unixSeconds);
    std::tm tm{};
    // An instant the C library cannot convert is treated as UTC without daylight saving.
    if (localtime_r(&t, &tm) == nullptr) return Zone{0, false};
    std::int64_t off = tm.tm_gmtoff;
    // The remainder has the sign of the offset, so both signs shrink toward zero: 33539 becomes
    // 33480 and -17762 becomes -17760.
    off -= off % 60;  // toward zero
    return Zone{off, tm.tm_isdst > 0};
}

// Offset that applies to a local wall-clock time given as seconds since 1970 read as if UTC. A time
// in a gap (clocks jumped forward) or in a repeated hour takes the standard-time offset.
std::int64_t OffsetAtLocal(std::int64_t localSeconds) {
    constexpr std::int64_t kDay = 86'400;
    // One probe on each side of the wanted time, so that a clock change near it shows up as two
    // different offsets.
    const Zone probes[2] = {ZoneAt(localSeconds - kDay), ZoneAt(localSeconds + kDay)};
    const Zone* valid[2] = {nullptr, nullptr};
    int count = 0;
    for (const Zone& z : probes) {
        if (count == 1 && valid[0]->offset == z.offset) continue;
        // An offset fits if the UTC instant it leads to really has that offset. Equal probes are
        // counted once by the line above.
        if (ZoneAt(localSeconds - z.offset).offset == z.offset) valid[count++] = &z;
    }
    if (count == 1) return valid[0]->offset;
    // Two fits mean a repeated hour, none means a gap. With +1 h in winter and +2 h in summer,
    // 02:30 in the skipped hour fits neither and 02:30 in the repeated hour fits both; either way
    // +1 h is returned. If daylight saving does not tell the probes apart, the earlier one wins.
    const Zone* pool = count == 2 ? valid[0] : &probes[0];
    const Zone* other = count == 2 ? valid[1] : &probes[1];
    if (pool->dst && !other->dst) return other->offset;
    return pool->offset;
}

std::int64_t OffsetTicksAtLocal(std::int64_t localTicks) {
    return OffsetAtLocal(UnixSeconds(localTicks)) * DateTime::kTicksPerSecond;
}

std::int64_t OffsetTicksAtUtc(std::int64_t utcTicks) {
    return LocalUtcOffsetAtUtc(UnixSeconds(utcTicks)) * DateTime::kTicksPerSecond;
}

DateTime AddScaled(const DateTime& t, double value, std::int64_t millisPerUnit) {
    if (std::isnan(value)) return t;
    // The added half makes the truncating cast below round half away from zero: 2.5 ms becomes 3.0
    // and gives 3, -2.5 ms gives -3.
    double millis = value * static_cast<double>(millisPerUnit) + (value >= 0 ? 0.5 : -0.5);
    constexpr double kLimit = static_cast<double>(DateTime::kMaxTicks / DateTime::kTicksPerMillisecond);
    // These limits also keep infinite and huge values away from the integer cast, which is
    // undefined outside the 64-bit range. NaN would pass both comparisons, hence the earlier test.
    if (millis > kLimit) return DateTime(DateTime::kMaxTicks, t.Kind());
    if (millis < -kLimit) return DateTime(0, t.Kind());
    return t.AddTicks(static_cast<std::int64_t>(millis) * DateTime::kTicksPerMillisecond);
}

// Reads exactly `count` digits, without sign or spaces. On failure neither `pos` nor `out`
// changes.
bool ReadDigits(std::string_view text, std::size_t& pos, std::size_t count, int* out) {
    if (pos + count > text.size()) return false;
    int v = 0;
    for (std::size_t i = 0; i < count; ++i) {
        char c = text[pos + i];
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
    }
    pos += count;
    *out = v;
    return true;
}

}  // namespace

std::int64_t LocalUtcOffsetAtUtc(std::int64_t unixSeconds) {
    return ZoneAt(unixSeconds).offset;
}

std::optional<DateTime> DateTime::FromParts(int year, int month, int day, int hour, int minute, int second,
                                            DateTimeKind kind) {
    // The order of the tests matters: DaysInMonth is reached once year and month are known to be
    // in range. A leap second (60) is refused.
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month) ||
        hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59) {
        return std::nullopt;
    }
    std::int64_t days =
        DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) + kEpochDays;
    return DateTime(
        days * kTicksPerDay + hour * kTicksPerHour + minute * kTicksPerMinute + second * kTicksPerSecond,
        kind);
}

DateTime DateTime::UtcNow() {
    if (g_nowForTesting) return g_nowForTesting->ToUniversalTime();
    auto since = std::chrono::system_clock::now().time_since_epoch();
    auto ticks = std::chrono::duration_cast<std::chrono::nanoseconds>(since).count() / 100;
    return DateTime(kUnixEpochTicks + ticks, DateTimeKind::Utc);
}

DateTime DateTime::Now() {
    if (g_nowForTesting) {
        if (g_nowForTesting->Kind() == DateTimeKind::Utc) return g_nowForTesting->ToLocalTime();
        // Relabels the time without moving it; ToLocalTime would treat an unspecified time as UTC
        // and shift it.
        return SpecifyKind(*g_nowForTesting, DateTimeKind::Local);
    }
    return UtcNow().ToLocalTime();
}

void DateTime::SetNowForTesting(std::optional<DateTime> now) {
    g_nowForTesting = now;
}

int DateTime::Year() const {
    return CivilOf(ticks_).year;
}
int DateTime::Month() const {
    return CivilOf(ticks_).month;
}
int DateTime::Day() const {
    return CivilOf(ticks_).day;
}

DateTime DateTime::AddTicks(std::int64_t ticks) const {
    // Compares before adding, so a large positive amount cannot overflow the sum.
    if (ticks > 0 && ticks_ > kMaxTicks - ticks) return DateTime(kMaxTicks, kind_);
    if (ticks < 0 && ticks_ < -ticks) return DateTime(0, kind_);
    return DateTime(ticks_ + ticks, kind_);
}

DateTime DateTime::AddSeconds(double seconds) const {
    return AddScaled(*this, seconds, 1'000);
}
DateTime DateTime::AddMinutes(double minutes) const {
    return AddScaled(*this, minutes, 60'000);
}
DateTime DateTime::AddHours(double hours) const {
    return AddScaled(*this, hours, 3'600'000);
}
DateTime DateTime::AddDays(double days) const {
    return AddScaled(*this, days, 86'400'000);
}

DateTime DateTime::ToLocalTime() const {
    if (kind_ == DateTimeKind::Local) return *this;
    std::int64_t local = ticks_ + OffsetTicksAtUtc(ticks_);
    return DateTime(local, DateTimeKind::Local);  // clamped at the ends of the range
}

DateTime DateTime::ToUniversalTime() const {
    if (kind_ == DateTimeKind::Utc) return *this;
    // A wall-clock time in a repeated hour is read as standard time, so a UTC instant in the
    // daylight-saving half does not survive a round trip: 00:30 UTC shown as 02:30 at +2 h comes
    // back as 01:30 UTC.
    return DateTime(ticks_ - OffsetTicksAtLocal(ticks_), DateTimeKind::Utc);
}

std::int64_t DateTime::UtcOffsetTicks() const {
    return kind_ == DateTimeKind::Utc ? OffsetTicksAtUtc(ticks_) : OffsetTicksAtLocal(ticks_);
}

std::int64_t DateTime::ToBinary() const {
    if (kind_ == DateTimeKind::Local) {
        // Plain subtraction instead of ToUniversalTime, whose clamping would lose negative values.
        // Midnight of 0001-01-01 at +01:00 gives -36,000,000,000 and is stored as 2^62 minus that
        // amount.
        std::int64_t stored = ticks_ - OffsetTicksAtLocal(ticks_);
        if (stored < 0) stored += kTicksCeiling;  // times before 0001-01-01 UTC wrap to the top
        return static_cast<std::int64_t>(static_cast<std::uint64_t>(stored) | kLocalBit);
    }
    std::uint64_t bits = static_cast<std::uint64_t>(ticks_);
    if (kind_ == DateTimeKind::Utc) bits |= kUtcBit;
    return static_cast<std::int64_t>(bits);
}

std::optional<DateTime> DateTime::FromBinary(std::int64_t binary) {
    const auto bits = static_cast<std::uint64_t>(binary);
    std::int64_t ticks = static_cast<std::int64_t>(bits & kTicksMask);
    // The local bit is tested first, so a value with both kind bits set is read as local.
    if ((bits & kLocalBit) != 0) {
        // The last day below 2^62 holds the wrapped negative values from ToBinary.
        if (ticks > kTicksCeiling - kTicksPerDay) ticks -= kTicksCeiling;
        std::int64_t offset = 0;
        // Outside the range there is no UTC time to look up, so the offset at the nearest end of
        // the range is used.
        if (ticks < 0) {
            offset = OffsetTicksAtLocal(0);
        } else if (ticks > kMaxTicks) {
            offset = OffsetTicksAtLocal(kMaxTicks);
        } else {
            offset = OffsetTicksAtUtc(ticks);
        }
        ticks += offset;
        // Can happen when the zone differs from the one at storing: midnight stored at +09:00 and
        // read at +01:00 gives -8 h, which becomes 16:00.
        if (ticks < 0) ticks += kTicksPerDay;
        if (ticks < 0 || ticks > kMaxTicks) return std::nullopt;
        return DateTime(ticks, DateTimeKind::Local);
    }
    if (ticks > kMaxTicks) return std::nullopt;
    return DateTime(ticks, (bits & kUtcBit) != 0 ? DateTimeKind::Utc : DateTimeKind::Unspecified);
}

std::string DateTime::ToBinaryText() const {
    return std::to_string(ToBinary());
}

std::optional<DateTime> DateTime::FromBinaryText(std::string_view text) {
    std::int64_t value = 0;
    const char* first = text.data();
    const char* last = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(first, last, value);
    // Overflow sets `ec`, and trailing characters leave `ptr` short of the end. A leading '+' or
    // space is refused by from_chars itself.
    if (text.empty() || ec != std::errc() || ptr != last) return std::nullopt;
    return FromBinary(value);
}

std::string DateTime::ToString() const {
    Civil c = CivilOf(ticks_);
    char buf[80];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", c.year, c.month, c.day, Hour(), Minute(),
                  Second());
    return buf;
}

std::optional<DateTime> DateTime::Parse(std::string_view text, DateTimeKind kind) {
    std::size_t pos = 0;
    int y = 0;
    int mo = 0;
    int d = 0;
    int h = 0;
    int mi = 0;
    int s = 0;
    // Consumes one character if it is `a` or `b` and otherwise leaves `pos` alone, which lets the
    // callers treat a separator as optional.
    auto sep = [&](char a, char b) {
        if (pos < text.size() && (text[pos] == a || text[pos] == b)) {
            ++pos;
            return true;
        }
        return false;
    };
    if (!ReadDigits(text, pos, 4, &y)) return std::nullopt;
    char dateSep = pos < text.size() ? text[pos] : '\0';
    // The second separator must equal the first, so "2024-05/06" is refused.
    if ((dateSep != '-' && dateSep != '/') || !sep(dateSep, dateSep) || !ReadDigits(text, pos, 2, &mo) ||
        !sep(dateSep, dateSep) || !ReadDigits(text, pos, 2, &d)) {
        return std::nullopt;
    }
    std::int64_t fraction = 0;
    if (pos < text.size()) {
        if (!sep(' ', 'T') || !ReadDigits(text, pos, 2, &h) || !sep(':', ':') ||
            !ReadDigits(text, pos, 2, &mi))
            return std::nullopt;
        if (sep(':', ':')) {
            if (!ReadDigits(text, pos, 2, &s)) return std::nullopt;
            if (sep('.', '.')) {
                // Each digit is worth a tenth of the one before: ".25" gives 2 * 1,000,000 + 5 *
                // 100,000 = 2,500,000 ticks. An eighth digit stays unread and fails the
                // end-of-text test below.
                std::int64_t scale = kTicksPerSecond;
                std::size_t digits = 0;
                while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9' && digits < 7) {
                    scale /= 10;
                    fraction += (text[pos] - '0') * scale;
                    ++pos;
                    ++digits;
                }
                if (digits == 0) return std::nullopt;
            }
        }
        if (pos != text.size()) return std::nullopt;
    }
    auto t = FromParts(y, mo, d, h, mi, s, kind);
    if (!t) return std::nullopt;
    // At most 9,999,999 ticks are added, so the fraction cannot carry into the next second.
    return t->AddTicks(fraction);
}

}  // namespace platform
