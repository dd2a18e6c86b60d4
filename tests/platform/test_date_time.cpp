/*
 * Tests DateTime for binary text, zone conversion, calendar arithmetic, parsing and the
 * replaceable clock. Expected values come from a JSON vector file, read under the zone each block
 * names, and from hand-picked dates. The time zone and the test clock outlive a single call, so
 * ZoneScope restores the zone on leaving a scope and the clock test resets the clock itself. Local
 * values need the zone in place before they are converted.
 */
#include "platform/date_time.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <nlohmann/json.hpp>

#include "platform/files.h"

namespace {

using platform::DateTime;
using platform::DateTimeKind;

nlohmann::json LoadVectorFile(const std::string& name) {
    const std::string path = std::string(GAME_VECTORS_DIR) + "/" + name;
    auto text = platform::ReadWholeFile(path);
    if (!text) {
        ADD_FAILURE() << "reference vector file missing: " << path << " (set GAME_VECTORS_DIR)";
        return nlohmann::json::object();
    }
    return nlohmann::json::parse(*text);
}

// Runs the test body under a given zone and puts the previous one back.
class ZoneScope {
  public:
    explicit ZoneScope(const char* tz) {
        // The old value is copied into a string before setenv runs, because the pointer from
        // getenv may not survive a change to the environment.
        if (const char* old = std::getenv("TZ")) old_ = old;
        ::setenv("TZ", tz, 1);
        ::tzset();
    }
    ~ZoneScope() {
        if (old_.empty()) {
            ::unsetenv("TZ");
        } else {
            ::setenv("TZ", old_.c_str(), 1);
        }
        ::tzset();
    }

