#pragma once
// The story player, as far as a play beside a story uses it.
// NOTE: the scenario player comes with the story feature; here are the values and calls the
// play uses, which do nothing more yet.
#include "platform/object.h"

class AdventureMainManager : public platform::Component {
  public:
    bool puzzleEvent = false;
    bool puzzleFinish = false;
    void StopAdventureEvent() { running_ = false; }
    void StartAdventureEvent() { running_ = true; }
    bool running() const { return running_; }

  private:
    bool running_ = true;
};
