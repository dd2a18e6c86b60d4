#pragma once
// What a frame draws, as a flat list in drawing order, built from the widgets of the loaded
// scenes. Backends (the desktop window, the software screenshot renderer) draw this list; the
// list itself needs no window.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/animation.h"
#include "platform/math.h"
#include "platform/resources.h"
#include "platform/ui.h"

namespace platform {

struct DrawItem {
    enum class Kind { Image, Text, Line, Particles };
    Kind kind = Kind::Image;
    const GameObject* object = nullptr;
    Affine transform;              // object's own space -> root canvas space
    Rect rect;                     // in the object's own space
    Color color = Color::White();  // tint with the inherited alpha applied
    bool clipped = false;
    Rect clip;  // root canvas space

    // Image
    Sprite sprite;
    ImageType imageType = ImageType::Simple;
    FillMethod fillMethod = FillMethod::Radial360;
    int fillOrigin = 0;
    float fillAmount = 1;
    bool fillClockwise = true;
    bool preserveAspect = false;
    std::shared_ptr<Material> material;

    // Text
    std::string text;
    float fontSize = 24;
    TextAnchor alignment = TextAnchor::MiddleCenter;
    bool wrap = true;
    bool bold = false;
    float lineSpacing = 1;
    Color outlineColor;
    float outlineWidth = 0;
    bool shrinkToFit = false;

    // Line (root canvas space)
    std::vector<Vec2> points;
    float startWidth = 0, endWidth = 0;
    Color startColor, endColor;

    // Particles (root canvas space)
    struct Quad {
        Vec2 pos;
        float size;
        float rotation;
        Color color;
    };
    std::vector<Quad> quads;
};

using DrawList = std::vector<DrawItem>;

/// Pixels per canvas unit on a window of `width` x `height` pixels (see CanvasToPixels).
inline float CanvasScale(int width, int height) {
    if (width <= 0 || height <= 0) return 1;
    return std::min(static_cast<float>(height) / kCanvasHeight,
                    static_cast<float>(width) / kReferenceCanvasWidth);
}

/// The draw list of everything active in the loaded scenes.
DrawList BuildDrawList(Engine& engine);
/// What the backend gets ready ahead (nothing of it is drawn): `soon`, the pictures and texts of
/// the scenes being built in steps (they show when the last step has run); `ahead`, those under
/// the roots of Engine::PrepareArt as they would be drawn at full alpha, the root shown or not
/// (below a root, objects hidden themselves are left out), the root asked for last first.
struct ArtToPrepare {
    DrawList soon, ahead;
};
ArtToPrepare BuildArtToPrepare(Engine& engine);

/// Maps the root canvas (centred) to a window of pixels: 640 units high, or, on a window narrower
/// than the 360 x 640 reference, 360 units wide (and taller than 640), so the reference width
/// always shows whole.
struct CanvasToPixels {
    int width = 540, height = 960;
    float scale() const { return CanvasScale(width, height); }
    Vec2 ToPixels(Vec2 canvas) const {
        return {width / 2.0f + canvas.x * scale(), height / 2.0f - canvas.y * scale()};
    }
    Vec2 ToCanvas(Vec2 pixels) const {
        return {(pixels.x - width / 2.0f) / scale(), (height / 2.0f - pixels.y) / scale()};
    }
};

}  // namespace platform
