#pragma once
// Plays a play record again, headless, in a fresh engine, and tells what the play came to: the
// check of a ranking entry. Nothing is drawn or heard, no saved record is read or written, and
// nothing is sent; the game's only shared state is per thread, so replays may run on several
// threads at once (one at a time on each).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "puzzle/play_record.h"

namespace PlayVerify {

struct Options {
    /// Scene frames the replay may run before it gives up (the play has not ended by then).
    int64_t maxFrames = 5 * 60 * 60;
};

struct Outcome {
    /// True when the play reached its end (the hand-over to the result screen) in time.
    bool finished = false;
    int32_t score = 0;
    int32_t clearPiece = 0;
    int32_t maxCombo = 0;
    int32_t bomUseCount = 0;
    int32_t blockerVanishCount = 0;
    int32_t tikectCount = 0;
    /// Scene frames run, up to the end of the play.
    int64_t frames = 0;
    /// The play's state hash at its end (PuzzleReplay::StateHash).
    uint32_t stateHash = 0;
    /// The hashes taken every record.hashEvery frames, and the first scene frame after which they
    /// differ from the record's (nothing while they agree).
    std::vector<uint32_t> hashes;
    std::optional<int64_t> firstDivergentFrame;
    /// Why the replay could not run (empty when it ran).
    std::string error;
};

Outcome Replay(const PlayRecord::Record& record, const Options& options = {});

}  // namespace PlayVerify
