// Drawing checked on real pixels of the offscreen software renderer: images, fills, the gauge
// material, slices, clipping, text, canvas order, and the caches that keep text and sprites from
// being rendered again.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "devtools/gallery_scene.h"
#include "platform/fill_geometry.h"
#include "platform/render.h"
#include "platform/sdl/offscreen_renderer.h"
#include "support/harness.h"
#include "ui/ui_factory.h"

using namespace platform;

namespace {

// Builds small scenes in a test engine, draws them into an offscreen picture of this size and
// judges them by reading pixels back or by counting the art the drawer made. In the DrawTest
// fixture, Build loads, steps and draws a scene, and At, Share and LitBounds read the last picture
// drawn, so a changed object shows only after another Render. The later tests make their own
// harness and compare a drawer that caches or skips work with one that does not, pixel for pixel.
// The drawer's counters are running totals, so a test notes a baseline before the step it
// measures.
constexpr int kW = 540, kH = 960;

// Compares the channels one by one, so a colour passes only if red, green and blue are all within
// the tolerance; alpha is not looked at. The default 0.08 is about 20 steps of an 8-bit channel.
bool Near(Color a, Color b, float tolerance = 0.08f) {
    return std::fabs(a.r - b.r) <= tolerance && std::fabs(a.g - b.g) <= tolerance &&
           std::fabs(a.b - b.b) <= tolerance;
}

// Gives the colour to two decimals for failure messages. Returning a std::string copies the text
// out of the local buffer before it goes away.
std::string Describe(Color c) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "(%.2f, %.2f, %.2f)", static_cast<double>(c.r), static_cast<double>(c.g),
                  static_cast<double>(c.b));
    return buf;
}

// A scene built by the test over a plain background, drawn offscreen.
class DrawTest : public ::testing::Test {
  protected:
    // Black adds up to 0 in Lit, so any light found by the helpers comes from what the test itself
    // put on the canvas.
    static constexpr Color kBack = Color::Black();

    // Returns with the scene built, stepped once and drawn once. Callers therefore read the
    // pointers their builder stored, and the drawer's first counts, straight after this call.
    void Build(const std::function<void(GameObject* canvas)>& build) {
        Engine& e = h.engine();
        // Takes a copy of the builder, because the registered scene function may be kept by the
        // engine after this call has returned. What the builder itself captured by reference must
        // still be alive when the scene is built.
        e.RegisterScene("DrawTest", [build](Scene&) {
            GameObject* canvas = ui::MakeCanvas("Canvas", 0);
            // Made before the builder runs, so it lies under everything the test adds to this
            // canvas.
            ui::MakeImage("Back", canvas, "", kBack, ui::Stretch());
            build(canvas);
        });
        // The order matters: loading builds the objects, the step brings them up to date, and only
        // then does the drawing show them.
        e.LoadSceneAdditive("DrawTest");
        h.Step();
        Render();
    }
    // Draws the engine's present state without stepping it, so a test can change a value and see
    // its effect with no time passing.
    void Render() { r.Render(h.engine()); }
    Color At(Vec2 canvas) const {
        // Canvas points have their origin in the middle of the screen and y pointing up, while
        // pixels count from the top left with y pointing down; the map turns one into the other,
        // and the casts then pick the pixel the point falls in.
        Vec2 p = CanvasToPixels{kW, kH}.ToPixels(canvas);
        return r.PixelAt(static_cast<int>(p.x), static_cast<int>(p.y));
    }
    // Share of the pixels inside a canvas rectangle for which `pred` holds.
    float Share(Rect area, const std::function<bool(Color)>& pred) const {
        CanvasToPixels map{kW, kH};
        // Because y is flipped, the canvas rectangle's top left is x with y + h, and its bottom
        // right is x + w with y. For {-48, -48, 96, 96} these are (-48, 48) and (48, -48).
        Vec2 a = map.ToPixels({area.x, area.y + area.h}), b = map.ToPixels({area.x + area.w, area.y});
        int hits = 0, total = 0;
        // Rounding the start up and the end down leaves only pixels lying wholly inside the
        // rectangle, so a pixel cut by its edge does not blur the share. A span from 10.4 to 20.7
        // reads pixels 11 to 19.
        for (int y = static_cast<int>(std::ceil(a.y)); y < static_cast<int>(b.y); ++y)
            for (int x = static_cast<int>(std::ceil(a.x)); x < static_cast<int>(b.x); ++x) {
                ++total;
                if (pred(r.PixelAt(x, y))) ++hits;
            }
        // An area too small to hold a whole pixel gives 0 instead of a division by zero.
        return total > 0 ? static_cast<float>(hits) / static_cast<float>(total) : 0;
    }
    // Sums the three channels, so a saturated colour counts as well: pure blue gives 1.0 and is
    // lit, while a white edge pixel blended to less than 0.1 over black is not.
    static bool Lit(Color c) { return c.r + c.g + c.b > 0.3f; }
    // The smallest canvas rectangle holding every lit pixel of `area`.
    Rect LitBounds(Rect area) const {
        CanvasToPixels map{kW, kH};
        // The top left and bottom right corners again, but both are rounded down here, so a pixel
        // that the left or top edge cuts through is searched too.
        Vec2 a = map.ToPixels({area.x, area.y + area.h}), b = map.ToPixels({area.x + area.w, area.y});
        // Starts inside out, so the first lit pixel sets all four sides. If none is lit, x1 stays
        // below x0 and the result is an empty Rect.
        float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
        for (int y = static_cast<int>(a.y); y < static_cast<int>(b.y); ++y)
            for (int x = static_cast<int>(a.x); x < static_cast<int>(b.x); ++x)
                if (Lit(r.PixelAt(x, y))) {
                    // Maps the pixel's top left corner and not its far side, so the bounds come
                    // out up to a pixel short on the right and at the bottom. Checks against them
                    // leave a margin of half a unit or more.
                    Vec2 p = map.ToCanvas({static_cast<float>(x), static_cast<float>(y)});
                    x0 = std::min(x0, p.x), x1 = std::max(x1, p.x), y0 = std::min(y0, p.y),
                    y1 = std::max(y1, p.y);
                }
        // A single lit pixel still gives a Rect at its place, with no width or height; only the
        // case of no lit pixel falls back to the default one.
        return x1 < x0 ? Rect{} : Rect{x0, y0, x1 - x0, y1 - y0};
    }

    // Declared before the renderer, so the engine is made first and outlives it: members are
    // destroyed in reverse order.
    test::Harness h{test::Harness::Options{.registerGame = false}};
    // One renderer serves the whole test, so its drawer keeps its caches and counters from one
    // Render to the next.
    OffscreenRenderer r{kW, kH};
};

