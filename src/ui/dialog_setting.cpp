#include "ui/dialog_setting.h"

#include <algorithm>
#include <cmath>

#include "platform/log.h"
#include "platform/video_overlay.h"
#include "protocol/event_kind.h"
#include "record/save_data.h"
#include "tables/const.h"
#include "ui/server_loading.h"
#include "ui/ui_factory.h"

using platform::Color;
using platform::GameObject;
using platform::Ref;
using platform::Vec2;

namespace {

// Texts of the dialog layout (the messages themselves come from the callers).
constexpr const char* kYesLabel = "はい";
constexpr const char* kNoLabel = "いいえ";
constexpr const char* kCloseLabel = "閉じる";
constexpr const char* kNamePlaceholder = "なまえを入力";
constexpr const char* kRewordLabel = "報酬を受け取る";
constexpr const char* kCreditTitle = "クレジット";
constexpr const char* kCreditResource = "ReadMe/Credit";

constexpr const char* kSoundYes = "button16";
constexpr const char* kSoundNo = "button13";
constexpr const char* kSoundClose = "button16";

// Colours of the shared look (resources/Art/README.md).
constexpr Color kNavy = Color::Hex(0x2B3A67);
constexpr Color kShade = Color::Hex(0x1E2A4D);
constexpr Color kHint = Color::Hex(0x9C9CA8);
constexpr Color kPinkLine = Color::Hex(0xC9456F);
constexpr Color kBlueLine = Color::Hex(0x2A6FB8);
constexpr float kBackAlpha = 0.55f;
constexpr Color kCover = Color::Hex(0xFFF4E4);

// The window: a DialogFrame whose pink band holds the title; the body lies between the band and
// the buttons.
constexpr float kWindowWidth = 340;
constexpr float kBodyTop = 62;
constexpr float kBodyBottom = 90;
constexpr float kBodySide = 20;
constexpr float kPlainHeight = 320;
constexpr float kPictureHeight = 400;
constexpr float kAbilityHeight = 400;
constexpr float kNameHeight = 360;
constexpr float kScrollHeight = 520;
/// The event mode's scroll window ends above the standing panel.
constexpr float kEventBodyBottom = 252;
constexpr float kTextSize = 18;
constexpr float kScrollTextSize = 17;
constexpr float kScrollTextInset = 12;
constexpr float kScrollBarWidth = 8;

constexpr float kOpenTime = 0.22f;
constexpr float kCloseTime = 0.14f;

// Event mode: the panel of each kind and how many rows it has (each row's first child holds its
// text; the odd rows of kind 3 are crowns).
constexpr int kEventKinds = protocol::Wire(protocol::EventKind::ScoreTotal) + 1;  // panels by kind, 0 unused
constexpr int kEventRows[kEventKinds] = {0, 2, 0, 6, 2, 2, 1, 1};

/// Stretched over the parent's rectangle, less the given margins.
ui::Layout Inset(float left, float top, float right, float bottom) {
    ui::Layout l;
    l.anchorMin = {0, 0};
    l.anchorMax = {1, 1};
    l.size = {-(left + right), -(top + bottom)};
    l.position = {(left - right) / 2, (bottom - top) / 2};
    return l;
}

void PlaceBody(GameObject* o, float top, float bottom) {
    ui::Apply(o, Inset(kBodySide, top, kBodySide, bottom));
}

/// Room kept free on each side of a window that had to shrink to fit a narrow screen.
constexpr float kFitMargin = 8;

GameObject* BuildDialog(GameObject& root) {
    const DialogFrame frame = MakeDialogFrame(root, {0, 8}, {kWindowWidth, kPlainHeight});
    platform::Canvas* canvas = frame.canvas;
    GameObject* win = frame.window;
    platform::Text* title = MakeDialogTitle(win, "", kWindowWidth - 48);
    title->wrap = false;

    GameObject* disc = ui::MakeText("Discription", win, "", kTextSize, kNavy, {});
    PlaceBody(disc, kBodyTop, kBodyBottom);
    disc->GetComponent<platform::Text>()->lineSpacing = 1.15f;

    // Picture with caption: panel -> frame -> picture -> caption.
    GameObject* iconPanel = ui::MakeObject("IconPanel", win, {});
    PlaceBody(iconPanel, kBodyTop, kBodyBottom);
    GameObject* iconFrame = ui::MakeImage("IconFrame", iconPanel, "Art/UI/Panel", Color::White(),
                                          ui::Anchored({0.5f, 1}, {0, -4}, {124, 124}));
    GameObject* icon = ui::MakeImage("Icon", iconFrame, "", Color::White(), ui::Centered({0, 0}, {100, 100}));
    icon->GetComponent<platform::Image>()->preserveAspect = true;
    GameObject* caption =
        ui::MakeText("Caption", icon, "", kTextSize, kNavy,
                     ui::Anchored({0.5f, 0}, {0, -24}, {kWindowWidth - 2 * kBodySide, 100}, {0.5f, 1}));
    caption->GetComponent<platform::Text>()->lineSpacing = 1.15f;
    iconPanel->SetActive(false);

    // Ability panel: panel -> frame -> picture, above the plain text.
    GameObject* abilityPanel = ui::MakeObject("AbilityPanel", win, {});
    PlaceBody(abilityPanel, kBodyTop, kBodyBottom);
    GameObject* abilityFrame = ui::MakeImage("AbilityFrame", abilityPanel, "Art/UI/Panel", Color::White(),
                                             ui::Anchored({0.5f, 1}, {0, -2}, {104, 104}));
    GameObject* abilityIcon =
        ui::MakeImage("AbilityIcon", abilityFrame, "", Color::White(), ui::Centered({0, 0}, {84, 84}));
    abilityIcon->GetComponent<platform::Image>()->preserveAspect = true;
    abilityPanel->SetActive(false);

    // Scrolled text: a clipped viewport whose content is as tall as the text.
    GameObject* scroll = ui::MakeImage("ScrollWindow", win, "Art/UI/Panel", Color::White(), {});
    PlaceBody(scroll, kBodyTop, kBodyBottom);
    scroll->GetComponent<platform::Image>()->raycastTarget = true;
    GameObject* viewport = ui::MakeObject("Viewport", scroll, Inset(4, 6, 4 + kScrollBarWidth, 6));
    viewport->AddComponent<platform::RectMask2D>();
    GameObject* content = ui::MakeObject("Content", viewport, ui::Anchored({0.5f, 1}, {0, 0}, {0, 100}));
    content->rect.anchorMin = {0, 1};
    content->rect.anchorMax = {1, 1};
    content->rect.sizeDelta = {0, 100};
    GameObject* scrollText =
        ui::MakeText("ScrollText", content, "", kScrollTextSize, kNavy,
                     Inset(kScrollTextInset, kScrollTextInset, kScrollTextInset, kScrollTextInset),
                     platform::TextAnchor::MiddleLeft);
    scrollText->GetComponent<platform::Text>()->lineSpacing = 1.2f;
    auto* scrollRect = scroll->AddComponent<platform::ScrollRect>();
    scrollRect->content = content;
    scrollRect->viewport = viewport;
    GameObject* track = ui::MakeImage("ScrollTrack", scroll, "Art/UI/ScrollTrack", Color::White(),
                                      ui::Anchored({1, 0.5f}, {-4, 0}, {kScrollBarWidth, 100}));
    track->rect.anchorMin = {1, 0};
    track->rect.anchorMax = {1, 1};
    track->rect.sizeDelta = {kScrollBarWidth, -16};
    ui::MakeImage("ScrollThumb", track, "Art/UI/ScrollThumb", Color::White(),
                  ui::Anchored({0.5f, 1}, {0, 0}, {kScrollBarWidth, 40}));
    scroll->SetActive(false);

    // Name input: panel -> frame -> field (the field takes the taps and the typed text).
    GameObject* namePanel =
        ui::MakeObject("NameInput", win, ui::Anchored({0.5f, 0}, {0, kBodyBottom + 6}, {260, 52}));
    GameObject* nameFrame =
        ui::MakeImage("InputFrame", namePanel, "Art/UI/InputField", Color::White(), ui::Stretch());
    GameObject* field = ui::MakeImage("Field", nameFrame, "", Color(1, 1, 1, 0), ui::Stretch());
    field->GetComponent<platform::Image>()->raycastTarget = true;
    GameObject* fieldText = ui::MakeText("Text", field, "", kTextSize, kNavy, Inset(16, 4, 16, 4),
                                         platform::TextAnchor::MiddleLeft);
    fieldText->GetComponent<platform::Text>()->wrap = false;
    GameObject* placeholder = ui::MakeText("Placeholder", field, kNamePlaceholder, kTextSize, kHint,
                                           Inset(16, 4, 16, 4), platform::TextAnchor::MiddleLeft);
    placeholder->GetComponent<platform::Text>()->wrap = false;
    auto* input = field->AddComponent<platform::InputField>();
    input->textComponent = fieldText->GetComponent<platform::Text>();
    input->placeholder = placeholder->GetComponent<platform::Text>();
    input->characterLimit = Const::PLAYER_NAME_LENGTH;
    input->textComponent->shrinkToFit = true;
    ui::AddFocusMark(input, nameFrame);
    namePanel->SetActive(false);

    // Event mode: one standing panel per kind and the reward button.
    GameObject* eventPanels =
        ui::MakeObject("EventPanels", win, ui::Anchored({0.5f, 0}, {0, 150}, {272, 96}));
    std::vector<Ref<GameObject>> kindPanels;
    for (int kind = 0; kind < kEventKinds; ++kind) {
        GameObject* panel = ui::MakeImage("EventKind" + std::to_string(kind), eventPanels, "Art/UI/Panel",
                                          Color::White(), ui::Stretch());
        const int rows = kEventRows[kind];
        for (int row = 0; row < rows; ++row) {
            const bool heroines = kind == protocol::Wire(protocol::EventKind::HeroineScores);
            const bool crown = heroines && row % 2 == 1;
            const int slot = heroines ? row / 2 : row;
            const int slots = heroines ? 3 : rows;
            const float h = 80.0f / static_cast<float>(slots);
            const float y = 40 - h * (static_cast<float>(slot) + 0.5f);
            // The heroines' names start right of the crowns' column.
            const ui::Layout place = crown      ? ui::Centered({-108, y}, {28, 28})
                                     : heroines ? ui::Centered({22, y}, {208, h})
                                                : ui::Centered({8, y}, {236, h});
            GameObject* cell = ui::MakeObject("Row" + std::to_string(row), panel, place);
            if (crown)
                ui::MakeImage("Crown", cell, "Art/UI/Icon_Trophy", Color::White(), ui::Stretch());
            else
                ui::MakeText("Text", cell, "", 18, kNavy, ui::Stretch(), platform::TextAnchor::MiddleLeft);
            if (crown) cell->SetActive(false);
        }
        panel->SetActive(false);
        kindPanels.emplace_back(panel);
    }
    GameObject* rewordParent =
        ui::MakeObject("RewordButtonParent", win, ui::Anchored({0.5f, 0}, {0, 88}, {220, 52}));
    GameObject* rewordButton = ui::MakeButton("RewordButton", rewordParent, "Art/UI/ButtonBlue", kRewordLabel,
                                              ui::Stretch(), {}, 20);
    rewordParent->SetActive(false);

    GameObject* yesNo = ui::MakeObject("YesNoButtons", win, ui::Anchored({0.5f, 0}, {0, 22}, {288, 54}));
    GameObject* yes = ui::MakeButton("YesButton", yesNo, "Art/UI/ButtonPink", kYesLabel,
                                     ui::Anchored({0, 0.5f}, {0, 0}, {136, 54}));
    GameObject* no = ui::MakeButton("NoButton", yesNo, "Art/UI/ButtonBlue", kNoLabel,
                                    ui::Anchored({1, 0.5f}, {0, 0}, {136, 54}));
    yesNo->SetActive(false);
    GameObject* close = ui::MakeButton("CloseButton", win, "Art/UI/ButtonPink", kCloseLabel,
                                       ui::Anchored({0.5f, 0}, {0, 22}, {180, 54}));
    close->SetActive(false);
    // White labels with a rim in their button's line colour read better on the light frames.
    for (auto [button, rim] : {std::pair{yes, kPinkLine}, std::pair{close, kPinkLine},
                               std::pair{no, kBlueLine}, std::pair{rewordButton, kBlueLine}}) {
        RimLabel(button, rim);
    }

    auto* ds = root.AddComponent<DialogSetting>();
    ds->titleText = title;
    ds->discriptionText = disc->GetComponent<platform::Text>();
    ds->yesNoButtonObject = yesNo;
    ds->closeButtonObject = close;
    ds->iconImage = icon->GetComponent<platform::Image>();
    ds->ScrollWindowObject = scroll;
    ds->ScrollText = scrollText->GetComponent<platform::Text>();
    ds->abilityIconImage = abilityIcon->GetComponent<platform::Image>();
    ds->eventDialogObject = std::move(kindPanels);
    ds->nameInputField = input;
    ds->getRewordButton = rewordButton->GetComponent<platform::Button>();
    ds->ticketSprite = platform::Resources::LoadSprite("Art/UI/Icon_Ticket");
    ds->canvas = canvas;
    ds->window = win;

    const Ref<DialogSetting> self(ds);
    OnTap(yes, self, &DialogSetting::OnTapYesButton);
    OnTap(no, self, &DialogSetting::OnTapNoButton);
    OnTap(close, self, &DialogSetting::OnTapCloseButton);
    OnTap(rewordButton, self, &DialogSetting::OnTapRewordButton);

    // Opening and closing: the window grows in and fades, the shade fades; real time, so a dialog
    // also opens and closes while game time stands still.
    // Narrow screens: FitToScreen shrinks the window and its animations to the screen's width.
    platform::Animator* anim = AddDialogAnimations(root);
    ds->animator = anim;
    return &root;
}

platform::TextAnchor UpperOf(platform::TextAnchor a) {
    switch (a) {
        case platform::TextAnchor::MiddleLeft:
        case platform::TextAnchor::LowerLeft:
            return platform::TextAnchor::UpperLeft;
        case platform::TextAnchor::MiddleCenter:
        case platform::TextAnchor::LowerCenter:
            return platform::TextAnchor::UpperCenter;
        case platform::TextAnchor::MiddleRight:
        case platform::TextAnchor::LowerRight:
            return platform::TextAnchor::UpperRight;
        default:
            return a;
    }
}

void SetWindowHeight(const Ref<GameObject>& win, float h) {
    if (GameObject* w = win.get()) w->rect.sizeDelta = {kWindowWidth, h};
}

}  // namespace

