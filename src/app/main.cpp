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
#include "platform/sdl/offscreen_renderer.h"
#include "platform/sdl/sdl_backend.h"
#include "shell/game_content.h"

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
    StartGame(engine, opt.scene);

    if (opt.headless) {
        platform::HeadlessBackend backend(engine, opt.width, opt.height);
        int64_t frames = opt.frames >= 0 ? opt.frames : 600;
        for (int64_t i = 0; i < frames; ++i) backend.Frame();
        // The last frame, drawn by the software renderer (no display needed).
        if (!opt.screenshot.empty() &&
            !platform::WriteScreenshot(engine, opt.width, opt.height, opt.screenshot)) {
            std::fprintf(stderr, "game: the screenshot could not be written to %s\n", opt.screenshot.c_str());
            return 1;
        }
        return 0;
    }
    platform::SdlBackend window(engine, opt.width, opt.height);
    if (!window.ok()) {
        std::fprintf(stderr, "game: %s (try --headless)\n", window.error().c_str());
        return 1;
    }
    if (!window.Run(opt.frames, opt.screenshot)) {
        std::fprintf(stderr, "game: the screenshot could not be written to %s\n", opt.screenshot.c_str());
        return 1;
    }
    return 0;
}