// Checks the drawn pixels against the fill geometry: the area of the polygon from FillPolygon is
// the share of the image that should be lit. It needs no hand-worked share for the radial cases.
TEST_F(DrawTest, FilledImagesCoverTheShareOfTheirPolygon) {
    struct Case {
        FillMethod method;
        int origin;
        bool clockwise;
        float amount;
    };
    const Case cases[] = {
        {FillMethod::Horizontal, 0, true, 0.5f}, {FillMethod::Horizontal, 1, true, 0.25f},
        {FillMethod::Vertical, 1, true, 0.5f},   {FillMethod::Radial90, 2, false, 0.5f},
        {FillMethod::Radial180, 1, true, 0.75f}, {FillMethod::Radial360, 2, true, 0.25f},
        {FillMethod::Radial360, 0, false, 0.6f}, {FillMethod::Radial360, 3, true, 1.0f},
    };
    std::vector<Image*> images;
    Build([&](GameObject* c) {
        for (int i = 0; i < 8; ++i) {
            // The remainder gives the column and the whole-number division the row. Case 5 lands
            // in column 1, row 1, at (-40, 0). With 80 units across and 150 down between images of
            // 60 by 100, no image lights its neighbour's area.
            Vec2 pos{-120.0f + 80.0f * static_cast<float>(i % 4),
                     150.0f - 150.0f * static_cast<float>(i / 4)};
            auto* im = ui::MakeImage("Fill", c, "", Color::White(), ui::Centered(pos, {60, 100}))
                           ->GetComponent<Image>();
            im->type = ImageType::Filled;
            im->fillMethod = cases[i].method;
            im->fillOrigin = cases[i].origin;
            im->fillClockwise = cases[i].clockwise;
            im->fillAmount = cases[i].amount;
            images.push_back(im);
        }
    });
    for (int i = 0; i < 8; ++i) {
        const Case& k = cases[i];
        // The absolute value is taken because the sign of a polygon's area depends on which way
        // round its points run, and the cases fill both clockwise and the other way.
        float want = std::fabs(PolygonArea(FillPolygon(k.method, k.origin, k.amount, k.clockwise)));
        Vec2 pos = images[static_cast<size_t>(i)]->gameObject()->position();
        // The position is the image's centre, so half of 60 and half of 100 are taken off to reach
        // its lower left corner.
        float got = Share({pos.x - 30, pos.y - 50, 60, 100}, Lit);
        EXPECT_NEAR(got, want, 0.03f) << "case " << i << ": method " << static_cast<int>(k.method)
                                      << " origin " << k.origin << " amount " << k.amount;
    }
    // The half horizontal fill from the left: the left half lit, the right half dark.
    Vec2 p = images[0]->gameObject()->position();
    // Equal area alone would also accept a fill from the wrong side, so this case looks at the
    // halves separately. Both probes stay 2 units clear of the edges and of the middle line, where
    // pixels may be blended: x runs from -28 to -2 here and from 2 to 28 in the next check.
    EXPECT_GT(Share({p.x - 28, p.y - 48, 26, 96}, Lit), 0.98f) << "left half of a 0.5 horizontal fill";
    EXPECT_LT(Share({p.x + 2, p.y - 48, 26, 96}, Lit), 0.02f) << "right half of a 0.5 horizontal fill";
}

TEST_F(DrawTest, FillAmountMaterialFillsFromTheBottomAndGreyMaterialDesaturates) {
    auto gauge = std::make_shared<Material>();
    // The test keeps its own pointer to the material the image uses, so it can change the value
    // later without finding the image again.
    gauge->SetFloat("_FillAmount", 0.3f);
    auto grey = std::make_shared<Material>();
    // Goes on a red image, because a white one would look grey with or without the material.
    grey->grey = true;
    Build([&](GameObject* c) {
        // Its own settings say "full radial"; the material float wins.
        auto* g = ui::MakeImage("Gauge", c, "", Color::White(), ui::Centered({-80, 0}, {80, 100}))
                      ->GetComponent<Image>();
        // These settings would light the whole image, so a share of 0.3 can come only from the
        // material's value.
        g->type = ImageType::Filled;
        g->fillMethod = FillMethod::Radial360;
        g->fillAmount = 1;
        g->material = gauge;
        ui::MakeImage("Grey", c, "", Color::Hex(0xE5484D), ui::Centered({80, 0}, {60, 60}))
            ->GetComponent<Image>()
            ->material = grey;
    });
    // The gauge spans y from -50 to 50, so 0.3 of its 100 units reaches up to -20. The probe at
    // -45 is then inside the fill and the one at 45 outside it.
    EXPECT_NEAR(Share({-120, -50, 80, 100}, Lit), 0.3f, 0.02f) << "_FillAmount 0.3 covers 30 %";
    EXPECT_TRUE(Lit(At({-80, -45}))) << "the gauge fills from the bottom";
    EXPECT_FALSE(Lit(At({-80, 45}))) << "the gauge's top stays empty";
    // Drawn again without a step, so the new value has to be read when the picture is drawn. The
    // fill now reaches y = 30.
    gauge->SetFloat("_FillAmount", 0.8f);
    Render();
    EXPECT_NEAR(Share({-120, -50, 80, 100}, Lit), 0.8f, 0.02f)
        << "a new material value shows in the next drawing";
    Color c = At({80, 0});
    // Equal channels alone would also hold for the black background; the lower bound on red shows
    // that the image was drawn at all.
    EXPECT_TRUE(std::fabs(c.r - c.g) < 0.02f && std::fabs(c.g - c.b) < 0.02f && c.r > 0.3f)
        << "the grey material draws a red image grey: " << Describe(c);
}

TEST_F(DrawTest, TintAlphaAndPreservedAspectOfSprites) {
    Build([&](GameObject* c) {
        ui::MakeImage("Tinted", c, "Art/UI/Panel", Color::Hex(0xFF0000),
                      ui::Centered({-100, 200}, {100, 60}));
        ui::MakeImage("Plain", c, "Art/UI/Panel", Color::White(), ui::Centered({60, 200}, {100, 60}));
        // Expected from plain blending: 0.5 x 1 + 0.5 x 0 = 0.5 in each channel. The tight
        // tolerance of 0.02 would catch an alpha applied twice, which gives 0.25.
        ui::MakeImage("Half", c, "", Color(1, 1, 1, 0.5f), ui::Centered({-100, 0}, {60, 60}));
        auto* fit =
            ui::MakeImage("Fit", c, "Art/Puzzle/Flower_Red", Color::White(), ui::Centered({80, 0}, {120, 40}))
                ->GetComponent<Image>();
        fit->preserveAspect = true;
    });
    // The untinted panel is the control. It shows that the art has green of its own, so the
    // missing green in the tinted one is the tint's doing.
    Color plain = At({60, 200}), tinted = At({-100, 200});
    EXPECT_GT(plain.g, 0.5f) << "the panel's middle is light: " << Describe(plain);
    EXPECT_LT(tinted.g, 0.1f) << "a red tint removes green: " << Describe(tinted);
    EXPECT_GT(tinted.r, 0.5f) << "a red tint keeps red: " << Describe(tinted);
    EXPECT_TRUE(Near(At({-100, 0}), {0.5f, 0.5f, 0.5f}, 0.02f))
        << "half-transparent white over black is mid grey";
    // A square piece in a 120 x 40 box keeps its aspect: 40 x 40 in the middle, nothing at the ends.
    EXPECT_TRUE(Lit(At({80, 0}))) << "the piece's middle";
    // The box runs from x = 20 to 140 and the fitted square from 60 to 100. The probes at 30 and
    // 130 lie inside the box but outside the square, so a stretched picture would light them.
    EXPECT_FALSE(Lit(At({80 - 50, 0}))) << "left of a piece kept square";
    EXPECT_FALSE(Lit(At({80 + 50, 0}))) << "right of a piece kept square";
}

