// `game`: the chain puzzle game. Opens the resident scene and then the logo (or --scene), and runs
// the frame loop in a window, or headless for tests and screenshots.
#include <cstdio>
#include <string>

#include "app/app_options.h"
#include "platform/engine.h"
#include "platform/files.h"
#include "platform/headless/headless_backend.h"
#include "platform/log.h"
#include "online/server_connection.h"
#include "platform/random.h"
#include "shell/game_content.h"
// ---- puzzle replays (puzzle) ----
#include "puzzle/puzzle_manager.h"
#include "puzzle/replay.h"
// ---- end puzzle replays ----

#ifdef GAME_EMBEDDED_SERVER
#include "server/game_server.h"
#endif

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
    if (!opt.dataDir.empty()) platform::SetDataDirectory(opt.dataDir);
    platform::SetLogFile(platform::DataDirectory() + "/game.log");
    if (opt.seed) platform::Random().Seed(*opt.seed);

    // The game server: the one named on the command line, or our own on this machine.
#ifdef GAME_EMBEDDED_SERVER
    server::GameServer embeddedServer;
#endif
    if (!opt.server.empty()) {
        ServerConnection::SetServerUrl(opt.server);
    } else {
#ifdef GAME_EMBEDDED_SERVER
        int port = embeddedServer.Start(platform::DataDirectory() + "/server.db", "127.0.0.1", 0);
        if (port > 0) {
            ServerConnection::SetServerUrl(embeddedServer.BaseUrl());
        } else {
            platform::Log("The embedded game server did not start; playing offline");
            ServerConnection::SetServerUrl("");
        }
#endif
    }

    platform::Engine engine;
    RegisterGameContent(engine);
    if (!opt.scene.empty() && !engine.HasScene(opt.scene)) {
        std::fprintf(stderr, "game: no scene named '%s'\n", opt.scene.c_str());
        return 2;
    }
    // ---- puzzle replays (puzzle) ----
    PuzzleReplay::Session replay;
    {
        std::string error;
        if (!replay.Load(opt.replay, &error)) {
            std::fprintf(stderr, "game: %s\n", error.c_str());
            return 2;
        }
        replay.SetRecordPath(opt.record);
        replay.SetDumpPath(opt.dumpJson);
    }
    // ---- end puzzle replays ----
    StartGame(engine, opt.scene);

    platform::HeadlessBackend backend(engine, opt.width, opt.height);
    int64_t frames = opt.frames >= 0 ? opt.frames : (opt.headless ? 600 : -1);
    // ---- puzzle replays (puzzle) ----
    // A replay without --frames runs until its last event has been played and the play has ended.
    const bool replayToEnd = !opt.replay.empty() && opt.frames < 0;
    if (replayToEnd) frames = 100000;
    // ---- end puzzle replays ----
    for (int64_t i = 0; frames < 0 || i < frames; ++i) {
        backend.Frame();
        replay.AfterFrame(engine);  // puzzle replays
        // ---- puzzle replays (puzzle) ----
        if (replayToEnd && replay.replayDone() && replay.baseFrame() >= 0 && PuzzleManager::finishFlag &&
            !PuzzleManager::startFlag)
            break;
        // ---- end puzzle replays ----
    }
    // ---- puzzle replays (puzzle) ----
    {
        std::string error;
        if (!replay.Finish(&error)) {
            std::fprintf(stderr, "game: %s\n", error.c_str());
            return 1;
        }
    }
    // ---- end puzzle replays ----
    if (!opt.screenshot.empty()) {
        platform::Log("--screenshot needs the drawing backend, which this build lacks");
        return 1;
    }
    return 0;
}
