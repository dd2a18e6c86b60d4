#pragma once
// The rewarded video on the resident object "Manager": starts the platform's rewarded-video service,
// asks it to show a video, and turns its notifications into one success or one failure callback,
// run from the game's own frame loop.
//
// Use (the home screen's video button, the shop and the preparation dialog all end in the offer):
//
//     // at every home-screen start-up
//     videoAdController = manager->GetComponent<VideoAdController>();
//     videoAdController->PrepareAds();
//     // OnTapMovieButton(): the whole offer with its dialogs, the music and the ticket
//     // (store/ticket_video_offer.h)
//     OfferTicketVideo(videoAdController.get(), soundManager.get(), ticketImage->sprite,
//                      [this] { if (dialogSettingPuzzle) dialogSettingPuzzle->UpdateTicketCount(); });
//
// AdsStart is the lower step for another reward: enable the component, then
// AdsStart(success, failure). A watched video runs `success` at the first frame after the service
// reported its end; a skipped one runs `failure` there; no video or a failure of the service runs
// `failure` at once.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/object.h"
#include "platform/rewarded_video.h"

class VideoAdController : public platform::Component, public platform::RewardedVideoListener {
  public:
    using Action = std::function<void()>;

    /// Build settings of the ad network: the media id of this build and the zone of the rewarded
    /// placement (a lower-case letter and 32 hexadecimal digits each).
    static constexpr const char* MEDIA_ID = "m3c9f2a7d41e08b5c6a9d2f1e7b4c0a83";
    static constexpr const char* ZONE_ID = "z8b1e4d7a2c9f6031e5d8a4c7b2f9e06d";

    /// Run once when the video was watched to the end.
    Action successAction;
    /// Run when no video was available, the video failed or was skipped.
    Action failedAction;
    /// Set by the finished notification of a video that was not skipped.
    bool completeEventFlag = false;
    /// Set by the finished notification of a skipped video.
    bool failedEventFlag = false;

    std::string mediaId = MEDIA_ID;
    std::string zoneId = ZONE_ID;

    /// The controller on the resident object "Manager", or nullptr.
    static VideoAdController* Find();
    /// Puts the controller on "Manager" (the game's wiring of the resident scene).
    static void AddToManager(platform::GameObject& manager);

    /// Starts the service with the media id (when created and at every home-screen start-up).
    void PrepareAds();
    /// Stores both callbacks (a new offer replaces the old one) and shows a video.
    void AdsStart(Action success, Action failed);
    /// Shows the zone's video when the service can; otherwise runs failedAction at once.
    void ShowAd();

    // The seven notifications of the service.
    void HandleOnInitialized();
    void HandleOnChangedCanShow(const std::string& zone, bool newValue);
    void HandleOnStartAd(const std::string& zone);
    void HandleOnFinishedAd(const std::string& zone, int playtime, bool skipped,
                            const std::string& rewardParam);
    void HandleOnClickedAd(const std::string& zone);
    void HandleOnClosedAd(const std::string& zone);
    void HandleOnFailed(const std::optional<std::string>& zone, const std::string& reason);

    /// Subscribes to the service in use, starts it, and disables the component until an offer.
    void Awake() override;
    /// The per-frame check, only while enabled: runs the callback of a finished video.
    void Update() override;
    void OnDestroy() override;

  private:
    void OnInitialized() override { HandleOnInitialized(); }
    void OnChangedCanShow(const std::string& zone, bool v) override { HandleOnChangedCanShow(zone, v); }
    void OnStartAd(const std::string& zone) override { HandleOnStartAd(zone); }
    void OnFinishedAd(const std::string& zone, int playtime, bool skipped,
                      const std::string& reward) override {
        HandleOnFinishedAd(zone, playtime, skipped, reward);
    }
    void OnClickedAd(const std::string& zone) override { HandleOnClickedAd(zone); }
    void OnClosedAd(const std::string& zone) override { HandleOnClosedAd(zone); }
    void OnFailed(const std::optional<std::string>& zone, const std::string& reason) override {
        HandleOnFailed(zone, reason);
    }

    std::shared_ptr<platform::RewardedVideoService> service_;
};
