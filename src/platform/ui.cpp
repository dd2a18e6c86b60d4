/*
 * Turns pointer, wheel and key events into widget state, and that state into rectangles and label
 * text. Sliders and scroll views first bring root positions or movements into local units, then
 * clamp the result and write it to the RectTransforms they drive. Input fields route each change
 * through Refresh, which rebuilds the visible label from the text, the composition and the caret.
 * Value, text, scroll and click callbacks run over a copy of their list, so a listener may add or
 * remove others meanwhile.
 */
#include "platform/ui.h"

#include <algorithm>
#include <cmath>

namespace platform {

bool Graphic::RaycastHit(Vec2 rootPos) const {
    if (!raycastTarget || gameObject() == nullptr) return false;
    Vec2 local = gameObject()->RootToLocal(rootPos);
    return gameObject()->localRect().Contains(local);
}

void Image::SetNativeSize() {
    if (sprite && gameObject() != nullptr) gameObject()->SetSize(sprite.size);
}

// ---- Button ----

void Button::Awake() {
    // A target set beforehand is kept; otherwise the button tints a graphic on its own object.
    if (!targetGraphic) targetGraphic = GetComponent<Graphic>();
}

bool Button::IsInteractable() const {
    if (!interactable) return false;
    // The walk starts at the button's own object, so one non-interactable group there or on any
    // ancestor disables it.
    for (const GameObject* o = gameObject(); o != nullptr; o = o->parent())
        if (auto* g = o->GetComponent<CanvasGroup>(); g != nullptr && !g->interactable) return false;
    return true;
}

Color Button::tint() const {
    if (!IsInteractable()) return disabledColor;
    return pressed_ ? pressedColor : normalColor;
}

void Button::OnPointerDown(PointerEventData&) {
    pressed_ = IsInteractable();
}
void Button::OnPointerUp(PointerEventData&) {
    pressed_ = false;
}

void Button::OnPointerClick(PointerEventData&) {
    Click();
}

void Button::Click() {
    // Checked again here because the button may have been disabled since the press, and Click can
    // be called without one.
    if (!IsInteractable() || !isActiveAndEnabled()) return;
    auto listeners = onClick;  // a listener may change the list (or destroy this button)
    for (auto& f : listeners)
        if (f) f();
}

// ---- Slider ----

float Slider::normalizedValue() const {
    // An empty or inverted range reads as 0, which also avoids dividing by zero.
    if (maxValue <= minValue) return 0;
    return Clamp01((value_ - minValue) / (maxValue - minValue));
}

void Slider::SetValueWithoutNotify(float v) {
    // std::clamp requires minValue <= maxValue, so set both limits in order before setting a
    // value.
    v = std::clamp(v, minValue, maxValue);
    if (wholeNumbers) v = std::round(v);
    value_ = v;
    Layout();
}

void Slider::SetValue(float v) {
    float before = value_;
    SetValueWithoutNotify(v);
    // Compares what was stored after clamping and rounding: with wholeNumbers and a value of 3,
    // dragging to 3.4 stores 3 again and notifies nobody.
    if (value_ != before) {
        auto listeners = onValueChanged;
        for (auto& f : listeners)
            if (f) f(value_);
    }
}

void Slider::SetFromPointer(Vec2 rootPos) {
    if (!interactable || gameObject() == nullptr) return;
    Rect r = gameObject()->localRect();
    Vec2 local = gameObject()->RootToLocal(rootPos);
    // With a rectangle from x = -100 and 200 wide, a local x of 50 gives t = 0.75, or 7.5 on a
    // 0..10 range.
    float t = r.w > 0 ? Clamp01((local.x - r.x) / r.w) : 0;
    SetValue(minValue + t * (maxValue - minValue));
}

void Slider::Layout() {
    float t = normalizedValue();
    if (GameObject* f = fillRect.get()) {
        // The fill is sized by its anchors alone: t = 0.25 covers the left quarter of its parent,
        // and the zero sizeDelta adds no margin.
        f->rect.anchorMin = {0, 0};
        f->rect.anchorMax = {t, 1};
        f->rect.sizeDelta = {0, 0};
        f->rect.anchoredPosition = {0, 0};
    }
    if (GameObject* h = handleRect.get()) {
        h->rect.anchorMin = {t, 0.5f};
        h->rect.anchorMax = {t, 0.5f};
        h->rect.anchoredPosition = {0, 0};
    }
}

// ---- text helpers ----

size_t Utf8Length(std::string_view s) {
    size_t n = 0;
    // Continuation bytes have the form 10xxxxxx; counting the others counts each character once,
    // however many bytes it takes.
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

std::vector<std::string> Utf8Chars(std::string_view s) {
    std::vector<std::string> out;
    for (size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        // The lead byte's high bits give the length: 0xE3 >> 4 is 14, so three bytes. A stray byte
        // stands alone, and a sequence cut short by the end of the text takes what is left.
        size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
        len = std::min(len, s.size() - i);
        out.emplace_back(s.substr(i, len));
        i += len;
    }
    return out;
}

std::string Utf8Prefix(std::string_view s, size_t n) {
    std::string out;
    size_t count = 0;
    for (auto& ch : Utf8Chars(s)) {
        if (count++ >= n) break;
        out += ch;
    }
    return out;
}

// ---- InputField ----

bool InputField::focused() const {
    return gameObject() != nullptr && gameObject()->engine().keyboardFocus() == this;
}

void InputField::Focus() {
    if (!interactable || gameObject() == nullptr) return;
    gameObject()->engine().SetKeyboardFocus(this);
    // Remembers the edit after the focus has moved elsewhere, so that Update can still end it.
    wasFocused_ = true;
    Refresh();
}

void InputField::EndEdit() {
    composition_.clear();
    if (focused()) gameObject()->engine().SetKeyboardFocus(nullptr);
    if (wasFocused_) {
        // Cleared before the listeners run, so an EndEdit called from one of them does not report
        // the same edit twice.
        wasFocused_ = false;
        auto listeners = onEndEdit;
        for (auto& f : listeners)
            if (f) f(text_);
    }
    Refresh();
}

void InputField::SetText(const std::string& t) {
    // NOTE: the limit is the typist's: a text put in from outside (a saved name) shows whole.
    if (t == text_) return;
    text_ = t;
    Refresh();
    auto listeners = onValueChanged;
    for (auto& f : listeners)
        if (f) f(text_);
}

void InputField::OnTextInput(std::string_view utf8) {
    composition_.clear();
    if (characterLimit <= 0) {
        SetText(text_ + std::string(utf8));
        return;
    }
    const size_t limit = static_cast<size_t>(characterLimit);
    const size_t have = Utf8Length(text_);
    if (have >= limit) {
        // SetText is not reached here, so the label is redrawn to remove the composition just
        // cleared.
        Refresh();
        return;
    }
    // Only what fits is taken: with a limit of 10 and 8 characters present, typing 5 adds the
    // first 2.
    SetText(text_ + Utf8Prefix(utf8, limit - have));
}

void InputField::OnTextEditing(std::string_view utf8) {
    composition_ = std::string(utf8);
    Refresh();
}

void InputField::OnKey(std::string_view key) {
    if (key == "Backspace") {
        // Removes a whole code point; dropping one byte would leave broken UTF-8 behind.
        auto chars = Utf8Chars(text_);
        if (!chars.empty()) {
            chars.pop_back();
            std::string t;
            for (auto& c : chars) t += c;
            SetText(t);
        }
    } else if (key == "Return" || key == "Escape") {
        EndEdit();
    }
}

void InputField::Update() {
    // Catches focus lost without EndEdit, as when another field takes it.
    if (wasFocused_ && !focused()) EndEdit();
}

void InputField::OnDisable() {
    // wasFocused_ stays set, so onEndEdit is left to the next Update that finds the focus gone.
    if (focused()) gameObject()->engine().SetKeyboardFocus(nullptr);
}

void InputField::Refresh() {
    const bool hasFocus = focused();
    if (Text* t = textComponent.get()) t->text = text_ + composition_ + (hasFocus ? caret : std::string());
    if (Text* p = placeholder.get())
        p->gameObject()->SetActive(text_.empty() && composition_.empty() && !hasFocus);
    if (GameObject* mark = focusMark.get()) mark->SetActive(hasFocus);
}

// ---- ScrollRect ----

Vec2 ScrollRect::ContentRange() const {
    const GameObject* c = content.get();
    const GameObject* v = viewport ? viewport.get() : gameObject();
    if (c == nullptr || v == nullptr) return {0, 0};
    Vec2 cs = c->size(), vs = v->size();
    // Content 500 high in a viewport of 300 can move 200; content smaller than the viewport cannot
    // move.
    return {std::max(0.0f, cs.x - vs.x), std::max(0.0f, cs.y - vs.y)};
}

Vec2 ScrollRect::normalizedPosition() const {
    const GameObject* c = content.get();
    if (c == nullptr) return {0, 1};
    Vec2 range = ContentRange();
    Vec2 p = c->rect.anchoredPosition;
    float nx = range.x > 0 ? Clamp01(-p.x / range.x) : 0;
    // Scrolling down raises y, so the axis is flipped: 50 of a range of 200 reads 0.75. Content
    // that cannot move reads as the top.
    float ny = range.y > 0 ? Clamp01(1 - p.y / range.y) : 1;
    return {nx, ny};
}

void ScrollRect::SetNormalizedPosition(Vec2 n) {
    GameObject* c = content.get();
    if (c == nullptr) return;
    Vec2 range = ContentRange();
    if (horizontal) c->rect.anchoredPosition.x = -Clamp01(n.x) * range.x;
    if (vertical) c->rect.anchoredPosition.y = (1 - Clamp01(n.y)) * range.y;
    auto listeners = onValueChanged;
    for (auto& f : listeners)
        if (f) f(normalizedPosition());
}

void ScrollRect::OnScroll(PointerEventData&, Vec2 delta) {
    GameObject* c = content.get();
    if (c == nullptr || dragging_) return;
    Vec2 s = gameObject()->lossyScale();
    // Divided by the scale so that a step looks equally long at any zoom: 48 becomes 24 local
    // units at scale 2.
    const float kx = s.x != 0 ? wheelStep / s.x : wheelStep, ky = s.y != 0 ? wheelStep / s.y : wheelStep;
    Vec2 d{0, 0};
    if (vertical) d.y = -delta.y * ky;
    // A sideways-only list adds the wheel's up and down to its x movement; with both axes on, each
    // keeps its own.
    if (horizontal) d.x = vertical ? -delta.x * kx : (delta.y - delta.x) * kx;
    if (d.x == 0 && d.y == 0) return;
    // Stops a running glide, which would otherwise carry on after the wheel step.
    velocity = {0, 0};
    c->rect.anchoredPosition += d;
    Clamp();
    auto listeners = onValueChanged;
    for (auto& f : listeners)
        if (f) f(normalizedPosition());
}

void ScrollRect::OnBeginDrag(PointerEventData& e) {
    dragging_ = true;
    velocity = {0, 0};
    lastPos_ = e.position;
}

void ScrollRect::OnDrag(PointerEventData& e) {
    GameObject* c = content.get();
    if (c == nullptr) return;
    Vec2 d = e.position - lastPos_;
    lastPos_ = e.position;
    Vec2 s = gameObject()->lossyScale();
    // Undoes the object's scale so the content keeps pace with the pointer.
    if (s.x != 0) d.x /= s.x;
    if (s.y != 0) d.y /= s.y;
    if (!horizontal) d.x = 0;
    if (!vertical) d.y = 0;
    c->rect.anchoredPosition += d;
    float dt = Time().unscaledDeltaTime;
    // Set before Clamp, which zeroes it on an axis that hit its end. A frame of zero length keeps
    // the previous speed.
    if (dt > 0) velocity = d / dt;
    Clamp();
    auto listeners = onValueChanged;
    for (auto& f : listeners)
        if (f) f(normalizedPosition());
}

void ScrollRect::Update() {
    if (dragging_ || !inertia) return;
    GameObject* c = content.get();
    // Below one unit per second the glide ends, so listeners are not called each frame for
    // invisible movement.
    if (c == nullptr || velocity.sqrMagnitude() < 1.0f) {
        velocity = {0, 0};
        return;
    }
    float dt = Time().unscaledDeltaTime;
    c->rect.anchoredPosition += velocity * dt;
    // Raising the rate to dt makes the slowing independent of the frame rate: at 0.135, a speed of
    // 100 falls to 13.5 after one second.
    velocity *= std::pow(decelerationRate, dt);
    Clamp();
    auto listeners = onValueChanged;
    for (auto& f : listeners)
        if (f) f(normalizedPosition());
}

void ScrollRect::Clamp() {
    GameObject* c = content.get();
    if (c == nullptr) return;
    Vec2 range = ContentRange();
    Vec2& p = c->rect.anchoredPosition;
    // x runs from -range.x to 0 and y from 0 to range.y: with a range of 200, y = 230 returns to
    // 200 and loses its speed.
    float px = std::clamp(p.x, -range.x, 0.0f), py = std::clamp(p.y, 0.0f, range.y);
    if (px != p.x) velocity.x = 0;
    if (py != p.y) velocity.y = 0;
    // An axis that does not scroll keeps its position, even outside the range.
    p = {horizontal ? px : p.x, vertical ? py : p.y};
}

}  // namespace platform
