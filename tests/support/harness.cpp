/*
 * Gives a test its own engine on a temporary data directory. The constructor builds the engine
 * first, then the headless backend that refers to it, then registers content if asked; BootGame
 * opens a scene in it. After that the stepping methods drive frames, and the pointer methods
 * schedule an event at the current frame count and step once, so a gesture is a chain of single
 * frames. Teardown drops the backend before the engine and the directory last.
 */
#include "support/harness.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

#include "platform/files.h"
#include "platform/prefs.h"
#include "platform/random.h"

namespace test {

TempDir::TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "game-test-XXXXXX").string();
    // mkdtemp writes the chosen name over the X characters in place, so it needs the string's own
    // writable buffer.
    char* made = mkdtemp(tmpl.data());
    path_ = made != nullptr ? std::string(made) : tmpl;
}

TempDir::~TempDir() {
    std::error_code ec;
    // The error_code overload reports a failed removal without throwing, which matters inside a
    // destructor.
    std::filesystem::remove_all(path_, ec);
}

Harness::Harness() : Harness(Options{}) {}

Harness::Harness(Options options) {
    platform::SetLogQuiet(true);
    std::string tmpl = (std::filesystem::temp_directory_path() / "game-harness-XXXXXX").string();
    char* made = mkdtemp(tmpl.data());
    dataDir_ = made != nullptr ? std::string(made) : tmpl;
    engine_ = std::make_unique<platform::Engine>();
    platform::SetDataDirectory(dataDir_);
    platform::Random().Seed(options.seed);
    backend_ = std::make_unique<platform::HeadlessBackend>(*engine_, options.pixelWidth, options.pixelHeight);
    if (options.registerGame) RegisterContent(*engine_);
}

Harness::~Harness() {
    // The backend was built on a reference to the engine, so it has to go first.
    backend_.reset();
    engine_.reset();
    std::error_code ec;
    std::filesystem::remove_all(dataDir_, ec);
    platform::SetLogQuiet(false);
}

void Harness::BootGame(const std::string& scene) {
    StartContent(*engine_, scene);
}

void Harness::Step(int n) {
    backend_->Run(n);
}

bool Harness::StepUntil(const std::function<bool()>& pred, int maxFrames) {
    for (int i = 0; i < maxFrames; ++i) {
        // The frame runs before the check, so a condition that already holds still costs one
        // frame.
        backend_->Frame();
        if (pred()) return true;
    }
    return false;
}

void Harness::Press(platform::Vec2 pos) {
    backend_->Schedule({engine_->time().frameCount, platform::ScriptedPointer::Kind::Down, pos});
    Step();
}

void Harness::MoveTo(platform::Vec2 pos) {
    backend_->Schedule({engine_->time().frameCount, platform::ScriptedPointer::Kind::Move, pos});
    Step();
}

void Harness::Release(platform::Vec2 pos) {
    backend_->Schedule({engine_->time().frameCount, platform::ScriptedPointer::Kind::Up, pos});
    Step();
}

void Harness::Tap(platform::Vec2 pos) {
    Press(pos);
    Release(pos);
}

void Harness::Tap(platform::GameObject* o) {
    // A failed ASSERT returns from this method alone; the calling test carries on without the tap.
    ASSERT_NE(o, nullptr) << "tap on a missing object";
    Tap(CenterOf(o));
}

void Harness::Drag(platform::Vec2 from, platform::Vec2 to, int steps) {
    Press(from);
    // With 8 steps the moves land at 1/8, 2/8 and so on to 8/8, which is `to` itself; with press
    // and release the drag takes 10 frames. The cast keeps the division from truncating to 0.
    for (int i = 1; i <= steps; ++i) MoveTo(platform::Vec2::Lerp(from, to, static_cast<float>(i) / steps));
    Release(to);
}

platform::Vec2 Harness::CenterOf(const platform::GameObject* o) {
    return o->LocalToRoot(o->localRect().center());
}

std::string Harness::Label(const std::string& nameOrPath) {
    platform::GameObject* o = Find(nameOrPath);
    if (o == nullptr) return {};
    auto* t = o->GetComponent<platform::Text>();
    return t != nullptr ? t->text : std::string{};
}

std::string VectorPath(const std::string& file) {
    std::string dir = GAME_VECTORS_DIR;
    EXPECT_FALSE(dir.empty())
        << "the reference vectors folder was not found at configure time (GAME_VECTORS_DIR)";
    return dir + "/" + file;
}

}  // namespace test
