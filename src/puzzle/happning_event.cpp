/*
 * Draws the times of the three timer bar markers and hides each marker that lies too close to a
 * larger time.
 */
#include "puzzle/happning_event.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "platform/random.h"

void PuzzleManager::SetHappningEvent() {
    for (float& t : happningTime) t = platform::Random().Range(0.1f, 0.9f);
    std::sort(happningTime.begin(), happningTime.end(), std::greater<float>());
    for (size_t i = 0; i < 3; ++i) {
        platform::GameObject* marker = happninngIcon[i].get();
        if (marker != nullptr) {
            marker->SetActive(true);
            marker->rect.pivot = {happningTime[i], 0.5f};
        }
        // A dropped time becomes 0 and stops blocking others: 0.50, 0.45, 0.38 keeps 0.50 and
        // 0.38.
        for (size_t j = 0; j < i; ++j)
            if (std::fabs(happningTime[i] - happningTime[j]) <= 0.1f) {
                if (marker != nullptr) marker->SetActive(false);
                happningTime[i] = 0;
            }
    }
}

platform::Routine PuzzleManager::HappninngEventAction() {
    co_return;
}
