// The desktop's rewarded video: the overlay plays in real time, reports a watched or skipped finish
// and its close, refuses to show without a video, and, over the resident controller, grants the
// ticket of the offer only when watched to the end. Driven through the overlay's own buttons.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/video_overlay.h"
#include "store/store_fixture.h"
#include "store/store_texts.h"
#include "store/ticket_video_offer.h"
#include "store/video_overlay_content.h"

using platform::OverlayRewardedVideo;
using platform::RewardedVideoOverlay;
using store_test::StoreFixture;

namespace {

/// Writes down every notification as one short line.
class Recorder : public platform::RewardedVideoListener {
  public:
    void OnStartAd(const std::string&) override { events.push_back("start"); }
    // Play time is written in whole seconds, giving lines such as "finished 6" or "skipped 2",
    // which the tests compare as exact text.
    void OnFinishedAd(const std::string&, int playtime, bool skipped, const std::string&) override {
        events.push_back(std::string(skipped ? "skipped " : "finished ") + std::to_string(playtime));
    }
    void OnClosedAd(const std::string&) override { events.push_back("closed"); }
    // The id is left out of the line, so only the reason has to match.
    void OnFailed(const std::optional<std::string>&, const std::string& reason) override {
        events.push_back("failed: " + reason);
    }
    std::vector<std::string> events;
};

class OverlayTest : public StoreFixture {
  protected:
    // The scripted service handed in is ignored, so the fixture's video member is not connected to
    // the game in these tests. What they observe comes from the overlay and the recorder.
    void SetService(std::shared_ptr<platform::RewardedVideoService>) override {
        overlay = std::make_shared<OverlayRewardedVideo>(true, GameVideoOverlayContent());
        platform::SetRewardedVideoService(h.engine(), overlay);
    }
    void SetUp() override {
        StoreFixture::SetUp();
        // The overlay exists only after the base SetUp has called SetService, so the recorder
        // cannot subscribe earlier. The resident controller is already listening by then.
        overlay->Subscribe(&recorder);
    }
    void TearDown() override {
        // The recorder is destroyed before the base fixture's engine, which may still hold the
        // service, so it has to leave the listener list first.
        overlay->Unsubscribe(&recorder);
        StoreFixture::TearDown();
    }
    // Null while no video shows. Ask again after each step that may close the overlay instead of
    // keeping the pointer.
    RewardedVideoOverlay* Shown() { return overlay->overlay(); }
    void TapOverlay(const char* button) {
        ASSERT_NE(Shown(), nullptr) << "the overlay shows to tap " << button;
        platform::GameObject* b = Shown()->gameObject()->FindChild(button);
        ASSERT_NE(b, nullptr) << button;
        // Finding the button is not enough, because the close button exists but stays hidden while
        // the video plays.
        ASSERT_TRUE(b->activeInHierarchy()) << button << " is shown";
        h.Tap(b);
    }
    std::shared_ptr<OverlayRewardedVideo> overlay;
    Recorder recorder;
};

// Escape leaves the video as its shown button would: skipped while it plays, closed at its end.
TEST_F(OverlayTest, EscapeSkipsAPlayingVideoAndClosesAWatchedOne) {
    overlay->Show("zone");
    h.Step(30);
    h.engine().Key("Escape");
    h.Step(2);
    ASSERT_GE(recorder.events.size(), 2u);
    // Calling rfind with position 0 tests for a prefix, so the seconds played do not matter here.
    EXPECT_EQ(recorder.events[1].rfind("skipped", 0), 0u) << recorder.events[1];
    ASSERT_TRUE(h.StepUntil([&] { return Shown() == nullptr; }, 60)) << "the skipped video closes";

    recorder.events.clear();
    overlay->Show("zone");
    h.Step(2);
    // Jump moves the video forward from where it is. Two frames, 5.9 s and eight more frames at 60
    // a second make about 6.07 s, just past the 6 s end.
    Shown()->Jump(5.9f);
    h.Step(8);
    ASSERT_TRUE(Shown()->finished());
    h.Step(30);
    h.engine().Key("Escape");
    ASSERT_TRUE(h.StepUntil([&] { return Shown() == nullptr; }, 60)) << "the watched video closes";
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"start", "finished 6", "closed"}));
}

TEST_F(OverlayTest, PlaysInRealTimeWithItsProgressAndEndsWatched) {
    ASSERT_TRUE(overlay->CanShow(VideoAdController::ZONE_ID)) << "the controller started the service";
    // With game time stopped, progress can come only from real time; a video counting scaled time
    // would stay at 0.
    h.engine().SetTimeScale(0);  // the home screen may hold game time still
    overlay->Show("zone");
    ASSERT_NE(Shown(), nullptr);
    EXPECT_FALSE(overlay->CanShow("zone")) << "one video at a time";
    EXPECT_EQ(recorder.events, std::vector<std::string>{"start"});
    h.Step(60);
    EXPECT_NEAR(Shown()->elapsed(), 1.0f, 0.05f) << "one second of real time";
    EXPECT_NEAR(Shown()->progressFill->fillAmount, 1.0f / 6.0f, 0.02f) << "the progress bar";
    EXPECT_EQ(Shown()->remainingText->text, "あと 5 秒");
    EXPECT_FALSE(Shown()->closeButton->activeSelf()) << "no close button while it plays";
    // About 1.0 s has played, so the jump reaches 5.9 s and the eight frames below carry it over
    // the end. The finish is thus reached by playing, not by the jump itself.
    Shown()->Jump(4.9f);
    h.Step(8);
    EXPECT_TRUE(Shown()->finished()) << "ended by itself";
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"start", "finished 6"}));
    EXPECT_FLOAT_EQ(Shown()->progressFill->fillAmount, 1.0f);
    EXPECT_TRUE(Shown()->endCard->activeSelf());
    EXPECT_FALSE(Shown()->skipButton->activeSelf()) << "nothing to skip any more";
    TapOverlay("CloseButton");
    h.Step(1);
    EXPECT_EQ(Shown(), nullptr);
    EXPECT_EQ(h.Find("RewardedVideo"), nullptr) << "the overlay has gone";
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"start", "finished 6", "closed"}));
    EXPECT_TRUE(overlay->CanShow("zone")) << "ready for the next";
    h.engine().SetTimeScale(1);
}

