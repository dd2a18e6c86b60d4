/*
 * Turns the command line into an AppOptions and supplies the help text that describes its flags.
 * Parsing is one pass from left to right that starts after the program name and doesn't stop at a
 * bad argument, so one run can report several problems through `errors`. A flag that isn't given
 * leaves its default from the header, and a repeated flag with a good value overrides the earlier
 * one. Nothing is printed and the process isn't ended here: the caller has to look at `errors` and
 * `help`.
 */
#include "app/app_options.h"

#include <charconv>
#include <cstdio>

namespace {
// Succeeds only when the number takes up the whole string, so "", " 5", "+5" and "12x" all fail,
// as does a value too large for T. Read `out` only after true: "12x" has already stored 12 when
// the end check fails.
template <class T>
bool ParseNumber(const std::string& s, T& out) {
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && p == s.data() + s.size();
}
}  // namespace

std::string AppUsage() {
    // The adjacent literals join into one string. The ranges and the default size are typed in by
    // hand, so a change to the checks in ParseAppOptions or to the defaults in AppOptions has to
    // be repeated here.
    return "Usage: game [flags]\n"
           "  --data-dir DIR     where the saved record, settings and log live\n"
           "                     (default: $XDG_DATA_HOME/chain-puzzle or ~/.local/share/chain-puzzle)\n"
           "  --scene NAME       open that content scene instead of \"Logo\" (development)\n"
           "  --headless         no window and no sound device; fixed frame time, as fast as it runs\n"
           "  --frames N         quit after N frames\n"
           "  --seed N           seed the random source\n"
           "  --story N          the scenario of the story scene, or beside the board in a play (0: none)\n"
           "  --screenshot FILE  after the last frame, write a PNG of the screen (also with --headless)\n"
           "  --size WxH         window size in pixels (default 540x960)\n"
           "  --server URL       talk to the game server at URL (e.g. http://host:8080/); without it the\n"
           "                     game starts its own server on 127.0.0.1 with a database in the data "
           "directory\n"
           // ---- puzzle replays (puzzle) ----
           "  --replay FILE      play a play record again (its seed, setup and pointer events), or feed\n"
           "                     the pointer events of a text replay (FRAME down|move|up X Y); says the\n"
           "                     first frame where a record's state hashes differ\n"
           "  --record FILE      write the play's record (with its state hash every second); a name\n"
           "                     ending in .txt gets the text form, pointer events only\n"
           "  --dump-json FILE   at exit, write the play state as JSON (outside a play: the game's state)\n"
           "  --drive FILE       run a script of steps against the game (see the README); a step that\n"
           "                     cannot be done ends the run with FILE:LINE and exit status 3\n"
           // ---- end puzzle replays ----
           // ---- happenings and icons (happening) ----
           "  --icon N           play this run with icon N (0 to 53) equipped; the saved record keeps its "
           "own\n"
           "  --happening K      every happening of the run is kind K (1 to 17)\n"
           // ---- end happenings and icons ----
           "  --no-video         the rewarded-video service has no video to show (every offer fails)\n"
           "  --help             this text\n";
}

AppOptions ParseAppOptions(int argc, char** argv) {
    AppOptions o;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Takes the next argument as the flag's value and moves `i` past it, so the loop doesn't
        // read it as a flag. It's taken whatever it looks like: "--scene --headless" sets the
        // scene to "--headless". At the end of the line it records the error and leaves `out`
        // alone, which is why the text flags can ignore the result.
        auto value = [&](std::string& out) {
            if (i + 1 >= argc) {
                o.errors.push_back(a + " needs a value");
                return false;
            }
            out = argv[++i];
            return true;
        };
        std::string v;
        if (a == "--help" || a == "-h") {
            o.help = true;
        } else if (a == "--headless") {
            o.headless = true;
        } else if (a == "--no-video") {
            o.noVideo = true;
        } else if (a == "--data-dir") {
            value(o.dataDir);
        } else if (a == "--scene") {
            value(o.scene);
        } else if (a == "--server") {
            value(o.server);
        } else if (a == "--screenshot") {
            value(o.screenshot);
            // ---- puzzle replays (puzzle) ----
        } else if (a == "--replay") {
            value(o.replay);
        } else if (a == "--record") {
            value(o.record);
        } else if (a == "--drive") {
            value(o.drive);
        } else if (a == "--dump-json") {
            value(o.dumpJson);
            // ---- end puzzle replays ----
            // ---- happenings and icons (happening) ----
        } else if (a == "--icon" || a == "--happening") {
            // Both flags share the parsing and differ in their range: 0 is a valid icon but not a
            // valid happening.
            const bool icon = a == "--icon";
            int n = 0;
            if (value(v)) {
                if (!ParseNumber(v, n) || n < (icon ? 0 : 1) || n > (icon ? 53 : 17))
                    o.errors.push_back(
                        a + (icon ? ": not an icon id from 0 to 53: " : ": not a kind from 1 to 17: ") + v);
                else if (icon)
                    o.icon = n;
                else
                    o.happening = n;
            }
            // ---- end happenings and icons ----
            // ---- story (story) ----
        } else if (a == "--story") {
            // 0 is accepted and stored, which the optional keeps apart from the flag not being
            // given.
            int n = 0;
            if (value(v)) {
                if (!ParseNumber(v, n) || n < 0)
                    o.errors.push_back("--story: not a scenario number: " + v);
                else
                    o.story = n;
            }
            // ---- end story ----
        } else if (a == "--frames") {
            // A missing value is already reported by `value`, and the && prevents a second error.
            // The default of -1 can't be typed in, since negative counts are refused.
            if (value(v) && (!ParseNumber(v, o.frames) || o.frames < 0))
                o.errors.push_back("--frames: not a count: " + v);
        } else if (a == "--seed") {
            // Being unsigned, it covers the full 64-bit range and "-1" is refused.
            uint64_t s = 0;
            if (value(v)) {
                if (ParseNumber(v, s))
                    o.seed = s;
                else
                    o.errors.push_back("--seed: not a number: " + v);
            }
        } else if (a == "--size") {
            if (value(v)) {
                // Splits at the first 'x': "540x960" gives 540 and 960, while "540x960x2" fails on
                // "960x2". Width and height are stored only once both pass, so a bad size leaves
                // the default pair whole.
                auto x = v.find('x');
                int w = 0, h = 0;
                if (x == std::string::npos || !ParseNumber(v.substr(0, x), w) ||
                    !ParseNumber(v.substr(x + 1), h) || w < 90 || h < 160 || w > 8192 || h > 8192)
                    o.errors.push_back("--size: expected WxH, e.g. 540x960: " + v);
                else {
                    o.width = w;
                    o.height = h;
                }
            }
        } else {
            // Stray words end up here too, so an unknown flag followed by a value gives two
            // errors.
            o.errors.push_back("unknown flag: " + a);
        }
    }
    return o;
}
