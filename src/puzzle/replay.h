#pragma once
// Replays of a play: pointer events as text, one per line "FRAME down|move|up X Y", FRAME
// counting the puzzle scene's frames from its first (0) and X Y in the board's local space (the
// space of the piece positions). An event of frame f reaches the game after the scene's frame f
// has run, that is at the start of frame f + 1. "#" starts a comment; blank lines are ignored.
// Also the play-state dump written at exit.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/engine.h"

namespace PuzzleReplay {

enum class Kind { Down, Move, Up };

struct Event {
    int64_t frame = 0;
    Kind kind = Kind::Down;
    float x = 0, y = 0;
    bool operator==(const Event&) const = default;
};

/// Reads a replay text; `fileName` names it in errors ("file:line: what"). Frames may not go
/// back. Nothing on failure.
std::optional<std::vector<Event>> Parse(const std::string& text, const std::string& fileName,
                                        std::string* error);
/// One event as a replay line (without the line end); numbers written so that they read back
/// exactly.
std::string FormatLine(const Event& e);
std::string Format(const std::vector<Event>& events);

/// The play state: the play's figures and every child of the board in child order.
nlohmann::ordered_json Dump();

/// Feeds a replay to the engine, records the events handed to it, and writes the dump: one per
/// run of the program.
class Session {
  public:
    /// Reads the replay file (empty path: none).
    bool Load(const std::string& replayPath, std::string* error);
    void SetEvents(std::vector<Event> events) { events_ = std::move(events); }
    void SetRecordPath(std::string path) { recordPath_ = std::move(path); }
    void SetDumpPath(std::string path) { dumpPath_ = std::move(path); }

    /// Call between frames, after a frame has run: hands the engine the events that are due.
    void AfterFrame(platform::Engine& engine);
    /// The same from the engine's drawing hook, while the frame is still running.
    void FrameDrawn(platform::Engine& engine);
    /// Hands a live pointer event (root canvas space) to the engine, recording it.
    void Pointer(platform::Engine& engine, Kind kind, platform::Vec2 rootPos);
    /// Records a pointer event that something else hands to the engine between frames.
    void Record(platform::Engine& engine, Kind kind, platform::Vec2 rootPos);
    /// Writes the record and the dump; false with the reason when a file cannot be written.
    bool Finish(std::string* error) const;

    /// True once every event of the replay has been handed over.
    bool replayDone() const { return next_ >= events_.size(); }
    int64_t lastEventFrame() const { return events_.empty() ? 0 : events_.back().frame; }
    /// The engine frame of the puzzle scene's frame 0, or -1 before the scene has started.
    int64_t baseFrame() const { return base_; }
    const std::vector<Event>& recorded() const { return recorded_; }

  private:
    void Send(platform::Engine& engine, Kind kind, platform::Vec2 rootPos);
    void Feed(platform::Engine& engine, int64_t lastFrame);
    std::vector<Event> events_;
    size_t next_ = 0;
    std::vector<Event> recorded_;
    std::string recordPath_, dumpPath_;
    int64_t base_ = -1;
};

}  // namespace PuzzleReplay
