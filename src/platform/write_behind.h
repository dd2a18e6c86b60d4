#pragma once
// Whole-file writes that the frame does not wait for. Each write is atomic and flushed to disk
// (WriteWholeFileAtomic), which takes from a fraction of a millisecond to many on a busy or slow
// disk: the running game hands its writes (the saved record, the preferences) to one worker thread
// instead. Off (the default, tools and tests), every write is done before the call returns.
//
// On the worker, writes are done in the order they were handed over; a content for a path whose
// earlier content still waits replaces it (only the newest is written). What failed is reported
// on the main thread: ReportBackgroundWrites (the engine calls it every frame) runs the failed
// writes' handlers there.
#include <functional>
#include <string>

#include "platform/files.h"

namespace platform {

/// Called on the main thread with the reason when a background write failed (the file then keeps
/// its previous content).
using WriteFailed = std::function<void(const std::string& why)>;

/// Turns background writes on or off. Turning them off waits for the writes handed over and
/// reports their failures.
void SetBackgroundWrites(bool on);
bool BackgroundWritesOn();

/// Writes `content` to `path` atomically. With background writes on, the content is handed to the
/// worker and true is returned; a failure is reported later through `failed`. Off, the file is
/// written now: the result and `error` say how it went (`failed` is not called).
bool WriteWholeFileAtomicSoon(const std::string& path, std::string content, FileAccess access,
                              std::string* error, WriteFailed failed);

/// Waits until the worker has done every write handed to it (nothing when it has none), then
/// reports the failures. Code that reads a file it may have written calls it first.
void FlushBackgroundWrites();

/// Runs, on the calling (main) thread, the handlers of the background writes that failed since the
/// last call.
void ReportBackgroundWrites();

/// Turns background writes on for its lifetime (the program `game`), and at its end waits for
/// the last writes: a record saved just before the exit is on disk when the process ends.
class BackgroundWritesScope {
  public:
    BackgroundWritesScope() { SetBackgroundWrites(true); }
    ~BackgroundWritesScope() { SetBackgroundWrites(false); }
    BackgroundWritesScope(const BackgroundWritesScope&) = delete;
    BackgroundWritesScope& operator=(const BackgroundWritesScope&) = delete;
};

}  // namespace platform
