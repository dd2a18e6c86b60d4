#include "puzzle/play_record.h"

#include <limits>

#include "platform/engine.h"
#include "record/save_data.h"

namespace PlayRecord {

namespace {
// The icon one running game plays with instead of the record's (a service of its engine).
struct RunIcon {
    std::optional<int> icon;
};
}  // namespace

int EquippedIcon() {
    const std::optional<int>& runIcon = platform::Game().Service<RunIcon>().icon;
    return runIcon ? *runIcon : SaveData::Instance().setIconId;
}

void SetRunIcon(std::optional<int> icon) {
    platform::Game().Service<RunIcon>().icon = icon;
}

int32_t HighScore(int h) {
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
    int64_t sum = static_cast<int64_t>(SaveData::Instance().ticketCount) + n;
    if (sum > std::numeric_limits<int32_t>::max()) sum = std::numeric_limits<int32_t>::max();
    SaveData::Instance().ticketCount = static_cast<int32_t>(sum);
}

int32_t Tickets() {
    return SaveData::Instance().ticketCount;
}

}  // namespace PlayRecord