TEST_F(DrawTest, SlicedFramesKeepTheirCornersAtAnyWidth) {
    // The same frame at two widths, left edges on the same pixel column: the left border (24 units)
    // looks the same; stretched as a simple image it would not.
    Build([&](GameObject* c) {
        // Anchor and pivot are both at the left edge, so a change of width grows the frame to the
        // right only and the left borders stay in line.
        ui::MakeImage("Narrow", c, "Art/UI/ButtonBlue", Color::White(),
                      ui::Anchored({0, 0.5f}, {20, 150}, {100, 60}, {0, 0.5f}));
        ui::MakeImage("Wide", c, "Art/UI/ButtonBlue", Color::White(),
                      ui::Anchored({0, 0.5f}, {20, 50}, {300, 60}, {0, 0.5f}));
        auto* s = ui::MakeImage("Simple", c, "Art/UI/ButtonBlue", Color::White(),
                                ui::Anchored({0, 0.5f}, {20, -50}, {300, 60}, {0, 0.5f}))
                      ->GetComponent<Image>();
        // The same art at the same wide size, but stretched: it is the counterexample for the last
        // check.
        s->type = ImageType::Simple;
    });
    // The test never sets this type itself; it comes with the art from MakeImage. If that changed,
    // the comparison below would no longer be about slicing, so the test stops here.
    ASSERT_EQ(h.Find("Narrow")->GetComponent<Image>()->type, ImageType::Sliced)
        << "the button frame is sliced";
    // The anchored offset of 20 counts from the screen's left edge, while At counts from the
    // middle, so half the screen width is taken off.
    const float left = -h.engine().screenSize().x / 2 + 20;
    // Gives the mean colour difference between two frames, where y0 and y1 are their centre
    // heights. It samples 14 columns by 29 rows, 406 points, and stays under the 24-unit border
    // and inside the 60-unit height, so only border art is compared.
    auto difference = [&](float y0, float y1) {
        float sum = 0;
        int n = 0;
        for (float dx = 1; dx < 22; dx += 1.5f)
            for (float dy = -28; dy <= 28; dy += 2) {
                Color a = At({left + dx, y0 + dy}), b = At({left + dx, y1 + dy});
                sum += std::fabs(a.r - b.r) + std::fabs(a.g - b.g) + std::fabs(a.b - b.b);
                ++n;
            }
        return sum / static_cast<float>(n);
    };
    EXPECT_LT(difference(150, 50), 0.02f) << "sliced: the left border is the same at 100 and 300 wide";
    // Without this, a drawing with no visible border at all would pass the check above.
    EXPECT_GT(difference(50, -50), 0.05f) << "a simple image stretches its border (the check can tell)";
}

// A sliced frame scaled by a non-integer factor (the timer at 1.3, a dialog growing) shows no
// seam of the background between its nine pieces, across and down its middle.
TEST_F(DrawTest, SlicedFramesShowNoSeamsAtAnyScale) {
    // The factors are paired with the frames by index. With a base size of 97.3 by 61.7, the
    // scaled borders fall between whole pixels, which is where gaps between pieces could open.
    const float scales[] = {1.0f, 1.3f, 1.5f, 1.76f, 2.2f};
    Build([&](GameObject* c) {
        for (int i = 0; i < 5; ++i) {
            GameObject* o =
                ui::MakeImage("Frame" + std::to_string(i), c, "Art/UI/ButtonBlue", Color::White(),
                              ui::Centered({0, 250.0f - 120.0f * static_cast<float>(i)}, {97.3f, 61.7f}));
            // Scales the object and leaves its size alone, so the borders grow with the frame as
            // they do in an animation.
            o->rect.localScale = {scales[i], scales[i]};
        }
    });
    CanvasToPixels map{kW, kH};
    for (int i = 0; i < 5; ++i) {
        GameObject* o = h.Find("Frame" + std::to_string(i));
        ASSERT_EQ(o->GetComponent<Image>()->type, ImageType::Sliced);
        const Vec2 centre = map.ToPixels(o->position());
        // Half the scaled size in pixels. At scale 1.3 the frame is 97.3 x 1.3 = 126.49 units
        // wide, so halfW is 63.245 units times the map's pixels per unit.
        const float halfW = 97.3f * scales[i] / 2 * map.scale(), halfH = 61.7f * scales[i] / 2 * map.scale();
        // Clear of the art's own soft outer edge (3 units, scaled with the frame).
        const int in = static_cast<int>(std::ceil(3 * scales[i] * map.scale()));
        int dark = 0, seen = 0;
        // The middle row crosses the two upright joins between left, centre and right pieces; the
        // middle column, in the next loop, crosses the two level ones. A gap at a join would show
        // the black background and fail Lit.
        for (int x = static_cast<int>(centre.x - halfW) + in; x < static_cast<int>(centre.x + halfW) - in;
             ++x, ++seen)
            if (!Lit(r.PixelAt(x, static_cast<int>(centre.y)))) ++dark;
        for (int y = static_cast<int>(centre.y - halfH) + in; y < static_cast<int>(centre.y + halfH) - in;
             ++y, ++seen)
            if (!Lit(r.PixelAt(static_cast<int>(centre.x), y))) ++dark;
        // Guards the check below it: if the scans covered no pixels, a dark count of 0 would mean
        // nothing.
        EXPECT_GT(seen, 100) << "scale " << scales[i];
        EXPECT_EQ(dark, 0) << "background showing through the frame at scale " << scales[i];
    }
}

TEST_F(DrawTest, MasksClipTheirChildren) {
    Build([&](GameObject* c) {
        // The mask covers -50 to 50 both ways while its image reaches 150, so unclipped drawing
        // would fill the areas probed outside.
        GameObject* mask = ui::MakeObject("Mask", c, ui::Centered({0, 0}, {100, 100}));
        mask->AddComponent<RectMask2D>();
        ui::MakeImage("Big", mask, "", Color::White(), ui::Centered({0, 0}, {300, 300}));
        // Twelve characters of 30 units make a line of about 360, much wider than the mask. Its
        // white cannot be told from the image inside the mask, so the text's clipping is judged by
        // the areas to the left and right.
        ui::MakeText("Label", mask, "はみ出す文字はみ出す文字", 30, Color::White(),
                     ui::Centered({0, -40}, {400, 40}));
    });
    // The probes stop 2 units short of the mask's edge on the inside and start 2 units past it on
    // the outside, so a blended pixel on the edge itself counts for neither.
    EXPECT_GT(Share({-48, -48, 96, 96}, Lit), 0.99f) << "inside the mask";
    EXPECT_LT(Share({52, -150, 90, 300}, Lit), 0.001f) << "right of the mask";
    EXPECT_LT(Share({-142, -150, 90, 300}, Lit), 0.001f) << "left of the mask";
    EXPECT_LT(Share({-150, 52, 300, 90}, Lit), 0.001f) << "above the mask";
}

