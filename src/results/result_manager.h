#pragma once
// The result screen of a play, inactive until the play ends.
// NOTE: the tally, rewards and ranking of the result screen come with the result feature; for
// now SetData keeps the play's figures, saves the record (the play's found tickets are in it) and
// the screen shows the score.
#include <cstdint>

#include "platform/object.h"
#include "platform/ui.h"

class SceneChangeManager;
class SendLeaderBoard;
class SoundManager;

class ResultManager : public platform::Component {
  public:
    platform::Ref<platform::Text> scoreText;

    void SetManager(SoundManager* sound, SceneChangeManager* scene, SendLeaderBoard* leaderBoard);
    /// The play's figures; saves the record.
    void SetData(int32_t score, int32_t bomb, int32_t maxChain, int32_t clearPiece);

    int32_t score = 0, bomb = 0, maxChain = 0, clearPiece = 0;
    bool dataSet = false;

  private:
    platform::Ref<SceneChangeManager> sceneManager_;
};
