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

/// The daily missions' ids, as the saved record keeps them (never renumber).
namespace DailyMissionId {
/// Reported for a chain row that is no mission's kind; no mission has it.
inline constexpr int NONE = 0;
/// Pieces of one kind cleared in a chain: the twelve coloured kinds, motif by motif (Flower,
/// Heart, Ribbon, Pencil), each Blue, Green, Red.
inline constexpr int FIRST_PIECE_KIND = 1;
inline constexpr int LAST_PIECE_KIND = 12;
inline constexpr int WILDCARD = 13;
/// Pieces cleared in a play, counted at its end.
inline constexpr int CLEARED_PIECES = 14;
inline constexpr int BOMB_USED = 15;
/// The cumulative score with heroine 1, 2 or 3 (ids 16 to 18).
inline constexpr int RUPINA_SCORE = 16;
inline constexpr int NERIKA_SCORE = 17;
inline constexpr int YUNON_SCORE = 18;
inline constexpr int BLOCKER_CLEARED = 19;
inline constexpr int HAPPENING = 20;
inline constexpr int PLAY_STARTED = 21;
inline constexpr int GAUGE_FILLED = 22;
/// The id of the score mission of heroine h (1 to 3), NONE for any other number.
constexpr int HeroineScore(int h) {
    return h >= 1 && h <= 3 ? RUPINA_SCORE + h - 1 : NONE;
}
}  // namespace DailyMissionId

class DailyControl : public platform::Component {
  public:
    /// Number of mission ids (1 to 22; 0 is no mission).
    static constexpr int MISSION_KINDS = 23;

    std::array<platform::Ref<platform::Text>, 3> missionTitleText;
    /// Progress texts.
    std::array<platform::Ref<platform::Text>, 3> missionDiscriptionText;
    std::array<platform::Ref<platform::Slider>, 3> missionClearRate;
    std::array<platform::Ref<platform::Button>, 3> missionButton;
    /// The "cleared" marks.
    std::array<platform::Ref<platform::GameObject>, 3> missionClearImage;
    std::array<platform::Ref<platform::Image>, 3> iconImageObject;
    /// Pictures by mission id (index 0 included).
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
    /// The progress text of a mission: "progress / target", or "達成！" once reached.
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
