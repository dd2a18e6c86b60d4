/*
 * Passes rewarded-video notifications on to the subscribed listeners, plays out scripted outcomes,
 * and holds the service an engine uses. The Emit methods all go through ForEach, which works on a
 * copy of the listener list. In the scripted service Show() fills pending_ and PlayOut() empties
 * it, so that field tells whether a video is showing; Start() has to come before a Show() can
 * succeed. The engine's slot is filled on first use.
 */
#include "platform/rewarded_video.h"

#include <algorithm>

#include "platform/engine.h"

namespace platform {

void RewardedVideoService::Subscribe(RewardedVideoListener* listener) {
    if (listener == nullptr) return;
    if (std::find(listeners_.begin(), listeners_.end(), listener) == listeners_.end())
        listeners_.push_back(listener);
}

void RewardedVideoService::Unsubscribe(RewardedVideoListener* listener) {
    listeners_.erase(std::remove(listeners_.begin(), listeners_.end(), listener), listeners_.end());
}

template <class F>
void RewardedVideoService::ForEach(F&& f) {
    // A handler may subscribe or unsubscribe listeners; those gone meanwhile hear nothing more.
    const std::vector<RewardedVideoListener*> snapshot = listeners_;
    // Walking the copy keeps the loop valid when a handler's Subscribe makes listeners_
    // reallocate; a listener added that way first hears the next notification.
    for (RewardedVideoListener* l : snapshot)
        if (std::find(listeners_.begin(), listeners_.end(), l) != listeners_.end()) f(*l);
}

void RewardedVideoService::EmitInitialized() {
    ForEach([](RewardedVideoListener& l) { l.OnInitialized(); });
}
void RewardedVideoService::EmitChangedCanShow(const std::string& zoneId, bool newValue) {
    ForEach([&](RewardedVideoListener& l) { l.OnChangedCanShow(zoneId, newValue); });
}
void RewardedVideoService::EmitStartAd(const std::string& zoneId) {
    ForEach([&](RewardedVideoListener& l) { l.OnStartAd(zoneId); });
}
void RewardedVideoService::EmitFinishedAd(const std::string& zoneId, int playtime, bool skipped,
                                          const std::string& rewardParam) {
    ForEach([&](RewardedVideoListener& l) { l.OnFinishedAd(zoneId, playtime, skipped, rewardParam); });
}
void RewardedVideoService::EmitClickedAd(const std::string& zoneId) {
    ForEach([&](RewardedVideoListener& l) { l.OnClickedAd(zoneId); });
}
void RewardedVideoService::EmitClosedAd(const std::string& zoneId) {
    ForEach([&](RewardedVideoListener& l) { l.OnClosedAd(zoneId); });
}
void RewardedVideoService::EmitFailed(const std::optional<std::string>& zoneId, const std::string& reason) {
    ForEach([&](RewardedVideoListener& l) { l.OnFailed(zoneId, reason); });
}

void ScriptedRewardedVideo::Start(const std::string& mediaId) {
    mediaId_ = mediaId;
    // Counted before the notification, so a handler of OnInitialized that asks CanShow() already
    // finds the service started.
    ++startCount_;
    EmitInitialized();
}

bool ScriptedRewardedVideo::CanShow(const std::string& /*zoneId*/) {
    return startCount_ > 0 && outcome_ != Outcome::NoVideo && !pending_;
}

void ScriptedRewardedVideo::Show(const std::string& zoneId) {
    // Refused calls are counted too.
    ++showCount_;
    if (startCount_ == 0) {
        EmitFailed(zoneId, RewardedVideoReason::NOT_STARTED);
        return;
    }
    if (pending_) {
        EmitFailed(zoneId, RewardedVideoReason::BUSY);
        return;
    }
    if (outcome_ == Outcome::NoVideo) {
        EmitFailed(zoneId, RewardedVideoReason::NO_VIDEO);
        return;
    }
    pending_ = zoneId;
    EmitStartAd(zoneId);
    if (!holdPlayback) PlayOut();
}

bool ScriptedRewardedVideo::PlayOut() {
    if (!pending_) return false;
    // Copied and cleared before a handler runs: a handler may then call Show() again without
    // getting BUSY, and this zone's name lasts until OnClosedAd.
    const std::string zoneId = *pending_;
    pending_.reset();
    switch (outcome_) {
        // Reached only when the outcome became NoVideo after Show() had accepted the video, since
        // Show() itself refuses that outcome.
        case Outcome::NoVideo:
        case Outcome::Failed:
            EmitFailed(zoneId, RewardedVideoReason::PLAYBACK);
            break;
        case Outcome::Watched:
            EmitFinishedAd(zoneId, videoSeconds, false, "");
            EmitClosedAd(zoneId);
            break;
        case Outcome::Skipped:
            // Integer division rounds down: 15 seconds give 5, 20 give 6.
            EmitFinishedAd(zoneId, videoSeconds / 3, true, "");
            EmitClosedAd(zoneId);
            break;
    }
    return true;
}

namespace {
struct RewardedVideoSlot {
    std::shared_ptr<RewardedVideoService> service;
};
// Hands out the slot's own pointer by reference, so that SetRewardedVideoService can replace the
// service through it.
std::shared_ptr<RewardedVideoService>& Current(Engine& engine) {
    std::shared_ptr<RewardedVideoService>& service = engine.Service<RewardedVideoSlot>().service;
    if (!service) service = std::make_shared<ScriptedRewardedVideo>();
    return service;
}
}  // namespace

RewardedVideoService& RewardedVideo(Engine& engine) {
    return *Current(engine);
}

std::shared_ptr<RewardedVideoService> RewardedVideoShared(Engine& engine) {
    return Current(engine);
}

// After a null service the slot is empty, and the next Current() makes a new scripted one.
// Listeners stay with the service they subscribed to; they are not carried over.
void SetRewardedVideoService(Engine& engine, std::shared_ptr<RewardedVideoService> service) {
    Current(engine) = std::move(service);
}

}  // namespace platform