float DialogFitScale(const platform::Engine& engine, float width) {
    const float room = engine.screenSize().x - 2 * kFitMargin;
    if (width <= 0 || room >= width) return 1;
    return std::max(0.5f, room / width);
}

namespace {

/// The dialog's canvas and its shade; the window comes next.
DialogFrame CanvasAndShade(GameObject& root) {
    ui::Apply(&root, ui::Stretch());
    DialogFrame f;
    f.canvas = root.AddComponent<platform::Canvas>();
    f.canvas->sortingOrder = DialogLayer::DIALOG;
    f.canvas->overrideSorting = true;
    f.back = ui::MakeImage("Back", &root, "", Color(kShade.r, kShade.g, kShade.b, kBackAlpha), ui::Stretch());
    f.back->GetComponent<platform::Image>()->raycastTarget = true;
    return f;
}

}  // namespace

DialogFrame MakeDialogFrame(GameObject& root, Vec2 offset, Vec2 size) {
    DialogFrame f = CanvasAndShade(root);
    f.window =
        ui::MakeImage("Window", &root, "Art/UI/DialogFrame", Color::White(), ui::Centered(offset, size));
    f.window->GetComponent<platform::Image>()->raycastTarget = true;
    f.window->AddComponent<platform::CanvasGroup>();
    return f;
}

