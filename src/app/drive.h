#pragma once
// `game --drive FILE`: a script of steps run against the whole game, headless or in the window,
// one step a line ('#' starts a comment). QA and the end-to-end tests speak this language:
//
//   frames N                     run N frames
//   until scene NAME [MAX]       run until the active content scene is NAME (default MAX 3600)
//   until object PATH [MAX]      run until an active object of that name or path exists
//   tap PATH                     down and up at the centre of that active object, once a tap
//                                there would be taken by it (waits up to 600 frames)
//   tap-text TEXT                the same on the topmost active button or label showing TEXT
//   tap-at X Y                   down and up at a point in canvas units
//   drag X1 Y1 X2 Y2 [STEPS]     down, STEPS moves (default 8), up; one event a frame
//   dialog yes|no|close          that button of the topmost open dialog
//   type TEXT                    into the focused input field, else the topmost dialog's
//   key NAME                     a key press: Escape, Return, Backspace, Left or Right
//   expect-label PATH TEXT       the label on PATH shows exactly TEXT
//   screenshot FILE              a PNG of the screen as it is now
//   dump FILE                    the game's state as JSON (see GameDump)
//
// Canvas units are those of the 360 x 640 reference screen, origin at the top left, y down; on a
// wider or narrower window the reference stays centred. A step that cannot be done ends the run
// with "FILE:LINE: reason".
#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "platform/engine.h"

namespace drive {

struct Step {
    int line = 0;
    std::string verb;
    std::vector<std::string> words;  // the words after the verb
    std::string rest;                // everything after the verb, trimmed (texts with spaces)
};

struct Script {
    std::string file;
    std::vector<Step> steps;
};

/// Reads a script; nullopt with "FILE:LINE: reason" for a line that is not a step.
std::optional<Script> Parse(const std::string& text, const std::string& file, std::string* error);
/// Reads the script file.
std::optional<Script> Load(const std::string& file, std::string* error);

/// A point of the 360 x 640 reference (top left origin, y down) in the engine's root canvas space.
platform::Vec2 ReferenceToRoot(platform::Vec2 reference);

/// The game's state: {"scene", "dialogs", "record", "prefs", and "puzzle" during a play}.
/// `puzzleDump` gives the play's own dump, or null outside a play.
nlohmann::ordered_json GameDump(platform::Engine& engine,
                                const std::function<nlohmann::ordered_json()>& puzzleDump);

/// The names of the open dialogs (objects made from a "Common/Dialog/" template that no other one
/// holds: not the rows of their lists), bottom first.
std::vector<std::string> OpenDialogs(platform::Engine& engine);

/// Runs a script, one engine frame at a time: Frame() is called once per frame from the drawing
/// hook, looks at the state the frame left and queues the input for the next one.
class Driver {
  public:
    struct Hooks {
        /// Writes a PNG of the current screen; false with the reason when it cannot.
        std::function<bool(const std::string& file, std::string* error)> screenshot;
        /// The play's own dump, or null outside a play.
        std::function<nlohmann::ordered_json()> puzzleDump;
    };
    Driver(platform::Engine& engine, Script script, Hooks hooks);

    void Frame();
    bool done() const { return done_; }
    bool failed() const { return !error_.empty(); }
    /// "FILE:LINE: reason" of the step that could not be done.
    const std::string& error() const { return error_; }
    /// Ends the run with this reason at the current step (e.g. the frame limit).
    void Fail(const std::string& reason);

  private:
    /// Runs the current step for this frame; true when it is over.
    bool RunStep(const Step& s);
    bool Pointer(const Step& s, platform::Vec2 from, platform::Vec2 to, int moves);

    platform::Engine& engine_;
    Script script_;
    Hooks hooks_;
    size_t next_ = 0;
    int64_t stepFrames_ = 0;            // frames the current step has run
    std::vector<platform::Vec2> path_;  // pointer positions of a tap or drag in progress
    // The dialog a `dialog` step taps a button of, the object a `tap` step taps, whether that is a
    // button (which must report the click) and whether the button took the tap.
    std::string tappedDialog_;
    std::string tappedObject_;
    bool tapButton_ = false;
    std::shared_ptr<bool> tapTaken_ = std::make_shared<bool>(false);
    bool done_ = false;
    std::string error_;
};

}  // namespace drive
