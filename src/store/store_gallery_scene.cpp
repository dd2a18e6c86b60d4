/*
 * Shows the store's dialogs and video overlay as a row of numbered pages, without needing the home
 * screen. ShowPage clears the last page, works out the wrapped number and calls that page's show
 * function, which records what it opens in shown_. Clear relies on that list to take the page down
 * again. Update turns the pages by elapsed real time, and the gallery itself acts as the shop's
 * host when its buttons are tapped.
 */
#include "store/store_gallery_scene.h"

#include <functional>

#include "platform/log.h"
#include "platform/resources.h"
#include "sound/sound_manager.h"
#include "store/store_texts.h"
#include "store/ticket_video_offer.h"
#include "store/video_ad_controller.h"
#include "store/video_overlay_content.h"
#include "ui/dialog_setting.h"
#include "ui/ui_factory.h"

using platform::GameObject;
using platform::Ref;

// One page: its label and the function that opens it. StoreGallery names this struct a friend, so
// these functions can reach shown_ and ShowVideoAt.
struct StoreGalleryPages {
    const char* label;
    std::function<void(StoreGallery&)> show;

    static DialogSettingShop* OpenShop(StoreGallery& g) {
        GameObject* o = platform::Game().Instantiate(DialogSettingShop::TEMPLATE);
        if (o == nullptr) return nullptr;
        // Recorded before the component is looked up, so that Clear removes the object even if it
        // has no shop on it.
        g.shown_.emplace_back(o);
        auto* shop = o->GetComponent<DialogSettingShop>();
        if (shop != nullptr) shop->SetInitialize(SoundManager::Find(), &g);
        return shop;
    }
    static DialogSetting* OpenDialog(StoreGallery& g) {
        DialogSetting* d = OpenStoreDialog(SoundManager::Find());
        if (d != nullptr) g.shown_.emplace_back(d->gameObject());
        return d;
    }

    // Built once, on the first call; the order of the list is the order of the pages.
    static const std::vector<StoreGalleryPages>& All() {
        static const std::vector<StoreGalleryPages> pages = {
            {"ショップ", [](StoreGallery& g) { OpenShop(g); }},
            {"法令に基づく表示",
             [](StoreGallery& g) {
                 if (DialogSettingShop* shop = OpenShop(g)) {
                     // OnTapHoureiButton returns nothing, so its dialog is found as the root
                     // objects added during the call. This counts on new roots going to the end of
                     // the list: with 5 before and 6 after, index 5 is recorded.
                     const size_t before = platform::Game().activeScene()->rootObjects().size();
                     shop->OnTapHoureiButton();
                     const auto& roots = platform::Game().activeScene()->rootObjects();
                     for (size_t i = before; i < roots.size(); ++i) g.shown_.emplace_back(roots[i].get());
                 }
             }},
            {"動画のおすすめ",
             [](StoreGallery& g) {
                 if (DialogSetting* d = OpenDialog(g))
                     d->SetYesNoDialog(StoreText::NOTICE_TITLE, StoreText::OFFER, {}, {});
             }},
            {"動画（ヒロイン）", [](StoreGallery& g) { g.ShowVideoAt(1.0f); }},
            {"動画（チェイン）", [](StoreGallery& g) { g.ShowVideoAt(2.6f); }},
            {"動画（星）", [](StoreGallery& g) { g.ShowVideoAt(4.4f); }},
            {"動画（視聴完了）", [](StoreGallery& g) { g.ShowVideoAt(100); }},
            {"チケット入手",
             [](StoreGallery& g) {
                 if (DialogSetting* d = OpenDialog(g))
                     d->SetCloseDialog(StoreText::NOTICE_TITLE, StoreText::GRANTED, {},
                                       platform::Resources::LoadSprite("Art/UI/Icon_Ticket"));
             }},
            {"再生失敗",
             [](StoreGallery& g) {
                 if (DialogSetting* d = OpenDialog(g))
                     d->SetCloseDialog(StoreText::NOTICE_TITLE, StoreText::FAILED, {});
             }},
        };
        return pages;
    }
};

int StoreGallery::pageCount() const {
    return static_cast<int>(StoreGalleryPages::All().size());
}