DialogFrame MakeScreenDialogFrame(GameObject& root) {
    DialogFrame f = CanvasAndShade(root);
    f.window = ui::MakeObject("Window", &root, ui::Stretch());
    f.window->AddComponent<platform::CanvasGroup>();
    ui::MakeImage("Cover", f.window, "", kCover, ui::Stretch())
        ->GetComponent<platform::Image>()
        ->raycastTarget = true;
    return f;
}

void RimLabel(GameObject* button, Color rim, float size) {
    if (GameObject* label = button->FindChild("Text")) {
        auto* t = label->GetComponent<platform::Text>();
        t->bold = true;
        t->outlineColor = rim;
        t->outlineWidth = 1.5f;
        if (size > 0) t->fontSize = size;
    }
}

platform::Text* MakeDialogTitle(GameObject* window, const std::string& text, float width) {
    auto* title = ui::MakeText("Title", window, text, 22, Color::White(),
                               ui::Anchored({0.5f, 1}, {0, -28}, {width, 40}, {0.5f, 0.5f}))
                      ->GetComponent<platform::Text>();
    title->bold = true;
    return title;
}

platform::Animator* AddDialogAnimations(GameObject& root, float windowScale) {
    const float fit = windowScale;
    auto* anim = root.AddComponent<platform::Animator>();
    anim->useUnscaledTime = true;
    platform::AnimState open;
    open.name = "Open";
    open.tracks.push_back({"Window",
                           platform::AnimProperty::Scale,
                           {{0, 0.86f * fit, platform::Ease::OutBack}, {kOpenTime, fit}}});
    open.tracks.push_back({"Window", platform::AnimProperty::Alpha, {{0, 0}, {kOpenTime * 0.6f, 1}}});
    open.tracks.push_back({"Back", platform::AnimProperty::Alpha, {{0, 0}, {kOpenTime, kBackAlpha}}});
    anim->AddState(open);
    platform::AnimState closeState;
    closeState.name = "Close";
    closeState.tracks.push_back({"Window",
                                 platform::AnimProperty::Scale,
                                 {{0, fit, platform::Ease::InQuad}, {kCloseTime, 0.9f * fit}}});
    closeState.tracks.push_back({"Window", platform::AnimProperty::Alpha, {{0, 1}, {kCloseTime, 0}}});
    closeState.tracks.push_back({"Back", platform::AnimProperty::Alpha, {{0, kBackAlpha}, {kCloseTime, 0}}});
    anim->AddState(closeState);
    return anim;
}

