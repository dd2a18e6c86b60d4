#pragma once
// What the program's loop asks of the play: its dump and whether it has ended.
#include <nlohmann/json.hpp>

/// The play's own dump during a play (and on its result screen), else null.
nlohmann::ordered_json PlayDumpWhilePlaying();
/// Whether the play of the puzzle scene has ended (finished and stopped); false without a play.
bool PlayEnded();
