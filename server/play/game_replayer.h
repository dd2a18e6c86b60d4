#pragma once
// The play's rules behind the server's PlayReplayer: play records read with the game's own reader
// and replayed headless (no window, no sound) in a fresh engine, one replay at a time in a process
// (the engine is one per process). `game-server` links this; the library the game embeds does not.
#include <memory>

#include "server/verifier.h"

namespace server {

/// Reads records and replays them in this process; a replay waits for the one before.
std::shared_ptr<PlayReplayer> MakeGameReplayer();

}  // namespace server