int EstimateTextLines(std::string_view utf8, float fontSize, float width) {
    if (fontSize <= 0 || width <= 0) return 1;
    int lines = 1;
    float x = 0;
    for (const std::string& ch : platform::Utf8Chars(utf8)) {
        if (ch == "\n") {
            ++lines;
            x = 0;
            continue;
        }
        // Kana, kanji and full-width forms take a whole em; Latin letters, digits and half-width
        // kana about half of one (a little more, so the estimate errs on the tall side).
        const unsigned char lead = static_cast<unsigned char>(ch[0]);
        bool wide = lead >= 0xE0;
        if (ch.size() == 3 && lead == 0xEF) {
            const unsigned char b1 = static_cast<unsigned char>(ch[1]);
            const unsigned char b2 = static_cast<unsigned char>(ch[2]);
            const bool halfKana = (b1 == 0xBD && b2 >= 0xA1) || b1 == 0xBE;  // U+FF61..U+FF9F
            wide = !halfKana;
        }
        const float w = wide ? fontSize : fontSize * 0.6f;
        if (x + w > width && x > 0) {
            ++lines;
            x = 0;
        }
        x += w;
    }
    return lines;
}

void DialogSetting::Awake() {
    if (platform::Animator* a = animator.get()) {
        Ref<DialogSetting> self(this);
        a->onStateEnd.push_back([self](const std::string& state) {
            if (state == "Close" && self) platform::Destroy(self->gameObject());
        });
        a->Play("Open");
    }
}

