// The window backend's input: window pixels to canvas units, the mouse as the finger, text and
// the input method into input fields, focus and minimising as pause notices. Runs on SDL's dummy
// video driver (set by CTest).
#include <gtest/gtest.h>

#include <SDL2/SDL_image.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "devtools/gallery_scene.h"
#include "platform/sdl/sdl_backend.h"
#include "support/harness.h"

using namespace platform;

namespace {

// Each case is mapped to the canvas and then back from the computed result. The canvas has its
// origin at the picture's centre with y upwards, so a window's top-left corner has a negative x
// and a positive y.
TEST(PointerMapping, WindowPixelsToCanvasUnitsAndBack) {
    struct Case {
        const char* name;
        int windowW, windowH, pixelW, pixelH;
        Vec2 window, canvas;
    };
    // The 9:16 cases show the rule: 960 pixels over 640 units is 1.5 pixels per unit, so (135,
    // 240) gives x = (135 - 270) / 1.5 = -90 and y = (480 - 240) / 1.5 = 160. In the 960x960
    // window the picture starts at x = 210, and a point in the bar is not clamped: x = 900 gives
    // (900 - 480) / 1.5 = 280, beyond the picture's edge at 180.
    const Case cases[] = {
        {"centre", 540, 960, 540, 960, {270, 480}, {0, 0}},
        {"top-left corner", 540, 960, 540, 960, {0, 0}, {-180, 320}},
        {"bottom-right corner", 540, 960, 540, 960, {540, 960}, {180, -320}},
        {"a quarter in", 540, 960, 540, 960, {135, 240}, {-90, 160}},
        {"high-density: twice the pixels, same canvas", 540, 960, 1080, 1920, {0, 0}, {-180, 320}},
        {"high-density centre", 540, 960, 1080, 1920, {270, 480}, {0, 0}},
        {"small window: scaled by height", 270, 480, 270, 480, {0, 480}, {-180, -320}},
        {"tall phone: 360 wide, a taller canvas, no bars", 540, 1170, 540, 1170, {0, 585}, {-180, 0}},
        {"wide window: bars beside a 9:16 picture", 960, 960, 960, 960, {210, 480}, {-180, 0}},
        {"wide window, its right bar", 960, 960, 960, 960, {900, 0}, {280, 320}},
        {"wide high-density window", 960, 960, 1920, 1920, {750, 960}, {180, -320}},
        {"narrower than 9:21: bars above and below", 540, 1400, 540, 1400, {270, 70}, {0, 420}},
    };
    for (const Case& c : cases) {
        Vec2 got = WindowToCanvas(c.window, c.windowW, c.windowH, c.pixelW, c.pixelH);
        EXPECT_NEAR(got.x, c.canvas.x, 1e-3) << c.name;
        EXPECT_NEAR(got.y, c.canvas.y, 1e-3) << c.name;
        Vec2 back = CanvasToWindow(got, c.windowW, c.windowH, c.pixelW, c.pixelH);
        EXPECT_NEAR(back.x, c.window.x, 1e-3) << c.name << " (back)";
        EXPECT_NEAR(back.y, c.window.y, 1e-3) << c.name << " (back)";
    }
}

TEST(PointerMapping, ThePictureKeepsItsProportionsBetween9By16And9By21) {
    struct Case {
        int w, h;
        PixelRect picture;
    };
    // A window between the two proportions is filled; outside them one side is cut and the picture
    // centred. For 1920x1080, 1080 * 9 / 16 = 607.5 becomes 608 wide, leaving (1920 - 608) / 2 =
    // 656 on the left. For 540x1400 the height stops at 540 * 21 / 9 = 1260, leaving 70 above and
    // below.
    const Case cases[] = {
        {540, 960, {0, 0, 540, 960}},     {540, 1170, {0, 0, 540, 1170}},    {540, 1260, {0, 0, 540, 1260}},
        {960, 960, {210, 0, 540, 960}},   {1920, 1080, {656, 0, 608, 1080}}, {540, 1400, {0, 70, 540, 1260}},
        {1080, 1920, {0, 0, 1080, 1920}},
    };
    for (const Case& c : cases) {
        const PixelRect got = PictureRect(c.w, c.h);
        EXPECT_EQ(got, c.picture) << c.w << "x" << c.h << ": " << got.x << "," << got.y << " " << got.w << "x"
                                  << got.h;
        Engine e;
        e.SetScreenPixels(c.w, c.h);
        // The smaller ratio wins, so at least 360 by 640 units fit and the other direction grows.
        // For 540x1170 that is min(1.83, 1.5) = 1.5, a canvas of 360 by 780. The bars must not
        // count, hence the picture's size here and not the window's.
        const float unit =
            std::min(static_cast<float>(c.picture.h) / 640.0f, static_cast<float>(c.picture.w) / 360.0f);
        EXPECT_NEAR(e.screenSize().x, static_cast<float>(c.picture.w) / unit, 1e-2)
            << "the canvas is the picture's";
        EXPECT_NEAR(e.screenSize().y, static_cast<float>(c.picture.h) / unit, 1e-2)
            << "the canvas is the picture's";
    }
}

TEST(PointerMapping, EngineKeysFromSdlKeys) {
    EXPECT_EQ(EngineKeyName(SDLK_BACKSPACE), "Backspace") << "Backspace";
    EXPECT_EQ(EngineKeyName(SDLK_RETURN), "Return") << "Return";
    EXPECT_EQ(EngineKeyName(SDLK_KP_ENTER), "Return") << "keypad Enter";
    EXPECT_EQ(EngineKeyName(SDLK_ESCAPE), "Escape") << "Escape";
    EXPECT_EQ(EngineKeyName(SDLK_LEFT), "Left") << "Left";
    EXPECT_EQ(EngineKeyName(SDLK_F11), "FullScreen") << "F11";
    EXPECT_EQ(EngineKeyName(SDLK_a), "") << "letters come as text input, not keys";
}

// Within this namespace the plain name Button means this helper and hides the component class,
// which is why the tests write platform::Button for the component. The casts drop fractions of a
// pixel, so targets need to be larger than that.
SDL_Event Button(Uint32 type, Vec2 window, Uint8 button = SDL_BUTTON_LEFT) {
    SDL_Event e{};
    e.type = type;
    e.button.button = button;
    e.button.x = static_cast<Sint32>(window.x);
    e.button.y = static_cast<Sint32>(window.y);
    return e;
}

// The event's button state stays zero, so a drag made with it depends on a press event sent
// earlier.
SDL_Event Motion(Vec2 window) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.x = static_cast<Sint32>(window.x);
    e.motion.y = static_cast<Sint32>(window.y);
    return e;
}