TEST_F(OverlayTest, ThePausedApplicationHoldsTheVideo) {
    overlay->Show("zone");
    h.Step(30);
    h.engine().NotifyPause(true);
    // One frame passes before the position is read, so that the pause has taken hold.
    h.Step(1);
    const float held = Shown()->elapsed();
    // 600 frames are ten seconds, longer than the whole video, so a clock that still ran would
    // have finished it.
    h.Step(600);
    EXPECT_FLOAT_EQ(Shown()->elapsed(), held) << "no progress while paused";
    EXPECT_FALSE(Shown()->finished());
    h.engine().NotifyPause(false);
    h.Step(60);
    EXPECT_NEAR(Shown()->elapsed(), held + 1.0f, 0.05f) << "it goes on where it was";
}

TEST_F(OverlayTest, TheSkipButtonEndsItSkippedAndClosesIt) {
    overlay->Show("zone");
    // 130 frames are about 2.17 s, which the notification reports as 2.
    h.Step(130);
    TapOverlay("SkipButton");
    h.Step(1);
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"start", "skipped 2", "closed"}));
    EXPECT_EQ(Shown(), nullptr);
}

TEST_F(OverlayTest, WithoutAVideoNothingShowsAndAShowFails) {
    overlay->SetHasVideo(false);
    EXPECT_FALSE(overlay->CanShow("zone"));
    overlay->Show("zone");
    EXPECT_EQ(Shown(), nullptr);
    // The failure is the only event: a video that cannot show must not announce a start.
    EXPECT_EQ(recorder.events,
              std::vector<std::string>{std::string("failed: ") + platform::RewardedVideoReason::NO_VIDEO});
}

TEST_F(OverlayTest, AnOverlayTakenAwayReportsAFailure) {
    overlay->Show("zone");
    // The object goes without a skip or a close, as it might when its scene is torn down. The
    // service must still report an ending, or a waiting offer would never be answered, and it must
    // be free to show again.
    platform::Destroy(Shown()->gameObject());
    h.Step(1);
    EXPECT_EQ(recorder.events,
              (std::vector<std::string>{"start",
                                        std::string("failed: ") + platform::RewardedVideoReason::PLAYBACK}));
    EXPECT_TRUE(overlay->CanShow("zone"));
}

TEST_F(OverlayTest, TheOfferGrantsATicketForAWatchedVideoAndNoneForASkippedOne) {
    // Skipped: no ticket, the failure notice, the music back.
    OfferTicketVideo(controller, sound);
    TapDialog("YesButton");
    ASSERT_NE(Shown(), nullptr) << "the video shows";
    EXPECT_FALSE(MusicPlaying());
    h.Step(30);
    TapOverlay("SkipButton");
    // The skip raises the controller's flag and a following frame runs the failure callback, so
    // the checks need these frames.
    h.Step(2);
    EXPECT_EQ(Tickets(), 0);
    EXPECT_EQ(Messages(), std::vector<std::string>{StoreText::FAILED});
    EXPECT_TRUE(MusicPlaying());
    // The failure notice is closed so that the second offer's result can be checked as the only
    // message.
    TapDialog("CloseButton");
    h.Step(20);

    // Watched: the ticket once the video has ended, before it is closed.
    OfferTicketVideo(controller, sound);
    TapDialog("YesButton");
    ASSERT_NE(Shown(), nullptr);
    // Ten seconds lie beyond the 6 s video, so it ends without playing through some 360 frames.
    Shown()->Jump(10);
    h.Step(1);
    EXPECT_EQ(Tickets(), 1) << "granted at the frame after the end";
    // The overlay is still open at this point, which shows that the reward follows the finish and
    // not the close. Closing must not grant a second ticket.
    TapOverlay("CloseButton");
    h.Step(2);
    EXPECT_EQ(Tickets(), 1) << "once";
    EXPECT_EQ(Messages(), std::vector<std::string>{StoreText::GRANTED});
    EXPECT_TRUE(MusicPlaying());
}

TEST(VideoJingle, ClipsAreShortAndInsideTheirLevel) {
    for (const auto& clip : {platform::MakeVideoJingle(44100), platform::MakeVideoEndChime(44100)}) {
        ASSERT_NE(clip, nullptr);
        EXPECT_GT(clip->length(), 0.4) << clip->name;
        EXPECT_LT(clip->length(), 3.0) << clip->name << " fits in the video";
        float peak = 0;
        // The absolute value makes negative swings count as much as positive ones.
        for (float s : clip->samples) peak = std::max(peak, std::fabs(s));
        EXPECT_GT(peak, 0.3f) << clip->name << " is audible";
        // The small allowance covers float rounding at the 0.5 ceiling.
        EXPECT_LE(peak, 0.5f + 1e-4f) << clip->name << " leaves headroom";
    }
}

}  // namespace