void DialogSetting::Update() {
    FitToScreen();
    // The scroll bar's thumb follows the scrolled text; it is hidden when the text fits.
    GameObject* s = ScrollWindowObject.get();
    if (s == nullptr || !s->activeInHierarchy()) return;
    auto* sr = s->GetComponent<platform::ScrollRect>();
    GameObject* track = s->FindChild("ScrollTrack");
    if (sr == nullptr || track == nullptr || track->childCount() == 0) return;
    GameObject* content = sr->content.get();
    GameObject* viewport = sr->viewport.get();
    if (content == nullptr || viewport == nullptr) return;
    const float contentH = content->size().y, viewH = viewport->size().y;
    const bool scrolls = contentH > viewH + 1;
    if (track->activeSelf() != scrolls) track->SetActive(scrolls);
    if (!scrolls) return;
    const float trackH = track->size().y;
    const float thumbH = std::max(24.0f, trackH * viewH / contentH);
    GameObject* thumb = track->GetChild(0);
    thumb->rect.sizeDelta.y = thumbH;
    thumb->rect.anchoredPosition.y = -(trackH - thumbH) * (1 - sr->verticalNormalizedPosition());
}

void DialogSetting::FitToScreen() {
    FitDialogWindow(window.get(), animator.get(), kWindowWidth, fitScale_);
}

void FitDialogWindow(GameObject* window, platform::Animator* animator, float width, float& fitScale) {
    if (window == nullptr || width <= 0) return;
    const float s = DialogFitScale(window->engine(), width);
    if (s <= 0 || s == fitScale) return;
    const float ratio = s / fitScale;
    fitScale = s;
    window->rect.localScale = {window->rect.localScale.x * ratio, window->rect.localScale.y * ratio};
    if (animator == nullptr) return;
    const std::string& name = window->name;
    for (platform::AnimState& st : animator->states)
        for (platform::AnimTrack& t : st.tracks)
            if (t.target == name && t.property == platform::AnimProperty::Scale)
                for (platform::Keyframe& k : t.keys) k.value *= ratio;
}

void DialogSetting::SetInitialize(SoundManager* manager) {
    soundManager = manager;
}

void DialogSetting::SetTitle(const std::string& title) {
    if (platform::Text* t = titleText.get()) t->text = title;
}

void DialogSetting::ShowPicturePanel(const platform::Sprite& sprite, const std::string& caption) {
    platform::Image* icon = iconImage.get();
    if (icon == nullptr) return;
    icon->sprite = sprite;
    GameObject* o = icon->gameObject();
    if (o->childCount() > 0)
        if (auto* t = o->GetChild(0)->GetComponent<platform::Text>()) t->text = caption;
    if (o->parent() != nullptr && o->parent()->parent() != nullptr) o->parent()->parent()->SetActive(true);
    if (platform::Text* d = discriptionText.get()) d->gameObject()->SetActive(false);
    SetWindowHeight(window, kPictureHeight);
}

void DialogSetting::ShowAbilityPanel(const platform::Sprite& sprite) {
    platform::Image* icon = abilityIconImage.get();
    if (icon == nullptr) return;
    icon->sprite = sprite;
    GameObject* o = icon->gameObject();
    if (o->parent() != nullptr && o->parent()->parent() != nullptr) o->parent()->parent()->SetActive(true);
    // The plain text goes below the picture.
    if (platform::Text* d = discriptionText.get()) PlaceBody(d->gameObject(), kBodyTop + 114, kBodyBottom);
    SetWindowHeight(window, kAbilityHeight);
}

void DialogSetting::SetYesNoDialog(const std::string& title, const std::string& discription,
                                   Action YesSelectAction, Action NoSelectAction,
                                   const platform::Sprite& iconSprite) {
    SetTitle(title);
    if (GameObject* b = yesNoButtonObject.get()) b->SetActive(true);
    yesAction = std::move(YesSelectAction);
    noAction = std::move(NoSelectAction);
    if (iconSprite) {
        ShowPicturePanel(iconSprite, discription);
    } else if (platform::Text* d = discriptionText.get()) {
        d->text = discription;
    }
}