SDL_Event WindowEvent(Uint8 event) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = event;
    return e;
}

// Input and editing events keep their text in different members of the SDL_Event union, so the
// type decides which one is filled. The zeroed event and the size less one keep the text
// terminated; a longer string would be cut, possibly inside a UTF-8 character.
SDL_Event Text(Uint32 type, const char* utf8) {
    SDL_Event e{};
    e.type = type;
    if (type == SDL_TEXTINPUT)
        std::strncpy(e.text.text, utf8, sizeof e.text.text - 1);
    else
        std::strncpy(e.edit.text, utf8, sizeof e.edit.text - 1);
    return e;
}

// Modifiers start at zero; a test that needs one sets keysym.mod on the returned event.
SDL_Event Key(SDL_Keycode key) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = key;
    return e;
}

// Keeps the notices in order of arrival, so a test can check both how many came and which way each
// went.
class PauseProbe : public Component {
  public:
    std::vector<bool> notices;
    void OnApplicationPause(bool paused) override { notices.push_back(paused); }
};

class WindowInput : public ::testing::Test {
  protected:
    // Runs before the first fixture object exists, so the variable is set by the time the window
    // member is constructed.
    static void SetUpTestSuite() {
        // The dummy video driver unless the runner chose one: no display, no GL libraries.
        setenv("SDL_VIDEODRIVER", "dummy", 0);
    }
    // The window is already constructed here, as a member; a failed assertion in this function
    // keeps the test body from running.
    void SetUp() override {
        h.BootGame("Gallery");
        h.Step(2);
        ASSERT_TRUE(window.ok()) << window.error();
        gallery = h.Find("GalleryCanvas")->GetComponent<GalleryScene>();
        ASSERT_NE(gallery, nullptr);
    }
    // Window coordinates of an object's centre.
    Vec2 WindowAt(const GameObject* o, Vec2 offset = {0, 0}) const {
        // The offset is in canvas units, y upwards. The fixed 540 by 960 holds only while the
        // window has its starting size; a test that resizes it must call CanvasToWindow with the
        // new one.
        return CanvasToWindow(o->position() + offset, 540, 960, window.pixelWidth(), window.pixelHeight());
    }
    // Hands the event straight to the backend without SDL's queue; the tests then step the harness
    // before they look at the result in the scene.
    void Send(const SDL_Event& e) { window.HandleEvent(e); }

