#pragma once
// The offer of a rewarded video for one ticket: the home screen's video button runs it (and so do
// the shop's video button and the preparation dialog, through the home screen).
#include <functional>

#include "platform/resources.h"
#include "sound/sound_manager.h"
#include "store/video_ad_controller.h"

class DialogSetting;

/// Asks "動画広告を閲覧し、チケットを1枚入手しますか？". No: nothing changes. Yes: the music stops, the video
/// shows; watched to the end, one ticket is added to the saved record (saved at once), the player
/// is told with `ticketSprite` (the ticket picture when empty) and `onTicketGranted` runs (an open
/// preparation dialog updates its figures); skipped, failed or without a video, no ticket and a
/// failure notice. The music resumes in every case.
void OfferTicketVideo(VideoAdController* videoAdController, SoundManager* soundManager,
                      const platform::Sprite& ticketSprite = {}, std::function<void()> onTicketGranted = {});

/// A BasicDialog ready for one mode (SetInitialize done), or nullptr when the template is missing.
DialogSetting* OpenStoreDialog(SoundManager* soundManager);