void DialogSetting::SetCloseDialog(const std::string& title, const std::string& discription,
                                   Action CloseSelectAction, const platform::Sprite& iconSprite,
                                   int abilityFlag) {
    SetTitle(title);
    if (GameObject* b = closeButtonObject.get()) b->SetActive(true);
    closeAction = std::move(CloseSelectAction);
    if (!iconSprite) {
        if (platform::Text* d = discriptionText.get()) d->text = discription;
    } else if (abilityFlag == 0) {
        ShowPicturePanel(iconSprite, discription);
    } else if (abilityFlag == 1) {
        ShowAbilityPanel(iconSprite);
        if (platform::Text* d = discriptionText.get()) d->text = discription;
    } else if (platform::Text* d = discriptionText.get()) {
        // NOTE: another flag has no panel of its own; the message is still shown as plain text.
        d->text = discription;
    }
}

void DialogSetting::SetCloseDialogScroll(const std::string& title, const std::string& discription,
                                         Action CloseSelectAction, const platform::Sprite& /*iconSprite*/) {
    SetTitle(title);
    if (GameObject* b = closeButtonObject.get()) b->SetActive(true);
    closeAction = std::move(CloseSelectAction);
    if (platform::Text* d = discriptionText.get()) d->gameObject()->SetActive(false);
    SetWindowHeight(window, kScrollHeight);
    platform::Text* t = ScrollText.get();
    if (t == nullptr) return;
    t->text = discription;
    t->alignment = scrollTextAnchor;
    if (GameObject* s = ScrollWindowObject.get()) {
        s->SetActive(true);
        PlaceBody(s, kBodyTop, kBodyBottom);
    }
    FitScrollContent(kBodyBottom);
}

void DialogSetting::FitScrollContent(float bodyBottom) {
    platform::Text* t = ScrollText.get();
    GameObject* s = ScrollWindowObject.get();
    if (t == nullptr || s == nullptr) return;
    t->alignment = scrollTextAnchor;
    // The content is as tall as the text (at least the viewport, whose height follows the window's
    // body), and starts at the top.
    if (auto* sr = s->GetComponent<platform::ScrollRect>()) {
        GameObject* content = sr->content.get();
        GameObject* viewport = sr->viewport.get();
        if (content != nullptr && viewport != nullptr) {
            const float viewW = kWindowWidth - 2 * kBodySide - 8 - kScrollBarWidth;
            const float viewH = kScrollHeight - kBodyTop - bodyBottom - 12;
            const float textW = viewW - 2 * kScrollTextInset;
            const int lines = EstimateTextLines(t->text, t->fontSize, textW);
            const float textH = static_cast<float>(lines) * t->fontSize * t->lineSpacing * 1.1f;
            const bool scrolls = textH + 2 * kScrollTextInset > viewH;
            content->rect.sizeDelta.y = scrolls ? textH + 2 * kScrollTextInset : viewH;
            content->rect.anchoredPosition = {0, 0};
            // NOTE: the content's height is an estimate (the font is the backend's), so a text
            // that scrolls starts at the top of it: its vertical alignment would otherwise move
            // it down by the estimate's slack. The horizontal alignment stays as asked.
            if (scrolls) t->alignment = UpperOf(scrollTextAnchor);
        }
        sr->velocity = {0, 0};
        sr->SetVerticalNormalizedPosition(1);
    }
}

void DialogSetting::SetCloseNameInput(const std::string& title, const std::string& discription,
                                      Action CloseSelectAction) {
    SetTitle(title);
    if (GameObject* b = closeButtonObject.get()) b->SetActive(true);
    closeAction = std::move(CloseSelectAction);
    if (platform::InputField* f = nameInputField.get()) {
        GameObject* o = f->gameObject();
        if (o->parent() != nullptr && o->parent()->parent() != nullptr)
            o->parent()->parent()->SetActive(true);
    }
    if (platform::Text* d = discriptionText.get()) {
        d->text = discription;
        PlaceBody(d->gameObject(), kBodyTop, kBodyBottom + 64);
    }
    SetWindowHeight(window, kNameHeight);
}

void DialogSetting::PlayButtonSound(const char* name) {
    if (SoundManager* sound = soundManager.get()) sound->PlaySeByName(name, 1.0f);
}

void DialogSetting::Finish(const char* sound, const Action& action) {
    if (closing_) return;
    closing_ = true;
    PlayButtonSound(sound);
    if (action) {
        Action run = action;
        run();
    }
    Close();
}

void DialogSetting::Close() {
    // No second tap reaches a closing dialog; taps go to whatever lies below once it is gone.
    if (GameObject* w = window.get())
        if (auto* g = w->GetComponent<platform::CanvasGroup>()) g->interactable = false;
    platform::Animator* a = animator.get();
    if (a != nullptr && a->isActiveAndEnabled()) {
        a->Play("Close");
    } else {
        platform::Destroy(gameObject());
    }
}

