// `game`: the chain puzzle game. Opens the resident scene and then the logo (or --scene), and runs
// the frame loop in a window, or headless for tests and screenshots.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <random>
#include <string>

#include "app/app_options.h"
#include "app/drive.h"
#include "app/game_content.h"
#include "app/platform_services.h"
#include "app/play_queries.h"
#include "flow/game_content.h"
#include "flow/play_session.h"
#include "online/server_connection.h"
#include "platform/engine.h"
#include "platform/files.h"
#include "platform/headless/headless_backend.h"
#include "platform/log.h"
#include "platform/random.h"
#include "platform/sdl/offscreen_renderer.h"
#include "platform/sdl/sdl_audio.h"
#include "platform/sdl/sdl_backend.h"
#include "platform/write_behind.h"
// ---- puzzle replays (puzzle) ----
#include "puzzle/replay.h"
// ---- end puzzle replays ----
// ---- happenings and icons (happening) ----
#include "puzzle/happening.h"
#include "puzzle/play_save.h"
// ---- end happenings and icons ----

#ifdef GAME_EMBEDDED_SERVER
#include "server/game_server.h"
#endif

// ---- puzzle replays (puzzle) ----
namespace {
// The play's own dump during a play (and on its result screen), else null.
nlohmann::ordered_json PlayDump() {
    return PlayDumpWhilePlaying();
}

// --dump-json: the play's dump in a play, the game's state elsewhere.
bool WriteDump(platform::Engine& engine, const std::string& file) {
    if (file.empty()) return true;
    nlohmann::ordered_json j = PlayDump();
    if (j.is_null()) j = drive::GameDump(engine, PlayDump);
    if (platform::WriteWholeFileAtomic(file, j.dump(2) + "\n")) return true;
    std::fprintf(stderr, "game: %s: cannot be written\n", file.c_str());
    return false;
}

// A script that could not be run or a step that could not be done: exit status 3.
constexpr int kDriveFailed = 3;

bool FinishReplay(platform::Engine& engine, const PuzzleReplay::Session& replay) {
    if (auto frame = replay.firstDivergentFrame())
        std::fprintf(stderr, "game: the replay diverges from its record: first in scene frame %lld\n",
                     static_cast<long long>(*frame));
    std::string error;
    if (replay.Finish(engine, &error)) return true;
    std::fprintf(stderr, "game: %s\n", error.c_str());
    return false;
}
}  // namespace
// ---- end puzzle replays ----

namespace {
// The first line of the run in game.log: the version and the command line.
std::string RunHeader(int argc, char** argv) {
    std::string line = std::string("game ") + GAME_VERSION + " started:";
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        line += arg.find_first_of(" \t\"'") == std::string::npos ? " " + arg : " '" + arg + "'";
    }
    if (argc <= 1) line += " (no flags)";
    return line;
}

void ShowAlreadyRunning() {
    platform::ShowDesktopMessage("chain puzzle",
                                 "ゲームはすでに起動しています。\nThe game is already running.");
}
}  // namespace