TEST_F(DrawTest, TextDrawsAlignedWrappedAndOutlined) {
    Build([&](GameObject* c) {
        ui::MakeText("Left", c, "左寄せ", 20, Color::White(), ui::Centered({0, 250}, {300, 40}),
                     TextAnchor::MiddleLeft);
        ui::MakeText("Right", c, "右寄せ", 20, Color::White(), ui::Centered({0, 200}, {300, 40}),
                     TextAnchor::MiddleRight);
        ui::MakeText("Wrapped", c, "折り返しの試験です。とても長い日本語の文です。", 20, Color::White(),
                     ui::Centered({0, 70}, {120, 180}), TextAnchor::UpperLeft);
        auto* one = ui::MakeText("OneLine", c, "折り返さない", 20, Color::White(),
                                 ui::Centered({0, -110}, {60, 40}), TextAnchor::UpperLeft)
                        ->GetComponent<Text>();
        // Switches off the wrapping that labels otherwise have, so the six characters must run on
        // past the 60-unit box.
        one->wrap = false;
        auto* o = ui::MakeText("Outlined", c, "縁", 40, Color::Black(), ui::Centered({0, -250}, {100, 60}))
                      ->GetComponent<Text>();
        // The glyph is black on black, so whatever is lit in this label's area is outline.
        o->outlineColor = Color::Hex(0x00FF00);
        o->outlineWidth = 3;
    });
    // The box runs from -150 to 150 and three characters of 20 units take about 60, so aligned
    // text sits wholly in the outer third on its side and the opposite third stays empty.
    EXPECT_GT(Share({-150, 230, 100, 40}, Lit), 0.05f) << "left-aligned text on the left";
    EXPECT_LT(Share({50, 230, 100, 40}, Lit), 0.001f) << "left-aligned text leaves the right empty";
    EXPECT_GT(Share({50, 180, 100, 40}, Lit), 0.05f) << "right-aligned text on the right";
    EXPECT_LT(Share({-150, 180, 100, 40}, Lit), 0.001f) << "right-aligned text leaves the left empty";
    // 23 characters of 20 units in a 120-unit box: four lines or more, none past the box.
    Rect wrapped = LitBounds({-100, -25, 200, 190});
    EXPECT_GT(wrapped.h, 3 * 20.0f) << "wrapped text takes several lines";
    EXPECT_LE(wrapped.x + wrapped.w, 60.5f) << "wrapped text stays inside its box";
    // The box ends at x = 30. Six characters of 20 units starting at -30 would reach about 90, so
    // the bound of 70 asks for a clear overrun while leaving room for the glyphs' own margins.
    Rect one = LitBounds({-40, -135, 200, 50});
    EXPECT_LT(one.h, 25.0f) << "unwrapped text is one line";
    EXPECT_GT(one.x + one.w, 30.0f + 40.0f) << "unwrapped text runs well past its narrow box";
    // Asks for green with hardly any red, so white or grey pixels do not pass for the outline.
    EXPECT_GT(Share({-30, -270, 60, 40}, [](Color c) { return c.g > 0.8f && c.r < 0.2f; }), 0.05f)
        << "the outline draws in its colour";
}

TEST_F(DrawTest, ALineShrunkToFitStaysInsideItsLabel) {
    Text* shrunk = nullptr;
    Text* cut = nullptr;
    Build([&](GameObject* c) {
        // Makes three labels of the same box, -50 to 50, and the same settings, so that only the
        // length of the text decides between fitting, shrinking and cutting.
        auto line = [&](const char* name, const char* text, float y) {
            auto* t = ui::MakeText(name, c, text, 20, Color::White(), ui::Centered({0, y}, {100, 30}),
                                   TextAnchor::MiddleLeft)
                          ->GetComponent<Text>();
            t->wrap = false;
            t->shrinkToFit = true;
            return t;
        };
        line("Fits", "あいう", 200);
        shrunk = line("Shrunk", "あいうえおかき", 100);  // 7 characters of 20: 140 units
        // 36 characters are too wide for 100 units even at size 10, half of the 20 asked for, so
        // this one reaches the lower limit of shrinking.
        cut = line("Cut", "abcdefghijklmnopqrstuvwxyz0123456789", 0);
    });
    Rect fits = LitBounds({-60, 180, 200, 40});
    EXPECT_GT(fits.h, 14.0f) << "a line that fits keeps its size";
    // 140 units into 100 is a factor of 0.71, so the text is drawn at about 14.3 instead of 20.
    // The bounds on its height, 11.5 to 17, rule out both full size and a drop straight to 10.
    Rect s = LitBounds({-60, 80, 200, 40});
    EXPECT_LE(s.x + s.w, 50.5f) << "the shrunk line ends inside its label";
    EXPECT_GT(s.w, 80.0f) << "and fills most of it";
    EXPECT_LT(s.h, 17.0f) << "drawn smaller";
    EXPECT_GT(s.h, 11.5f) << "only as much smaller as it takes (not cut at half size)";
    // The search area goes on to x = 140, so text left uncut past the label's edge at 50 would be
    // seen.
    Rect k = LitBounds({-60, -20, 200, 40});
    EXPECT_LE(k.x + k.w, 50.5f) << "a line too long at half size is cut";
    EXPECT_GT(k.h, 6.0f) << "and still drawn at half size at least";
    // Shrinking and cutting belong to the drawing only; code that reads the label back must still
    // get the full text.
    EXPECT_EQ(shrunk->text, "あいうえおかき") << "the label's text is kept";
    EXPECT_EQ(cut->text, "abcdefghijklmnopqrstuvwxyz0123456789");
}

TEST_F(DrawTest, UnchangedTextAndSpritesAreNotRenderedAgain) {
    Text* label = nullptr;
    Build([&](GameObject* c) {
        label = ui::MakeText("Label", c, "得点 100", 24, Color::White(), ui::Centered({0, 0}, {200, 40}))
                    ->GetComponent<Text>();
        ui::MakeText("Other", c, "二行の\n文字", 24, Color::White(), ui::Centered({0, 100}, {200, 80}));
        ui::MakeImage("Piece", c, "Art/Puzzle/Flower_Blue", Color::White(),
                      ui::Centered({0, -100}, {40, 40}));
    });
    SdlDrawer& d = r.drawer();
    // Build has already drawn once, so these are the counts of a first drawing with empty caches.
    const int64_t texts = d.text().renderCount(), rasters = d.sprites().rasterCount();
    // One line from the label and two from the text with a line break. Text is cached by line,
    // which is why the later change of one label adds exactly one render.
    EXPECT_EQ(texts, 3) << "one render per line on the first drawing";
    EXPECT_EQ(rasters, 1) << "one rasterisation of the piece";
    // Steps as well as draws, so that passing time alone is shown not to bring new renders.
    for (int i = 0; i < 5; ++i) {
        h.Step();
        Render();
    }
    EXPECT_EQ(d.text().renderCount(), texts) << "unchanged text is not rendered again";
    EXPECT_EQ(d.sprites().rasterCount(), rasters) << "an unchanged sprite is not rasterised again";
    // Only this line changes. The other label's two lines must come from the cache, which makes
    // the expected total 4.
    label->text = "得点 200";
    h.Step();
    Render();
    EXPECT_EQ(d.text().renderCount(), texts + 1) << "a changed label renders its one line";
    // A bigger window rasterises the sprite again at its new size.
    d.Draw(BuildDrawList(h.engine()), kW * 2, kH * 2);
    // The drawer was handed the same scene at 1080 by 1920, without a step, so the larger target
    // size is the only reason for a new picture.
    EXPECT_EQ(d.sprites().rasterCount(), rasters + 1) << "a resize rasterises at the new size";
}

