#pragma once
// Moves from one content scene to the next behind a full-screen black cover that fades or wipes
// out and in. At every change it tells its subscribers that a change started (the server client
// uploads the saved record then).
#include <functional>
#include <string>
#include <vector>

#include "platform/object.h"
#include "platform/routine.h"
#include "platform/ui.h"
#include "tables/const.h"

/// How a cover of that kind fills the screen (wipes sideways, downwards or around a corner).
platform::FillMethod FillMethodFor(Const::SCENE_CHANGE kind);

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
    /// asked for it. A scene that does not exist is refused at once: nothing changes, the wipes set
    /// for this change are dropped, the log names the scene, and the handle is empty (false), so
    /// the caller can take back what it did for the change.
    platform::RoutineHandle ChangeScene(const std::string& nextSceneName);

    /// `hook` runs each time a change has covered the screen and is about to swap the scenes
    /// (the layers above the shell subscribe here; the shell knows nothing of them).
    void AddChangeStartedHook(std::function<void()> hook) { changeStartedHooks_.push_back(std::move(hook)); }
    /// Number of changes that reached the swap (each one ran the hooks once).
    int changeStartedCount() const { return changeStartedCount_; }

  private:
    void NotifyChangeStarted();
    void RefuseChange(const std::string& nextSceneName);
    void SetupWipe(Const::SCENE_CHANGE kind);
    /// Sets how much the cover covers (alpha of the plain fade, or the wipe's fill).
    void SetCover(Const::SCENE_CHANGE kind, float amount);
    /// One fade or wipe, a step per frame; `completed` says whether it reached its end.
    platform::Routine RunFade(Const::SCENE_CHANGE kind, bool covering, bool* completed);
    std::vector<std::function<void()>> changeStartedHooks_;
    int changeStartedCount_ = 0;
    int changeSerial_ = 0;
};
