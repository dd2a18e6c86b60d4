#pragma once
// The home screen's values that a play reads: the chosen heroine and the current server event.
// NOTE: the home screen itself is built later; these are its class-level values.
#include <cstdint>

class CharactorSelectManager {
  public:
    /// Heroine number 1 to 3.
    static int selectCharactorIndex;
    static int32_t gameEventID;
    static int32_t gameEventKind;
    static bool gameEventPlayingFlag;
    static void ResetStatics();
};