// Art asked for ahead (Engine::PrepareArt) is rasterised and rendered while its panel is hidden,
// without a pixel of it drawn, and what stays hidden below the panel is left alone; the frame
// that shows the panel then makes nothing new.
TEST_F(DrawTest, ArtPreparedAheadIsReadyWhenItShowsAndIsNotDrawnBefore) {
    GameObject* panel = nullptr;
    Build([&](GameObject* c) {
        panel = ui::MakeObject("Panel", c, ui::Centered({0, 0}, {200, 200}));
        ui::MakeImage("Piece", panel, "Art/Puzzle/Flower_Blue", Color::White(),
                      ui::Centered({0, 40}, {80, 80}));
        ui::MakeText("Label", panel, "結果", 24, Color::White(), ui::Centered({0, -60}, {200, 40}));
        // Switched off on its own inside the panel. It must stay unprepared, since showing the
        // panel would not show it either.
        ui::MakeImage("Hidden", panel, "Art/Puzzle/Flower_Red", Color::White(),
                      ui::Centered({60, 40}, {40, 40}))
            ->SetActive(false);
        // Hidden before PrepareArt is called, so the art is asked for while no drawing would need
        // it.
        panel->SetActive(false);
        Game().PrepareArt(panel);
    });
    SdlDrawer& d = r.drawer();
    // A drawn frame that is long itself prepares nothing (a slow build may make the first one so);
    // the pictures and texts are made on the workers and become textures in a frame after.
    for (int i = 0; i < 20 && (d.text().renderCount() == 0 || d.pending() > 0); ++i) {
        // Waiting comes first, so that the pictures the workers have finished can be taken in by
        // the Render of the same round. The loop ends early once the label is rendered and nothing
        // is pending, and gives up after 20 rounds.
        d.WaitForWorkers();
        h.Step();
        Render();
    }
    // A count of 2 would mean that the switched-off red piece had been prepared as well.
    EXPECT_EQ(d.sprites().rasterCount(), 1) << "the shown piece of the hidden panel, not its hidden one";
    EXPECT_EQ(d.text().renderCount(), 1) << "and its label";
    EXPECT_TRUE(Near(At({0, 40}), kBack)) << "nothing of it drawn: " << Describe(At({0, 40}));
    // Noted before the panel is shown, so that anything the first visible frame makes would raise
    // the counts.
    const int64_t rasters = d.sprites().rasterCount(), texts = d.text().renderCount();
    panel->SetActive(true);
    h.Step();
    Render();
    EXPECT_TRUE(Lit(At({0, 40}))) << "shown now: " << Describe(At({0, 40}));
    EXPECT_EQ(d.sprites().rasterCount(), rasters) << "drawn from what was made ahead";
    EXPECT_EQ(d.text().renderCount(), texts);
}

// A banner that grows in is drawn at a new size in each frame of its appearing: prepared at the
// scales its animation passes through, none of those frames makes art of its own.
TEST_F(DrawTest, ArtPreparedAtTheScalesOfAnAppearingIsReadyForEachOfItsFrames) {
    GameObject* banner = nullptr;
    AnimState in;
    in.name = "In";
    // One scale track, from 2.2 at the start to 1 at 0.35 seconds. At 60 frames a second that is
    // 21 steps, or 22 values with both ends.
    in.tracks.push_back({"", AnimProperty::Scale, {{0, 2.2f, Ease::OutBack}, {0.35f, 1}}});
    Build([&](GameObject* c) {
        banner = ui::MakeObject("Banner", c, ui::Centered({0, 40}, {320, 96}));
        ui::MakeImage("Back", banner, "Art/Puzzle/Flower_Blue", Color::White(), ui::Stretch());
        ui::MakeText("Label", banner, "タイムアップ！", 38, Color::White(), ui::Stretch());
        banner->SetActive(false);
        // Taken from the same state that the animator plays later, so the prepared sizes are the
        // ones its frames ask for. Change the track and both follow.
        std::vector<float> scales = TrackValuesPerFrame(in, AnimProperty::Scale);
        Game().PrepareArt(banner, scales);
    });
    const std::vector<float> scales = TrackValuesPerFrame(in, AnimProperty::Scale);
    // The first and last values are checked too, because leaving out either end would leave a
    // frame of the appearing without its art.
    ASSERT_GT(scales.size(), 15u) << "a value for (nearly) each of its 22 frames";
    EXPECT_FLOAT_EQ(scales.front(), 2.2f);
    EXPECT_FLOAT_EQ(scales.back(), 1.0f);
    SdlDrawer& d = r.drawer();
    // Many sizes of picture and text are waiting, so this allows far more rounds than the
    // single-size test. The check after the loop makes sure that nothing is left.
    for (int i = 0; i < 200; ++i) {
        d.WaitForWorkers();
        h.Step();
        Render();
    }
    ASSERT_EQ(d.pending(), 0u);
    const int64_t rasters = d.sprites().rasterCount(), texts = d.text().renderCount();
    // Shows that several sizes really were made. If the banner had been prepared at one size only,
    // steady counts below would say little.
    EXPECT_GT(rasters, 3) << "the picture at several of its sizes";
    // The animator is added and given its default state before the next step, so the first frame
    // drawn already belongs to the animation.
    banner->SetActive(true);
    auto* anim = banner->AddComponent<Animator>();
    anim->AddState(in);
    anim->defaultState = "In";
    // 30 frames run past the 21 of the animation, so the banner at rest is covered as well. The
    // asserts stop at the first frame that makes something new.
    for (int i = 0; i < 30; ++i) {
        h.Step();
        Render();
        ASSERT_EQ(d.sprites().rasterCount(), rasters) << "frame " << i << " of the appearing";
        ASSERT_EQ(d.text().renderCount(), texts) << "frame " << i << " of the appearing";
    }
    EXPECT_TRUE(Lit(At({0, 40})));
}

TEST_F(DrawTest, LinesAndParticlesDraw) {
    ParticleSystem* ps = nullptr;
    Build([&](GameObject* c) {
        auto* line =
            ui::MakeObject("Line", c, ui::Centered({0, 100}, {10, 10}))->AddComponent<LineRenderer>();
        // The points are relative to the line's object at (0, 100), so on the canvas the line runs
        // from (-100, 100) through (0, 100) to (100, 140).
        line->positions = {{-100, 0}, {0, 0}, {100, 40}};
        line->startWidth = line->endWidth = 10;
        line->startColor = Color::Hex(0xFF0000);
        line->endColor = Color::Hex(0x0000FF);
        ps = ui::MakeObject("Burst", c, ui::Centered({0, -100}, {10, 10}))->AddComponent<ParticleSystem>();
        ps->startColor = ps->endColor = Color::White();
        ps->startSize = ps->endSize = 12;
        // Equal limits for speed, size and colour take out the chance in them, so the distance
        // travelled and the area covered can be worked out.
        ps->speedMin = ps->speedMax = 60;
        ps->gravity = {0, 0};
        ps->burstCount = 8;
        ps->lifetime = 2;
    });
    // The second probe is on the middle of the sloping part: 95 units along it has risen 0.4 x 95
    // = 38, to y = 138. Both probes stay 5 units in from the ends, where the blend of colours is
    // still nearly pure.
    Color start = At({-95, 100}), end = At({95, 138});
    EXPECT_GT(start.r, 0.8f) << "the line starts red " << Describe(start);
    EXPECT_GT(end.b, 0.8f) << "the line ends blue " << Describe(end);
    EXPECT_TRUE(Lit(At({0, 100}))) << "the joint is covered";
    // 10 units above the middle of a line that reaches only 5 to either side.
    EXPECT_FALSE(Lit(At({-50, 110}))) << "the line is 10 units wide";
    h.Step(30);  // half a second at 60 units a second: a ring 30 units out
    Render();
    // The lifetime of 2 seconds outlasts the half second stepped, so no particle may have gone
    // yet.
    ASSERT_EQ(ps->particles().size(), 8u) << "the burst lives";
    // Eight squares of 12 by 12 cover at most 1152 of the 6400 square units, a share of 0.18,
    // which the two limits enclose with room for overlaps.
    float lit = Share({-40, -140, 80, 80}, Lit);
    EXPECT_GT(lit, 0.05f) << "particles draw around the emitter";
    EXPECT_LT(lit, 0.5f) << "particles are small squares, not a fill";
}

