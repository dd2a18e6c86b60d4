/*
 * Runs the ticket offer as a chain of callbacks: the question, then the video, then one of two
 * outcomes. OfferTicketVideo returns once the question is open, and the rest runs from the
 * player's answer and the controller's report. Each outcome plays its sound, opens its notice and
 * restarts the music that the yes answer stopped.
 */
#include "store/ticket_video_offer.h"

#include <cstdint>
#include <limits>

#include "platform/engine.h"
#include "platform/log.h"
#include "record/save_data.h"
#include "store/store_texts.h"
#include "ui/dialog_setting.h"

using platform::Ref;

DialogSetting* OpenStoreDialog(SoundManager* soundManager) {
    platform::GameObject* o = platform::Game().Instantiate("Common/Dialog/BasicDialog");
    if (o == nullptr) return nullptr;
    auto* d = o->GetComponent<DialogSetting>();
    if (d != nullptr) d->SetInitialize(soundManager);
    return d;
}

namespace {
void Play(const Ref<SoundManager>& sound, const char* name) {
    if (SoundManager* s = sound.get()) s->PlaySeByName(name, 1.0f);
}
}  // namespace

void OfferTicketVideo(VideoAdController* videoAdController, SoundManager* soundManager,
                      const platform::Sprite& ticketSprite, std::function<void()> onTicketGranted) {
    // The answer comes later, so the callbacks keep Refs and look the objects up again when they
    // run.
    Ref<SoundManager> sound(soundManager);
    Ref<VideoAdController> video(videoAdController);
    const platform::Sprite ticket =
        ticketSprite ? ticketSprite : platform::Resources::LoadSprite("Art/UI/Icon_Ticket");
    Play(sound, StoreSound::OPEN);
    DialogSetting* ask = OpenStoreDialog(soundManager);
    if (ask == nullptr) return;
    auto yes = [sound, video, ticket, onTicketGranted] {
        if (SoundManager* s = sound.get()) s->StopBGMAd();
        auto success = [sound, ticket, onTicketGranted] {
            Play(sound, StoreSound::GRANTED);
            SaveData& record = SaveData::Instance();
            // At the largest 32-bit value the count stays put instead of overflowing.
            if (record.ticketCount < std::numeric_limits<std::int32_t>::max()) record.ticketCount += 1;
            record.Save();
            if (DialogSetting* d = OpenStoreDialog(sound.get()))
                d->SetCloseDialog(StoreText::NOTICE_TITLE, StoreText::GRANTED, {}, ticket);
            if (SoundManager* s = sound.get()) s->StartBGMAd();
            if (onTicketGranted) onTicketGranted();
        };
        auto failure = [sound] {
            Play(sound, StoreSound::FAILED);
            if (DialogSetting* d = OpenStoreDialog(sound.get()))
                d->SetCloseDialog(StoreText::NOTICE_TITLE, StoreText::FAILED, {});
            if (SoundManager* s = sound.get()) s->StartBGMAd();
        };
        VideoAdController* v = video.get();
        if (v == nullptr) {
            // No controller (a scene opened without the resident one): the offer fails as when
            // there is no video.
            platform::Log("VideoAd: no VideoAdController on \"Manager\"");
            failure();
            return;
        }
        // The controller disables itself in Awake and when its Update delivers an outcome. That
        // Update is what reports a finished video, so it has to be enabled again before the video
        // starts.
        v->SetEnabled(true);
        v->AdsStart(success, failure);
    };
    // No has an empty action: the music is still playing, as only yes stops it.
    ask->SetYesNoDialog(StoreText::NOTICE_TITLE, StoreText::OFFER, yes, {});
}
