#pragma once
// Helpers for scene and template builders: objects with a layout, canvases, images, labels and
// buttons in the game's shared look.
#include <functional>
#include <string>

#include "platform/engine.h"
#include "platform/ui.h"

namespace ui {

/// The shared palette.
namespace Palette {
inline constexpr platform::Color Cream = platform::Color::Hex(0xFFF8EE);
inline constexpr platform::Color Ink = platform::Color::Hex(0x3A3560);
inline constexpr platform::Color Pink = platform::Color::Hex(0xFF7FA5);
inline constexpr platform::Color Coral = platform::Color::Hex(0xFF9478);
inline constexpr platform::Color Sky = platform::Color::Hex(0x6FB7FF);
inline constexpr platform::Color Red = platform::Color::Hex(0xE5484D);
inline constexpr platform::Color Blue = platform::Color::Hex(0x3B7BE0);
inline constexpr platform::Color White = platform::Color::White();
}  // namespace Palette

struct Layout {
    platform::Vec2 anchorMin{0.5f, 0.5f};
    platform::Vec2 anchorMax{0.5f, 0.5f};
    platform::Vec2 position{0, 0};
    platform::Vec2 size{100, 100};
    platform::Vec2 pivot{0.5f, 0.5f};
};

/// Fills the parent, less `inset` on every side.
Layout Stretch(float inset = 0);
/// Centred on the parent's centre, offset by `pos`.
Layout Centered(platform::Vec2 pos, platform::Vec2 size);
/// At an anchor of the parent (0..1 on each axis), with the pivot at the same fraction by default.
Layout Anchored(platform::Vec2 anchor, platform::Vec2 pos, platform::Vec2 size);
Layout Anchored(platform::Vec2 anchor, platform::Vec2 pos, platform::Vec2 size, platform::Vec2 pivot);

void Apply(platform::GameObject* o, const Layout& l);
platform::GameObject* MakeObject(const std::string& name, platform::GameObject* parent, const Layout& l);
/// A root object stretched over the screen with a Canvas of that sorting order.
platform::GameObject* MakeCanvas(const std::string& name, int sortingOrder);
/// An image; an empty sprite path draws a plain rectangle of the colour.
platform::GameObject* MakeImage(const std::string& name, platform::GameObject* parent,
                                const std::string& sprite, platform::Color color, const Layout& l);
platform::GameObject* MakeText(const std::string& name, platform::GameObject* parent, const std::string& text,
                               float fontSize, platform::Color color, const Layout& l,
                               platform::TextAnchor align = platform::TextAnchor::MiddleCenter);
/// A button with a sliced frame and a centred label (child "Text").
platform::GameObject* MakeButton(const std::string& name, platform::GameObject* parent,
                                 const std::string& frame, const std::string& label, const Layout& l,
                                 std::function<void()> onClick = {}, float fontSize = 22,
                                 platform::Color labelColor = Palette::White);

/// Gives a text field its focus mark: a frame around `around` (the field's object by default),
/// shown while the field has the keyboard focus.
void AddFocusMark(platform::InputField* field, platform::GameObject* around = nullptr);

/// Makes `frame` a scrolled list: a clipped "Viewport" inset by `inset` whose "Content", as wide as
/// the viewport and anchored at its top, grows downwards with what is put into it. Returns the
/// content; the ScrollRect is on `frame`.
platform::GameObject* MakeScrollContent(platform::GameObject* frame, float inset);

}  // namespace ui
