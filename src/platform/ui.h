#pragma once
// Widgets: canvases, images, text labels, buttons, sliders, input fields, scroll views.
// Layout is the GameObject's RectTransform; drawing is done by the backend from these fields.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine.h"
#include "platform/object.h"
#include "platform/resources.h"

namespace platform {

/// A root of drawing: its sorting order puts everything under it above or below other canvases.
class Canvas final : public Component {
  public:
    int sortingOrder = 0;
    /// For a canvas under another object: draw by its own sortingOrder, not its place in the tree.
    bool overrideSorting = false;
};

/// Fades, and stops pointer hits on, everything under it.
class CanvasGroup final : public Component {
  public:
    float alpha = 1.0f;
    bool blocksRaycasts = true;
    bool interactable = true;
};

/// Clips the drawing and the pointer hits of its children to its rectangle.
class RectMask2D : public Component {
  public:
    bool ClipsChildren() const override { return true; }
};

/// Named float properties of a drawing material ("_FillAmount"), and the grey look of pieces.
struct Material {
    std::string name;
    bool grey = false;
    std::map<std::string, float> floats;
    void SetFloat(const std::string& key, float v) { floats[key] = v; }
    float GetFloat(const std::string& key) const {
        auto it = floats.find(key);
        return it == floats.end() ? 0.0f : it->second;
    }
    bool HasFloat(const std::string& key) const { return floats.count(key) != 0; }
};

class Graphic : public Component {
  public:
    Color color = Color::White();
    bool raycastTarget = true;
    bool RaycastHit(Vec2 rootPos) const override;
};

enum class ImageType { Simple, Sliced, Filled };
enum class FillMethod { Horizontal, Vertical, Radial90, Radial180, Radial360 };
// Fill origins: Horizontal 0 left, 1 right. Vertical 0 bottom, 1 top. Radial90 0 bottom-left,
// 1 top-left, 2 top-right, 3 bottom-right. Radial180 0 bottom, 1 left, 2 top, 3 right. Radial360
// 0 bottom, 1 right, 2 top, 3 left.

class Image : public Graphic {
  public:
    Sprite sprite;
    ImageType type = ImageType::Simple;
    FillMethod fillMethod = FillMethod::Radial360;
    int fillOrigin = 0;
    float fillAmount = 1.0f;
    bool fillClockwise = true;
    bool preserveAspect = false;
    std::shared_ptr<Material> material;
    /// Sets the object's size to the sprite's natural size.
    void SetNativeSize();
};

enum class TextAnchor {
    UpperLeft,
    UpperCenter,
    UpperRight,
    MiddleLeft,
    MiddleCenter,
    MiddleRight,
    LowerLeft,
    LowerCenter,
    LowerRight
};

class Text : public Graphic {
  public:
    Text() { raycastTarget = false; }
    std::string text;
    float fontSize = 24;
    TextAnchor alignment = TextAnchor::MiddleCenter;
    bool wrap = true;
    bool bold = false;
    float lineSpacing = 1.0f;
    /// Outline drawn around the glyphs (width 0: none).
    Color outlineColor = Color::Black();
    float outlineWidth = 0;
    /// A line (wrap off) wider than the label is drawn smaller, down to half its size, and past
    /// that cut with "…", so it never runs over what stands beside it. The text itself is kept.
    bool shrinkToFit = false;
};

/// A clickable widget; it tints its target graphic while pressed or not interactable.
class Button : public Component {
  public:
    bool interactable = true;
    std::vector<std::function<void()>> onClick;
    Ref<Graphic> targetGraphic;
    Color normalColor = Color::White();
    Color pressedColor{0.78f, 0.78f, 0.78f, 1};
    Color disabledColor{0.78f, 0.78f, 0.78f, 0.5f};

    void AddListener(std::function<void()> f) { onClick.push_back(std::move(f)); }
    void RemoveAllListeners() { onClick.clear(); }
    bool pressed() const { return pressed_; }
    /// The tint the drawing applies to the target graphic now.
    Color tint() const;
    /// Runs the click as a tap would (for tests and keyboard shortcuts).
    void Click();

    uint32_t PointerEventMask() const override { return kPointerDown | kPointerUp | kPointerClick; }
    void OnPointerDown(PointerEventData&) override;
    void OnPointerUp(PointerEventData&) override;
    void OnPointerClick(PointerEventData&) override;
    void Awake() override;

