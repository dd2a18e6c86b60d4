// The rewarded-video offer end to end over the scripted service: the offer's dialogs, the ticket
// granted only for a watched video and only from the frame loop, the music stopped and resumed,
// the callbacks of the controller and the notifications that reach it.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "store/store_fixture.h"
#include "store/store_texts.h"
#include "store/ticket_video_offer.h"

using platform::ScriptedRewardedVideo;
using Outcome = platform::ScriptedRewardedVideo::Outcome;
using store_test::StoreFixture;

namespace {

// Follows an offer from its confirmation to its outcome, with a scripted service in place of a
// real one. OfferAndConfirm opens the offer and accepts it; a finish notification then only raises
// a flag on the controller, and a later frame runs the stored callback, which grants the ticket or
// shows the failure. Setting holdPlayback keeps the video open until PlayOut, so a test can look
// at the state between these stages. That is why the tests step the harness between a finish and
// the checks on its result.
class VideoAdTest : public StoreFixture {
  protected:
    /// The offer as the home screen makes it, confirmed with "はい".
    void OfferAndConfirm() {
        OfferTicketVideo(controller, sound, {}, [this] { ++granted; });
        // The offer must be the only open dialog, so a test that makes a second offer has to close
        // the earlier dialogs first. A failed assertion returns from this helper only, and the
        // calling test goes on.
        ASSERT_EQ(Messages(), std::vector<std::string>{StoreText::OFFER}) << "the offer asks first";
        TapDialog("YesButton");
    }
    int granted = 0;
};

TEST_F(VideoAdTest, TheResidentControllerIsSubscribedStartedAndIdle) {
    EXPECT_EQ(video->listenerCount(), 1u) << "the controller listens to the service";
    EXPECT_EQ(video->startCount(), 1) << "started once when the resident object was made";
    EXPECT_EQ(video->mediaId(), VideoAdController::MEDIA_ID);
    EXPECT_FALSE(controller->enabled()) << "disabled until an offer";
    for (const std::string id : {VideoAdController::MEDIA_ID, VideoAdController::ZONE_ID}) {
        // An id is one lowercase letter followed by 32 lowercase hexadecimal digits, 33 characters
        // together. The casts below are needed because the character functions are undefined for
        // negative char values.
        ASSERT_EQ(id.size(), 33u) << id;
        EXPECT_TRUE(std::islower(static_cast<unsigned char>(id[0]))) << id;
        for (size_t i = 1; i < id.size(); ++i)
            EXPECT_TRUE(std::isxdigit(static_cast<unsigned char>(id[i])) && !std::isupper(id[i])) << id;
    }
}

TEST_F(VideoAdTest, EachOutcomeGrantsOnlyForAWatchedVideo) {
    struct Case {
        const char* name;
        Outcome outcome;
        int tickets;
        const char* message;
        int shows;
    } cases[] = {
        {"watched", Outcome::Watched, 1, StoreText::GRANTED, 1},
        {"skipped", Outcome::Skipped, 0, StoreText::FAILED, 1},
        {"failed during playback", Outcome::Failed, 0, StoreText::FAILED, 1},
        {"no video ready", Outcome::NoVideo, 0, StoreText::FAILED, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one game, so the previous outcome dialog is closed here or the offer
        // would not be alone. Dialogs returns its own list, so closing a dialog does not disturb
        // the loop.
        for (DialogSetting* d : Dialogs()) d->OnTapCloseButton();
        h.Step(30);
        granted = 0;
        video->SetOutcome(c.outcome);
        // The outcome and the hold must be set before the offer is confirmed, because the
        // confirmation is what starts the video.
        video->holdPlayback = true;
        // Tickets and shows add up over the cases, so each case is measured as a difference from
        // these starting values.
        const int before = Tickets();
        const int showsBefore = video->showCount();
        OfferAndConfirm();
        // With no video ready the offer fails during the confirmation, so there is nothing to play
        // out and no silent stretch to look at.
        if (c.shows > 0) {
            ASSERT_TRUE(video->showing()) << "the video shows";
            EXPECT_FALSE(MusicPlaying()) << "the music stops while the video shows";
            EXPECT_TRUE(controller->enabled()) << "enabled from the confirmation";
            EXPECT_TRUE(video->PlayOut());
        }
        EXPECT_EQ(video->showCount() - showsBefore, c.shows) << "videos shown";
        h.Step(2);
        EXPECT_EQ(Tickets() - before, c.tickets) << "tickets granted";
        EXPECT_EQ(granted, c.tickets) << "the opener heard of the ticket";
        EXPECT_EQ(Messages(), std::vector<std::string>{c.message}) << "one outcome dialog";
        EXPECT_TRUE(MusicPlaying()) << "the music resumes";
        EXPECT_EQ(sound->bgmAudioSource.clip(), sound->bgm[static_cast<size_t>(sound->GetBgmIndex("Home"))])
            << "the same music";
        if (c.tickets > 0) {
            // After the reset the count has to come from the saved record; a ticket held only in
            // memory would be missing.
            SaveData::ResetForTesting();
            EXPECT_EQ(Tickets(), before + c.tickets) << "the ticket was saved";
        }
    }
}

TEST_F(VideoAdTest, TheRewardComesFromTheFrameLoopNotFromTheNotification) {
    video->holdPlayback = true;
    OfferAndConfirm();
    video->PlayOut();
    EXPECT_TRUE(controller->completeEventFlag) << "the finish only sets the flag";
    EXPECT_EQ(Tickets(), 0) << "no ticket inside the notification";
    h.Step(1);
    EXPECT_EQ(Tickets(), 1) << "the ticket at the next frame";
    EXPECT_FALSE(controller->enabled()) << "disabled once the callback has run";
    EXPECT_FALSE(controller->successAction) << "the callback is cleared";
    EXPECT_FALSE(controller->completeEventFlag);
    // Further frames would grant again if the flag or the callback had survived the first one.
    h.Step(5);
    EXPECT_EQ(Tickets(), 1) << "granted once";
}

TEST_F(VideoAdTest, DecliningChangesNothingAndTheMusicKeepsPlaying) {
    OfferTicketVideo(controller, sound, {}, [this] { ++granted; });
    TapDialog("NoButton");
    // These frames would let a wrongly started video or a late dialog appear before the checks.
    h.Step(20);
    EXPECT_EQ(video->showCount(), 0) << "no video";
    EXPECT_TRUE(Messages().empty()) << "no further dialog";
    EXPECT_EQ(Tickets(), 0);
    EXPECT_EQ(granted, 0);
    EXPECT_TRUE(MusicPlaying()) << "the music plays on";
    EXPECT_FALSE(controller->enabled());
}

TEST_F(VideoAdTest, AFailureThenASkippedFinishShowsTheFailureTwice) {
    video->holdPlayback = true;
    OfferAndConfirm();
    // Unlike a finish, a failure is answered inside the notification, without waiting for a frame.
    // It leaves the callbacks stored and the controller enabled, so the skipped finish below runs
    // the failure again, this time from the frame loop, which then disables the controller.
    video->EmitFailed(std::string(VideoAdController::ZONE_ID), "network");
    EXPECT_EQ(Messages(), std::vector<std::string>{StoreText::FAILED}) << "the failure at once";
    EXPECT_TRUE(controller->enabled()) << "the controller stays enabled";
    EXPECT_TRUE(controller->failedAction) << "the failure stays stored";
    video->EmitFinishedAd(VideoAdController::ZONE_ID, 3, true, "");
    h.Step(1);
    EXPECT_EQ(Messages(), (std::vector<std::string>{StoreText::FAILED, StoreText::FAILED}));
    EXPECT_EQ(Tickets(), 0);
    EXPECT_FALSE(controller->enabled());
}

TEST_F(VideoAdTest, BothFlagsSetBeforeOneFrameEndTheOfferOnce) {
    video->holdPlayback = true;
    OfferAndConfirm();
    // No frame runs between these two notifications, so the controller meets both flags at once.
    // The completed video is taken first and the failed flag is dropped with it; left up, it could
    // add a failure dialog after the reward.
    video->EmitFinishedAd(VideoAdController::ZONE_ID, 15, false, "");
    video->EmitFinishedAd(VideoAdController::ZONE_ID, 2, true, "");
    ASSERT_TRUE(controller->completeEventFlag && controller->failedEventFlag) << "both flags up";
    h.Step(3);
    EXPECT_EQ(Tickets(), 1) << "the watched video's ticket";
    EXPECT_EQ(Messages(), std::vector<std::string>{StoreText::GRANTED}) << "no failure after the reward";
    EXPECT_FALSE(controller->failedEventFlag);
    EXPECT_FALSE(controller->enabled());
    EXPECT_TRUE(MusicPlaying());
}

TEST_F(VideoAdTest, AFinishHeardWithoutAnOfferGrantsNothingLater) {
    // A finish arrives while no offer waits (the controller is disabled and nothing is stored).
    video->EmitFinishedAd(VideoAdController::ZONE_ID, 15, false, "");
    h.Step(2);
    video->SetOutcome(Outcome::Skipped);
    video->holdPlayback = true;
    OfferAndConfirm();
    // The video is still held here, so a ticket in these two frames could only come from the
    // earlier finish, acted on now that the offer has enabled the controller.
    h.Step(2);
    EXPECT_EQ(Tickets(), 0) << "the old finish is not this offer's";
    video->PlayOut();
    h.Step(2);
    EXPECT_EQ(Tickets(), 0);
    EXPECT_EQ(Messages(), std::vector<std::string>{StoreText::FAILED});
}

TEST_F(VideoAdTest, ANewOfferReplacesTheStoredCallbacks) {
    video->holdPlayback = true;
    int firstSuccess = 0, secondSuccess = 0, failures = 0;
    // These calls bypass the offer dialog, whose confirmation otherwise enables the controller.
    controller->SetEnabled(true);
    controller->AdsStart([&] { ++firstSuccess; }, [&] { ++failures; });
    ASSERT_TRUE(video->showing());
    // This call stores its callbacks although no second video can start. The first video's finish
    // therefore counts for the second caller: firstSuccess stays 0 and secondSuccess becomes 1.
    controller->AdsStart([&] { ++secondSuccess; }, [&] { ++failures; });
    EXPECT_EQ(failures, 1) << "no second video while one shows: the new offer fails at once";
    video->PlayOut();
    h.Step(1);
    EXPECT_EQ(firstSuccess, 0) << "the replaced callbacks never run";
    EXPECT_EQ(secondSuccess, 1) << "the finish reaches the stored callback";
}

TEST_F(VideoAdTest, PrepareAdsStartsTheServiceAgain) {
    // The boot has already started the service once, so this makes the count 2.
    controller->PrepareAds();
    EXPECT_EQ(video->startCount(), 2);
    EXPECT_EQ(video->volume(), 1.0f) << "nothing shown yet";
    // The volume is set before the offer because it reaches the service only when a video is
    // shown; until then the service keeps 1.0.
    sound->setSeVolume(0.4f);
    OfferAndConfirm();
    EXPECT_NEAR(video->volume(), sound->seVolume(), 1e-6) << "the video sounds at the effect volume";
}

TEST_F(VideoAdTest, TheControllerLeavesTheServiceWhenDestroyed) {
    // The controller has to unsubscribe as it goes, or the service would notify a dead object. The
    // fixture's pointer must not be used after this.
    platform::Destroy(controller);
    h.Step(1);
    EXPECT_EQ(video->listenerCount(), 0u);
    video->EmitFinishedAd(VideoAdController::ZONE_ID, 15, false, "");  // reaches nobody
    h.Step(1);
    EXPECT_EQ(Tickets(), 0);
}

}  // namespace