namespace {

/// The text of child `i` of an event panel (the text sits in the child's first child).
void SetPanelText(GameObject* panel, size_t i, const std::string& text) {
    if (panel == nullptr || i >= panel->children().size()) return;
    GameObject* cell = panel->children()[i].get();
    if (auto* t = cell->GetComponentInChildren<platform::Text>(true)) t->text = text;
}

void ShowPanelChild(GameObject* panel, size_t i) {
    if (panel != nullptr && i < panel->children().size()) panel->children()[i]->SetActive(true);
}

}  // namespace

void DialogSetting::SetEventCloseDialogScroll(const EventData& data, Action CloseSelectAction,
                                              Action reword) {
    SetCloseDialogScroll(data.name, data.description, std::move(CloseSelectAction));
    // The description scrolls above the standing panel and the reward button.
    if (GameObject* s = ScrollWindowObject.get()) PlaceBody(s, kBodyTop, kEventBodyBottom);
    FitScrollContent(kEventBodyBottom);
    const int kind = data.kind;
    GameObject* panel = kind >= 0 && static_cast<size_t>(kind) < eventDialogObject.size()
                            ? eventDialogObject[static_cast<size_t>(kind)].get()
                            : nullptr;
    if (panel != nullptr) panel->SetActive(true);
    using protocol::EventKind;
    // NOTE: a number that is no kind shows no panel and no reward button (as kind 2 does).
    const EventKind known = protocol::KindOf(kind).value_or(EventKind::BombTickets);
    switch (known) {
        case EventKind::BlockersCleared:
            SetPanelText(panel, 0, "みんなで消したお邪魔ピース");
            SetPanelText(panel, 1, data.event_value);
            break;
        case EventKind::HeroineScores: {
            const int scores[3] = {data.rupina_score, data.nerika_score, data.yunon_score};
            const char* names[3] = {"るぴな", "ねりか", "ゆのん"};
            for (size_t h = 0; h < 3; ++h) {
                SetPanelText(panel, 2 * h, std::string(names[h]) + "  " + std::to_string(scores[h]));
                // Every leader is crowned (ties crown all of them); crowns are shown, never hidden.
                if (scores[h] >= scores[(h + 1) % 3] && scores[h] >= scores[(h + 2) % 3])
                    ShowPanelChild(panel, 2 * h + 1);
            }
            break;
        }
        case EventKind::LongestChain:
        case EventKind::MostPieces:
            SetPanelText(panel, 0, data.user_name);
            SetPanelText(panel, 1, data.event_value);
            break;
        case EventKind::PiecesCleared:
        case EventKind::ScoreTotal:
            SetPanelText(panel, 0, data.event_value);
            break;
        default:
            break;
    }
    rewordAction_ = std::move(reword);
    platform::Button* button = getRewordButton.get();
    GameObject* parent = button != nullptr ? button->gameObject()->parent() : nullptr;
    if (!data.end_flag || parent == nullptr) return;
    parent->SetActive(true);
    const SaveData& record = SaveData::Instance();
    auto collected = [&] {
        auto it = record.EventRewordGets.find(data.event_id);
        return it != record.EventRewordGets.end() && it->second;
    };
    if (protocol::RewardsTickets(known)) {
        button->interactable = !collected();
    } else if (protocol::CrownsOnePlayer(known)) {
        button->interactable = record.userId == data.user_id && !collected();
    } else {
        parent->SetActive(false);
    }
}

void DialogSetting::OnTapRewordButton() {
    if (closing_ || !rewordAction_) return;
    Action run = rewordAction_;
    run();
}

void DialogSetting::OnTapYesButton() {
    Finish(kSoundYes, yesAction);
}
void DialogSetting::OnTapNoButton() {
    Finish(kSoundNo, noAction);
}
void DialogSetting::OnTapCloseButton() {
    Finish(kSoundClose, closeAction);
}

namespace {
constexpr std::string_view kDialogTemplates = "Common/Dialog/";
bool FromDialogTemplate(const GameObject* o) {
    return o->templatePath.starts_with(kDialogTemplates);
}
}  // namespace

std::vector<GameObject*> OpenDialogs(platform::Engine& engine) {
    std::vector<GameObject*> out;
    for (const auto& visit : engine.BuildDrawOrder()) {
        GameObject* o = visit.object;
        if (!FromDialogTemplate(o) || o->destroyRequested()) continue;
        bool inner = false;
        for (const GameObject* p = o->parent(); p != nullptr && !inner; p = p->parent())
            inner = FromDialogTemplate(p);
        if (!inner) out.push_back(o);
    }
    return out;
}

