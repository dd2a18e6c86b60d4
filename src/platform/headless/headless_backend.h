#pragma once
// The test backend: no window and no sound device, a fixed frame time of 1/60 s, and pointer
// input from a script of (frame, down|move|up, position) events. Frames run as fast as they can.
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/engine.h"

namespace platform {

struct ScriptedPointer {
    enum class Kind { Down, Move, Up };
    int64_t frame = 0;  // engine frame (time().frameCount) at which the event is dispatched
    Kind kind = Kind::Down;
    Vec2 position;  // root canvas space
};

class HeadlessBackend {
  public:
    explicit HeadlessBackend(Engine& engine, int pixelWidth = 540, int pixelHeight = 960);

    /// Queues an event for its frame (events of one frame keep their order).
    void Schedule(const ScriptedPointer& e);
    /// Runs one frame: queues this frame's scripted events, then Engine::Step.
    void Frame();
    /// Runs n frames; stops early when `stop` (if given) returns true after a frame.
    int Run(int n, const std::function<bool()>& stop = {});
    size_t pendingEvents() const { return script_.size() - next_; }

  private:
    Engine& engine_;
    std::vector<ScriptedPointer> script_;
    size_t next_ = 0;
};

}  // namespace platform
