#pragma once
// The home screen's values that a play reads: the chosen heroine and the current server event.
// NOTE: the home screen itself is built later; these are its class-level values, kept in the
// running game's play session.
#include <cstdint>

#include "shell/play_session.h"

class CharactorSelectManager {
  public:
    /// Heroine number 1 to 3.
    static int selectCharactorIndex() { return PlaySession::Current().selectCharactorIndex; }
    static void SetSelectCharactorIndex(int index) { PlaySession::Current().selectCharactorIndex = index; }
    static int32_t gameEventID() { return PlaySession::Current().gameEventID; }
    static int32_t gameEventKind() { return PlaySession::Current().gameEventKind; }
    static bool gameEventPlayingFlag() { return PlaySession::Current().gameEventPlayingFlag; }
};
