#include "shell/daily_control.h"

#include <limits>

#include "shell/save_data.h"

void DailyControl::SetValue(int index, int value) {
    // NOTE: id 0 marks a slot with no mission drawn yet; the clears report it for every chain row
    // that is no kind, and it must not count there.
    if (index == 0) return;
    SaveData& save = SaveData::Instance();
    for (auto* mission : {&save.dailyMission1, &save.dailyMission2, &save.dailyMission3}) {
        auto& m = *mission;
        if (m[0] != index || m[3] == 1) continue;
        // NOTE: progress saturates instead of wrapping past the int32 range.
        int64_t sum = static_cast<int64_t>(m[1]) + value;
        if (sum > std::numeric_limits<int32_t>::max()) sum = std::numeric_limits<int32_t>::max();
        if (sum < std::numeric_limits<int32_t>::min()) sum = std::numeric_limits<int32_t>::min();
        m[1] = static_cast<int32_t>(sum);
    }
}