  private:
    std::string old_;
};

// Ticks are held as JSON strings and parsed as 64-bit integers. A 2026 date is about 6.4e17 ticks,
// past the 2^53 up to which a double holds every integer. Text that is not a number throws.
std::int64_t Ticks(const nlohmann::json& v) {
    return std::stoll(v.get<std::string>());
}

// Any other name, a misspelt one included, gives Unspecified.
DateTimeKind KindOf(const std::string& name) {
    if (name == "Local") return DateTimeKind::Local;
    if (name == "Utc") return DateTimeKind::Utc;
    return DateTimeKind::Unspecified;
}

// "yyyy-MM-dd HH:mm:ss.fffffff" of a date-time.
std::string FullText(const DateTime& t) {
    // ToString stops at whole seconds, so the remainder is added as seven zero-padded digits:
    // 5000000 leftover ticks give ".5000000". That is eight characters plus the terminator, well
    // inside the buffer.
    char frac[16];
    std::snprintf(frac, sizeof frac, ".%07lld",
                  static_cast<long long>(t.Ticks() % DateTime::kTicksPerSecond));
    return t.ToString() + frac;
}

// The sign is printed once and both parts use the absolute value; otherwise -210 minutes would
// show a second minus sign instead of "-03:30". Seconds of an offset are dropped, as the division
// truncates.
std::string OffsetText(std::int64_t ticks) {
    const std::int64_t minutes = ticks / DateTime::kTicksPerMinute;
    char buf[16];
    std::snprintf(buf, sizeof buf, "%c%02lld:%02lld", minutes < 0 ? '-' : '+', std::llabs(minutes) / 60,
                  std::llabs(minutes) % 60);
    return buf;
}

TEST(DateTime, BinaryFormsMatchTheTokyoVectors) {
    const auto v = LoadVectorFile("datetime.json");
    ASSERT_TRUE(v.contains("blocks")) << "datetime.json";
    for (const auto& block : v["blocks"]) {
        // The named object lives until the end of this pass of the loop, so the zone is restored
        // before the next block sets its own.
        ZoneScope zone(block["env_TZ"].get<std::string>().c_str());
        for (const auto& c : block["cases"]) {
            const std::string label = c["label"];
            const DateTime t(Ticks(c["ticks"]), KindOf(c["kind"]));
            EXPECT_EQ(FullText(t), c["text"].get<std::string>()) << label << ": text";
            EXPECT_EQ(t.ToBinaryText(), c["to_binary"].get<std::string>()) << label << ": binary form";
            const DateTime utc = t.ToUniversalTime();
            EXPECT_EQ(FullText(utc), c["to_universal_text"].get<std::string>()) << label << ": to UTC";
            // The offset is optional in the vectors and is compared only where given.
            if (c.contains("local_utc_offset")) {
                EXPECT_EQ(OffsetText(t.UtcOffsetTicks()), c["local_utc_offset"].get<std::string>())
                    << label << ": offset";
            }
            // Reading back has its own expected ticks, kind and text instead of reusing the input,
            // so the vectors can describe a value that changes on the round trip.
            auto back = DateTime::FromBinaryText(c["to_binary"].get<std::string>());
            ASSERT_TRUE(back.has_value()) << label << ": read back";
            EXPECT_EQ(back->Ticks(), Ticks(c["from_binary_ticks"])) << label << ": ticks read back";
            EXPECT_EQ(back->Kind(), KindOf(c["from_binary_kind"])) << label << ": kind read back";
            EXPECT_EQ(FullText(*back), c["from_binary_text"].get<std::string>())
                << label << ": text read back";
        }
        // Every block must have this array, even an empty one, because the json is const and a
        // missing key is not created.
        for (const auto& c : block["from_binary"]) {
            const std::string label = c["label"];
            auto t = DateTime::FromBinaryText(c["binary"].get<std::string>());
            ASSERT_TRUE(t.has_value()) << label;
            EXPECT_EQ(t->Ticks(), Ticks(c["from_binary_ticks"])) << label;
            EXPECT_EQ(t->Kind(), KindOf(c["from_binary_kind"])) << label;
            EXPECT_EQ(FullText(*t), c["from_binary_text"].get<std::string>()) << label;
        }
    }
}

TEST(DateTime, LocalTimesInAGapOrARepeatedHourTakeStandardTime) {
    ZoneScope zone("America/New_York");
    // New York is UTC-5 in winter and UTC-4 in summer, so noon becomes 17:00 or 16:00. 02:30 on 8
    // March is skipped by the clock change and 01:30 on 1 November occurs twice; both use the
    // standard offset of five hours, giving 07:30 and 06:30. The daylight reading of 01:30 would
    // be 05:30.
    struct Case {
        const char* name;
        DateTime local;
        const char* utc;
    } cases[] = {
        {"winter", *DateTime::FromParts(2026, 1, 15, 12, 0, 0, DateTimeKind::Local), "2026-01-15 17:00:00"},
        {"summer", *DateTime::FromParts(2026, 7, 15, 12, 0, 0, DateTimeKind::Local), "2026-07-15 16:00:00"},
        {"gap 02:30", *DateTime::FromParts(2026, 3, 8, 2, 30, 0, DateTimeKind::Local), "2026-03-08 07:30:00"},
        {"repeated 01:30", *DateTime::FromParts(2026, 11, 1, 1, 30, 0, DateTimeKind::Local),
         "2026-11-01 06:30:00"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.local.ToUniversalTime().ToString(), c.utc) << c.name;
        // Only the kind is checked after the binary round trip; the ticks are not compared here.
        auto back = DateTime::FromBinary(c.local.ToBinary());
        ASSERT_TRUE(back.has_value()) << c.name;
        EXPECT_EQ(back->Kind(), DateTimeKind::Local) << c.name;
    }
    // UTC instants on both sides of the autumn change map to the two readings of 01:30.
    auto first = DateTime::FromParts(2026, 11, 1, 5, 30, 0, DateTimeKind::Utc)->ToLocalTime();
    // 05:30 less four hours and 06:30 less five hours both read 01:30. ToString shows no offset,
    // so the two texts are equal although the instants are an hour apart.
    auto second = DateTime::FromParts(2026, 11, 1, 6, 30, 0, DateTimeKind::Utc)->ToLocalTime();
    EXPECT_EQ(first.ToString(), "2026-11-01 01:30:00") << "daylight reading";
    EXPECT_EQ(second.ToString(), "2026-11-01 01:30:00") << "standard reading";
}

TEST(DateTime, ZeroTextIsTheMinimumAndBadTextsAreRefused) {
    auto never = DateTime::FromBinaryText("0");
    ASSERT_TRUE(never.has_value()) << "\"0\"";
    EXPECT_EQ(*never, DateTime::MinValue()) << "\"0\" is never";
    EXPECT_EQ(never->Kind(), DateTimeKind::Unspecified) << "\"0\" kind";
    EXPECT_EQ(DateTime().ToBinaryText(), "0") << "minimum writes \"0\"";
    // Surrounding spaces, double signs and trailing letters are refused, not skipped. The
    // twenty-digit number overflows 64 bits, while 4611686018427387903 is 2^62 - 1, which fits and
    // must be refused for its value.
    for (const char* bad :
         {"", " 0", "0 ", "+-1", "abc", "12a", "99999999999999999999", "4611686018427387903"})
        EXPECT_FALSE(DateTime::FromBinaryText(bad).has_value()) << "must refuse \"" << bad << "\"";
}

TEST(DateTime, CalendarPartsAndArithmetic) {
    ZoneScope zone("Asia/Tokyo");
    auto t = DateTime::FromParts(2026, 12, 23, 8, 15, 30, DateTimeKind::Local);
    ASSERT_TRUE(t.has_value()) << "valid date";
    EXPECT_EQ(t->Year(), 2026) << "year";
    EXPECT_EQ(t->Month(), 12) << "month";
    EXPECT_EQ(t->Day(), 23) << "day";
    EXPECT_EQ(t->Hour(), 8) << "hour";
    EXPECT_EQ(t->Minute(), 15) << "minute";
    EXPECT_EQ(t->Second(), 30) << "second";
    // Together with the next check this fixes the numbering: Monday is 1 and Wednesday 3.
    EXPECT_EQ(t->DayOfWeek(), 3) << "2026-12-23 is a Wednesday";
    EXPECT_EQ(DateTime::MinValue().DayOfWeek(), 1) << "0001-01-01 is a Monday";
    EXPECT_EQ(t->AddDays(9).ToString(), "2027-01-01 08:15:30") << "across the year";
    // -30.0004 s is -30000.4 ms, which rounds to -30000 ms and lands exactly on 08:15:00. Below,
    // 0.6 ms rounds up to 1.
    EXPECT_EQ(t->AddSeconds(-30.0004).ToString(), "2026-12-23 08:15:00") << "rounded to milliseconds";
    EXPECT_EQ(t->AddSeconds(0.0006).Millisecond(), 1) << "half a millisecond and more rounds up";
    EXPECT_EQ(t->AddDays(1).SecondsSince(*t), 86400.0) << "difference in seconds";
    EXPECT_EQ(t->Date().ToString(), "2026-12-23 00:00:00") << "midnight";
    // Arithmetic past either end stays at the limit instead of wrapping or failing.
    EXPECT_EQ(DateTime::MinValue().AddSeconds(-1), DateTime::MinValue()) << "clamped at the minimum";
    EXPECT_EQ(DateTime::MaxValue().AddDays(1), DateTime::MaxValue()) << "clamped at the maximum";
    EXPECT_EQ(DateTime::FromParts(2024, 2, 29)->Day(), 29) << "leap day";
    // FromParts returns empty for an impossible date and does not roll it over: 29 February in a
    // common year, month 13, year 0 and 31 April.
    for (auto [y, m, d] : {std::tuple{2026, 2, 29}, {2026, 13, 1}, {0, 1, 1}, {2026, 4, 31}})
        EXPECT_FALSE(DateTime::FromParts(y, m, d).has_value()) << y << "-" << m << "-" << d;
}

TEST(DateTime, ParseReadsTheUsualTexts) {
    // Date separators may be dashes or slashes, the time may follow a space or a T, and seconds or
    // the whole time may be left out, counting as zero. The fraction is kept in the value but cut
    // from the text, so 30.5 shows as 30.
    const std::pair<const char*, const char*> good[] = {
        {"2026-12-23 08:15:30", "2026-12-23 08:15:30"},   {"2026/12/23 08:15:30", "2026-12-23 08:15:30"},
        {"2026-12-23T08:15", "2026-12-23 08:15:00"},      {"2026-12-23", "2026-12-23 00:00:00"},
        {"2026-12-23 08:15:30.5", "2026-12-23 08:15:30"},
    };
    for (const auto& [text, shown] : good) {
        auto t = DateTime::Parse(text, DateTimeKind::Local);
        ASSERT_TRUE(t.has_value()) << text;
        EXPECT_EQ(t->ToString(), shown) << text;
        EXPECT_EQ(t->Kind(), DateTimeKind::Local) << text;
    }
    EXPECT_EQ(DateTime::Parse("2026-12-23 08:15:30.5", DateTimeKind::Local)->Millisecond(), 500)
        << "fraction";
    // Mixed separators, a two-digit year, hour 24 and a trailing space are refused.
    for (const char* bad :
         {"", "2026-12-23 ", "2026-12-32", "2026-12-23 24:00", "2026-12/23", "26-12-23", "x"})
        EXPECT_FALSE(DateTime::Parse(bad, DateTimeKind::Local).has_value())
            << "must refuse \"" << bad << "\"";
}

TEST(DateTime, NowFollowsTheTestClock) {
    ZoneScope zone("Asia/Tokyo");
    auto fixed = *DateTime::FromParts(2026, 12, 23, 8, 15, 0, DateTimeKind::Local);
    // The checks up to the reset are EXPECT, not ASSERT: a fatal failure would return early and
    // leave the fixed clock on for later tests.
    DateTime::SetNowForTesting(fixed);
    EXPECT_EQ(DateTime::Now(), fixed) << "local now";
    EXPECT_EQ(DateTime::Now().Kind(), DateTimeKind::Local) << "kind of now";
    // Tokyo is nine hours ahead, so 08:15 on the 23rd is 23:15 on the 22nd in UTC.
    EXPECT_EQ(DateTime::UtcNow().ToString(), "2026-12-22 23:15:00") << "UTC now";
    DateTime::SetNowForTesting(std::nullopt);
    EXPECT_GT(DateTime::Now().Year(), 2000) << "device clock";
}

}  // namespace