bool DialogClosing(const GameObject* dialog) {
    if (dialog == nullptr || dialog->destroyRequested()) return true;
    if (auto* base = dialog->GetComponent<DialogSetting>()) return base->closing();
    return false;
}

GameObject* ActiveDescendant(GameObject* root, std::string_view name) {
    for (const auto& c : root->children()) {
        if (!c->activeSelf() || c->destroyRequested()) continue;
        if (c->name == name) return c.get();
        if (GameObject* found = ActiveDescendant(c.get(), name)) return found;
    }
    return nullptr;
}

namespace {
// The buttons that leave a dialog without deciding anything, in the order Escape looks for them:
// close, "no", the play menu's "つづける" and the lists' "もどる".
constexpr const char* kCancelButtons[] = {"CloseButton", "NoButton", "ContinueButton", "ReturnButton"};

/// A dialog asking for the player's name (the first play's): its button answers it.
bool AsksForAName(const GameObject* o) {
    const auto* d = o->GetComponent<DialogSetting>();
    const platform::InputField* field = d != nullptr ? d->nameInputField.get() : nullptr;
    return field != nullptr && field->gameObject()->activeInHierarchy();
}

/// True when a tap at the button's centre would click it now: interactable, under no group that
/// takes no taps, and not covered (a draw's animation over it, a dialog over it that is not closing).
bool TapWouldReach(platform::Engine& engine, platform::Button* button) {
    if (button == nullptr || !button->interactable || !button->isActiveAndEnabled()) return false;
    GameObject* b = button->gameObject();
    for (const GameObject* o = b; o != nullptr; o = o->parent())
        if (auto* g = o->GetComponent<platform::CanvasGroup>();
            g != nullptr && (!g->interactable || !g->blocksRaycasts))
            return false;
    // A dialog that is closing above it does not count: it takes no more taps.
    for (GameObject* hit : engine.RaycastAll(b->LocalToRoot(b->localRect().center()))) {
        GameObject* dialog = nullptr;
        for (GameObject* o = hit; o != nullptr; o = o->parent())
            if (FromDialogTemplate(o)) dialog = o;
        if (dialog != nullptr && dialog != b && !b->IsChildOf(dialog) && DialogClosing(dialog)) continue;
        for (GameObject* o = hit; o != nullptr; o = o->parent())
            if (o->GetComponent<platform::Button>() != nullptr) return o == b;
        return false;
    }
    return false;
}
}  // namespace

bool CloseTopmostDialog(platform::Engine& engine) {
    // The rewarded video draws above every dialog: left by its skip button while it plays and by
    // its close button at its end.
    if (auto* video = engine.FindObjectOfType<platform::RewardedVideoOverlay>();
        video != nullptr && video->isActiveAndEnabled()) {
        for (const char* name : {"CloseButton", "SkipButton"}) {
            GameObject* b = ActiveDescendant(video->gameObject(), name);
            if (b == nullptr) continue;
            auto* button = b->GetComponent<platform::Button>();
            if (TapWouldReach(engine, button)) button->Click();
            break;
        }
        return true;
    }
    auto dialogs = OpenDialogs(engine);
    for (auto it = dialogs.rbegin(); it != dialogs.rend(); ++it) {
        GameObject* d = *it;
        // One that is closing takes no more taps: the key goes to the one below.
        if (DialogClosing(d)) continue;
        // The topmost open dialog takes the key, whatever it does with it (nothing below is
        // reached through it). A name is asked for once and must be given: Escape does not
        // answer for the player; a dialog without a leaving button (the wait for the server)
        // stays until it ends.
        if (AsksForAName(d)) return true;
        for (const char* name : kCancelButtons) {
            GameObject* b = ActiveDescendant(d, name);
            if (b == nullptr) continue;
            // Pressed as a tap would press it, so not while a tap would not reach it (covered by
            // a draw's animation, or not interactable).
            auto* button = b->GetComponent<platform::Button>();
            if (TapWouldReach(engine, button)) button->Click();
            return true;
        }
        return true;
    }
    return false;
}

void RegisterDialogContent(platform::Engine& engine) {
    engine.AddKeyHandler(
        [&engine](std::string_view key) { return key == "Escape" && CloseTopmostDialog(engine); });
    engine.RegisterTemplate("Common/Dialog/BasicDialog", [](GameObject& root) { BuildDialog(root); });
    engine.RegisterTemplate("Common/Dialog/CreditDialog", [](GameObject& root) {
        BuildDialog(root);
        auto* ds = root.GetComponent<DialogSetting>();
        std::string text;
        if (auto t = platform::Resources::LoadText(kCreditResource)) {
            text = *t;
        } else {
            platform::Log(std::string("CreditDialog: no text resource ") + kCreditResource);
        }
        ds->SetCloseDialogScroll(kCreditTitle, text, {});
    });
    RegisterServerLoading(engine);
}
