#pragma once
// The desktop backend: a resizable portrait window drawn with SDL_Renderer, the mouse as the one
// finger, keyboard text and the input method into input fields, window focus and minimising as
// the pause and resume notices. The engine steps at its fixed 1/60 s to real time (a few steps at
// most per loop turn after a stall); the window draws once after each turn that stepped and sleeps
// until the next step is due, whatever the renderer says of vsync.
#include <SDL2/SDL.h>

#include <cstdint>
#include <memory>
#include <string>

#include "platform/engine.h"
#include "platform/sdl/sdl_draw.h"

namespace platform {

/// A window position (mouse coordinates, in the window's size in points) in root canvas units.
/// The drawable may have more pixels than the window has points (high-density screens); the
/// picture takes the part of it PictureRect gives (bars beside or above it).
Vec2 WindowToCanvas(Vec2 windowPos, int windowW, int windowH, int pixelW, int pixelH);
/// A root canvas position in window coordinates (the inverse of WindowToCanvas).
Vec2 CanvasToWindow(Vec2 canvasPos, int windowW, int windowH, int pixelW, int pixelH);
/// The engine's name of a key ("Backspace", "Return", "Escape", "Left", "Right", "FullScreen" for
/// F11), or "" for keys the engine does not take.
std::string EngineKeyName(SDL_Keycode key);

/// Shows a message in a box of the desktop (without a window of the game) and waits for its button.
void ShowDesktopMessage(const std::string& title, const std::string& text);
/// Asks the running window to close, as the player closing it does (the run ends after this frame).
void RequestWindowClose();

class SdlBackend {
  public:
    /// Opens the window (`width` x `height` points) and its renderer; see ok().
    SdlBackend(Engine& engine, int width, int height, const std::string& title = "game");
    ~SdlBackend();
    SdlBackend(const SdlBackend&) = delete;
    SdlBackend& operator=(const SdlBackend&) = delete;

    bool ok() const { return drawer_ != nullptr; }
    const std::string& error() const { return error_; }

    /// Runs until the window is closed, or for `frames` engine frames when that is not negative,
    /// then writes the last drawing to `screenshot` when one is named. False when the screenshot
    /// could not be written.
    bool Run(int64_t frames = -1, const std::string& screenshot = "");

    // The parts of a display frame (Run uses them; tests call them directly).
    /// Takes one window event: pointer, keys, text, focus, size, close.
    void HandleEvent(const SDL_Event& e);
    /// Starts or stops the text input (and places the input method's window) as an input field
    /// takes and loses the engine's keyboard focus.
    void UpdateTextInput();
    /// Draws the engine's current state (not yet presented).
    void Draw();
    /// Between a window and the full screen (the engine's key "FullScreen": F11, Alt+Enter).
    void ToggleFullScreen();
    bool fullScreen() const;
    /// Writes what was drawn as a PNG (before presenting it).
    bool SaveScreenshot(const std::string& file);

    bool quitRequested() const { return quit_; }
    bool paused() const { return paused_; }
    bool textInputActive() const { return textInput_; }
    int pixelWidth() const { return pixelW_; }
    int pixelHeight() const { return pixelH_; }
    SdlDrawer& drawer() { return *drawer_; }
    SDL_Window* window() const { return window_; }

    /// Engine steps at most per display frame; time beyond that is dropped (after a stall).
    static constexpr int kMaxStepsPerFrame = 4;
    /// How early a step may be taken, so that a sleep that wakes a little late costs no frame.
    static constexpr double kStepEarlySeconds = 0.0015;
    /// The steps due for `pending` seconds of real time not yet stepped (0 to kMaxStepsPerFrame).
    static int StepsDue(double pending, double step);
    /// Milliseconds to sleep before the next step is due, `pending` seconds being not yet stepped.
    static Uint32 SleepBeforeNextStep(double pending, double step);

  private:
    void UpdateSize();
    void UpdatePause();
    Vec2 ToCanvas(int x, int y) const;

    Engine& engine_;
    bool videoReady_ = false;
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    std::unique_ptr<SdlDrawer> drawer_;
    std::string error_;
    int windowW_ = 0, windowH_ = 0, pixelW_ = 0, pixelH_ = 0;
    bool quit_ = false;
    int keyHandler_ = 0;
    bool mouseDown_ = false;
    Vec2 lastPointer_{0, 0};
    bool focused_ = true, minimised_ = false, paused_ = false;
    bool textInput_ = false;
    bool presented_ = false;  // the first frame has been shown
    bool composing_ = false;
    SDL_Rect imeRect_{0, 0, 0, 0};
};

}  // namespace platform
