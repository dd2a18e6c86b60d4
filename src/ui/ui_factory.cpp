/*
 * Builds interface objects in layers. The layout functions only compute anchors, offset, size and
 * pivot; MakeObject creates an object and applies them, and the other builders add components to
 * what it returns. Images start out ignoring taps, and MakeButton turns them back on for its
 * frame.
 */
#include "ui/ui_factory.h"

namespace ui {

Layout Stretch(float inset) {
    // The size is relative to the parent's, so an inset of 6 gives -12 on each axis, 6 per side. A
    // negative inset reaches beyond the parent.
    return {{0, 0}, {1, 1}, {0, 0}, {-2 * inset, -2 * inset}, {0.5f, 0.5f}};
}

Layout Centered(platform::Vec2 pos, platform::Vec2 size) {
    return {{0.5f, 0.5f}, {0.5f, 0.5f}, pos, size, {0.5f, 0.5f}};
}

Layout Anchored(platform::Vec2 anchor, platform::Vec2 pos, platform::Vec2 size) {
    // The anchor doubles as the pivot: {1, 1} at position zero puts the object's top right corner
    // on the parent's.
    return {anchor, anchor, pos, size, anchor};
}

Layout Anchored(platform::Vec2 anchor, platform::Vec2 pos, platform::Vec2 size, platform::Vec2 pivot) {
    return {anchor, anchor, pos, size, pivot};
}

void Apply(platform::GameObject* o, const Layout& l) {
    o->rect.anchorMin = l.anchorMin;
    o->rect.anchorMax = l.anchorMax;
    o->rect.anchoredPosition = l.position;
    o->rect.sizeDelta = l.size;
    o->rect.pivot = l.pivot;
}

platform::GameObject* MakeObject(const std::string& name, platform::GameObject* parent, const Layout& l) {
    platform::GameObject* o = platform::Game().CreateObject(name, parent);
    Apply(o, l);
    return o;
}

platform::GameObject* MakeCanvas(const std::string& name, int sortingOrder) {
    platform::GameObject* o = MakeObject(name, nullptr, Stretch());
    o->AddComponent<platform::Canvas>()->sortingOrder = sortingOrder;
    return o;
}

platform::GameObject* MakeImage(const std::string& name, platform::GameObject* parent,
                                const std::string& sprite, platform::Color color, const Layout& l) {
    platform::GameObject* o = MakeObject(name, parent, l);
    auto* im = o->AddComponent<platform::Image>();
    if (!sprite.empty()) im->sprite = platform::Resources::LoadSprite(sprite);
    // Slicing keeps the border of the sprite at its own size when the rectangle is stretched.
    if (im->sprite && (im->sprite.border[0] > 0 || im->sprite.border[2] > 0))
        im->type = platform::ImageType::Sliced;
    im->color = color;
    // Lets a decorative image lie over a button without taking its taps.
    im->raycastTarget = false;
    return o;
}

void AddFocusMark(platform::InputField* field, platform::GameObject* around) {
    if (field == nullptr) return;
    if (around == nullptr) around = field->gameObject();
    platform::GameObject* mark =
        MakeImage("FocusMark", around, "Art/UI/InputFocus", platform::Color::White(), Stretch(-3));
    // Starts in the field's present state, so a field that already has the focus shows its mark.
    mark->SetActive(field->focused());
    field->focusMark = mark;
}

platform::GameObject* MakeText(const std::string& name, platform::GameObject* parent, const std::string& text,
                               float fontSize, platform::Color color, const Layout& l,
                               platform::TextAnchor align) {
    platform::GameObject* o = MakeObject(name, parent, l);
    auto* t = o->AddComponent<platform::Text>();
    t->text = text;
    t->fontSize = fontSize;
    t->color = color;
    t->alignment = align;
    return o;
}

platform::GameObject* MakeButton(const std::string& name, platform::GameObject* parent,
                                 const std::string& frame, const std::string& label, const Layout& l,
                                 std::function<void()> onClick, float fontSize, platform::Color labelColor) {
    platform::GameObject* o = MakeImage(name, parent, frame, platform::Color::White(), l);
    o->GetComponent<platform::Image>()->raycastTarget = true;
    auto* b = o->AddComponent<platform::Button>();
    b->targetGraphic = o->GetComponent<platform::Image>();
    // An empty function is not added, since calling one would throw.
    if (onClick) b->AddListener(std::move(onClick));
    // Without a label there is no "Text" child to look up.
    if (!label.empty()) MakeText("Text", o, label, fontSize, labelColor, Stretch(6));
    return o;
}

platform::GameObject* MakeScrollContent(platform::GameObject* frame, float inset) {
    platform::GameObject* viewport = MakeObject("Viewport", frame, Stretch(inset));
    viewport->AddComponent<platform::RectMask2D>();
    platform::GameObject* content =
        MakeObject("Content", viewport, Anchored({0.5f, 1}, {0, 0}, {0, 0}, {0.5f, 1}));
    // Replaces the single anchor point with the viewport's whole top edge, so the zero width now
    // means exactly as wide as the viewport. The pivot stays at the top, which makes added height
    // extend downwards.
    content->rect.anchorMin = {0, 1};
    content->rect.anchorMax = {1, 1};
    auto* scroll = frame->AddComponent<platform::ScrollRect>();
    scroll->content = content;
    scroll->viewport = viewport;
    return content;
}

}  // namespace ui
