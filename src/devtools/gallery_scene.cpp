/*
 * Builds the "Gallery" scene as one hand-placed canvas of widget samples and keeps part of it
 * moving. The scene builder puts a GalleryScene component on the canvas first, then runs the Build
 * functions; those that take the component store in it the images, labels and materials that
 * change later. Update drives the fills, the gauge and the particle bursts from one running clock,
 * while the widgets' callbacks hold a raw pointer to the component and write to its labels. That
 * pointer relies on the component sitting on the canvas above the widgets.
 */
#include "devtools/gallery_scene.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "platform/resources.h"
#include "tables/const.h"
#include "ui/ui_factory.h"

using platform::Color;
using platform::FillMethod;
using platform::GameObject;
using platform::Image;
using platform::Text;
using platform::TextAnchor;
using platform::Vec2;
namespace Palette = ui::Palette;

namespace {

// Ten percent opaque, so it can lie behind a sample as a cell or box and also stand in for a
// missing frame or track sprite.
constexpr Color kShade = Color::Hex(0x3A3560, 0.10f);

/// An image of the sprite, or a plain rectangle of `fallback` while the art is missing.
GameObject* Picture(const std::string& name, GameObject* parent, const std::string& sprite, Color fallback,
                    const ui::Layout& l, Color tint = Color::White()) {
    // The fallback replaces the tint when the sprite did not load, so a tinted picture has to pass
    // its tint as the fallback too if it should look alike without art, as TintedStar does.
    GameObject* o = ui::MakeImage(name, parent, sprite, tint, l);
    auto* im = o->GetComponent<Image>();
    if (!im->sprite) im->color = fallback;
    return o;
}

// The box is 6 units taller than the font size, so the default size 10 gets a box 16 high.
GameObject* Caption(const std::string& text, GameObject* parent, Vec2 pos, float width = 64,
                    float size = 10) {
    return ui::MakeText("Caption", parent, text, size, Palette::Ink, ui::Centered(pos, {width, size + 6}));
}

// `y` is the middle of the text. The rule lies 9 units lower, just under the 16-high text box, and
// spans x from -172 to 172.
GameObject* Heading(const std::string& text, GameObject* parent, float y) {
    GameObject* o = ui::MakeText("Heading", parent, text, 12, Palette::Ink, ui::Centered({-80, y}, {190, 16}),
                                 TextAnchor::MiddleLeft);
    o->GetComponent<Text>()->bold = true;
    ui::MakeImage("Rule", parent, "", Color::Hex(0x3A3560, 0.25f), ui::Centered({0, y - 9}, {344, 1}));
    return o;
}

// Uses the same missing-art rule as Picture. A pale frame or fallback needs a dark `labelColor`,
// because the default label is white.
GameObject* GalleryButton(const std::string& name, GameObject* parent, const std::string& frame,
                          Color fallback, const std::string& label, const ui::Layout& l,
                          std::function<void()> onClick, Color labelColor = Palette::White) {
    GameObject* o = ui::MakeButton(name, parent, frame, label, l, std::move(onClick), 13, labelColor);
    auto* im = o->GetComponent<Image>();
    if (!im->sprite) im->color = fallback;
    return o;
}

// The meaning of `origin` depends on the method: 0 is the left edge for Horizontal, the bottom
// edge for Vertical and the lower left corner for Radial90.
struct FillSample {
    FillMethod method;
    int origin;
    const char* caption;
};

void BuildImages(GameObject* c) {
    Heading("画像", c, 270);
    ui::MakeImage("RedImage", c, "", Palette::Red, ui::Centered({-150, 244}, {36, 36}));
    Caption("赤", c, {-150, 218});
    Picture("TintedStar", c, "Art/Puzzle/Sparkle", Palette::Sky, ui::Centered({-104, 244}, {36, 36}),
            Palette::Sky);
    Caption("色づけ", c, {-104, 218});
    ui::MakeImage("UnderAlpha", c, "", Palette::Blue, ui::Centered({-64, 250}, {28, 28}));
    ui::MakeImage("HalfAlpha", c, "", Color::Hex(0xFF7FA5, 0.5f), ui::Centered({-48, 238}, {28, 28}));
    Caption("半透明", c, {-56, 218});
    GameObject* frame =
        Picture("SlicedFrame", c, "Art/UI/NamePlate", Palette::Ink, ui::Centered({32, 244}, {104, 44}));
    ui::MakeText("Text", frame, "九分割の枠", 11, Palette::White, ui::Stretch(4));
    Caption("伸びても角は同じ", c, {32, 216}, 104, 9);
    Picture("Piece", c, "Art/Puzzle/Flower_Red", Palette::Red, ui::Centered({116, 244}, {34, 34}));
    Caption("通常", c, {116, 218});
    GameObject* grey =
        Picture("GreyPiece", c, "Art/Puzzle/Flower_Red", Palette::Red, ui::Centered({158, 244}, {34, 34}));
    auto material = std::make_shared<platform::Material>();
    material->name = "Grayscale";
    material->grey = true;
    grey->GetComponent<Image>()->material = material;
    Caption("灰色", c, {158, 218});
}

// Lays the 16 samples out in two rows of eight and hands each image to the component, which
// animates them.
void BuildFills(GameObject* c, GalleryScene* g) {
    Heading("塗りつぶし（方式と起点）", c, 200);
    static const FillSample kSamples[] = {
        {FillMethod::Horizontal, 0, "横 左"}, {FillMethod::Horizontal, 1, "横 右"},
        {FillMethod::Vertical, 0, "縦 下"},   {FillMethod::Vertical, 1, "縦 上"},
        {FillMethod::Radial90, 0, "90 左下"}, {FillMethod::Radial90, 1, "90 左上"},
        {FillMethod::Radial90, 2, "90 右上"}, {FillMethod::Radial90, 3, "90 右下"},
        {FillMethod::Radial180, 0, "180 下"}, {FillMethod::Radial180, 1, "180 左"},
        {FillMethod::Radial180, 2, "180 上"}, {FillMethod::Radial180, 3, "180 右"},
        {FillMethod::Radial360, 0, "360 下"}, {FillMethod::Radial360, 1, "360 右"},
        {FillMethod::Radial360, 2, "360 上"}, {FillMethod::Radial360, 3, "360 左"},
    };
    // Indexed by row: the straight and quarter fills use the first sprite, the half and full
    // circle fills the second.
    const std::string sprites[2] = {"Art/Puzzle/Flower_Blue", "Art/Puzzle/Heart_Green"};
    const Color fallbacks[2] = {Palette::Sky, Palette::Coral};
    for (int i = 0; i < 16; ++i) {
        const int row = i / 8, col = i % 8;
        // Columns are 44 apart and rows 50. Sample 10 is row 1, column 2, so it lands at (-66,
        // 124).
        const Vec2 pos{-154.0f + 44.0f * static_cast<float>(col), 174.0f - 50.0f * static_cast<float>(row)};
        // Made before the sample and at the same size and place, so the part that is not filled
        // still shows its extent.
        ui::MakeImage("Cell", c, "", kShade, ui::Centered(pos, {38, 38}));
        GameObject* o =
            Picture("Fill" + std::to_string(i), c, sprites[row], fallbacks[row], ui::Centered(pos, {38, 38}));
        auto* im = o->GetComponent<Image>();
        im->type = platform::ImageType::Filled;
        im->fillMethod = kSamples[i].method;
        im->fillOrigin = kSamples[i].origin;
        // Seen until the first Update changes it; with `sweepSeconds` at 0 it stays, and three
        // quarters is enough to tell the origins apart.
        im->fillAmount = 0.75f;
        // The position in this list sets the sample's phase in Update, so the order of the table
        // is also the order of the wave.
        g->fillSamples.push_back(im);
        Caption(kSamples[i].caption, c, {pos.x, pos.y - 25}, 44, 9);
    }
    // The label is found through the button's child named "Text", so this depends on the name that
    // MakeButton gives it. The text is changed later by ToggleDirection.
    g->directionLabel = GalleryButton(
                            "Direction", c, "Art/UI/ButtonNeutral", Palette::White, "右回り",
                            ui::Centered({140, 201}, {64, 18}), [g] { g->ToggleDirection(); }, Palette::Ink)
                            ->FindChild("Text")
                            ->GetComponent<Text>();
    g->directionLabel->fontSize = 11;
}

void BuildGauges(GameObject* c, GalleryScene* g) {
    Heading("ゲージ", c, 84);
    // The affection gauge: its fill comes from the material's "_FillAmount".
    Picture("GaugeBack", c, "Art/Puzzle/GaugeHeart", kShade, ui::Centered({-140, 62}, {34, 30}));
    GameObject* heart =
        Picture("Gauge", c, "Art/Puzzle/GaugeHeartFill", Palette::Pink, ui::Centered({-140, 62}, {34, 30}));
    // The component and the image share this one material, so a SetFloat in Update reaches the
    // drawn gauge without touching the image.
    g->gaugeMaterial = std::make_shared<platform::Material>();
    g->gaugeMaterial->name = "HeartGauge";
    g->gaugeMaterial->SetFloat("_FillAmount", 0.5f);
    heart->GetComponent<Image>()->material = g->gaugeMaterial;
    Caption("_FillAmount", c, {-140, 40}, 70, 9);
    // A timer bar: a horizontal fill that follows the slider below.
    Picture("TimerFrame", c, "Art/Puzzle/TimerFrame", kShade, ui::Centered({14, 62}, {220, 22}));
    // The bar is 8 units smaller than its frame in both directions, which leaves a border of 4 on
    // each side.
    GameObject* bar =
        Picture("TimerBar", c, "Art/Puzzle/TimerFill", Palette::Coral, ui::Centered({14, 62}, {212, 14}));
    auto* im = bar->GetComponent<Image>();
    im->type = platform::ImageType::Filled;
    im->fillMethod = FillMethod::Horizontal;
    im->fillOrigin = 0;
    // Has to agree with the slider's starting value in BuildWidgets, since the slider's callback
    // is what copies later values here.
    im->fillAmount = 0.5f;
    g->timerBar = im;
    Caption("時間（スライダーで変わる）", c, {14, 42}, 200, 9);
    Picture("Pause", c, "Art/UI/Icon_Pause", Palette::Ink, ui::Centered({156, 62}, {26, 26}));
}

void BuildTexts(GameObject* c) {
    Heading("文字", c, 26);
    // `x` is the left edge of the next label. Size 10 is 36 wide, so its centre is at -154 and the
    // next label starts at -130.
    float x = -172;
    for (float size : {10.0f, 14.0f, 18.0f, 24.0f}) {
        std::string label = std::to_string(static_cast<int>(size)) + "の字";
        // Each label is two digits and two full-width characters, a little over three times the
        // font size, so 3.6 leaves some slack.
        float w = size * 3.6f;
        ui::MakeText("Size" + std::to_string(static_cast<int>(size)), c, label, size, Palette::Ink,
                     ui::Centered({x + w / 2, 5}, {w, 28}));
        x += w + 6;
    }
    GameObject* outline =
        ui::MakeText("Outline", c, "ふちどり", 22, Palette::White, ui::Centered({124, 5}, {110, 30}));
    auto* ot = outline->GetComponent<Text>();
    ot->bold = true;
    ot->outlineColor = Palette::Pink;
    ot->outlineWidth = 2;

    // Each entry changes the vertical and the horizontal anchor together, so three boxes cover
    // both axes. The captions below name the vertical one first.
    const struct {
        const char* name;
        const char* text;
        TextAnchor anchor;
        float x;
    } kAligned[] = {{"AlignLeft", "左寄せ", TextAnchor::UpperLeft, -118},
                    {"AlignCenter", "中央", TextAnchor::MiddleCenter, 0},
                    {"AlignRight", "右寄せ", TextAnchor::LowerRight, 118}};
    for (const auto& a : kAligned) {
        GameObject* box =
            ui::MakeImage(std::string(a.name) + "Box", c, "", kShade, ui::Centered({a.x, -28}, {108, 28}));
        ui::MakeText(a.name, box, a.text, 12, Palette::Ink, ui::Stretch(3), a.anchor);
    }
    Caption("上・左", c, {-118, -48}, 100, 9);
    Caption("中・中", c, {0, -48}, 100, 9);
    Caption("下・右", c, {118, -48}, 100, 9);

    // The text is longer than the box is wide and mixes scripts, brackets and punctuation, so that
    // the line-breaking rules come into play.
    GameObject* box = ui::MakeImage("WrapBox", c, "", kShade, ui::Centered({-52, -80}, {236, 42}));
    ui::MakeText("Wrapped", box,
                 "日本語はどこでも折り返せます。English words stay whole, and "
                 "「かぎかっこ」や句読点、も行頭に来ません。",
                 11, Palette::Ink, ui::Stretch(4), TextAnchor::UpperLeft);
    // Breaks at an explicit newline instead of at the width, which leaves the line spacing as the
    // thing to look at.
    GameObject* multi = ui::MakeText("Lines", c, "一行目\n二行目（行間1.2）", 11, Palette::Blue,
                                     ui::Centered({124, -80}, {104, 42}));
    multi->GetComponent<Text>()->lineSpacing = 1.2f;
}

// The counter, slider and input callbacks all go through `g`. They test the labels before use,
// because some of those are assigned after the callback is added.
void BuildWidgets(GameObject* c, GalleryScene* g) {
    Heading("部品", c, -112);
    GalleryButton("NormalButton", c, "Art/UI/ButtonPink", Palette::Pink, "ふつう",
                  ui::Centered({-142, -134}, {62, 26}), [g] { g->CountClick(); });
    GameObject* pressed = GalleryButton("PressedButton", c, "Art/UI/ButtonPink", Palette::Pink, "押した色",
                                        ui::Centered({-74, -134}, {62, 26}), [g] { g->CountClick(); });
    // Shows the pressed tint all the time (a press lasts only while the finger is down).
    auto* pb = pressed->GetComponent<platform::Button>();
    pb->normalColor = pb->pressedColor;
    // Has the same click handler as the other two, so a count that rises when this one is pressed
    // shows that `interactable` is being ignored.
    GameObject* disabled = GalleryButton("DisabledButton", c, "Art/UI/ButtonPink", Palette::Pink, "無効",
                                         ui::Centered({-6, -134}, {62, 26}), [g] { g->CountClick(); });
    disabled->GetComponent<platform::Button>()->interactable = false;
    g->clickLabel =
        ui::MakeText("Clicks", c, "押した回数 0", 10, Palette::Ink, ui::Centered({-74, -155}, {200, 14}))
            ->GetComponent<Text>();

    // Slider: track, fill and knob.
    GameObject* track =
        Picture("Slider", c, "Art/UI/SliderTrack", kShade, ui::Centered({-90, -176}, {150, 14}));
    // The Slider component sits on the track, so the track has to receive the pointer.
    track->GetComponent<Image>()->raycastTarget = true;
    GameObject* fill = Picture("Fill", track, "Art/UI/SliderFill", Palette::Sky, ui::Stretch());
    GameObject* knob =
        Picture("Knob", track, "Art/UI/SliderKnob", Palette::Blue, ui::Centered({0, 0}, {22, 22}));
    auto* slider = track->AddComponent<platform::Slider>();
    slider->fillRect = fill;
    slider->handleRect = knob;
    // The starting value is written in three places: here, in the "0.50" label and in the timer
    // bar's fill. Change them together.
    slider->SetValueWithoutNotify(0.5f);
    // The value goes unscaled into the timer bar's fill amount, so the slider has to keep a range
    // of 0 to 1. A value of 0.254 shows as "0.25".
    slider->onValueChanged.push_back([g](float v) {
        if (g->timerBar) g->timerBar->fillAmount = v;
        char buf[16];
        std::snprintf(buf, sizeof buf, "%.2f", static_cast<double>(v));
        if (g->sliderLabel) g->sliderLabel->text = buf;
    });
    g->slider = slider;
    g->sliderLabel =
        ui::MakeText("SliderValue", c, "0.50", 12, Palette::Ink, ui::Centered({18, -176}, {36, 16}))
            ->GetComponent<Text>();

    // Input field: the input method's composition shows in the text until it is committed.
    GameObject* field =
        Picture("Input", c, "Art/UI/InputField", Palette::White, ui::Centered({-60, -204}, {224, 28}));
    field->GetComponent<Image>()->raycastTarget = true;
    GameObject* text =
        ui::MakeText("Text", field, "", 13, Palette::Ink, ui::Stretch(8), TextAnchor::MiddleLeft);
    // Keeps a long entry on one line, as the field is 28 high.
    text->GetComponent<Text>()->wrap = false;
    // Same size, inset and anchor as the typed text, so the hint stands exactly where the entry
    // will appear.
    GameObject* hint = ui::MakeText("Placeholder", field, "名前を入力（日本語も可）", 13,
                                    Color::Hex(0x3A3560, 0.45f), ui::Stretch(8), TextAnchor::MiddleLeft);
    hint->GetComponent<Text>()->wrap = false;
    auto* input = field->AddComponent<platform::InputField>();
    input->textComponent = text->GetComponent<Text>();
    input->placeholder = hint->GetComponent<Text>();
    // Uses the game's own limit for player names, so the sample follows that table when it
    // changes.
    input->characterLimit = Const::PLAYER_NAME_LENGTH;
    ui::AddFocusMark(input);
    // The label is updated when editing ends, not with each character.
    input->onEndEdit.push_back([g](const std::string& s) {
        if (g->inputLabel) g->inputLabel->text = "入力: " + s;
    });
    g->inputLabel = ui::MakeText("Entered", c, "入力: （なし）", 10, Palette::Ink,
                                 ui::Centered({-60, -225}, {224, 14}), TextAnchor::MiddleLeft)
                        ->GetComponent<Text>();

    // A scroll view with a list.
    GameObject* view = Picture("ScrollView", c, "Art/UI/Panel", kShade, ui::Centered({130, -172}, {92, 100}));
    view->GetComponent<Image>()->raycastTarget = true;
    view->AddComponent<platform::RectMask2D>();
    // 20 rows of 24 make the content 480 high in a view of 100. The count and the pitch are
    // repeated in the loop below, so change them together.
    GameObject* content = ui::MakeObject("Content", view, ui::Anchored({0.5f, 1}, {0, 0}, {0, 20 * 24.0f}));
    // These anchors replace the centred ones given above: the content now spans the view's width
    // and hangs from its top edge, which is why its width delta is 0.
    content->rect.anchorMin = {0, 1};
    content->rect.anchorMax = {1, 1};
    content->rect.sizeDelta = {0, 20 * 24.0f};
    // Rows are 22 high at a pitch of 24, which leaves gaps of 2. Row 0 is placed at -2 and row 19
    // at -458.
    for (int i = 0; i < 20; ++i) {
        GameObject* row =
            ui::MakeImage("Row" + std::to_string(i + 1), content, "",
                          i % 2 == 0 ? Color::Hex(0xFFFFFF, 0.9f) : Color::Hex(0xFFE3EC, 0.9f),
                          ui::Anchored({0.5f, 1}, {0, -24.0f * static_cast<float>(i) - 2}, {84, 22}));
        ui::MakeText("Text", row, "項目 " + std::to_string(i + 1), 11, Palette::Ink, ui::Stretch(2));
    }
    auto* scroll = view->AddComponent<platform::ScrollRect>();
    scroll->content = content;
    // The view is its own viewport, so the object that clips the rows is also the one that takes
    // the drag.
    scroll->viewport = view;
    Caption("ドラッグで動く", c, {130, -229}, 92, 9);
}

void BuildEffects(GameObject* c, GalleryScene* g) {
    Heading("線・粒子・キャンバス順", c, -246);
    GameObject* lineObj = ui::MakeObject("Line", c, ui::Centered({-120, -280}, {100, 30}));
    auto* line = lineObj->AddComponent<platform::LineRenderer>();
    // A zigzag across the full width of 100, so that the joints show along with the taper and the
    // colour change.
    line->positions = {{-50, -10}, {-25, 12}, {0, -10}, {25, 12}, {50, -10}};
    line->startWidth = 6;
    line->endWidth = 2;
    line->startColor = Palette::Pink;
    line->endColor = Palette::Sky;

    GameObject* emitter = ui::MakeObject("Burst", c, ui::Centered({-10, -280}, {10, 10}));
    auto* ps = emitter->AddComponent<platform::ParticleSystem>();
    ps->sprite = platform::Resources::LoadSprite("Art/Puzzle/Sparkle");
    ps->startColor = Color::Hex(0xFFB400);
    // The end colour has zero alpha, so particles fade out instead of vanishing at the end of
    // their life.
    ps->endColor = Color::Hex(0xFF7FA5, 0);
    ps->startSize = 10;
    ps->endSize = 3;
    ps->speedMin = 30;
    ps->speedMax = 70;
    ps->gravity = {0, -40};
    ps->burstCount = 18;
    // Shorter than the default `burstInterval` of 1.5, so one burst is gone before the next
    // begins.
    ps->lifetime = 1.2f;
    // Update starts every burst, which keeps the timing in one place.
    ps->playOnAwake = false;
    g->burst = ps;
}

// Two canvases over the gallery: the one made first has the higher sorting order, so it draws on
// top although the tree puts it below.
void BuildCanvases() {
    // The two squares overlap for x from 88 to 100 and y from -289 to -269; the sorting order is
    // visible in that patch.
    GameObject* front = ui::MakeCanvas("FrontCanvas", 5);
    ui::MakeImage("FrontSquare", front, "", Palette::Pink, ui::Centered({78, -284}, {44, 30}));
    ui::MakeText("Label", front->FindChild("FrontSquare"), "前5", 10, Palette::White, ui::Stretch());
    GameObject* back = ui::MakeCanvas("BackCanvas", 4);
    ui::MakeImage("BackSquare", back, "", Palette::Blue, ui::Centered({110, -274}, {44, 30}));
    // Anchored to the right edge, because the front square covers the left part of this one.
    ui::MakeText("Label", back->FindChild("BackSquare"), "後4", 10, Palette::White,
                 ui::Anchored({1, 0.5f}, {-2, 0}, {26, 14}, {1, 0.5f}));
}

}  // namespace

