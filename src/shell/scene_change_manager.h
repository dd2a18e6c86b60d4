#pragma once
// Moves from one content scene to the next behind a full-screen black cover that fades or wipes
// out and in, and starts a backup upload of the saved record at every change.
#include <string>

#include "platform/object.h"
#include "platform/routine.h"
#include "platform/ui.h"
#include "shell/const.h"

class SceneChangeManager : public platform::Component {
  public:
    std::string managerSceneName = "ManagerScene";
    platform::Ref<platform::Image> screen;  // the cover
    float waitTime = 2.5f;                  // logo time
    float animationTime = 0.5f;             // one fade or wipe
    bool changeFlag = false;
    bool feedingFlag = false;
    Const::SCENE_CHANGE feedOutChange = Const::SCENE_CHANGE::FEED;
    Const::SCENE_CHANGE feedInChange = Const::SCENE_CHANGE::FEED;

    /// The scene change every other part of the game uses.
    platform::Routine inheritManager(std::string nextSceneName);
    platform::Routine inheritManagerOrigin(std::string nextSceneName);
    platform::Routine LogoToTitle(std::string nextSceneName);
    platform::Routine BlackFeedOut();
    platform::Routine BlackFeedIn();
    void UnloadAllScene();
    bool checkFeeding() const { return !feedingFlag && !changeFlag; }

    /// Starts inheritManager on this (resident) component, so the change outlives the scene that
    /// asked for it.
    platform::RoutineHandle ChangeScene(const std::string& nextSceneName);

    /// Number of backup uploads started by scene changes (for the logs and tests).
    int uploadCount() const { return uploadCount_; }

  private:
    void StartBackupUpload();
    void SetupWipe(Const::SCENE_CHANGE kind);
    /// Sets how much the cover covers (alpha of the plain fade, or the wipe's fill).
    void SetCover(Const::SCENE_CHANGE kind, float amount);
    /// One fade or wipe, a step per frame; `completed` says whether it reached its end.
    platform::Routine RunFade(Const::SCENE_CHANGE kind, bool covering, bool* completed);
    int uploadCount_ = 0;
    int changeSerial_ = 0;
};