    // Must stay declared before the window, which takes this harness's engine in its initialiser
    // and is destroyed first.
    test::Harness h;
    SdlBackend window{h.engine(), 540, 960};
    GalleryScene* gallery = nullptr;
};

TEST_F(WindowInput, MouseIsTheFingerForButtonsAndSliders) {
    GameObject* button = h.Find("NormalButton");
    Send(Button(SDL_MOUSEBUTTONDOWN, WindowAt(button)));
    // A step between press and release, so that the pressed state can be seen before the click.
    h.Step();
    EXPECT_TRUE(h.engine().pointerPressed()) << "a left press is the finger down";
    EXPECT_TRUE(button->GetComponent<platform::Button>()->pressed()) << "the button shows pressed";
    Send(Button(SDL_MOUSEBUTTONUP, WindowAt(button)));
    h.Step();
    EXPECT_EQ(gallery->clicks, 1) << "press and release on the button click it";

    Send(Button(SDL_MOUSEBUTTONDOWN, WindowAt(button), SDL_BUTTON_RIGHT));
    Send(Button(SDL_MOUSEBUTTONUP, WindowAt(button), SDL_BUTTON_RIGHT));
    h.Step(2);
    EXPECT_EQ(gallery->clicks, 1) << "the right button is not a finger";

    Send(Button(SDL_MOUSEBUTTONDOWN, WindowAt(h.Find("DisabledButton"))));
    Send(Button(SDL_MOUSEBUTTONUP, WindowAt(h.Find("DisabledButton"))));
    h.Step(2);
    EXPECT_EQ(gallery->clicks, 1) << "a disabled button takes no click";

    // Drag the slider's knob from the middle to the right end.
    GameObject* slider = h.Find("Slider");
    const float half = slider->size().x / 2;
    // The target is the slider's left end, so motion wrongly taken as a drag would pull the value
    // away from its starting 0.5.
    Send(Motion(WindowAt(slider, {-half, 0})));
    h.Step();
    EXPECT_NEAR(gallery->slider->value(), 0.5f, 1e-4) << "motion without a press moves nothing";
    Send(Button(SDL_MOUSEBUTTONDOWN, WindowAt(slider)));
    h.Step();
    // Moves 10 units per step and goes past the end: with a half width of 100, x would run from 0
    // to 120. The slider has to keep following the finger after it leaves the track.
    for (float x = 0; x <= half + 20; x += 10) {
        Send(Motion(WindowAt(slider, {x, 0})));
        h.Step();
    }
    Send(Button(SDL_MOUSEBUTTONUP, WindowAt(slider, {half + 20, 0})));
    h.Step();
    EXPECT_NEAR(gallery->slider->value(), 1.0f, 1e-4) << "dragging past the end sets the maximum";
    EXPECT_NEAR(gallery->timerBar->fillAmount, 1.0f, 1e-4) << "the slider drives the timer bar";
}

