/*
 * Answers both questions from PuzzleManager::Current(), whose null means no play, so the caller
 * needs no check first.
 */
#include "app/play_queries.h"

#include "puzzle/puzzle_manager.h"
#include "puzzle/replay.h"

nlohmann::ordered_json PlayDumpWhilePlaying() {
    return PuzzleManager::Current() != nullptr ? PuzzleReplay::Dump() : nlohmann::ordered_json();
}

bool PlayEnded() {
    const PuzzleManager* pm = PuzzleManager::Current();
    return pm != nullptr && pm->finishFlag && !pm->startFlag;
}
