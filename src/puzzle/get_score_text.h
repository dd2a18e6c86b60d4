#pragma once
// The score pop-up of a clear: "+" and the clear's points, rising over the pieces for 3 seconds.
#include "platform/object.h"

class GetScoreText : public platform::Component {
  public:
    void Start() override;
    void Update() override;

  private:
    platform::Routine DestroyLater();
};