TEST_F(WindowInput, TextAndTheInputMethodFillTheFocusedField) {
    GameObject* field = h.Find("Input");
    auto* input = field->GetComponent<InputField>();
    // Called by hand throughout this test, after the steps that may change the focus, because it
    // is what brings text input in line with the focused field.
    window.UpdateTextInput();
    EXPECT_FALSE(window.textInputActive()) << "no text input without a focused field";

    Send(Button(SDL_MOUSEBUTTONDOWN, WindowAt(field)));
    Send(Button(SDL_MOUSEBUTTONUP, WindowAt(field)));
    h.Step(2);
    window.UpdateTextInput();
    ASSERT_TRUE(input->focused()) << "a click focuses the field";
    EXPECT_TRUE(window.textInputActive()) << "text input starts with the focus";
    EXPECT_TRUE(SDL_IsTextInputActive()) << "SDL's text input is on";

    Send(Text(SDL_TEXTEDITING, "にほん"));
    h.Step();
    EXPECT_EQ(input->composition(), "にほん") << "the composition shows in the field";
    // The bar at the end is the caret, which is part of the label's text but not of the
    // composition or the field's value.
    EXPECT_EQ(input->textComponent->text, "にほん|") << "the label shows the composition and the caret";
    Send(Key(SDLK_BACKSPACE));
    h.Step();
    EXPECT_EQ(input->text(), "") << "Backspace while composing belongs to the input method";
    // The empty editing event ends the composition before the commit; otherwise the next Backspace
    // would still count as the input method's.
    Send(Text(SDL_TEXTEDITING, ""));
    Send(Text(SDL_TEXTINPUT, "日本"));
    h.Step();
    EXPECT_EQ(input->text(), "日本") << "committed text goes into the field";
    Send(Key(SDLK_BACKSPACE));
    h.Step();
    // Each of these characters takes three bytes in UTF-8, so removing a single byte would leave a
    // broken string instead of "日".
    EXPECT_EQ(input->text(), "日") << "Backspace removes one character";
    Send(Key(SDLK_RETURN));
    h.Step();
    window.UpdateTextInput();
    EXPECT_FALSE(input->focused()) << "Return ends the edit";
    EXPECT_EQ(input->textComponent->text, "日") << "no caret without the focus";
    EXPECT_FALSE(window.textInputActive()) << "text input stops with the focus";
    EXPECT_EQ(gallery->inputLabel->text, "入力: 日") << "the end of the edit reaches the scene";
}

// Focus and minimising are two reasons for one paused state: the first to appear gives the pause,
// and the resume comes only when neither is left.
TEST_F(WindowInput, FocusAndMinimisingGiveOnePauseAndOneResume) {
    auto* probe = h.engine().CreateObject("Probe")->AddComponent<PauseProbe>();
    h.Step();
    GameObject* button = h.Find("NormalButton");
    // No release follows this press; the loss of focus has to end it without a click.
    Send(Button(SDL_MOUSEBUTTONDOWN, WindowAt(button)));
    Send(WindowEvent(SDL_WINDOWEVENT_FOCUS_LOST));
    Send(WindowEvent(SDL_WINDOWEVENT_MINIMIZED));
    h.Step();
    EXPECT_EQ(probe->notices, std::vector<bool>{true}) << "focus lost then minimised: one pause";
    EXPECT_FALSE(h.engine().pointerPressed()) << "losing the focus lifts the finger";
    EXPECT_TRUE(window.paused()) << "paused";
    Send(WindowEvent(SDL_WINDOWEVENT_RESTORED));
    h.Step();
    EXPECT_EQ(probe->notices.size(), 1u) << "restored but still without focus: still paused";
    Send(WindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED));
    h.Step();
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ(probe->notices, (std::vector<bool>{true, false})) << "focus back: one resume";
    EXPECT_EQ(gallery->clicks, 0) << "an interrupted press is not a click";
    // Both events come before a single step, yet both notices are expected: a short minimise is
    // not merged away.
    Send(WindowEvent(SDL_WINDOWEVENT_MINIMIZED));
    Send(WindowEvent(SDL_WINDOWEVENT_RESTORED));
    h.Step();
    EXPECT_EQ(probe->notices, (std::vector<bool>{true, false, true, false})) << "minimise and restore";
}

