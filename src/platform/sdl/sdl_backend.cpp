#include "platform/sdl/sdl_backend.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "platform/log.h"
#include "platform/render.h"
#include "platform/sdl/offscreen_renderer.h"
#include "platform/ui.h"

namespace platform {

Vec2 WindowToCanvas(Vec2 windowPos, int windowW, int windowH, int pixelW, int pixelH) {
    float kx = windowW > 0 ? static_cast<float>(pixelW) / static_cast<float>(windowW) : 1;
    float ky = windowH > 0 ? static_cast<float>(pixelH) / static_cast<float>(windowH) : 1;
    const PixelRect pic = PictureRect(pixelW, pixelH);
    CanvasToPixels map{pic.w, pic.h};
    return map.ToCanvas(
        {windowPos.x * kx - static_cast<float>(pic.x), windowPos.y * ky - static_cast<float>(pic.y)});
}

Vec2 CanvasToWindow(Vec2 canvasPos, int windowW, int windowH, int pixelW, int pixelH) {
    float kx = pixelW > 0 ? static_cast<float>(windowW) / static_cast<float>(pixelW) : 1;
    float ky = pixelH > 0 ? static_cast<float>(windowH) / static_cast<float>(pixelH) : 1;
    const PixelRect pic = PictureRect(pixelW, pixelH);
    CanvasToPixels map{pic.w, pic.h};
    Vec2 p = map.ToPixels(canvasPos);
    return {(p.x + static_cast<float>(pic.x)) * kx, (p.y + static_cast<float>(pic.y)) * ky};
}

std::string EngineKeyName(SDL_Keycode key) {
    switch (key) {
        case SDLK_BACKSPACE:
            return "Backspace";
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
            return "Return";
        case SDLK_ESCAPE:
            return "Escape";
        case SDLK_LEFT:
            return "Left";
        case SDLK_RIGHT:
            return "Right";
        case SDLK_F11:
            return "FullScreen";
        default:
            return "";
    }
}

SdlBackend::SdlBackend(Engine& engine, int width, int height, const std::string& title) : engine_(engine) {
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "1");
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    SDL_SetHint(SDL_HINT_IME_SHOW_UI, "1");
    SDL_SetHint(SDL_HINT_IME_SUPPORT_EXTENDED_TEXT, "1");
    // The window draws with SDL's software renderer straight into the window's own framebuffer:
    // it keeps a frame well inside its budget, and no GL stack (about 65 MB resident with a
    // software GL) is loaded. SDL_RENDER_DRIVER (e.g. "opengl") picks another renderer.
    const char* driver = SDL_getenv("SDL_RENDER_DRIVER");
    if (driver == nullptr || *driver == '\0' || SDL_strcasecmp(driver, "software") == 0) {
        SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    }
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        error_ = std::string("no video: ") + SDL_GetError();
        return;
    }
    videoReady_ = true;
    window_ = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                               SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (window_ == nullptr) {
        error_ = std::string("no window: ") + SDL_GetError();
        return;
    }
    SDL_SetWindowMinimumSize(window_, 90, 160);
    renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
    if (renderer_ == nullptr) renderer_ = SDL_CreateRenderer(window_, -1, 0);
    if (renderer_ == nullptr) {
        error_ = std::string("no renderer: ") + SDL_GetError();
        return;
    }
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(renderer_, &info) == 0) {
        const bool vsync = (info.flags & SDL_RENDERER_PRESENTVSYNC) != 0;
        Log(std::string("Window renderer: ") + info.name + (vsync ? " (says it waits for vsync)" : ""));
    }
    drawer_ = std::make_unique<SdlDrawer>(renderer_);
    keyHandler_ = engine_.AddKeyHandler([this](std::string_view key) {
        if (key != "FullScreen") return false;
        ToggleFullScreen();
        return true;
    });
    // Desktop SDL starts with text input on; it is on only while an input field has the focus.
    SDL_StopTextInput();
    UpdateSize();
}

