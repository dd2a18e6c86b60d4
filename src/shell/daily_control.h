#pragma once
// Daily missions: the progress counters of the day's three missions. SetValue is the one entry
// point through which the play reports progress (the mission window itself is part of the home
// screen).
#include <array>
#include <cstdint>

class DailyControl {
  public:
    /// Adds `value` to the progress of each of the three missions whose id is `index` and whose
    /// reward has not been taken. Progress keeps growing past the target. Does not save.
    static void SetValue(int index, int value);
};