void GalleryScene::Start() {
    time_ = 0;
    // The first burst comes shortly after the scene opens; later ones follow `burstInterval`.
    nextBurst_ = 0.4f;
}

void GalleryScene::Update() {
    const float dt = platform::Time().deltaTime;
    time_ += dt;
    // Also guards the divisions by `sweepSeconds` below.
    if (sweepSeconds > 0) {
        for (size_t i = 0; i < fillSamples.size(); ++i) {
            // A destroyed image is skipped but keeps its index, so the phases of the others do not
            // move.
            if (!fillSamples[i]) continue;
            // Up over one sweep, a short rest full, down, a short rest empty.
            float t = std::fmod(time_ / sweepSeconds + static_cast<float>(i) * 0.06f, 2.0f);
            // Folds the range 0 to 2 into a rise and a fall: t = 0.5 and t = 1.5 both give 0.5.
            float up = t < 1 ? t : 2 - t;
            // Stretching past both ends before clamping makes the rests: below 1/12 the result is
            // 0, above 11/12 it is 1. At 3 seconds a sweep each rest lasts half a second.
            fillSamples[i]->fillAmount = platform::Clamp01(up * 1.2f - 0.1f);
        }
        if (gaugeMaterial) {
            // The gauge does not sweep back: it rises and then drops to empty. With 3 seconds a
            // sweep, 4 seconds gives about 0.33.
            float t = std::fmod(time_ / sweepSeconds, 1.0f);
            gaugeMaterial->SetFloat("_FillAmount", t);
        }
    }
    if (burst && burstInterval > 0 && time_ >= nextBurst_) {
        burst->Play();
        // Counted from the present time, not from the missed mark, so a long frame causes one
        // burst and no catching up.
        nextBurst_ = time_ + burstInterval;
    }
}

