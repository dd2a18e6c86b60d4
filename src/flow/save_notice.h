#pragma once
// SaveNotice: on the resident object "Manager", tells the player of a problem with the save file
// (it could not be read and was moved aside, or could not be moved aside; the record cannot be
// saved) in a close dialog, one message at a time, whatever content scene is shown. The dialog
// lives in the resident scene, so a scene change does not take it away before it is read.
#include "platform/object.h"

class SoundManager;

class SaveNotice : public platform::Component {
  public:
    platform::Ref<SoundManager> soundManager;

    void Update() override;

  private:
    platform::Ref<platform::GameObject> dialog_;
};
