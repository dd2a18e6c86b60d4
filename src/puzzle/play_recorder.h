#pragma once
// The recorder of every play: what the play tells as it starts and ends, and what the replay
// reads back. It knows the play only by its engine, its first scene frame and its board, so the
// play and the replay both depend on it and it on neither.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>

#include "platform/engine.h"
#include "puzzle/play_record.h"

namespace PuzzleReplay {

using Kind = PlayRecord::Kind;
using Event = PlayRecord::Event;

/// The play's setup from the running game: what the session, the saved record and the command
/// line chose (the seed is taken as the play starts).
PlayRecord::Setup CurrentSetup(platform::Engine& engine);

/// Every play's record, kept by the running game (an engine service). The play starts and ends
/// it; while it runs, live pointer input is snapped to the record's grid and recorded (the
/// engine's pointer tap), and replayed input is recorded as it is handed over.
class PlayRecorder {
  public:
    /// The play's board as the pointer tap finds it: nothing once the play or its board is gone.
    using BoardLookup = std::function<platform::GameObject*()>;

    /// The record of the running play, or of the last one.
    const PlayRecord::Record& record() const { return record_; }
    PlayRecord::Record& record() { return record_; }
    /// The engine frame of the running play's scene frame 0, or -1 before a play has started.
    int64_t baseFrame() const { return base_; }
    bool playing() const { return playing_; }

    /// From the play's Start: a new record with the setup of the game; the seed of a pending
    /// replay (SetReplaySeed) is applied first. `sceneStartFrame` is the engine frame of the
    /// play's scene frame 0; live input is snapped in the space of the board `board` gives.
    void Begin(platform::Engine& engine, int64_t sceneStartFrame, BoardLookup board);
    /// From the play's end: its last frame, and the record kept in the session for the ranking.
    void End(platform::Engine& engine);
    /// The seed the next play starts from (a replayed record's).
    void SetReplaySeed(std::array<uint64_t, 2> seed) { replaySeed_ = seed; }
    /// Records an event at this scene frame (board-local position).
    void Add(int64_t sceneFrame, Kind kind, platform::Vec2 local);

  private:
    PlayRecord::Record record_;
    std::optional<std::array<uint64_t, 2>> replaySeed_;
    int64_t base_ = -1;
    bool playing_ = false;
};

}  // namespace PuzzleReplay
