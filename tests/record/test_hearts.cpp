// Hearts: the count, its cap and the recovery moment, as every screen that touches them sees them.
#include <gtest/gtest.h>

#include "platform/date_time.h"
#include "platform/prefs.h"
#include "record/hearts.h"
#include "support/harness.h"

using namespace platform;

namespace {

TEST(Hearts, AddingStopsAtTheCapAndNeverTakesAway) {
    test::Harness h;
    struct Case {
        const char* name;
        int held, amount, after;
    } cases[] = {
        {"4 + 3 stops at 5", 4, 3, 5},
        {"1 + 2", 1, 2, 3},
        {"a negative amount adds nothing", 3, -2, 3},
        {"a stored count below 0 counts as 0", -4, 2, 2},
        {"a stored count above the cap comes back to it", 9, 0, 5},
    };
    // Each case stores a raw count first, and Add brings it into range before adding: -4 counts as
    // 0, so adding 2 gives 2 and not -2.
    for (const Case& c : cases) {
        Hearts::SetHeld(c.held);
        Hearts::Add(c.amount);
        EXPECT_EQ(Hearts::Held(), c.after) << c.name;
    }
}

TEST(Hearts, AFullSetSpentStartsTheCountdownAndRecoveryStopsAtTheCap) {
    test::Harness h;
    const DateTime now = *DateTime::FromParts(2026, 12, 23, 9, 30, 0, DateTimeKind::Local);
    DateTime::SetNowForTesting(now);
    EXPECT_EQ(Hearts::Held(), 0) << "never written";
    // This read has to come before the others: it is the one that stores the moment, and the next
    // checks depend on it.
    EXPECT_EQ(Hearts::RecoveryMoment(), now) << "read while unset: now";
    EXPECT_EQ(Prefs::GetString(Hearts::PP_HEART_TIME), now.ToBinaryText()) << "and stored at that read";
    DateTime::SetNowForTesting(now.AddHours(2));
    EXPECT_EQ(Hearts::RecoveryMoment(), now) << "later reads keep the stored moment";

    // The moment passed in lies an hour back, so the check after Use shows that spending from a
    // full set replaces it.
    Hearts::Fill(now.AddHours(-1));
    EXPECT_EQ(Hearts::Held(), Hearts::MAX);
    EXPECT_FALSE(Hearts::Recover(now, Hearts::RECOVERY_UNIT_SECONDS).has_value()) << "full: nothing to count";
    ASSERT_TRUE(Hearts::Use(now));
    EXPECT_EQ(Hearts::RecoveryMoment(), now) << "the countdown starts when a full set is spent";
    ASSERT_TRUE(Hearts::Use(now.AddSeconds(10)));
    EXPECT_EQ(Hearts::RecoveryMoment(), now) << "and runs on after that";
    // Two of five are spent and 1100 seconds have passed, enough for three intervals of 360. Only
    // two are needed, so the moment moves on by 720 seconds and the rest is 360 - 380 = -20: once
    // the cap is reached the rest can be negative.
    const auto rest = Hearts::Recover(now.AddSeconds(3 * 360 + 20), Hearts::RECOVERY_UNIT_SECONDS);
    ASSERT_TRUE(rest.has_value());
    EXPECT_EQ(Hearts::Held(), Hearts::MAX) << "two came back, no more than the cap";
    EXPECT_EQ(Hearts::RecoveryMoment(), now.AddSeconds(2 * 360)) << "moved on by the intervals used";
    EXPECT_DOUBLE_EQ(*rest, 360 - (360 + 20));
    Hearts::SetHeld(0);
    EXPECT_FALSE(Hearts::Use(now)) << "none to spend";
    EXPECT_EQ(Hearts::Held(), 0);
    // The test clock is shared by the whole process, so it is released for later tests.
    DateTime::SetNowForTesting(std::nullopt);
}

}  // namespace
