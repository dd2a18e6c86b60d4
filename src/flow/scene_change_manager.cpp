#include "flow/scene_change_manager.h"

#include <algorithm>

#include "platform/engine.h"
#include "platform/log.h"
#include "platform/random.h"

using platform::Routine;

platform::FillMethod FillMethodFor(Const::SCENE_CHANGE kind) {
    switch (kind) {
        case Const::SCENE_CHANGE::HORIZON:
            return platform::FillMethod::Horizontal;
        case Const::SCENE_CHANGE::VERTICAL:
            return platform::FillMethod::Vertical;
        case Const::SCENE_CHANGE::RADIAL90:
            return platform::FillMethod::Radial90;
        case Const::SCENE_CHANGE::RADIAL180:
            return platform::FillMethod::Radial180;
        default:
            return platform::FillMethod::Radial360;
    }
}

platform::RoutineHandle SceneChangeManager::ChangeScene(const std::string& nextSceneName) {
    if (!gameObject()->engine().HasScene(nextSceneName)) {
        RefuseChange(nextSceneName);
        return {};
    }
    return StartRoutine(inheritManager(nextSceneName));
}

void SceneChangeManager::RefuseChange(const std::string& nextSceneName) {
    // NOTE: a scene that does not exist would leave the player on a black screen with nothing
    // loaded. The change is refused before it covers anything, and the wipes its caller asked for
    // are dropped, so the next change that works uses its own.
    platform::Log("Scene change refused: no scene named '" + nextSceneName + "'");
    feedOutChange = Const::SCENE_CHANGE::FEED;
    feedInChange = Const::SCENE_CHANGE::FEED;
}

Routine SceneChangeManager::inheritManager(std::string nextSceneName) {
    co_await inheritManagerOrigin(nextSceneName);
}

Routine SceneChangeManager::LogoToTitle(std::string nextSceneName) {
    co_await platform::Seconds(waitTime - animationTime);
    if (feedingFlag || changeFlag) co_return;
    co_await inheritManagerOrigin(nextSceneName);
}

Routine SceneChangeManager::inheritManagerOrigin(std::string nextSceneName) {
    platform::Engine& engine = gameObject()->engine();
    if (!engine.HasScene(nextSceneName)) {
        RefuseChange(nextSceneName);
        co_return;
    }
    co_await BlackFeedOut();
    if (platform::Image* s = screen.get()) s->color = platform::Color(0, 0, 0, 1);
    NotifyChangeStarted();
    changeFlag = true;
    // NOTE: a change that starts while this one swaps scenes supersedes it; without this both
    // would load their scene and two content scenes would stay on screen.
    const int myChange = ++changeSerial_;
    UnloadAllScene();
    co_await platform::NextFrame();
    if (myChange != changeSerial_) co_return;
    engine.LoadSceneAdditive(nextSceneName);
    // NOTE: a scene built in steps (Scene::BuildLater) loads a few frames later than one built in
    // one frame; those frames are taken from the wait under the cover, so that the cover stays on
    // as long as it always did.
    double beyondOneFrame = 0;
    int frames = 0;
    while (true) {
        if (myChange != changeSerial_) co_return;
        platform::Scene* next = engine.GetSceneByName(nextSceneName);
        if (next == nullptr) break;
        if (next->isLoaded()) {
            engine.SetActiveScene(next);
            break;
        }
        co_await platform::NextFrame();
        if (++frames > 1) beyondOneFrame += platform::Time().deltaTime;
    }
    if (const double wait = 0.1 - beyondOneFrame; wait > 0) co_await platform::Seconds(wait);
    changeFlag = false;
    co_await BlackFeedIn();
}

void SceneChangeManager::UnloadAllScene() {
    platform::Engine& engine = gameObject()->engine();
    // Scenes requested but not built yet go too.
    for (platform::Scene* s : engine.AllScenes())
        if (s->name != managerSceneName) engine.UnloadScene(s);
}

namespace {
// NOTE: the wipe's starting edge is looks only: it draws from its own source, so that a change of
// scene leaves the game's random source (and so a play's board, from its seed) as it was.
// One source per running game (a service of its engine).
struct WipeRandomSource {
    platform::RandomSource source{0x5EED};
};

platform::RandomSource& WipeRandom() {
    return platform::Game().Service<WipeRandomSource>().source;
}
}  // namespace

void SceneChangeManager::SetupWipe(Const::SCENE_CHANGE kind) {
    platform::Image* s = screen.get();
    if (s == nullptr) return;
    if (kind == Const::SCENE_CHANGE::FEED) {
        s->type = platform::ImageType::Simple;
        return;
    }
    s->type = platform::ImageType::Filled;
    s->fillMethod = FillMethodFor(kind);
    s->color = platform::Color(0, 0, 0, 1);
    // HORIZON and VERTICAL draw over one value only, so they always start from the first edge.
    bool radial = kind == Const::SCENE_CHANGE::RADIAL90 || kind == Const::SCENE_CHANGE::RADIAL180 ||
                  kind == Const::SCENE_CHANGE::RADIAL360;
    s->fillOrigin = WipeRandom().RangeInt(0, radial ? 3 : 1);
}

void SceneChangeManager::SetCover(Const::SCENE_CHANGE kind, float amount) {
    platform::Image* s = screen.get();
    if (s == nullptr) return;
    if (kind == Const::SCENE_CHANGE::FEED)
        s->color = platform::Color(0, 0, 0, amount);
    else
        s->fillAmount = amount;
}

Routine SceneChangeManager::RunFade(Const::SCENE_CHANGE kind, bool covering, bool* completed) {
    *completed = false;
    const float T = animationTime;
    float t = 0;
    while (true) {
        // A fade that finds a swap in progress stops at once, short of its final state.
        if (t < T && changeFlag) {
            changeFlag = false;
            co_return;
        }
        t += platform::Time().deltaTime;
        float covered = T > 0 ? std::min(1.0f, t / T) : 1.0f;
        SetCover(kind, covering ? covered : 1.0f - covered);
        if (t >= T) break;
        co_await platform::NextFrame();
    }
    SetCover(kind, covering ? 1.0f : 0.0f);
    *completed = true;
}

Routine SceneChangeManager::BlackFeedOut() {
    feedingFlag = true;
    const Const::SCENE_CHANGE kind = feedOutChange;
    if (platform::Image* s = screen.get()) {
        s->raycastTarget = true;
        s->gameObject()->SetActive(true);
    }
    SetupWipe(kind);
    bool completed = false;
    co_await RunFade(kind, true, &completed);
    feedingFlag = false;
    if (completed) feedOutChange = Const::SCENE_CHANGE::FEED;
}

Routine SceneChangeManager::BlackFeedIn() {
    const Const::SCENE_CHANGE kind = feedInChange;
    SetupWipe(kind);
    bool completed = false;
    co_await RunFade(kind, false, &completed);
    if (!completed) co_return;
    if (platform::Image* s = screen.get()) s->raycastTarget = false;
    feedInChange = Const::SCENE_CHANGE::FEED;
}

void SceneChangeManager::NotifyChangeStarted() {
    ++changeStartedCount_;
    // The hooks neither hold up the change nor report to it (the upload runs in the background).
    for (const auto& hook : changeStartedHooks_) hook();
}
