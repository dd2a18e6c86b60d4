#pragma once
// The desktop's rewarded-video service: there is no ad network on a desktop, so a "video" is a few
// seconds of animated art with a jingle, shown over the game in an overlay of the engine's widgets
// with a progress bar, a skip button and, at the end, a close button. Watched to the end it reports
// a finish that was not skipped; the skip button reports a skipped finish. Set to have no video
// (`hasVideo` false, the game's `--no-video`), no zone can show and a show reports a failure.
//
// The overlay draws above the dialogs and the waiting overlay, below the scene-change cover, and
// counts real time (a home screen that holds game time still does not stop the video).
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "platform/audio.h"
#include "platform/object.h"
#include "platform/rewarded_video.h"
#include "platform/ui.h"

namespace platform {

class RewardedVideoOverlay;

/// What the overlay says and shows of the game: its labels, the captions of its three shots and the
/// portraits of the first shot. The game gives it (the engine knows none of it); empty by default.
struct VideoOverlayContent {
    std::string adBadge;
    std::string skipLabel;
    std::string closeLabel;
    std::string doneTitle;
    std::string doneText;
    /// The seconds left, between these two.
    std::string remainingBefore;
    std::string remainingAfter;
    std::array<std::string, 3> captions;
    /// Resource paths of the portraits that rise in the first shot (three fit).
    std::vector<std::string> portraits;
};

class OverlayRewardedVideo : public RewardedVideoService,
                             public std::enable_shared_from_this<OverlayRewardedVideo> {
  public:
    /// Sorting order of the overlay's canvas.
    static constexpr int SORTING_ORDER = 950;

    explicit OverlayRewardedVideo(bool hasVideo = true, VideoOverlayContent content = {})
        : hasVideo_(hasVideo), content_(std::move(content)) {}

    void Start(const std::string& mediaId) override;
    bool CanShow(const std::string& zoneId) override;
    /// Opens the overlay in the active scene of the current engine.
    void Show(const std::string& zoneId) override;
    void SetVolume(float volume) override { volume_ = volume < 0 ? 0 : (volume > 1 ? 1 : volume); }

    bool hasVideo() const { return hasVideo_; }
    /// Turning the video off while one shows leaves that one to end.
    void SetHasVideo(bool hasVideo);
    /// Length of the video in seconds of real time.
    float videoSeconds = 6.0f;
    /// The overlay showing now, or nullptr.
    RewardedVideoOverlay* overlay() const { return overlay_.get(); }

  private:
    friend class RewardedVideoOverlay;
    void OverlayFinished(const std::string& zoneId, int playtime, bool skipped);
    void OverlayClosed(const std::string& zoneId);
    void OverlayLost(const std::string& zoneId);

    bool hasVideo_;
    VideoOverlayContent content_;
    bool started_ = false;
    float volume_ = 1.0f;
    Ref<RewardedVideoOverlay> overlay_;
};

/// The overlay's component: plays the video, then waits for the close button.
class RewardedVideoOverlay : public Component {
  public:
    // Parts of the layout (filled when the overlay is built).
    Ref<Image> progressFill;
    Ref<Text> remainingText;
    Ref<Text> captionText;
    Ref<GameObject> skipButton;
    Ref<GameObject> closeButton;
    Ref<GameObject> endCard;
    /// The three shots of the video, shown one after another.
    Ref<GameObject> shots[3];
    /// The labels and captions it shows.
    VideoOverlayContent content;

    float elapsed() const { return elapsed_; }
    bool finished() const { return finished_; }
    /// Seconds the video lasts.
    float length() const { return length_; }

    /// The skip button: the video ends as skipped and the overlay closes.
    void OnTapSkip();
    /// The close button after the end.
    void OnTapClose();
    /// Moves the video on by `seconds` at once (previews of a later moment, tests).
    void Jump(float seconds);

    void Update() override;
    void OnDestroy() override;
    /// The video holds still while the application is paused (the window minimised).
    void OnApplicationPause(bool paused) override;

  private:
    friend class OverlayRewardedVideo;
    void Animate();
    void End(bool skipped);
    void CloseOverlay();

    std::weak_ptr<OverlayRewardedVideo> service_;
    std::string zoneId_;
    float length_ = 6.0f;
    float elapsed_ = 0;
    bool finished_ = false;
    bool closed_ = false;
    bool paused_ = false;
    AudioSource jingle_;
    AudioClipPtr jingleClip_;
    AudioClipPtr endClip_;
    float volume_ = 1.0f;
};

/// The clips of the overlay, made by a small synthesiser: the opening jingle and the end chime.
AudioClipPtr MakeVideoJingle(int sampleRate);
AudioClipPtr MakeVideoEndChime(int sampleRate);

}  // namespace platform