void StoreGallery::Clear() {
    // The player may have closed a dialog already, so each Ref is tested first.
    for (auto& o : shown_)
        if (o) platform::Destroy(o.get());
    shown_.clear();
    // A fresh service per page: the overlay of the last page goes at the end of this frame.
    preview_.reset();
}

void StoreGallery::ShowVideoAt(float at) {
    if (!preview_) {
        preview_ = std::make_shared<platform::OverlayRewardedVideo>(true, GameVideoOverlayContent());
        preview_->Start("preview");
    }
    // An overlay already on screen is left as it is, neither restarted nor moved.
    if (preview_->overlay() != nullptr) return;
    if (SoundManager* s = SoundManager::Find()) preview_->SetVolume(s->seVolume());
    preview_->Show("preview");
    // Show may leave no overlay, hence the test; one that is there is recorded for Clear and then
    // moved to the wanted moment.
    if (platform::RewardedVideoOverlay* o = preview_->overlay()) {
        shown_.emplace_back(o->gameObject());
        o->Jump(at);
    }
}

void StoreGallery::ShowPage(int p) {
    Clear();
    const int n = pageCount();
    // The second modulo brings negative numbers into range: with 9 pages, -1 gives 8 and 9 gives
    // 0.
    page_ = ((p % n) + n) % n;
    elapsed_ = 0;
    const StoreGalleryPages& page = StoreGalleryPages::All()[static_cast<size_t>(page_)];
    if (platform::Text* t = pageLabel.get())
        t->text = std::to_string(page_ + 1) + " / " + std::to_string(n) + "  " + page.label;
    page.show(*this);
}

void StoreGallery::OnTapMovieButton() {
    autoAdvance = false;  // the player tries the offer: the page stays until "次へ"
    OfferTicketVideo(VideoAdController::Find(), SoundManager::Find());
}

void StoreGallery::FirstPlayCheck() {
    platform::Log("StoreGallery: the shop was closed (the home screen runs its daily check here)");
}

void StoreGallery::Start() {
    // Dialogs made without a parent go to the active scene: this one.
    platform::Game().SetActiveScene(gameObject()->scene());
    ShowPage(0);
}

void StoreGallery::Update() {
    if (!autoAdvance || pageSeconds <= 0) return;
    // Unscaled time keeps the pages turning at the same pace whatever the game's time scale is.
    elapsed_ += platform::Time().unscaledDeltaTime;
    // The small allowance lets a sum of frame times that rounds to just under pageSeconds still
    // turn the page on that frame.
    if (elapsed_ + 1e-4f >= pageSeconds) NextPage();
}

void RegisterStoreGalleryScene(platform::Engine& engine) {
    engine.RegisterScene("StoreGallery", [](platform::Scene&) {
        GameObject* canvas = ui::MakeCanvas("GalleryCanvas", 0);
        ui::MakeImage("Back", canvas, "Art/Backgrounds/Home", platform::Color::White(), ui::Stretch());
        // Below the video overlay, which covers the whole screen.
        GameObject* top = ui::MakeCanvas("GalleryTop", platform::OverlayRewardedVideo::SORTING_ORDER - 10);
        GameObject* bar = ui::MakeImage("Bar", top, "", platform::Color(0.17f, 0.23f, 0.4f, 0.7f),
                                        ui::Anchored({0.5f, 1}, {0, 0}, {360, 34}));
        // Anchored gave the bar a fixed width of 360; these anchors with a width delta of 0
        // stretch it across the canvas.
        bar->rect.anchorMin = {0, 1};
        bar->rect.anchorMax = {1, 1};
        bar->rect.sizeDelta = {0, 34};
        GameObject* label =
            ui::MakeText("Page", bar, "", 15, platform::Color::White(),
                         ui::Anchored({0, 0.5f}, {10, 0}, {200, 30}), platform::TextAnchor::MiddleLeft);
        // Added before the button, whose action needs a Ref to it.
        auto* gallery = canvas->AddComponent<StoreGallery>();
        ui::MakeButton(
            "Next", bar, "Art/UI/ButtonNeutral", "次へ", ui::Anchored({1, 0.5f}, {-4, 0}, {72, 28}),
            [g = Ref<StoreGallery>(gallery)] {
                if (g) g->NextPage();
            },
            14, platform::Color::Hex(0x2B3A67));
        gallery->pageLabel = label->GetComponent<platform::Text>();
    });
}
