#pragma once
// The command line of `game`.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct AppOptions {
    std::string dataDir;            // --data-dir DIR
    std::string scene;              // --scene NAME (instead of "Logo")
    bool headless = false;          // --headless
    int64_t frames = -1;            // --frames N (quit after N frames; -1 = run until closed)
    std::optional<uint64_t> seed;   // --seed N
    std::string screenshot;         // --screenshot FILE (PNG after the last frame)
    int width = 540, height = 960;  // --size WxH
    std::string server;             // --server URL (default: the embedded server)
    // ---- puzzle replays (puzzle) ----
    std::string replay;    // --replay FILE
    std::string record;    // --record FILE
    std::string dumpJson;  // --dump-json FILE
    std::string drive;     // --drive FILE (a script of steps against the whole game)
    // ---- end puzzle replays ----
    // ---- happenings and icons (happening) ----
    std::optional<int> icon;       // --icon N (0 to 53: equip icon N for this run only)
    std::optional<int> happening;  // --happening K (1 to 17: every happening of the run is kind K)
    // ---- end happenings and icons ----
    // ---- story (story) ----
    std::optional<int> story;  // --story N (the scenario of the story scene or of a story play)
    // ---- end story ----
    bool noVideo = false;  // --no-video (the rewarded-video service has no video)
    bool help = false;
    std::vector<std::string> errors;
};

/// Parses argv; unknown flags and bad values go to `errors`.
AppOptions ParseAppOptions(int argc, char** argv);
/// The text of `game --help`.
std::string AppUsage();