// The Gallery itself: every sample is where it should be, in the expected colours.
TEST(GalleryDrawing, ShowsItsSamples) {
    test::Harness h;
    h.BootGame("Gallery");
    h.Step(3);
    auto* gallery = h.Find("GalleryCanvas")->GetComponent<GalleryScene>();
    ASSERT_NE(gallery, nullptr) << "the Gallery's controller";
    gallery->sweepSeconds = 0;
    OffscreenRenderer r(kW, kH);
    r.Render(h.engine());
    CanvasToPixels map{kW, kH};
    // Does for this test what DrawTest::At does for the fixture. It reads the last picture drawn,
    // so colours to be compared across a change are stored before the next Render.
    auto at = [&](Vec2 canvas) {
        Vec2 p = map.ToPixels(canvas);
        return r.PixelAt(static_cast<int>(p.x), static_cast<int>(p.y));
    };
    Color red = at(h.Find("RedImage")->position());
    EXPECT_TRUE(Near(red, ui::Palette::Red)) << "the red image's centre is red: " << Describe(red);

    // The timer bar is a 0.5 horizontal fill: against an empty bar its left half changed, its right
    // half not; a full bar changes the right half too.
    GameObject* bar = h.Find("TimerBar");
    // A quarter of the width to either side of the centre is the middle of each half, well away
    // from the edge of the fill.
    const Vec2 c = bar->position(), quarter{bar->size().x / 4, 0};
    const Color leftHalf = at(c - quarter), rightHalf = at(c + quarter);
    // Set and drawn without a step, so no update of the scene comes between this value and the
    // picture.
    gallery->timerBar->fillAmount = 0;
    r.Render(h.engine());
    const Color leftEmpty = at(c - quarter), rightEmpty = at(c + quarter);
    gallery->timerBar->fillAmount = 1;
    r.Render(h.engine());
    const Color rightFull = at(c + quarter);
    EXPECT_FALSE(Near(leftHalf, leftEmpty, 0.05f)) << "0.5 fill: left quarter filled " << Describe(leftHalf);
    // Much stricter than the checks for a difference: the right half of a half-filled bar should
    // match the empty bar almost exactly.
    EXPECT_TRUE(Near(rightHalf, rightEmpty, 0.01f))
        << "0.5 fill: right quarter empty " << Describe(rightHalf);
    EXPECT_FALSE(Near(rightFull, rightEmpty, 0.05f))
        << "full bar: right quarter filled " << Describe(rightFull);
    r.Render(h.engine());

    // Both pieces are read 14 units below their centres, so the same part of the art is compared
    // with and without the grey.
    Color grey = at(h.Find("GreyPiece")->position() + Vec2{0, -14});
    Color piece = at(h.Find("Piece")->position() + Vec2{0, -14});
    EXPECT_TRUE(std::fabs(grey.r - grey.g) < 0.03f && std::fabs(grey.g - grey.b) < 0.03f)
        << "grey piece " << Describe(grey);
    EXPECT_GT(piece.r - piece.b, 0.2f) << "the red piece is red " << Describe(piece);

    // The canvas made first has the higher sorting order and draws over the other.
    Vec2 front = h.Find("FrontSquare")->position(), back = h.Find("BackSquare")->position();
    // The offsets cancel out, which leaves the point midway between the two centres, where the
    // squares overlap.
    Vec2 overlap{(front.x + 22 + back.x - 22) / 2, (front.y + 15 + back.y - 15) / 2};
    // Looks for the front square's pink. With the order reversed, the other square's colour would
    // be on top here.
    EXPECT_TRUE(Near(at(overlap), ui::Palette::Pink)) << "sorting order 5 over 4: " << Describe(at(overlap));

    // Rows below the scroll view's viewport are clipped: hiding one changes no pixel, while hiding
    // a visible row does.
    GameObject* view = h.Find("ScrollView");
    GameObject* hidden = h.Find("Row8");
    GameObject* shown = h.Find("Row2");
    // If the layout changed and brought this row into view, the check that hiding it changes
    // nothing would have the wrong subject, so the test stops here.
    ASSERT_LT(hidden->position().y, view->position().y - view->size().y / 2)
        << "row 8 lies below the viewport";
    const Vec2 side{38, 0};  // beside the row's label, clear of the canvases below
    const Vec2 hiddenSpot = hidden->position() + side, shownSpot = shown->position() + side;
    // Both colours are read before either row is hidden. The two spots are apart, so one drawing
    // afterwards serves both comparisons.
    const Color hiddenBefore = at(hiddenSpot), shownBefore = at(shownSpot);
    hidden->SetActive(false);
    shown->SetActive(false);
    r.Render(h.engine());
    // 0.004 lets through one step of an 8-bit channel, 1/255 or about 0.0039, and no more.
    EXPECT_TRUE(Near(at(hiddenSpot), hiddenBefore, 0.004f)) << "a row outside the viewport draws nothing";
    EXPECT_FALSE(Near(at(shownSpot), shownBefore, 0.004f)) << "a row inside the viewport draws";

    // The title draws white glyphs on the pink bar.
    GameObject* title = h.Find("Title");
    int white = 0;
    // Takes 121 by 21 samples, 2541 in all, one per canvas unit. More than 100 white ones is about
    // 4 %, which thin glyphs reach and the bar's pink does not.
    for (float x = -60; x <= 60; x += 1)
        for (float y = -10; y <= 10; y += 1)
            if (Near(at(title->position() + Vec2{x, y}), Color::White(), 0.05f)) ++white;
    EXPECT_GT(white, 100) << "the title's glyphs";
}

}  // namespace

