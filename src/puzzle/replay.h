#pragma once
// Replays of a play. Two forms are read: the play record (puzzle/play_record.h, what --record
// writes and a ranking entry carries) and the older text form, pointer events one per line
// "FRAME down|move|up X Y", FRAME counting the puzzle scene's frames from its first (0) and X Y in
// the board's local space (the space of the piece positions). An event of frame f reaches the game
// after the scene's frame f has run, that is at the start of frame f + 1. "#" starts a comment;
// blank lines are ignored. Also the play-state dump written at exit and the state hash.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/engine.h"
#include "puzzle/play_record.h"
#include "puzzle/play_recorder.h"

namespace PuzzleReplay {

/// Reads a replay text; `fileName` names it in errors ("file:line: what"). Frames may not go
/// back. Nothing on failure.
std::optional<std::vector<Event>> Parse(const std::string& text, const std::string& fileName,
                                        std::string* error);
/// One event as a replay line (without the line end); numbers written so that they read back
/// exactly.
std::string FormatLine(const Event& e);
std::string Format(const std::vector<Event>& events);

/// Reads a replay file of either form. A text replay gives a record without a setup (`setup`
/// false): its play is set up by the command line.
struct Loaded {
    PlayRecord::Record record;
    bool setup = false;
};
std::optional<Loaded> LoadFile(const std::string& path, std::string* error);

/// The play state: the play's figures and every child of the board in child order.
nlohmann::ordered_json Dump();
/// A hash of the play's state: its figures, the random source and every board object's name, tag
/// and position (their bits), so that any difference a play can see changes it.
uint32_t StateHash();

/// Sets the game up as a record says, before its play scene is built: the session's choices, the
/// run's icon and happening; the seed is applied as the play starts.
void ApplySetup(platform::Engine& engine, const PlayRecord::Setup& setup);

/// Feeds a replay to the engine, hashes the play every N frames, and writes the record and the
/// dump: one per run of the program.
class Session {
  public:
    /// Reads the replay file (empty path: none). A record's setup is applied to the engine's game
    /// (ApplySetup): call before the play scene is built.
    bool Load(platform::Engine& engine, const std::string& replayPath, std::string* error);
    void SetEvents(std::vector<Event> events) { events_ = std::move(events); }
    /// A loaded record, for its hashes and setup (nothing for a text replay).
    const std::optional<PlayRecord::Record>& loaded() const { return loaded_; }
    void SetRecordPath(std::string path) { recordPath_ = std::move(path); }
    void SetDumpPath(std::string path) { dumpPath_ = std::move(path); }
    /// Hashes the play state every n scene frames into the record written (0: none).
    void SetHashEvery(uint32_t n) { hashEvery_ = n; }

    /// Call between frames, after a frame has run: hands the engine the events that are due.
    void AfterFrame(platform::Engine& engine);
    /// The same from the engine's drawing hook, while the frame is still running.
    void FrameDrawn(platform::Engine& engine);
    /// Hands a live pointer event (root canvas space) to the engine as the window does: the play
    /// snaps and records it.
    void Pointer(platform::Engine& engine, Kind kind, platform::Vec2 rootPos);
    /// Writes the record and the dump; false with the reason when a file cannot be written. A
    /// record path ending in ".txt" gets the text form (pointer events only).
    bool Finish(platform::Engine& engine, std::string* error) const;

    /// True once every event of the replay has been handed over.
    bool replayDone() const { return next_ >= events_.size(); }
    int64_t lastEventFrame() const { return events_.empty() ? 0 : events_.back().frame; }
    /// The engine frame of the puzzle scene's frame 0, or -1 before the scene has started.
    int64_t baseFrame() const { return base_; }
    /// The events the running play has recorded (handed over or live).
    std::vector<Event> recorded() const;
    /// The hashes taken so far, and the first scene frame after which they differ from the loaded
    /// record's (nothing while they agree).
    const std::vector<uint32_t>& hashes() const { return hashes_; }
    std::optional<int64_t> firstDivergentFrame() const;

  private:
    void Feed(platform::Engine& engine, int64_t lastFrame);
    std::vector<Event> events_;
    size_t next_ = 0;
    std::optional<PlayRecord::Record> loaded_;
    std::vector<uint32_t> hashes_;
    uint32_t hashEvery_ = 0;
    int64_t hashedThrough_ = -1;
    std::string recordPath_, dumpPath_;
    int64_t base_ = -1;
};

}  // namespace PuzzleReplay