SdlBackend::~SdlBackend() {
    if (keyHandler_ != 0) engine_.RemoveKeyHandler(keyHandler_);
    if (textInput_) SDL_StopTextInput();
    drawer_.reset();
    if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
    if (window_ != nullptr) SDL_DestroyWindow(window_);
    if (videoReady_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

// Must run after every size change, since pointer mapping and drawing use the stored sizes. If the
// output size cannot be read or is empty, pixels are taken equal to points, a scale of 1.
void SdlBackend::UpdateSize() {
    SDL_GetWindowSize(window_, &windowW_, &windowH_);
    if (SDL_GetRendererOutputSize(renderer_, &pixelW_, &pixelH_) != 0 || pixelW_ <= 0 || pixelH_ <= 0) {
        pixelW_ = windowW_;
        pixelH_ = windowH_;
    }
    engine_.SetScreenPixels(pixelW_, pixelH_);
}

// Notifies the engine only when the combined state changes: losing the focus and then being
// minimised gives one pause, and the resume waits until both have ended.
void SdlBackend::UpdatePause() {
    bool p = !focused_ || minimised_;
    if (p == paused_) return;
    paused_ = p;
    engine_.NotifyPause(p);
}

Vec2 SdlBackend::ToCanvas(int x, int y) const {
    return WindowToCanvas({static_cast<float>(x), static_cast<float>(y)}, windowW_, windowH_, pixelW_,
                          pixelH_);
}

void SdlBackend::HandleEvent(const SDL_Event& e) {
    switch (e.type) {
        case SDL_QUIT:
            quit_ = true;
            break;
        case SDL_MOUSEBUTTONDOWN:
            if (e.button.button != SDL_BUTTON_LEFT || mouseDown_) break;
            mouseDown_ = true;
            lastPointer_ = ToCanvas(e.button.x, e.button.y);
            SDL_CaptureMouse(SDL_TRUE);  // the release arrives even outside the window
            engine_.PointerDown(lastPointer_);
            break;
        case SDL_MOUSEMOTION:
            if (!mouseDown_) break;
            lastPointer_ = ToCanvas(e.motion.x, e.motion.y);
            engine_.PointerMove(lastPointer_);
            break;
        case SDL_MOUSEBUTTONUP:
            if (e.button.button != SDL_BUTTON_LEFT || !mouseDown_) break;
            mouseDown_ = false;
            lastPointer_ = ToCanvas(e.button.x, e.button.y);
            SDL_CaptureMouse(SDL_FALSE);
            engine_.PointerUp(lastPointer_);
            break;
        case SDL_TEXTINPUT:
            composing_ = false;
            engine_.TextInput(e.text.text);
            break;
        case SDL_TEXTEDITING:
            composing_ = e.edit.text[0] != '\0';
            engine_.TextEditing(e.edit.text);
            break;
        case SDL_TEXTEDITING_EXT:
            composing_ = e.editExt.text != nullptr && e.editExt.text[0] != '\0';
            engine_.TextEditing(e.editExt.text != nullptr ? e.editExt.text : "");
            // NOTE: the event's text is ours to free; SDL_PollEvent handed it over.
            SDL_free(e.editExt.text);
            break;
        case SDL_MOUSEWHEEL: {
            float dx = e.wheel.preciseX, dy = e.wheel.preciseY;
            if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) dx = -dx, dy = -dy;
            if (dx != 0 || dy != 0) engine_.PointerWheel(ToCanvas(e.wheel.mouseX, e.wheel.mouseY), {dx, dy});
            break;
        }
        case SDL_KEYDOWN: {
            std::string name = EngineKeyName(e.key.keysym.sym);
            // Alt+Enter, as F11, toggles the full screen.
            if (name == "Return" && (e.key.keysym.mod & KMOD_ALT) != 0) name = "FullScreen";
            // While the input method composes, its keys edit the composition, not the field.
            if (!name.empty() && !composing_) engine_.Key(name);
            break;
        }
        case SDL_WINDOWEVENT:
            switch (e.window.event) {
                case SDL_WINDOWEVENT_SIZE_CHANGED:
                case SDL_WINDOWEVENT_RESIZED:
                    UpdateSize();
                    break;
                case SDL_WINDOWEVENT_FOCUS_LOST:
                    focused_ = false;
                    if (mouseDown_) {
                        // The finger cannot stay down in a window that lost the focus (its release
                        // may never come). NOTE: it is lifted far off the screen, where nothing is
                        // hit, so that an interrupted press does not count as a tap.
                        mouseDown_ = false;
                        SDL_CaptureMouse(SDL_FALSE);
                        engine_.PointerUp({lastPointer_.x, -1e5f});
                    }
                    UpdatePause();
                    break;
                case SDL_WINDOWEVENT_FOCUS_GAINED:
                    focused_ = true;
                    UpdatePause();
                    break;
                case SDL_WINDOWEVENT_MINIMIZED:
                case SDL_WINDOWEVENT_HIDDEN:
                    minimised_ = true;
                    UpdatePause();
                    break;
                case SDL_WINDOWEVENT_RESTORED:
                case SDL_WINDOWEVENT_SHOWN:
                case SDL_WINDOWEVENT_MAXIMIZED:
                    minimised_ = false;
                    UpdatePause();
                    break;
                case SDL_WINDOWEVENT_CLOSE:
                    quit_ = true;
                    break;
                default:
                    break;
            }
            break;
        default:
            break;
    }
}

void SdlBackend::UpdateTextInput() {
    Component* focus = engine_.keyboardFocus();
    // The cast gives null for no focus as well as for other components, and being tested first it
    // guards the call through focus.
    const bool want = dynamic_cast<InputField*>(focus) != nullptr && focus->gameObject() != nullptr;
    if (want != textInput_) {
        textInput_ = want;
        // A composition cut off by the switch might never report its end; a stale flag would keep
        // blocking keys.
        composing_ = false;
        if (want)
            SDL_StartTextInput();
        else
            SDL_StopTextInput();
    }
    if (!want) return;
    // The input method's window goes under the field.
    const GameObject* o = focus->gameObject();
    Rect r = o->localRect();
    // The limits start inside out so that the first corner replaces them all. All four corners are
    // needed because in a rotated field any of them may be the outermost.
    float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
    for (Vec2 corner : {r.min(), r.max(), Vec2{r.x, r.y + r.h}, Vec2{r.x + r.w, r.y}}) {
        Vec2 w = CanvasToWindow(o->LocalToRoot(corner), windowW_, windowH_, pixelW_, pixelH_);
        x0 = std::min(x0, w.x), y0 = std::min(y0, w.y), x1 = std::max(x1, w.x), y1 = std::max(y1, w.y);
    }
    SDL_Rect rect{static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(x1 - x0),
                  static_cast<int>(y1 - y0)};
    // Run comes here each frame, so SDL is told only when the rectangle has changed.
    if (rect.x != imeRect_.x || rect.y != imeRect_.y || rect.w != imeRect_.w || rect.h != imeRect_.h) {
        imeRect_ = rect;
        SDL_SetTextInputRect(&imeRect_);
    }
}

void SdlBackend::Draw() {
    if (!ok()) return;
    drawer_->DrawLetterboxed(BuildDrawList(engine_), pixelW_, pixelH_);
}

void SdlBackend::ToggleFullScreen() {
    if (window_ == nullptr) return;
    const bool full = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) != 0;
    if (SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP) != 0)
        Log(std::string("Full screen not toggled: ") + SDL_GetError());
    UpdateSize();
}