// A window made wider than 9:16 keeps the picture's proportions between black bars: the canvas
// stays 360 wide, taps map into the picture, and the screenshot is the whole window.
TEST_F(WindowInput, AWideWindowLetterboxesThePictureAndItsTaps) {
    SDL_SetWindowSize(window.window(), 720, 960);
    // Sent by hand because the test does not pump SDL's queue. The event carries no size, so the
    // 720 expected next has to come from the window itself.
    Send(WindowEvent(SDL_WINDOWEVENT_SIZE_CHANGED));
    EXPECT_EQ(window.pixelWidth(), 720) << "new drawable width";
    EXPECT_NEAR(h.engine().screenSize().x, 360.0f, 1e-3) << "the canvas keeps the 9:16 picture";
    h.Step();
    GameObject* button = h.Find("NormalButton");
    ASSERT_NE(button, nullptr);
    const Vec2 at = CanvasToWindow(button->position(), 720, 960, window.pixelWidth(), window.pixelHeight());
    // The picture is 960 * 9 / 16 = 540 wide, which leaves (720 - 540) / 2 = 90 pixels for each
    // bar.
    EXPECT_GT(at.x, 90.0f) << "right of the left bar";
    const int before = gallery->clicks;
    Send(Button(SDL_MOUSEBUTTONDOWN, at));
    Send(Button(SDL_MOUSEBUTTONUP, at));
    h.Step();
    EXPECT_EQ(gallery->clicks, before + 1) << "a click in the letterboxed picture hits its button";
    test::TempDir dir;
    std::string file = dir.path() + "/window.png";
    window.Draw();
    ASSERT_TRUE(window.SaveScreenshot(file)) << "the window's pixels written";
    SDL_Surface* png = IMG_Load(file.c_str());
    ASSERT_NE(png, nullptr) << "a PNG";
    EXPECT_EQ(png->w, 720) << "screenshot width";
    EXPECT_EQ(png->h, 960) << "screenshot height";
    // RGBA32 has the bytes in the order red, green, blue, alpha on every platform, so the sum
    // below needs no knowledge of the PNG's own format.
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(png, SDL_PIXELFORMAT_RGBA32, 0);
    ASSERT_NE(rgba, nullptr);
    auto pixel = [&](int x, int y) {
        // Rows are stepped by pitch, since a surface may pad them beyond width * 4. Alpha is left
        // out of the sum, so an opaque black pixel gives 0.
        const auto* p = static_cast<const uint8_t*>(rgba->pixels) + y * rgba->pitch + x * 4;
        return p[0] + p[1] + p[2];
    };
    // The picture covers x from 90 to 629, so 10 and 710 lie well inside the bars and 360 is the
    // middle.
    EXPECT_EQ(pixel(10, 480), 0) << "the left bar is black";
    EXPECT_EQ(pixel(710, 480), 0) << "the right bar is black";
    EXPECT_GT(pixel(360, 480), 0) << "the picture is drawn between them";
    // The conversion made a new surface, so both have to be freed.
    SDL_FreeSurface(rgba);
    SDL_FreeSurface(png);
}

// F11 (and Alt+Enter) reach the engine as its key "FullScreen", which the window takes: the window
// goes to the full screen and back; Alt+Enter types no Return into a field.
TEST_F(WindowInput, F11AndAltEnterToggleTheFullScreen) {
    EXPECT_FALSE(window.fullScreen());
    Send(Key(SDLK_F11));
    h.Step();
    EXPECT_TRUE(window.fullScreen()) << "F11";
    SDL_Event altEnter = Key(SDLK_RETURN);
    // Only this modifier sets the event apart from a plain Return. F11 went in and Alt+Enter comes
    // out, so both must toggle the same state.
    altEnter.key.keysym.mod = KMOD_LALT;
    Send(altEnter);
    h.Step();
    EXPECT_FALSE(window.fullScreen()) << "Alt+Enter, back to the window";
}

}  // namespace
