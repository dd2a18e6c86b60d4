/*
 * Drives an engine from a script of pointer events instead of a window. Schedule keeps the waiting
 * events in frame order, Frame dispatches those that are due before it steps the engine, and next_
 * separates dispatched events from waiting ones.
 */
#include "platform/headless/headless_backend.h"

#include <algorithm>

namespace platform {

HeadlessBackend::HeadlessBackend(Engine& engine, int pixelWidth, int pixelHeight) : engine_(engine) {
    engine_.SetScreenPixels(pixelWidth, pixelHeight);
    engine_.time().fixedStep = 1.0f / 60.0f;
}

// The search starts at next_, so an event for a frame already past goes out on the next Frame
// call.
void HeadlessBackend::Schedule(const ScriptedPointer& e) {
    // Keep the script sorted by frame, stable for events of the same frame.
    auto it = std::upper_bound(
        script_.begin() + static_cast<long>(next_), script_.end(), e,
        [](const ScriptedPointer& a, const ScriptedPointer& b) { return a.frame < b.frame; });
    script_.insert(it, e);
}

void HeadlessBackend::Frame() {
    const int64_t frame = engine_.time().frameCount;
    while (next_ < script_.size() && script_[next_].frame <= frame) {
        const auto& e = script_[next_++];
        switch (e.kind) {
            case ScriptedPointer::Kind::Down:
                engine_.PointerDown(e.position);
                break;
            case ScriptedPointer::Kind::Move:
                engine_.PointerMove(e.position);
                break;
            case ScriptedPointer::Kind::Up:
                engine_.PointerUp(e.position);
                break;
        }
    }
    engine_.Step();
}

int HeadlessBackend::Run(int n, const std::function<bool()>& stop) {
    int i = 0;
    for (; i < n; ++i) {
        Frame();
        // Counts the frame just run, so stopping after the first returns 1.
        if (stop && stop()) return i + 1;
    }
    return i;
}

}  // namespace platform
