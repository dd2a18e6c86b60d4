#pragma once
// "StoreGallery": a development scene (`game --scene StoreGallery`) that shows the shop and the
// rewarded video one page at a time: the shop, its legal notice, the offer, three moments of the
// video overlay and its end card, and the two outcomes. A page moves on by itself every
// `pageSeconds` of real time (page p is fully shown from frame 120 p + 20 at the default 2 s) or
// with the "次へ" button; the buttons of the shop work (its video button runs the real offer, and the
// pages then wait for "次へ").
#include <memory>
#include <vector>

#include "platform/engine.h"
#include "platform/object.h"
#include "platform/ui.h"
#include "platform/video_overlay.h"
#include "store/dialog_setting_shop.h"

class StoreGallery : public platform::Component, public ShopHost {
  public:
    platform::Ref<platform::Text> pageLabel;
    float pageSeconds = 2;
    bool autoAdvance = true;

    int page() const { return page_; }
    int pageCount() const;
    /// Clears the current page and shows page `p` (wrapping around).
    void ShowPage(int p);
    void NextPage() { ShowPage(page_ + 1); }

    /// The shop's video button: the offer, over the resident video controller; the pages stop
    /// turning by themselves.
    void OnTapMovieButton() override;
    /// The shop's close: there is no home screen here, so only the log says it happened.
    void FirstPlayCheck() override;

    void Start() override;
    void Update() override;

  private:
    friend struct StoreGalleryPages;
    void Clear();
    /// The overlay of the gallery's own video service, moved on to `at` seconds.
    void ShowVideoAt(float at);
    std::vector<platform::Ref<platform::GameObject>> shown_;
    std::shared_ptr<platform::OverlayRewardedVideo> preview_;
    int page_ = -1;
    float elapsed_ = 0;
};

void RegisterStoreGalleryScene(platform::Engine& engine);
