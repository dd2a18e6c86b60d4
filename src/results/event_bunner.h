#pragma once
// The server event's banner on the home screen: fetched once per home start, it shows the event's
// picture, name and state (announced, running, ended), stores the current event for the play's
// report, opens the event dialog, and collects the reward once the event has ended.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/object.h"
#include "platform/ui.h"
#include "protocol/server_records.h"
#include "ui/dialog_setting.h"
#include "ui/event_data.h"
#include "ui/ui_factory.h"

class SoundManager;

class EventBunner : public platform::Component {
  public:
    platform::Ref<SoundManager> soundManager;
    /// The banner pictures; an event's icon_id picks one (0: one at random).
    std::vector<platform::Sprite> eventicons;
    platform::Ref<platform::Text> eventTitle;
    platform::Ref<platform::Text> eventStatus;
    /// The cover shown once the event has ended.
    platform::Ref<platform::GameObject> endObject;
    platform::Ref<platform::GameObject> eventBunnerObject;
    platform::Ref<platform::Image> bunnerImage;
    EventData eventData;
    /// The icon draw of a won event (kinds 4 and 5), set by the home screen: it starts the draw
    /// that always gives an icon not yet owned.
    std::function<void()> iconGacha;

    /// Keeps the sound manager and fetches the event.
    void SetManager(SoundManager* sound);
    void GetEvent();
    void OnTapEventButton();
    /// The event dialog's reward button.
    void getReword();

    /// The event dialog open now, or null.
    DialogSetting* eventDialog() const { return eventDialog_.get(); }

  private:
    void Received(const std::string& body);
    void Failed();
    void PlaySe(const char* name);
    /// A dialog one drawing layer above the event dialog.
    DialogSetting* DialogAbove();
    void Loading(bool on);
    platform::Ref<DialogSetting> eventDialog_;
    platform::Ref<platform::GameObject> loading_;
};

/// The event of the server's first record, or nothing when a number in it cannot be read.
std::optional<EventData> ReadEventData(const EventDataJson& row);

/// Builds the banner (hidden until a fetch succeeds) under `parent`.
EventBunner* BuildEventBanner(platform::GameObject* parent, const ui::Layout& layout);
