#pragma once
// Boots the engine (and, when asked, the game content of the test program) on the headless backend
// for a test: a fresh temporary data directory, a seeded random source, frame stepping, taps and
// drags at widgets or positions, label reading, and a clean teardown.
//
// The harness itself needs only the engine. What "the game" is depends on the test program: each
// one links exactly one content file of tests/support/ (content_<layer>.cpp, chosen in
// tests/CMakeLists.txt) that defines the three functions at the end of this header for the layers
// that program tests.
#include <functional>
#include <memory>
#include <string>

#include "platform/engine.h"
#include "platform/headless/headless_backend.h"
#include "platform/log.h"
#include "platform/ui.h"

namespace test {

class Harness {
  public:
    struct Options {
        bool registerGame = true;  // register the test program's content (RegisterContent)
        uint64_t seed = 1;
        int pixelWidth = 540, pixelHeight = 960;
    };
    Harness();
    explicit Harness(Options options);
    ~Harness();
    Harness(const Harness&) = delete;
    Harness& operator=(const Harness&) = delete;

    platform::Engine& engine() { return *engine_; }
    platform::HeadlessBackend& backend() { return *backend_; }
    const std::string& dataDir() const { return dataDir_; }

    /// Runs n frames.
    void Step(int n = 1);
    /// Runs frames until `pred` holds (checked after each frame); false after maxFrames.
    bool StepUntil(const std::function<bool()>& pred, int maxFrames = 6000);
    /// Opens the game the way the program does: the resident scene first (which opens "Logo"),
    /// or, with `scene`, the resident scene and that content scene (StartContent).
    void BootGame(const std::string& scene = "");

    // Pointer, in root canvas space. Each call queues events for the coming frames and runs them.
    void Press(platform::Vec2 pos);
    void MoveTo(platform::Vec2 pos);
    void Release(platform::Vec2 pos);
    /// Down and up on the same spot over two frames.
    void Tap(platform::Vec2 pos);
    /// Taps the centre of an object (a button).
    void Tap(platform::GameObject* o);
    /// Down at `from`, `steps` moves to `to`, up at `to`, one event per frame.
    void Drag(platform::Vec2 from, platform::Vec2 to, int steps = 8);
    static platform::Vec2 CenterOf(const platform::GameObject* o);

    platform::GameObject* Find(const std::string& nameOrPath) { return engine_->Find(nameOrPath); }
    /// The text of the Text component on the named object (empty when none).
    std::string Label(const std::string& nameOrPath);

    platform::LogCapture& log() { return log_; }

  private:
    platform::LogCapture log_;
    std::string dataDir_;
    std::unique_ptr<platform::Engine> engine_;
    std::unique_ptr<platform::HeadlessBackend> backend_;
};

/// A fresh empty folder under the system's temporary folder, removed by the destructor.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    const std::string& path() const { return path_; }

  private:
    std::string path_;
};

/// Path of a file in the shared reference vectors (fails the test when the folder is missing).
std::string VectorPath(const std::string& file);

// ---- defined by the test program's content file ----
/// Registers the scenes and templates of the layers the program tests.
void RegisterContent(platform::Engine& engine);
/// Opens them as the program does (the resident scene, then `scene` or the logo).
void StartContent(platform::Engine& engine, const std::string& scene);

}  // namespace test