  private:
    bool IsInteractable() const;
    bool pressed_ = false;
};

/// A horizontal slider; `fillRect` and `handleRect` follow the value.
class Slider : public Component {
  public:
    float minValue = 0;
    float maxValue = 1;
    bool wholeNumbers = false;
    bool interactable = true;
    Ref<GameObject> fillRect;
    Ref<GameObject> handleRect;
    std::vector<std::function<void(float)>> onValueChanged;

    float value() const { return value_; }
    void SetValue(float v);  // notifies
    void SetValueWithoutNotify(float v);
    float normalizedValue() const;

    uint32_t PointerEventMask() const override { return kPointerDown | kBeginDrag | kDrag | kEndDrag; }
    void OnPointerDown(PointerEventData& e) override { SetFromPointer(e.position); }
    void OnBeginDrag(PointerEventData&) override {}
    void OnDrag(PointerEventData& e) override { SetFromPointer(e.position); }
    void Update() override { Layout(); }

  private:
    void SetFromPointer(Vec2 rootPos);
    void Layout();
    float value_ = 0;
};

/// A one-line text field; a tap gives it the keyboard focus, typed and composed text (the input
/// method's) goes into it, Return ends the edit.
class InputField : public Component {
  public:
    int characterLimit = 0;  // characters typing can reach; 0 = none (SetText is not cut)
    Ref<Text> textComponent;
    Ref<Text> placeholder;
    /// Shown only while the field has the keyboard focus (a frame around it), if set.
    Ref<GameObject> focusMark;
    /// Drawn after the text while the field has the focus: where typing goes.
    std::string caret = "|";
    bool interactable = true;
    std::vector<std::function<void(const std::string&)>> onValueChanged;
    std::vector<std::function<void(const std::string&)>> onEndEdit;

    const std::string& text() const { return text_; }
    void SetText(const std::string& t);
    const std::string& composition() const { return composition_; }
    bool focused() const;
    void Focus();
    void EndEdit();

    uint32_t PointerEventMask() const override { return kPointerClick; }
    void OnPointerClick(PointerEventData&) override { Focus(); }
    void OnTextInput(std::string_view utf8) override;
    void OnTextEditing(std::string_view utf8) override;
    void OnKey(std::string_view key) override;
    void Update() override;
    void OnDisable() override;

  private:
    void Refresh();
    std::string text_;
    std::string composition_;
    bool wasFocused_ = false;
};

/// Number of characters (code points) of a UTF-8 text.
size_t Utf8Length(std::string_view s);
/// The first `n` characters of a UTF-8 text.
std::string Utf8Prefix(std::string_view s, size_t n);
/// The characters of a UTF-8 text, one string each.
std::vector<std::string> Utf8Chars(std::string_view s);

/// A scroll view: dragging moves `content` inside `viewport` (which clips it), with inertia and
/// a clamp at the ends; the mouse wheel moves it by wheelStep a step (a list that scrolls only
/// sideways takes the wheel's up and down too).
class ScrollRect : public Component {
  public:
    Ref<GameObject> content;
    Ref<GameObject> viewport;
    bool horizontal = false;
    bool vertical = true;
    bool inertia = true;
    float decelerationRate = 0.135f;
    Vec2 velocity{0, 0};
    std::vector<std::function<void(Vec2)>> onValueChanged;

    /// 0..1 on each axis (vertical: 1 = top, as usual).
    Vec2 normalizedPosition() const;
    void SetNormalizedPosition(Vec2 p);
    float verticalNormalizedPosition() const { return normalizedPosition().y; }
    void SetVerticalNormalizedPosition(float v) { SetNormalizedPosition({normalizedPosition().x, v}); }

    /// Canvas units the content moves for one step of the wheel.
    float wheelStep = 48;

    uint32_t PointerEventMask() const override { return kBeginDrag | kDrag | kEndDrag | kScroll; }
    void OnScroll(PointerEventData&, Vec2 delta) override;
    void OnBeginDrag(PointerEventData&) override;
    void OnDrag(PointerEventData& e) override;
    void OnEndDrag(PointerEventData&) override { dragging_ = false; }
    void Update() override;

  private:
    void Clamp();
    Vec2 ContentRange() const;  // how far content can move on each axis
    bool dragging_ = false;
    Vec2 lastPos_{0, 0};
};

}  // namespace platform
