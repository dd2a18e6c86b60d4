/*
 * Keeps a capped count and the moment its refill is timed from in two device preferences, going
 * back to them on each call, so nothing is cached in memory. Recover turns elapsed time into
 * hearts, while Use and Fill decide when that clock restarts.
 */
#include "record/hearts.h"

#include <algorithm>

#include "platform/prefs.h"
#include "record/game_prefs.h"

int Hearts::Held() {
    return platform::Prefs::GetInt(PP_HEART);
}

void Hearts::SetHeld(int hearts) {
    platform::Prefs::SetInt(PP_HEART, hearts);
}

void Hearts::Add(int amount) {
    SetHeld(std::min(std::max(Held(), 0) + std::max(amount, 0), MAX));
}

void Hearts::Fill(platform::DateTime now) {
    SetHeld(MAX);
    SetRecoveryMoment(now);
}

bool Hearts::Use(platform::DateTime now) {
    const int hearts = Held();
    if (hearts < 1) return false;
    // Below a full set the moment stays, so time already waited still counts.
    if (hearts >= MAX) SetRecoveryMoment(now);
    SetHeld(hearts - 1);
    return true;
}

std::optional<double> Hearts::Recover(platform::DateTime now, int recoverySeconds) {
    int hearts = Held();
    if (hearts >= MAX) return std::nullopt;
    platform::DateTime last = RecoveryMoment();
    double elapsed = now.SecondsSince(last);
    // With 2 hearts, 800 seconds elapsed and 360 per heart, two passes give 4 hearts, move the
    // moment on by 720 and return 280.
    while (elapsed > recoverySeconds) {
        if (hearts >= MAX) break;
        elapsed -= recoverySeconds;
        last = last.AddSeconds(recoverySeconds);
        SetRecoveryMoment(last);
        ++hearts;
        SetHeld(hearts);
    }
    return recoverySeconds - elapsed;
}

platform::DateTime Hearts::RecoveryMoment() {
    std::string text = platform::Prefs::GetString(PP_HEART_TIME);
    if (!text.empty()) {
        if (auto t = platform::DateTime::FromBinaryText(text))
            return t->Kind() == platform::DateTimeKind::Local ? *t : t->ToLocalTime();
    }
    platform::DateTime now = platform::DateTime::Now();
    SetRecoveryMoment(now);
    return now;
}

void Hearts::SetRecoveryMoment(platform::DateTime t) {
    GamePrefs::StoreString(PP_HEART_TIME, t.ToBinaryText());
}
