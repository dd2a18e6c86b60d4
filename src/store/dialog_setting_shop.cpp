/*
 * Builds the shop dialog in code and runs it while it is open. Instantiating the registered
 * template runs BuildShop, which lays out the window, hands its parts to a DialogSettingShop and
 * connects the three buttons to it. The opener then calls SetInitialize, since until that call
 * taps make no sound and reach no host. Update copies the saved ticket count into the window, and
 * a close sets closing_, which turns later taps away until the dialog is destroyed.
 */
#include "store/dialog_setting_shop.h"

#include <algorithm>

#include "platform/log.h"
#include "platform/resources.h"
#include "record/save_data.h"
#include "store/store_gallery_scene.h"
#include "store/store_texts.h"
#include "store/ticket_video_offer.h"
#include "ui/dialog_setting.h"
#include "ui/ui_factory.h"

using platform::Color;
using platform::GameObject;
using platform::Ref;

namespace {

constexpr Color kNavy = Color::Hex(0x2B3A67);
constexpr Color kHint = Color::Hex(0x7D8A9A);
constexpr Color kOrange = Color::Hex(0xFF8A3D);
constexpr Color kPinkLine = Color::Hex(0xC9456F);
constexpr Color kBlueLine = Color::Hex(0x2A6FB8);

constexpr float kWindowWidth = 340;
constexpr float kWindowHeight = 520;
constexpr float kSideMargin = 8;  // between the window and the screen's edges on narrow screens

/// Across the parent less `left` and `right`, `height` tall, its top `top` below the parent's top.
ui::Layout Span(float top, float height, float left, float right) {
    // Both anchors sit on the parent's top edge, so size.x is what is taken off its width and
    // position.x shifts the centre by half the difference of the margins. With left 82 and right 8
    // in a parent 300 wide, the width is 210 and the shift 37, which covers 82 to 292.
    ui::Layout l;
    l.anchorMin = {0, 1};
    l.anchorMax = {1, 1};
    l.pivot = {0.5f, 1};
    l.position = {(left - right) / 2, -top};
    l.size = {-(left + right), height};
    return l;
}
ui::Layout Row(float top, float height, float side = 20) {
    return Span(top, height, side, side);
}

void BuildShop(GameObject& root) {
    const DialogFrame frame = MakeDialogFrame(root, {0, 8}, {kWindowWidth, kWindowHeight});
    GameObject* win = frame.window;
    MakeDialogTitle(win, StoreText::SHOP_TITLE, kWindowWidth - 48)->wrap = false;

    // The tickets held.
    GameObject* held = ui::MakeImage("TicketHeld", win, "Art/UI/Panel", Color::White(), Row(74, 58));
    ui::MakeImage("TicketIcon", held, "Art/UI/Icon_Ticket", Color::White(),
                  ui::Anchored({0, 0.5f}, {12, 0}, {44, 44}));
    ui::MakeText("Label", held, StoreText::TICKETS_HELD, 17, kNavy,
                 ui::Anchored({0, 0.5f}, {64, 0}, {120, 40}), platform::TextAnchor::MiddleLeft);
    // Left empty here, as Update writes the number.
    GameObject* count =
        ui::MakeText("TicketCount", held, "", 26, kOrange, ui::Anchored({1, 0.5f}, {-16, 0}, {110, 44}),
                     platform::TextAnchor::MiddleRight);
    count->GetComponent<platform::Text>()->bold = true;
    count->GetComponent<platform::Text>()->outlineColor = Color::White();
    count->GetComponent<platform::Text>()->outlineWidth = 1.5f;

    // The video offer.
    GameObject* offer = ui::MakeImage("VideoOffer", win, "Art/UI/Panel", Color::White(), Row(146, 184));
    GameObject* offerTitle =
        ui::MakeText("OfferTitle", offer, StoreText::VIDEO_OFFER_TITLE, 18, kNavy, Span(12, 28, 10, 10));
    offerTitle->GetComponent<platform::Text>()->bold = true;
    offerTitle->GetComponent<platform::Text>()->wrap = false;
    ui::MakeImage("VideoIcon", offer, "Art/UI/Icon_Video", Color::White(),
                  ui::Anchored({0, 1}, {16, -46}, {56, 56}));
    GameObject* offerText = ui::MakeText("OfferText", offer, StoreText::VIDEO_OFFER_TEXT, 14, kNavy,
                                         Span(48, 52, 82, 8), platform::TextAnchor::MiddleLeft);
    offerText->GetComponent<platform::Text>()->lineSpacing = 1.15f;
    // No action is given yet: the component that handles the taps is added at the end, and OnTap
    // connects it there.
    GameObject* videoButton =
        ui::MakeButton("MovieButton", offer, "Art/UI/ButtonBlue", StoreText::VIDEO_BUTTON,
                       ui::Anchored({0.5f, 0}, {0, 16}, {200, 54}), {}, 20);
    RimLabel(videoButton, kBlueLine);

    GameObject* uses = ui::MakeText("TicketUses", win, StoreText::TICKET_USES, 13, kHint, Row(338, 40, 24));
    uses->GetComponent<platform::Text>()->lineSpacing = 1.1f;

    GameObject* hourei = ui::MakeButton("HoureiButton", win, "Art/UI/ButtonNeutral", StoreText::HOUREI_TITLE,
                                        ui::Anchored({0.5f, 0}, {0, 88}, {210, 44}), {}, 16, kNavy);
    GameObject* close = ui::MakeButton("CloseButton", win, "Art/UI/ButtonPink", StoreText::CLOSE_BUTTON,
                                       ui::Anchored({0.5f, 0}, {0, 22}, {180, 54}));
    RimLabel(close, kPinkLine);

    auto* shop = root.AddComponent<DialogSettingShop>();
    shop->canvas = frame.canvas;
    shop->window = win;
    shop->ticketCountText = count->GetComponent<platform::Text>();
    const Ref<DialogSettingShop> self(shop);
    OnTap(videoButton, self, &DialogSettingShop::OnTapMovieReword);
    OnTap(hourei, self, &DialogSettingShop::OnTapHoureiButton);
    OnTap(close, self, &DialogSettingShop::OnTapCloseButton);

    // Awake listens on this animator for the end of "Close", and OnTapCloseButton starts that
    // state on it.
    platform::Animator* anim = AddDialogAnimations(root);
    shop->animator = anim;
}

}  // namespace