namespace {

// Counts pixels that are not exactly equal, with no tolerance, over the full 540 by 960. Both
// renderers must have been made at that size.
int DifferentPixels(const OffscreenRenderer& a, const OffscreenRenderer& b) {
    int differ = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            if (!(a.PixelAt(x, y) == b.PixelAt(x, y))) ++differ;
    return differ;
}

// The background layers come from one cached picture once they stood still for two frames;
// every frame is the very picture drawn item by item, also when a layer moves or changes and
// while something moves over them.
TEST(StaticLayers, TheCachedPictureDrawsTheSamePixelsAndFollowsChanges) {
    test::Harness h{test::Harness::Options{.registerGame = false}};
    h.engine().RegisterScene("Layers", [](Scene&) {
        GameObject* canvas = ui::MakeCanvas("Canvas", 0);
        ui::MakeImage("Background", canvas, "Art/Backgrounds/Puzzle", Color::White(), ui::Stretch());
        // Scaled by 1.3 this measures 325.65 by 278.59 units, so its edges fall between pixels and
        // their blended colours are compared too.
        ui::MakeImage("Frame", canvas, "Art/UI/Panel", Color::White(),
                      ui::Centered({0, -40}, {250.5f, 214.3f}))
            ->rect.localScale = {1.3f, 1.3f};
        // Partly transparent, so the layers below show through it and a wrong cached picture would
        // be seen even under the piece.
        ui::MakeImage("Piece", canvas, "Art/UI/ButtonPink", Color(1, 1, 1, 0.8f),
                      ui::Centered({0, 0}, {40, 40}));
    });
    h.engine().LoadSceneAdditive("Layers");
    h.Step();
    OffscreenRenderer cached(kW, kH), plain(kW, kH);
    // The reference: this one draws item by item in every frame.
    plain.drawer().cacheStaticLayers = false;
    GameObject* background = h.Find("Background");
    GameObject* piece = h.Find("Piece");
    ASSERT_NE(background, nullptr);
    ASSERT_NE(piece, nullptr);
    for (int frame = 0; frame < 10; ++frame) {
        // Moves in each frame, up to (63, 27) in the last, so it never stands still long enough to
        // join the cached picture.
        piece->rect.anchoredPosition = {static_cast<float>(frame * 7), static_cast<float>(frame * 3)};
        // A single shift that stays: the cached picture must be dropped at once, and may be made
        // again when the layer has rested.
        if (frame == 5) background->rect.anchoredPosition += Vec2{3, 0};  // a static layer moves
        if (frame == 7) background->GetComponent<Image>()->color = Color(0.9f, 0.8f, 1.0f, 1.0f);
        // One step, then both renderers draw the same state, so a difference can come only from
        // the caching.
        h.Step();
        cached.Render(h.engine());
        plain.Render(h.engine());
        EXPECT_EQ(DifferentPixels(cached, plain), 0) << "frame " << frame;
    }
    // The range holds both sides of the promise: at least one new picture after the changes at
    // frames 5 and 7, yet far fewer than the ten frames drawn.
    EXPECT_GE(cached.drawer().staticLayerRenders(), 2) << "cached, then drawn again after the change";
    EXPECT_LE(cached.drawer().staticLayerRenders(), 4) << "not drawn again every frame";
    EXPECT_EQ(plain.drawer().staticLayerRenders(), 0);
}

}  // namespace

// Past a layer that changes every frame (a timer bar), images that stand still join the cached
// picture when nothing left out of it is drawn under them: the frames stay the very pictures drawn
// item by item, when a moving piece passes over or under a cached frame, and when a label grows
// over it.
TEST(StaticLayers, StillImagesAboveAChangingLayerAreCachedWhereNothingBelowOverlapsThem) {
    test::Harness h{test::Harness::Options{.registerGame = false}};
    h.engine().RegisterScene("Layers", [](Scene&) {
        GameObject* canvas = ui::MakeCanvas("Canvas", 0);
        ui::MakeImage("Background", canvas, "Art/Backgrounds/Puzzle", Color::White(), ui::Stretch());
        ui::MakeImage("Bar", canvas, "Art/UI/ButtonPink", Color::White(), ui::Centered({0, 250}, {200, 30}));
        // Made before the frame and therefore drawn beneath it, while the piece called Over is
        // made after it and drawn on top. Both are partly transparent, so a wrong order shows in
        // the pixels.
        ui::MakeImage("Under", canvas, "Art/UI/ButtonPink", Color(1, 1, 1, 0.7f),
                      ui::Centered({0, 0}, {40, 40}));
        ui::MakeText("Label", canvas, "12", 20, Color::White(), ui::Centered({0, 150}, {60, 30}));
        ui::MakeImage("Frame", canvas, "Art/UI/Panel", Color::White(), ui::Centered({0, -150}, {250, 200}));
        ui::MakeImage("Over", canvas, "Art/UI/ButtonPink", Color(1, 1, 1, 0.8f),
                      ui::Centered({0, 0}, {40, 40}));
    });
    h.engine().LoadSceneAdditive("Layers");
    h.Step();
    OffscreenRenderer cached(kW, kH), plain(kW, kH);
    plain.drawer().cacheStaticLayers = false;
    GameObject* bar = h.Find("Bar");
    GameObject* under = h.Find("Under");
    GameObject* over = h.Find("Over");
    Text* label = h.Find("Label")->GetComponent<Text>();
    ASSERT_TRUE(bar && under && over && label);
    // Filled in at frame kHoistFrames + 5, which has to come no later than frame 39; otherwise the
    // comparison there is made against -1 and fails.
    int64_t rendersWhileStill = -1;
    for (int frame = 0; frame < 90; ++frame) {
        bar->rect.sizeDelta = {200.0f - static_cast<float>(frame), 30};  // changes every frame
        // Both pieces rest until frame 40. The frame's top edge is at y = -50, so the lower piece,
        // 20 units from centre to edge, first reaches it at frame 43 and the upper one at frame
        // 44. From frame 60 they rest again where they stopped.
        if (frame >= 40 && frame < 60) {
            // Pieces pass under and over the frame.
            under->rect.anchoredPosition = {0, -static_cast<float>(frame - 40) * 12};
            over->rect.anchoredPosition = {static_cast<float>(frame - 40) * 5,
                                           -static_cast<float>(frame - 40) * 10};
        }
        // The label's box stays 60 by 30 while its text outgrows it, so an overlap has to be
        // judged by what is drawn and not by the box.
        if (frame == 70) label->text = "a label long enough to run out of its box over the frame\nand on";
        h.Step();
        cached.Render(h.engine());
        plain.Render(h.engine());
        ASSERT_EQ(DifferentPixels(cached, plain), 0) << "frame " << frame;
        if (frame == SdlDrawer::kHoistFrames + 5) rendersWhileStill = cached.drawer().staticLayerRenders();
        if (frame == 39) {
            // The bar has changed in every frame since the count was taken, so an equal count
            // shows that a changing layer does not spoil the picture cached above it.
            EXPECT_EQ(cached.drawer().staticLayerRenders(), rendersWhileStill)
                << "the still frame is not drawn again while only the bar changes";
        }
    }
    EXPECT_GE(rendersWhileStill, 2) << "the background alone, then with the frame above the bar";
}

