/*
 * Stands between the play and the saved record. Before touching SaveData or DailyControl, the
 * functions look at the current session's verifying flag, and under it reads give zero or an empty
 * string and writes are dropped. The flag is read afresh on each call, so it has to be set before
 * the play first asks.
 */
#include "puzzle/play_save.h"

#include "flow/play_session.h"
#include "missions/daily_control.h"
#include "platform/math.h"
#include "record/save_data.h"

namespace PlaySave {

bool Verifying() {
    // With no current engine this is false, so callers go to the saved record.
    return platform::Engine::HasCurrent() && PlaySession::Current().verifying;
}

int EquippedIcon() {
    if (platform::Engine::HasCurrent()) {
        const PlaySession& session = PlaySession::Current();
        // Tested before verifying: a replay with run icon 3 gets 3, and one without gets 0.
        if (session.runIcon) return *session.runIcon;
        if (session.verifying) return 0;
    }
    return SaveData::Instance().setIconId;
}

void SetRunIcon(std::optional<int> icon) {
    PlaySession::Current().runIcon = icon;
}

int32_t HighScore(int h) {
    if (Verifying()) return 0;
    const SaveData& s = SaveData::Instance();
    switch (h) {
        case 1:
            return s.rupinaHighScore;
        case 2:
            return s.nerikaHighScore;
        case 3:
            return s.yunonHighScore;
        default:
            return 0;
    }
}

void AddTickets(int32_t n) {
    if (Verifying()) return;
    int32_t& tickets = SaveData::Instance().ticketCount;
    tickets = platform::SaturatingAdd(tickets, n);
}

int32_t Tickets() {
    // Stays 0 in a verified play even after AddTickets, which drops its count there.
    return Verifying() ? 0 : SaveData::Instance().ticketCount;
}

void DailyProgress(int missionId, int value) {
    if (!Verifying()) DailyControl::SetValue(missionId, value);
}

std::string PlayerName() {
    return Verifying() ? std::string() : SaveData::Instance().playerName;
}

std::string UserId() {
    return Verifying() ? std::string() : SaveData::Instance().userId;
}

}  // namespace PlaySave
