#include "store/video_ad_controller.h"

#include "platform/engine.h"
#include "platform/log.h"
#include "sound/sound_manager.h"

VideoAdController* VideoAdController::Find() {
    if (!platform::Engine::HasCurrent()) return nullptr;
    return platform::FindObjectOfType<VideoAdController>();
}

void VideoAdController::AddToManager(platform::GameObject& manager) {
    manager.AddComponent<VideoAdController>();
}

void VideoAdController::Awake() {
    service_ = platform::RewardedVideoShared(gameObject()->engine());
    service_->Subscribe(this);
    PrepareAds();
    SetEnabled(false);
}

void VideoAdController::OnDestroy() {
    if (service_) service_->Unsubscribe(this);
    service_.reset();
}

void VideoAdController::PrepareAds() {
    if (service_) service_->Start(mediaId);
}

void VideoAdController::AdsStart(Action success, Action failed) {
    successAction = std::move(success);
    failedAction = std::move(failed);
    // NOTE: a finish heard while no offer was waiting belongs to no offer: a new offer starts with
    // both flags down, so that an old video never grants this one's reward.
    completeEventFlag = false;
    failedEventFlag = false;
    ShowAd();
}

void VideoAdController::ShowAd() {
    if (service_ && service_->CanShow(zoneId)) {
        // The video sounds at the player's effect volume.
        if (auto* sound = gameObject()->GetComponent<SoundManager>()) service_->SetVolume(sound->seVolume());
        service_->Show(zoneId);
        return;
    }
    platform::Log("VideoAd: no video can be shown in zone " + zoneId);
    if (failedAction) {
        Action run = failedAction;
        run();
    }
}

void VideoAdController::HandleOnInitialized() {
    platform::Log("VideoAd: initialized");
}

void VideoAdController::HandleOnChangedCanShow(const std::string& zone, bool newValue) {
    platform::Log("VideoAd: zone " + zone + (newValue ? " can show a video" : " cannot show a video"));
}

void VideoAdController::HandleOnStartAd(const std::string& zone) {
    platform::Log("VideoAd: started in zone " + zone);
}

void VideoAdController::HandleOnFinishedAd(const std::string& zone, int playtime, bool skipped,
                                           const std::string& /*rewardParam*/) {
    platform::Log("VideoAd: finished in zone " + zone + " after " + std::to_string(playtime) + " s" +
                  (skipped ? " (skipped)" : ""));
    if (skipped)
        failedEventFlag = true;
    else
        completeEventFlag = true;
}

void VideoAdController::HandleOnClickedAd(const std::string& zone) {
    platform::Log("VideoAd: clicked in zone " + zone);
}

void VideoAdController::HandleOnClosedAd(const std::string& zone) {
    platform::Log("VideoAd: closed in zone " + zone);
}

void VideoAdController::HandleOnFailed(const std::optional<std::string>& zone, const std::string& reason) {
    platform::Log("VideoAd: failed in zone " + zone.value_or("(none)") + ": " + reason);
    if (failedAction) {
        Action run = failedAction;  // stays stored: a later skipped finish runs it again
        run();
    }
}

void VideoAdController::Update() {
    if (successAction && completeEventFlag) {
        Action run = std::move(successAction);
        successAction = {};
        completeEventFlag = false;
        // NOTE: an offer ends in one outcome. A skipped finish flagged beside this one (two finishes
        // before one frame) would show the failure right after the reward, so it is dropped.
        failedAction = {};
        failedEventFlag = false;
        SetEnabled(false);
        run();  // last: it may start the next offer
        return;
    }
    if (failedAction && failedEventFlag) {
        Action run = std::move(failedAction);
        failedAction = {};
        failedEventFlag = false;
        SetEnabled(false);
        run();
    }
}