namespace {

// What lies under a cover of the whole screen (a scene change's, faded in or wiped to the full) is
// not drawn while the cover is on, and its art is got ready meanwhile: every frame, under the cover
// and after it lifts, is the very picture of drawing everything, and the frame that shows the
// scene again makes no art of its own.
TEST(Covers, WhatLiesUnderAWholeCoverIsReadyWhenItLiftsAndLooksAsIfDrawnAllAlong) {
    struct Case {
        const char* name;
        ImageType type;
        FillMethod method;
        int origin;
    };
    // All of these are drawn with a fill amount of 1. The different methods and origins matter
    // because the drawer must recognise a complete fill whichever way the wipe runs.
    const Case cases[] = {
        {"a plain cover", ImageType::Simple, FillMethod::Radial360, 0},
        {"a wipe around the centre, from the bottom", ImageType::Filled, FillMethod::Radial360, 0},
        {"a wipe around the centre, from the left", ImageType::Filled, FillMethod::Radial360, 1},
        {"a wipe around the centre, from the top", ImageType::Filled, FillMethod::Radial360, 2},
        {"a wipe around the centre, from the right", ImageType::Filled, FillMethod::Radial360, 3},
        {"a wipe around a corner", ImageType::Filled, FillMethod::Radial90, 2},
        {"a wipe around an edge", ImageType::Filled, FillMethod::Radial180, 1},
        {"a wipe sideways", ImageType::Filled, FillMethod::Horizontal, 1},
        {"a wipe downwards", ImageType::Filled, FillMethod::Vertical, 0},
    };
    for (const Case& c : cases) {
        // A new engine and new renderers for each case, so the counts start from zero and nothing
        // made for one cover helps the next.
        test::Harness h{test::Harness::Options{.registerGame = false}};
        h.engine().RegisterScene("Covered", [&c](Scene&) {
            GameObject* canvas = ui::MakeCanvas("Canvas", 0);
            ui::MakeImage("Background", canvas, "Art/Backgrounds/Puzzle", Color::White(), ui::Stretch());
            ui::MakeImage("Piece", canvas, "Art/Puzzle/Flower_Blue", Color::White(),
                          ui::Centered({0, 40}, {80, 80}));
            ui::MakeText("Label", canvas, "スコア 100", 24, Color::White(),
                         ui::Centered({0, -60}, {200, 40}));
            // Its sorting order of 10 puts the cover above the scene's canvas, which has 0.
            GameObject* top = ui::MakeCanvas("Top", 10);
            auto* cover =
                ui::MakeImage("Cover", top, "", Color::Black(), ui::Stretch())->GetComponent<Image>();
            cover->type = c.type;
            cover->fillMethod = c.method;
            cover->fillOrigin = c.origin;
            cover->fillAmount = 1;
        });
        h.engine().LoadSceneAdditive("Covered");
        h.Step();
        OffscreenRenderer covered(kW, kH), plain(kW, kH);
        // The reference draws the scene under the cover as well, and so shows what the screen must
        // look like.
        plain.drawer().skipCovered = false;
        SdlDrawer& d = covered.drawer();
        covered.Draw(BuildDrawList(h.engine()));
        // Read before any wait for the workers: the drawing itself must not have stopped to make
        // art that nobody can see.
        EXPECT_EQ(d.sprites().rasterCount() + d.text().renderCount(), 0)
            << c.name << ": drawing the covered screen makes none of the art under the cover";
        for (int frame = 0; frame < 6; ++frame) {
            d.WaitForWorkers();
            h.Step();
            covered.Render(h.engine());
            plain.Render(h.engine());
            // Counted in the reference picture, where everything is drawn. It proves that the
            // cover hides the scene by itself; otherwise leaving the scene out would not be
            // allowed.
            int seen = 0;  // pixels of the scene showing through the cover
            for (int y = 0; y < kH; ++y)
                for (int x = 0; x < kW; ++x)
                    if (!(plain.PixelAt(x, y) == Color::Black())) ++seen;
            ASSERT_EQ(seen, 0) << c.name << ", frame " << frame << ": the cover hides every pixel";
            ASSERT_EQ(DifferentPixels(covered, plain), 0)
                << c.name << ", frame " << frame << " under the cover";
        }
        d.WaitForWorkers();
        h.Step();
        // Without this last round, pictures finished after the loop would still be pending and
        // would be taken in by the frame that is meant to be measured.
        covered.Render(h.engine());  // takes in what the workers made
        ASSERT_EQ(d.pending(), 0u) << c.name;
        const int64_t rasters = d.sprites().rasterCount(), texts = d.text().renderCount();
        EXPECT_EQ(rasters, 2) << c.name << ": the background and the piece, made under the cover";
        EXPECT_EQ(texts, 1) << c.name << ": and the label";
        // No wait for the workers follows, so the frame drawn next can use only what was ready
        // before the cover went.
        h.Find("Top")->SetActive(false);
        h.Step();
        covered.Render(h.engine());
        plain.Render(h.engine());
        EXPECT_EQ(DifferentPixels(covered, plain), 0) << c.name << ": the first frame without the cover";
        EXPECT_EQ(d.sprites().rasterCount(), rasters) << c.name << ": it makes no picture";
        EXPECT_EQ(d.text().renderCount(), texts) << c.name << ": nor any text";
    }
}

// A scene built in steps (a frame each, under a scene change's cover) is got ready while it is
// built: the frame that first draws it makes no art of its own.
TEST(Covers, AScenesArtIsGotReadyWhileItIsBuiltInSteps) {
    test::Harness h{test::Harness::Options{.registerGame = false}};
    h.engine().RegisterScene("InSteps", [](Scene& scene) {
        GameObject* canvas = ui::MakeCanvas("Canvas", 0);
        ui::MakeImage("Background", canvas, "Art/Backgrounds/Puzzle", Color::White(), ui::Stretch());
        // The later steps run after the scene function has returned, so they hold the canvas
        // pointer by value.
        scene.BuildLater([canvas] {
            ui::MakeImage("Piece", canvas, "Art/Puzzle/Flower_Blue", Color::White(),
                          ui::Centered({0, 40}, {80, 80}));
        });
        scene.BuildLater([canvas] {
            ui::MakeText("Label", canvas, "スコア 100", 24, Color::White(),
                         ui::Centered({0, -60}, {200, 40}));
        });
    });
    // Made before the scene loads, so its drawer is there for the frames in which the scene is
    // built.
    OffscreenRenderer r(kW, kH);
    SdlDrawer& d = r.drawer();
    h.engine().LoadSceneAdditive("InSteps");
    Scene* scene = h.engine().GetSceneByName("InSteps");
    ASSERT_NE(scene, nullptr);
    int frames = 0;
    // The limit of ten frames turns a scene that never finishes into a failed check instead of an
    // endless loop.
    while (!scene->isLoaded() && frames < 10) {
        h.Step();
        ++frames;
        // The frame that completes the scene is left undrawn, so that the drawing after the loop
        // is the first to show it whole.
        if (!scene->isLoaded()) {
            r.Render(h.engine());
            d.WaitForWorkers();
        }
    }
    ASSERT_TRUE(scene->isLoaded());
    EXPECT_GE(frames, 3) << "built over frames";
    // These two counters cover only art made by the drawing itself, while rasterCount and
    // renderCount also include what was made ahead. Comparing the two kinds shows who did the
    // work.
    EXPECT_EQ(d.sprites().rasterisedHere() + d.text().renderedHere(), 0) << "nothing made while drawing";
    // One list serves both renderers, so the comparison at the end is of the same items.
    const DrawList list = BuildDrawList(h.engine());
    r.Draw(list);
    EXPECT_EQ(d.sprites().rasterCount(), 2) << "its two pictures made";
    EXPECT_EQ(d.text().renderCount(), 1) << "and its label";
    EXPECT_EQ(d.sprites().rasterisedHere(), 0) << "ahead, not by the frame that first shows it";
    EXPECT_EQ(d.text().renderedHere(), 0) << "nor its label";
    // Has no caches to draw on and makes its art on the spot, which gives an independent picture
    // to compare with.
    OffscreenRenderer fresh(kW, kH);
    fresh.Draw(list);
    EXPECT_EQ(DifferentPixels(r, fresh), 0) << "and it looks as drawn from nothing";
}

}  // namespace
