#pragma once
// Hearts, the stamina a play costs: how many the player holds, the moment from which the next one
// comes back, and how long one takes. They live in two stored preferences of the device (not in
// the saved record, so a backup neither carries nor restores them). The home screen counts them
// back and spends them, the play preparation checks them, a score reward adds to them and the
// first-play set-up fills them: all through this type.
#include <optional>

#include "platform/date_time.h"

class Hearts {
  public:
    /// The preference keys of the count and of the recovery moment.
    static constexpr const char* PP_HEART = "PP_HEART";
    static constexpr const char* PP_HEART_TIME = "PP_HEART_TIME";
    /// Most hearts held; no writer goes above it.
    static constexpr int MAX = 5;
    /// Seconds for one heart to come back (an icon may shorten it).
    static constexpr int RECOVERY_UNIT_SECONDS = 360;

    /// Hearts held as stored; a count never written reads 0.
    static int Held();
    static void SetHeld(int hearts);
    /// Adds `amount` (a reward; a negative amount adds nothing), stopping at MAX.
    static void Add(int amount);
    /// A full set counted from `now` (the first-play set-up).
    static void Fill(platform::DateTime now);
    /// Spends one heart if there is one; from a full set the recovery starts counting at `now`.
    static bool Use(platform::DateTime now);
    /// Counts back the hearts whole intervals of `recoverySeconds` since the recovery moment have
    /// brought (up to MAX), moving the moment on by those intervals; gives the seconds left to the
    /// next heart, or nothing when a full set was held to begin with.
    static std::optional<double> Recover(platform::DateTime now, int recoverySeconds);

    /// The moment from which the next heart is counted. Read while unset, it first stores the
    /// device's local time (without the server offset) and returns it; an unreadable text reads as
    /// that too.
    static platform::DateTime RecoveryMoment();
    static void SetRecoveryMoment(platform::DateTime t);
};
