#pragma once
// The whole game's resident scene over an empty content scene, with a scripted rewarded-video
// service chosen before the resident scene opens (as the program chooses its own), and helpers
// that read and tap the open dialogs.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/engine.h"
#include "platform/rewarded_video.h"
#include "record/save_data.h"
#include "sound/sound_manager.h"
#include "store/video_ad_controller.h"
#include "support/harness.h"
#include "ui/dialog_setting.h"

namespace store_test {

class StoreFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        video = std::make_shared<platform::ScriptedRewardedVideo>();
        SetService(video);
        h.engine().RegisterScene("StoreTest", [](platform::Scene&) {
            platform::GameObject* canvas = platform::Game().CreateObject("TestCanvas");
            canvas->rect.anchorMin = {0, 0};
            canvas->rect.anchorMax = {1, 1};
            canvas->rect.sizeDelta = {0, 0};
            canvas->AddComponent<platform::Canvas>();
        });
        h.BootGame("StoreTest");
        ASSERT_TRUE(h.StepUntil(
            [&] {
                platform::Scene* s = h.engine().GetSceneByName("StoreTest");
                return s != nullptr && s->isLoaded();
            },
            10));
        h.engine().SetActiveScene(h.engine().GetSceneByName("StoreTest"));
        sound = SoundManager::Find();
        controller = VideoAdController::Find();
        ASSERT_NE(sound, nullptr) << "the resident sound manager";
        ASSERT_NE(controller, nullptr) << "the resident video controller";
        // The music of the home screen is playing when an offer is made.
        sound->PlayBgmByName("Home");
    }

    /// Services are chosen before the resident scene opens; a test that wants another one
    /// sets it before SetUp's boot (through this hook of a derived fixture).
    virtual void SetService(std::shared_ptr<platform::RewardedVideoService> service) {
        platform::SetRewardedVideoService(h.engine(), std::move(service));
    }

    /// Open dialogs that are not closing, oldest first.
    std::vector<DialogSetting*> Dialogs() {
        std::vector<DialogSetting*> out;
        for (DialogSetting* d : h.engine().FindObjectsOfType<DialogSetting>())
            if (!d->closing()) out.push_back(d);
        return out;
    }
    static std::string Message(DialogSetting* d) {
        if (d->discriptionText && d->discriptionText->gameObject()->activeSelf())
            return d->discriptionText->text;
        if (d->iconImage && d->iconImage->gameObject()->childCount() > 0)
            if (auto* t = d->iconImage->gameObject()->GetChild(0)->GetComponent<platform::Text>())
                return t->text;
        return "";
    }
    /// Messages of the open dialogs, oldest first.
    std::vector<std::string> Messages() {
        std::vector<std::string> out;
        for (DialogSetting* d : Dialogs()) out.push_back(Message(d));
        return out;
    }
    /// Taps a button of the newest open dialog through the pointer, after its opening.
    void TapDialog(const char* button) {
        h.Step(20);
        std::vector<DialogSetting*> open = Dialogs();
        ASSERT_FALSE(open.empty()) << "a dialog is open to tap " << button;
        platform::GameObject* b = open.back()->window->FindChild(button);
        if (b == nullptr && open.back()->yesNoButtonObject)
            b = open.back()->yesNoButtonObject->FindChild(button);
        ASSERT_NE(b, nullptr) << button;
        h.Tap(b);
    }
    int Tickets() { return SaveData::Instance().ticketCount; }
    bool MusicPlaying() { return sound->bgmAudioSource.isPlaying(); }

    test::Harness h;
    std::shared_ptr<platform::ScriptedRewardedVideo> video;
    SoundManager* sound = nullptr;
    VideoAdController* controller = nullptr;
};

}  // namespace store_test