void DialogSettingShop::SetInitialize(SoundManager* manager, ShopHost* charactor) {
    soundManager = manager;
    // ShopHost is a plain interface, so the opener is kept as the Component it also is, which a
    // Ref can hold. A null opener is accepted quietly, and one that is no component is logged and
    // dropped.
    charactorSelectManager = dynamic_cast<platform::Component*>(charactor);
    if (charactor != nullptr && !charactorSelectManager)
        platform::Log("ShopingDialog: the opener is not a component; the shop's buttons reach nobody");
}

// Casts the stored component back to its interface. The result is null without an opener, so
// callers check it on each tap.
ShopHost* DialogSettingShop::Host() const {
    return dynamic_cast<ShopHost*>(charactorSelectManager.get());
}

void DialogSettingShop::OnTapMovieReword() {
    if (closing_) return;
    if (ShopHost* host = Host()) host->OnTapMovieButton();
}

void DialogSettingShop::OnTapHoureiButton() {
    if (closing_) return;
    if (SoundManager* s = soundManager.get()) s->PlaySeByName(StoreSound::OPEN, 1.0f);
    std::string text;
    if (auto t = platform::Resources::LoadText(StoreText::HOUREI_RESOURCE)) {
        text = *t;
    } else {
        // A missing text still opens the notice, with an empty body.
        platform::Log(std::string("ShopingDialog: no text resource ") + StoreText::HOUREI_RESOURCE);
    }
    if (DialogSetting* d = OpenStoreDialog(soundManager.get())) {
        // Above the shop, which stays open below it.
        if (platform::Canvas* c = canvas.get())
            if (d->canvas) d->canvas->sortingOrder = c->sortingOrder + 1;
        d->SetCloseDialogScroll(StoreText::HOUREI_TITLE, text, {});
    }
}

void DialogSettingShop::OnTapCloseButton() {
    if (closing_) return;
    // Set before the host is called, so that a second tap during the closing animation cannot run
    // its check again.
    closing_ = true;
    if (SoundManager* s = soundManager.get()) s->PlaySeByName(StoreSound::CLOSE, 1.0f);
    if (ShopHost* host = Host()) host->FirstPlayCheck();
    if (GameObject* w = window.get())
        if (auto* g = w->GetComponent<platform::CanvasGroup>()) g->interactable = false;
    platform::Animator* a = animator.get();
    // The normal way out is the end of "Close", where Awake's callback destroys the dialog.
    // Without a running animator that end would not come, so the object is destroyed right here.
    if (a != nullptr && a->isActiveAndEnabled())
        a->Play("Close");
    else
        platform::Destroy(gameObject());
}

void DialogSettingShop::Awake() {
    if (platform::Animator* a = animator.get()) {
        Ref<DialogSettingShop> self(this);
        // The callback tests its Ref before use and ignores the end of other states such as
        // "Open", which must leave the dialog standing.
        a->onStateEnd.push_back([self](const std::string& state) {
            if (state == "Close" && self) platform::Destroy(self->gameObject());
        });
        a->Play("Open");
    }
    // Fills in the count and the width at once instead of with the next update.
    Update();
}

void DialogSettingShop::Update() {
    if (platform::Text* t = ticketCountText.get())
        t->text = "× " + std::to_string(SaveData::Instance().ticketCount);
    // Narrow screens (tall phones) keep a margin on both sides.
    if (GameObject* w = window.get()) {
        const float screenWidth = gameObject()->engine().screenSize().x;
        // A screen 320 wide gives 304, while from 356 up the full 340 fits.
        w->rect.sizeDelta.x = std::min(kWindowWidth, screenWidth - 2 * kSideMargin);
    }
}

void RegisterStoreContent(platform::Engine& engine) {
    // The gallery's pages instantiate this template, so the two are registered together.
    engine.RegisterTemplate(DialogSettingShop::TEMPLATE, [](GameObject& root) { BuildShop(root); });
    RegisterStoreGalleryScene(engine);
}
