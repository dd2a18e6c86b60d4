#pragma once
// Daily missions: the day's three missions of the saved record and the home screen's mission
// window that shows them and pays their rewards. SetValue is the one entry point through which
// the play reports progress.
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/animation.h"
#include "platform/object.h"
#include "platform/resources.h"
#include "platform/ui.h"
#include "sound/sound_manager.h"
#include "tables/daily_missions.h"

class DailyControl : public platform::Component {
  public:
    /// Number of mission ids (1 to 22; 0 is no mission).
    static constexpr int MISSION_KINDS = DailyMissionTable::MISSION_KINDS;

    std::array<platform::Ref<platform::Text>, 3> missionTitleText;
    /// Progress texts.
    std::array<platform::Ref<platform::Text>, 3> missionDiscriptionText;
    std::array<platform::Ref<platform::Slider>, 3> missionClearRate;
    std::array<platform::Ref<platform::Button>, 3> missionButton;
    /// The "cleared" marks.
    std::array<platform::Ref<platform::GameObject>, 3> missionClearImage;
    std::array<platform::Ref<platform::Image>, 3> iconImageObject;
    /// Pictures by mission id (index 0 included), from the mission table.
    std::vector<platform::Sprite> iconSprites;
    platform::Sprite ticketImage;
    /// The window's open/close animation: the trigger "trigger" opens a closed window and closes an
    /// open one.
    platform::Ref<platform::Animator> animator;
    /// NOTE: the home screen hands over its sound manager here (the window lives in the shell,
    /// below the home screen, so it keeps the manager rather than the home screen itself).
    platform::Ref<SoundManager> soundManager;
    /// Runs after a reward changed the tickets (the home screen redraws its ticket count).
    std::function<void()> onTicketChanged;
    /// Whether the rows show the saved record's missions when the window starts.
    bool showSavedOnStart = true;
    /// Mission id to its text.
    std::map<int, std::string> missionOrder;

    /// Adds `value` to the progress of each of the three missions whose id is `index` and whose
    /// reward has not been taken. Progress keeps growing past the target. Does not save.
    static void SetValue(int index, int value);
    /// The text of a mission id; empty for an id without one.
    static const std::string& MissionText(int id);
    /// The progress text of a mission: "progress / target", "達成！" once reached, empty for an
    /// empty slot.
    static std::string ProgressText(const std::array<std::int32_t, 4>& mission);

    /// Shows mission `Mission` in row `index` (0 to 2).
    void SetMission(int index, const std::array<std::int32_t, 4>& Mission);
    /// Shows the three missions of the saved record.
    void ShowAll();
    /// The window's tab: opens or closes the window.
    void OnTapDispDailyWindow();
    /// The reward button of row `index` (0 to 2): one ticket, once.
    void OnTapGetButton(int index);

    /// Whether the window is open or opening.
    bool isOpen() const { return open_; }

    void Awake() override;
    void Start() override;
    void Update() override;

  private:
    /// Shrinks the window (and its slides) to fit a screen narrower than it.
    void FitToScreen();
    bool open_ = false;
    float fitScale_ = 0;
};

/// Builds the mission window under `parent` (the home screen's canvas): a drawer on the left edge
/// with its tab; closed at first.
platform::GameObject* MakeDailyWindow(platform::GameObject* parent);