// Flips the flag on every live sample and names the direction from the last one, which speaks for
// all as long as they start out equal. With no samples left the label reads as clockwise.
void GalleryScene::ToggleDirection() {
    bool clockwise = true;
    for (auto& f : fillSamples)
        if (f) clockwise = f->fillClockwise = !f->fillClockwise;
    if (directionLabel) directionLabel->text = clockwise ? "右回り" : "左回り";
}

void GalleryScene::CountClick() {
    ++clicks;
    if (clickLabel) clickLabel->text = "押した回数 " + std::to_string(clicks);
}

// The body runs when the scene is built, not at registration.
void RegisterGalleryScene(platform::Engine& engine) {
    engine.RegisterScene("Gallery", [](platform::Scene&) {
        GameObject* canvas = ui::MakeCanvas("GalleryCanvas", 0);
        // Made first so that everything else on this canvas draws over it.
        ui::MakeImage("Back", canvas, "", Palette::Cream, ui::Stretch());
        GameObject* bar =
            ui::MakeImage("TitleBar", canvas, "", Palette::Pink, ui::Anchored({0.5f, 1}, {0, 0}, {0, 40}));
        bar->rect.anchorMin = {0, 1};
        bar->rect.anchorMax = {1, 1};
        bar->rect.sizeDelta = {0, 40};
        GameObject* title = ui::MakeText("Title", bar, "ギャラリー", 20, Palette::White, ui::Stretch());
        title->GetComponent<Text>()->bold = true;

        // Has to come before the Build calls, which store their objects in it.
        auto* g = canvas->AddComponent<GalleryScene>();
        BuildImages(canvas);
        BuildFills(canvas, g);
        BuildGauges(canvas, g);
        BuildTexts(canvas);
        BuildWidgets(canvas, g);
        BuildEffects(canvas, g);
        BuildCanvases();
    });
}