int main(int argc, char** argv) {
    AppOptions opt = ParseAppOptions(argc, argv);
    if (opt.help) {
        std::fputs(AppUsage().c_str(), stdout);
        return 0;
    }
    if (!opt.errors.empty()) {
        for (const auto& e : opt.errors) std::fprintf(stderr, "game: %s\n", e.c_str());
        std::fputs(AppUsage().c_str(), stderr);
        return 2;
    }
    std::string dataDir = opt.dataDir.empty() ? platform::DefaultDataDirectory() : opt.dataDir;
    while (dataDir.size() > 1 && dataDir.back() == '/') dataDir.pop_back();
    platform::MakeDirectories(dataDir);
    // One game per data directory: a second one would overwrite the first one's record.
    platform::DataDirectoryLock lock(dataDir);
    if (lock.heldElsewhere()) {
        std::fprintf(stderr, "game: the game is already running (data directory %s)\n", dataDir.c_str());
        if (!opt.headless) ShowAlreadyRunning();
        return 1;
    }
    // The saved record and the settings are written on a worker thread, so that no frame waits for
    // the disk; at the end of main the last writes are waited for.
    platform::BackgroundWritesScope backgroundWrites;
    platform::SetLogFile(dataDir + "/game.log", RunHeader(argc, argv));
    if (!lock.held()) platform::Log("game: running without the data directory lock: " + lock.error());
    if (int n = platform::RemoveStaleTemporaryFiles(dataDir); n > 0)
        platform::Log("game: removed " + std::to_string(n) +
                      " temporary file(s) left by an interrupted write");

    // The window's sound device; it closes while the rest of the game ends, the server's stop
    // included, and is waited for last.
    std::shared_ptr<platform::SdlAudioDevice> sound;
    // The game server: the one named on the command line, or our own on this machine.
#ifdef GAME_EMBEDDED_SERVER
    server::GameServer embeddedServer;
#endif
    std::string serverUrl = opt.server;
#ifdef GAME_EMBEDDED_SERVER
    if (opt.server.empty()) {
        int port = embeddedServer.Start(dataDir + "/server.db", "127.0.0.1", 0);
        if (port > 0) {
            serverUrl = embeddedServer.BaseUrl();
        } else {
            platform::Log("The embedded game server did not start; playing offline");
        }
    }
#endif

    platform::Engine engine;
    platform::SetDataDirectory(dataDir);
    ServerConnection::SetServerUrl(serverUrl);
    // Every run deals new boards; --seed makes one reproducible (the log names the seed of each run).
    const uint64_t seed =
        opt.seed ? *opt.seed : (static_cast<uint64_t>(std::random_device{}()) << 32 | std::random_device{}());
    platform::Random().Seed(seed);
    platform::Log("Random seed " + std::to_string(seed));
    ChoosePlatformServices(engine, opt.headless, opt.noVideo);
    RegisterGameContent(engine);
    if (!opt.scene.empty() && !engine.HasScene(opt.scene)) {
        std::fprintf(stderr, "game: no scene named '%s'\n", opt.scene.c_str());
        return 2;
    }
    // ---- puzzle replays (puzzle) ----
    PuzzleReplay::Session replay;
    {
        std::string error;
        if (!replay.Load(engine, opt.replay, &error)) {
            std::fprintf(stderr, "game: %s\n", error.c_str());
            return 2;
        }
        replay.SetRecordPath(opt.record);
        // A record written by this run carries the play's hash every second.
        if (!opt.record.empty() && !opt.record.ends_with(".txt")) replay.SetHashEvery(60);
    }
    std::optional<drive::Driver> driver;
    if (!opt.drive.empty()) {
        std::string error;
        auto script = drive::Load(opt.drive, &error);
        if (!script) {
            std::fprintf(stderr, "game: %s\n", error.c_str());
            return kDriveFailed;
        }
        drive::Driver::Hooks hooks;
        hooks.screenshot = [&engine, &opt](const std::string& file, std::string*) {
            return platform::WriteScreenshot(engine, opt.width, opt.height, file);
        };
        hooks.puzzleDump = PlayDump;
        driver.emplace(engine, std::move(*script), std::move(hooks));
    }
    engine.onRender = [&] {
        replay.FrameDrawn(engine);
        if (driver && !driver->done()) {
            driver->Frame();
            // In the window the run ends with the script, as a closed window ends it.
            if (driver->done() && !opt.headless) {
                platform::RequestWindowClose();
            }
        }
    };
    // The end of a run: the frame limit before the script's end is a failed step.
    auto driveResult = [&]() -> int {
        if (!driver) return 0;
        if (!driver->done())
            driver->Fail("the run ended (--frames or a closed window) before the script did");
        if (!driver->failed()) return 0;
        std::fprintf(stderr, "game: %s\n", driver->error().c_str());
        return kDriveFailed;
    };
    // ---- end puzzle replays ----
    // ---- happenings and icons (happening) ----
    if (opt.icon) PlaySave::SetRunIcon(*opt.icon);  // for this run; the record keeps its own
    if (opt.happening) Happening::SetForcedKind(*opt.happening);
    // ---- end happenings and icons ----
    if (opt.story) PlaySession::Of(engine).SELECT_STORY_INDEX = *opt.story;
    StartGame(engine, opt.scene);

    if (opt.headless) {
        // A record's play is laid out on its own screen.
        const auto& loaded = replay.loaded();
        platform::HeadlessBackend backend(engine, loaded ? loaded->setup.screenWidth : opt.width,
                                          loaded ? loaded->setup.screenHeight : opt.height);
        int64_t frames = opt.frames >= 0 ? opt.frames : 600;
        // ---- puzzle replays (puzzle) ----
        // A replay without --frames runs until its events have been played and the play has ended.
        const bool replayToEnd = !opt.replay.empty() && opt.frames < 0;
        if (replayToEnd) frames = 100000;
        // A script without --frames runs until its last step.
        const bool driveToEnd = driver && opt.frames < 0;
        if (driveToEnd) frames = INT64_MAX;
        // ---- end puzzle replays ----
        for (int64_t i = 0; i < frames; ++i) {
            // Headless frames outrun the clock: while the server has requests out, give its answers
            // a few milliseconds, so that a request does not time out on the frame clock alone.
            if (auto* conn = engine.FindObjectOfType<ServerConnection>();
                conn != nullptr && conn->client().Pending() > 0)
                conn->client().WaitForActivity(5);
            backend.Frame();
            if (replayToEnd && replay.replayDone() && PlayEnded()) break;
            if (driver && driver->done()) break;
        }
        if (!FinishReplay(engine, replay)) return 1;  // puzzle replays
        if (!WriteDump(engine, opt.dumpJson)) return 1;
        // The last frame, drawn by the software renderer (no display needed).
        if (!opt.screenshot.empty() &&
            !platform::WriteScreenshot(engine, opt.width, opt.height, opt.screenshot)) {
            std::fprintf(stderr, "game: the screenshot could not be written to %s\n", opt.screenshot.c_str());
            return 1;
        }
        return driveResult();
    }
    platform::SdlBackend window(engine, opt.width, opt.height);
    if (!window.ok()) {
        std::fprintf(stderr, "game: %s (try --headless)\n", window.error().c_str());
        return 1;
    }
    // Sound in the window: the desktop device, opened on a worker thread now that the window is up
    // (silent with a log line when none opens); until it plays, the mixer keeps its silent clock.
    // Headless runs keep the engine's silent clock.
    sound = std::make_shared<platform::SdlAudioDevice>(engine.audioMixer());
    engine.SetAudioDevice(sound);
    // ---- puzzle replays (puzzle) ----
    // ---- end puzzle replays ----
    const bool ran = window.Run(opt.frames, opt.screenshot);
    sound->BeginClose();
    if (!ran) {
        std::fprintf(stderr, "game: the screenshot could not be written to %s\n", opt.screenshot.c_str());
        return 1;
    }
    // ---- puzzle replays (puzzle) ----
    if (!FinishReplay(engine, replay)) return 1;
    // ---- end puzzle replays ----
    if (!WriteDump(engine, opt.dumpJson)) return 1;
    return driveResult();
}
