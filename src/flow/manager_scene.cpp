/*
 * Builds the resident scene and opens the first content scene beside it. SetFirstContentScene and
 * AddResidentComponents write to the engine's ResidentSetup, and the scene builder reads it when
 * "ManagerScene" is built, so both have to be called before then. The ManagerScene component then
 * loads the chosen scene in Awake and makes it the active one in Start.
 */
#include "flow/manager_scene.h"

#include "flow/save_notice.h"
#include "flow/scene_change_manager.h"
#include "platform/log.h"
#include "platform/ui.h"
#include "sound/sound_manager.h"
#include "tables/heroines.h"

void SetFirstContentScene(platform::Engine& engine, const std::string& name) {
    // An empty name, which is StartGame's default, means the logo.
    engine.Service<ResidentSetup>().firstSceneName = name.empty() ? "Logo" : name;
}

void AddResidentComponents(platform::Engine& engine, std::function<void(platform::GameObject& manager)> add) {
    engine.Service<ResidentSetup>().addToManager.push_back(std::move(add));
}

void ManagerScene::Awake() {
    platform::Engine& engine = gameObject()->engine();
    if (engine.LoadSceneAdditive(firstSceneName) == nullptr)
        platform::Log("ManagerScene: the first scene '" + firstSceneName + "' does not exist");
}

void ManagerScene::Start() {
    platform::Engine& engine = gameObject()->engine();
    // A name that was not found or a scene not yet loaded leaves the active scene as it is.
    if (platform::Scene* first = engine.GetSceneByName(firstSceneName); first != nullptr && first->isLoaded())
        engine.SetActiveScene(first);
}

void RegisterManagerScene(platform::Engine& engine) {
    engine.RegisterScene("ManagerScene", [](platform::Scene&) {
        platform::Engine& e = platform::Game();
        // The cover, above every other canvas.
        platform::GameObject* canvasObj = e.CreateObject("ManagerCanvas");
        canvasObj->rect.anchorMin = {0, 0};
        canvasObj->rect.anchorMax = {1, 1};
        canvasObj->rect.sizeDelta = {0, 0};
        canvasObj->AddComponent<platform::Canvas>()->sortingOrder = 1000;
        platform::GameObject* screenObj = e.CreateObject("Screen", canvasObj);
        screenObj->rect.anchorMin = {0, 0};
        screenObj->rect.anchorMax = {1, 1};
        screenObj->rect.sizeDelta = {0, 0};
        auto* screen = screenObj->AddComponent<platform::Image>();
        // Starts fully transparent and takes no touches, so the cover does not block the scenes
        // below it until a change uses it.
        screen->color = platform::Color(0, 0, 0, 0);
        screen->raycastTarget = false;

        platform::GameObject* manager = e.CreateObject("Manager");
        auto* change = manager->AddComponent<SceneChangeManager>();
        change->screen = screen;
        change->waitTime = 2.5f;
        change->animationTime = 0.5f;
        // Sound: the music and voice groups, one voice colour per heroine number (0 unused), and
        // the chain-and-clear pairs offered after the first.
        platform::AudioMixer mixer = e.audioMixer();
        auto* sound = manager->AddComponent<SoundManager>();
        sound->musicAudioMixer = mixer.AddGroup("Music");
        sound->voiceAudioMixer = mixer.AddGroup("Voice");
        std::vector<std::pair<std::string, platform::AudioGroupParams>> voiceColours = {
            {"VoiceDefault", {1.0f, 0.0f}}};
        for (const Heroine& h : HeroineTable::Shipped().all())
            voiceColours.push_back({h.voiceSnapshot, {h.voiceVolume, h.voiceCutoff}});
        // Snapshots are appended in this order, default first, so the heroine table has to stay in
        // number order for a heroine's number to be her index.
        for (const auto& [name, colour] : voiceColours) {
            platform::AudioMixerSnapshot snapshot = mixer.AddSnapshot(name);
            snapshot.Set(sound->voiceAudioMixer, colour);
            sound->charaxterVoiceMixerSnapshots.push_back(snapshot);
        }
        sound->playPuzzleSESettings = {{"chain-pop1", "clear-pop1"}, {"chain-harp1", "clear-harp1"}};
        const ResidentSetup& setup = e.Service<ResidentSetup>();
        // Runs after the scene-change and sound managers are set up, so an added component can
        // find both.
        for (const auto& add : setup.addToManager) add(*manager);
        manager->AddComponent<SaveNotice>()->soundManager = sound;
        // The name is assigned after AddComponent returns, so Awake must not run inside that call,
        // or it would open the default scene.
        manager->AddComponent<ManagerScene>()->firstSceneName = setup.firstSceneName;
    });
}
