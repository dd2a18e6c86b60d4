#pragma once
// The rewarded-video service: an advertising service that loads a short video, shows it, and tells
// the game how it went. The game starts it with its media id, asks whether a zone (a placement) can
// show a video, asks it to show one, and hears seven notifications. Notifications arrive on the main
// thread, from inside Show() or from a later frame.
//
// The service in use belongs to the engine and is chosen at start-up (SetRewardedVideoService): the desktop
// one is the in-game overlay of video_overlay.h; tests use ScriptedRewardedVideo, whose outcome is set
// beforehand.
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

class Engine;

/// What a listener hears. Every handler has an empty default.
class RewardedVideoListener {
  public:
    virtual ~RewardedVideoListener() = default;
    /// The service has started and may now load videos.
    virtual void OnInitialized() {}
    /// Whether `zoneId` can show a video has changed.
    virtual void OnChangedCanShow(const std::string& /*zoneId*/, bool /*newValue*/) {}
    /// A video of `zoneId` has begun.
    virtual void OnStartAd(const std::string& /*zoneId*/) {}
    /// A video has ended: watched to the end (`skipped` false) or skipped after `playtime` seconds.
    virtual void OnFinishedAd(const std::string& /*zoneId*/, int /*playtime*/, bool /*skipped*/,
                              const std::string& /*rewardParam*/) {}
    virtual void OnClickedAd(const std::string& /*zoneId*/) {}
    /// The video's screen has gone.
    virtual void OnClosedAd(const std::string& /*zoneId*/) {}
    /// Loading or playing failed; `zoneId` is empty when no zone was concerned.
    virtual void OnFailed(const std::optional<std::string>& /*zoneId*/, const std::string& /*reason*/) {}
};

/// The service. Subclasses implement the four operations and report through the Emit helpers,
/// which reach every subscribed listener in subscription order.
class RewardedVideoService {
  public:
    virtual ~RewardedVideoService() = default;

    /// Starts the service with the ad network's media id (may be called again; later calls only
    /// report OnInitialized again).
    virtual void Start(const std::string& mediaId) = 0;
    /// True when a video of that zone is ready to be shown now.
    virtual bool CanShow(const std::string& zoneId) = 0;
    /// Shows the video of that zone; a zone that cannot show reports OnFailed.
    virtual void Show(const std::string& zoneId) = 0;
    /// Loudness of the video's sound, 0 to 1 (the game passes its effect volume).
    virtual void SetVolume(float /*volume*/) {}

    /// A listener is not owned; it must unsubscribe before it goes. Subscribing twice is one
    /// subscription.
    void Subscribe(RewardedVideoListener* listener);
    void Unsubscribe(RewardedVideoListener* listener);
    size_t listenerCount() const { return listeners_.size(); }

  protected:
    void EmitInitialized();
    void EmitChangedCanShow(const std::string& zoneId, bool newValue);
    void EmitStartAd(const std::string& zoneId);
    void EmitFinishedAd(const std::string& zoneId, int playtime, bool skipped,
                        const std::string& rewardParam);
    void EmitClickedAd(const std::string& zoneId);
    void EmitClosedAd(const std::string& zoneId);
    void EmitFailed(const std::optional<std::string>& zoneId, const std::string& reason);

  private:
    template <class F>
    void ForEach(F&& f);
    std::vector<RewardedVideoListener*> listeners_;
};

/// The test service: each Show() plays out the scripted outcome, at once inside the call, or, with
/// `holdPlayback`, when the test calls PlayOut() (so that a test sees the game while a video shows).
class ScriptedRewardedVideo : public RewardedVideoService {
  public:
    enum class Outcome {
        Watched,  // started, finished (not skipped), closed
        Skipped,  // started, finished (skipped), closed
        Failed,   // started, then failed during playback
        NoVideo,  // CanShow is false; a Show anyway reports a failure
    };
    explicit ScriptedRewardedVideo(Outcome outcome = Outcome::Watched) : outcome_(outcome) {}

    void Start(const std::string& mediaId) override;
    bool CanShow(const std::string& zoneId) override;
    void Show(const std::string& zoneId) override;
    void SetVolume(float volume) override { volume_ = volume; }

    Outcome outcome() const { return outcome_; }
    void SetOutcome(Outcome outcome) { outcome_ = outcome; }
    /// Seconds reported as the play time of a watched video (a skip reports a third of it).
    int videoSeconds = 15;
    /// Show() only starts the video; PlayOut() ends it.
    bool holdPlayback = false;
    /// Ends the video that shows with the scripted outcome; false when none shows.
    bool PlayOut();
    bool showing() const { return pending_.has_value(); }

    const std::string& mediaId() const { return mediaId_; }
    int startCount() const { return startCount_; }
    int showCount() const { return showCount_; }
    float volume() const { return volume_; }

    // Single notifications, for sequences no outcome gives (a failure followed by a finish).
    using RewardedVideoService::EmitClickedAd;
    using RewardedVideoService::EmitClosedAd;
    using RewardedVideoService::EmitFailed;
    using RewardedVideoService::EmitFinishedAd;
    using RewardedVideoService::EmitStartAd;

  private:
    Outcome outcome_;
    std::optional<std::string> pending_;
    std::string mediaId_;
    int startCount_ = 0;
    int showCount_ = 0;
    float volume_ = 1.0f;
};

/// The service of that engine; a ScriptedRewardedVideo (watched) until one is set.
RewardedVideoService& RewardedVideo(Engine& engine);
std::shared_ptr<RewardedVideoService> RewardedVideoShared(Engine& engine);
/// Chosen at start-up, before the resident scene opens; nullptr returns to the default.
void SetRewardedVideoService(Engine& engine, std::shared_ptr<RewardedVideoService> service);

/// Failure reasons reported by the services of this folder.
namespace RewardedVideoReason {
inline constexpr const char* NOT_STARTED = "not started";
inline constexpr const char* NO_VIDEO = "no video available";
inline constexpr const char* PLAYBACK = "playback failed";
inline constexpr const char* BUSY = "a video is already showing";
}  // namespace RewardedVideoReason

}  // namespace platform