bool SdlBackend::fullScreen() const {
    return window_ != nullptr && (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) != 0;
}

bool SdlBackend::SaveScreenshot(const std::string& file) {
    if (!ok()) return false;
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, pixelW_, pixelH_, 32, SDL_PIXELFORMAT_RGBA32);
    if (s == nullptr) {
        Log(std::string("Screenshot not written: ") + SDL_GetError());
        return false;
    }
    // The whole window, its bars too.
    SDL_RenderSetViewport(renderer_, nullptr);
    bool okRead = SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_RGBA32, s->pixels, s->pitch) == 0;
    if (!okRead)
        Log(std::string("Screenshot not written: the window's pixels cannot be read: ") + SDL_GetError());
    bool saved = okRead && SaveSurfacePng(s, file);
    SDL_FreeSurface(s);
    return saved;
}

bool SdlBackend::Run(int64_t frames, const std::string& screenshot) {
    if (!ok()) return false;
    const double freq = static_cast<double>(SDL_GetPerformanceFrequency());
    auto seconds = [freq](uint64_t from, uint64_t to) { return static_cast<double>(to - from) / freq; };
    double pending = 0;  // real time not yet stepped
    int64_t stepped = 0;
    bool saved = true;
    // The first present shows the game: the scenes asked for at start are built before it.
    for (int i = 0; i < 2 && (frames < 0 || stepped < frames); ++i) {
        engine_.Step();
        ++stepped;
    }
    // The first frame's art is made on the workers at once, before it is drawn.
    if (!presented_) drawer_->MakeAhead(BuildDrawList(engine_), pixelW_, pixelH_);
    bool drawDue = true;  // the first frame is drawn at once
    uint64_t last = SDL_GetPerformanceCounter();
    const uint64_t runStart = last;
    double drawSeconds = 0, presentSeconds = 0;
    int64_t drawn = 0;
    while (!quit_) {
        SDL_Event e;
        if (minimised_) {
            // Nothing is shown: wait for the window to come back, and do not run the game meanwhile
            // (as a phone does with an app in the background).
            if (SDL_WaitEventTimeout(&e, 100) != 0) HandleEvent(e);
            last = SDL_GetPerformanceCounter();
            drawDue = true;
            continue;
        }
        while (SDL_PollEvent(&e) != 0) HandleEvent(e);
        const uint64_t now = SDL_GetPerformanceCounter();
        pending += std::min(0.25, seconds(last, now));
        last = now;
        const double step = engine_.time().fixedStep > 0 ? engine_.time().fixedStep : 1.0 / 60.0;
        const int steps = StepsDue(pending, step);
        for (int i = 0; i < steps && (frames < 0 || stepped < frames); ++i) {
            engine_.Step();
            ++stepped;
        }
        pending -= steps * step;
        if (steps == kMaxStepsPerFrame) pending = std::min(pending, 0.0);
        const bool done = frames >= 0 && stepped >= frames;
        if (steps > 0 || drawDue || done) {
            // Only a step changes the picture: a loop turn without one draws nothing.
            drawDue = false;
            UpdateTextInput();
            const uint64_t t0 = SDL_GetPerformanceCounter();
            Draw();
            if (done && !screenshot.empty()) saved = SaveScreenshot(screenshot);
            const uint64_t t1 = SDL_GetPerformanceCounter();
            SDL_RenderPresent(renderer_);
            drawSeconds += seconds(t0, t1);
            presentSeconds += seconds(t1, SDL_GetPerformanceCounter());
            ++drawn;
            // What is about to show gets ready after the present, within a small budget.
            drawer_->Prepare(BuildArtToPrepare(engine_), SdlDrawer::kPrepareBudgetMs);
            if (!presented_) {
                presented_ = true;
                const double ms = MillisecondsSinceProcessStart();
                if (ms >= 0)
                    Log("First frame on the screen " + std::to_string(static_cast<int>(ms)) +
                        " ms after the start");
            }
        }
        if (done) break;
        // NOTE: the loop never trusts the renderer's vsync: SDL's software renderer claims it and
        // presents at once, and a display without vsync presents at once too. It sleeps until the
        // next step is due; with a real vsync the present has already waited and the sleep is short.
        const double wait = pending + seconds(last, SDL_GetPerformanceCounter());
        const Uint32 ms = SleepBeforeNextStep(wait, step);
        if (ms > 0) SDL_Delay(ms);
    }
    if (drawn > 0) {
        char line[200];
        std::snprintf(line, sizeof line,
                      "Window: %lld steps and %lld frames drawn in %.1f s; %.2f ms drawing and %.2f ms "
                      "presenting a frame on average",
                      static_cast<long long>(stepped), static_cast<long long>(drawn),
                      seconds(runStart, SDL_GetPerformanceCounter()), 1000.0 * drawSeconds / drawn,
                      1000.0 * presentSeconds / drawn);
        Log(line);
    }
    return saved;
}

int SdlBackend::StepsDue(double pending, double step) {
    if (step <= 0) return 1;
    // A step is due a little early (the sleep wakes up to a millisecond late, and a step taken a
    // turn later would show as a dropped frame).
    const double due = pending + kStepEarlySeconds;
    if (due < step) return 0;
    return std::min(kMaxStepsPerFrame, static_cast<int>(due / step));
}

Uint32 SdlBackend::SleepBeforeNextStep(double pending, double step) {
    const double left = step - kStepEarlySeconds - pending;
    if (left <= 0) return 0;
    return static_cast<Uint32>(std::ceil(left * 1000.0));
}

void ShowDesktopMessage(const std::string& title, const std::string& text) {
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_INFORMATION, title.c_str(), text.c_str(), nullptr);
}

void RequestWindowClose() {
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
}

}  // namespace platform
