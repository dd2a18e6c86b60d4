#pragma once
// "Common/Dialog/ShopingDialog": the shop, opened from the home screen's ticket button. It shows the
// tickets held, offers the rewarded video for one ticket, shows the legal notice, and on closing
// runs the home screen's first-play and daily check once more (a day that changed while the home
// screen was open is honoured when the player leaves the shop).
//
// Use (the home screen's OnTapTicketButton):
//
//     soundManager->PlaySeByName("decision22", 1);
//     platform::GameObject* o = platform::Game().Instantiate(DialogSettingShop::TEMPLATE);
//     o->GetComponent<DialogSettingShop>()->SetInitialize(soundManager.get(), this);
//
// where the home screen controller implements ShopHost.
#include <string>

#include "platform/animation.h"
#include "platform/engine.h"
#include "platform/object.h"
#include "platform/ui.h"
#include "sound/sound_manager.h"

/// What the shop asks of the screen that opened it (the home screen controller).
class ShopHost {
  public:
    /// The rewarded-video offer (OfferTicketVideo with the screen's own ticket picture and figures).
    virtual void OnTapMovieButton() = 0;
    /// The first-play and daily check of the home screen.
    virtual void FirstPlayCheck() = 0;

  protected:
    ~ShopHost() = default;
};

class DialogSettingShop : public platform::Component {
  public:
    static constexpr const char* TEMPLATE = "Common/Dialog/ShopingDialog";

    platform::Ref<SoundManager> soundManager;
    /// The screen that opened the shop; a component that implements ShopHost.
    platform::Ref<platform::Component> charactorSelectManager;

    // The layout's own parts.
    platform::Ref<platform::Canvas> canvas;
    platform::Ref<platform::GameObject> window;
    platform::Ref<platform::Text> ticketCountText;
    platform::Ref<platform::Animator> animator;

    /// Stores the sound manager and the opener. The dialog's canvas is a screen overlay already, so
    /// there is no camera to attach.
    void SetInitialize(SoundManager* manager, ShopHost* charactor);

    /// The video button: the opener's rewarded-video offer.
    void OnTapMovieReword();
    /// The notice button: the legal notice in a scrolling dialog above the shop.
    void OnTapHoureiButton();
    /// The close button: the opener's first-play and daily check, then the shop closes.
    void OnTapCloseButton();

    bool closing() const { return closing_; }

    void Awake() override;
    /// The tickets held, kept up to date (a video watched from the shop shows at once).
    void Update() override;

  private:
    ShopHost* Host() const;
    bool closing_ = false;
};

/// Registers "Common/Dialog/ShopingDialog" and the development scene "StoreGallery".
void RegisterStoreContent(platform::Engine& engine);
