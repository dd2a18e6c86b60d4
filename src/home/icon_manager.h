#pragma once
// The icon list "Common/Dialog/IconDialog": every icon of the icon table as a button (owned ones in
// colour, the others as dark silhouettes, the equipped one framed), the equipped icon with its
// ability, and the icon draw for 10 tickets with its bonuses, its six-second animation and its
// result dialogs. The odds of the draw are one table (IconGachaOdds) that both the draw and the
// probabilities document "ReadMe/Wariai" are made from.
#include <array>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/animation.h"
#include "platform/engine.h"
#include "platform/object.h"
#include "platform/random.h"
#include "platform/resources.h"
#include "platform/routine.h"
#include "platform/ui.h"
#include "tables/icon_setting.h"

class SoundManager;

/// The odds of one draw. Two rolls decide it: g from 0 to 99 (the rarity) and o from 0 to 999 (the
/// bonus); both bounds included.
namespace IconGachaOdds {
inline constexpr int GACHA_COST = 10;
inline constexpr int RARITY_ROLL_MAX = 99;
/// g below this: a rare icon.
inline constexpr int RARE_BELOW = 5;
inline constexpr int BONUS_ROLL_MAX = 999;
/// o from 0 to this: an icon of the drawn rarity not yet owned (effect 0).
inline constexpr int NOGET_BONUS_LAST = 9;
/// o up to this: a rare icon (effect 1).
inline constexpr int RARE_BONUS_LAST = 19;
/// o up to this: TICKET_BONUS_UNIT x (2 to 4) tickets (effect 2).
inline constexpr int TICKET_BONUS_LAST = 29;
/// o up to this: the top bonus, a rare icon not yet owned and TOP_BONUS_UNIT x (2 or 3) tickets
/// (effects 0, 1 and 2).
inline constexpr int TOP_BONUS_LAST = 34;
inline constexpr int TICKET_BONUS_UNIT = 5;
inline constexpr int TICKET_BONUS_MIN = 2, TICKET_BONUS_MAX = 4;
inline constexpr int TOP_BONUS_UNIT = 50;
inline constexpr int TOP_BONUS_MIN = 2, TOP_BONUS_MAX = 3;

/// Chances of one ordinary draw, in parts of 1, that follow from the rolls.
double RareChance();
double NoGetBonusChance();
double RareBonusChance();
double TicketBonusChance();
double TopBonusChance();
/// The chance that an ordinary draw gives a rare icon (the rarity roll and the bonuses together).
double RareIconChance();
}  // namespace IconGachaOdds

/// What one draw gives, decided before anything changes.
struct IconGachaRoll {
    /// The icon drawn; -1 when the table has no icon the draw can give.
    int pick = -1;
    bool rare = false;
    /// Tickets of the bonuses.
    int bonus = 0;
    /// The extra effects shown: 0 unowned-icon bonus, 1 rare-icon bonus, 2 ticket bonus.
    std::array<bool, 3> effects{};
    /// The icon was owned before the draw.
    bool alreadyOwned = false;
};

/// Whether the record's icon map owns icon `id`: listed and true (an entry of false is not owned).
bool IsIconOwned(const std::map<int32_t, bool>& owned, int id);
/// The draw candidates: ids whose getText is empty and whose rarity is `realityFlag`, in id order;
/// with `nogetFlag` only ids not owned, unless none is left, then all of them.
std::vector<int> GetGachaIcons(const IconSetting& table, const std::map<int32_t, bool>& owned,
                               bool realityFlag, bool nogetFlag);
/// Rolls one draw with `random`; `all` adds the top bonus once more (the event-reward draw).
/// Changes nothing.
IconGachaRoll RollIconGacha(const IconSetting& table, const std::map<int32_t, bool>& owned, bool all,
                            platform::RandomSource& random);
/// The text of the probabilities document, made from the table and IconGachaOdds.
std::string WariaiText(const IconSetting& table);

class IconManager : public platform::Component {
  public:
    static constexpr const char* GACHA_TEXT = "　[アイコンゲット]で入手可能";

    platform::Template iconButton;
    IconSetting icons;
    std::vector<platform::Ref<platform::Image>> frameButtons;
    std::vector<platform::Ref<platform::Image>> iconButtons;
    platform::Ref<platform::GameObject> scrollParetObject;
    platform::Ref<platform::Image> myselfIconImage;
    platform::Ref<SoundManager> soundManager;
    platform::Ref<platform::GameObject> gachaAnime;
    std::array<platform::Ref<platform::GameObject>, 3> gachaOtherEffectAnime;
    platform::Ref<platform::Image> gachaAnimeIconImage;
    platform::Ref<platform::GameObject> enableGachaButton, disableGachaButton;
    platform::Sprite chiketImage;

    // The layout's own parts.
    /// Opening and closing, as every dialog.
    platform::Ref<platform::Animator> animator;
    platform::Ref<platform::Text> myselfIconName;
    platform::Ref<platform::Text> myselfIconAbility;
    platform::Ref<platform::Text> ticketText;
    platform::Ref<platform::Animator> gachaAnimator;
    /// Size of a list cell in canvas units.
    float cellSize = 54;
    /// Runs when the list is closed (the home screen refreshes what the equipped icon changes).
    std::function<void()> onClose;

    /// Hands over the sound manager and the close callback, and builds the list.
    void SetInitialize(SoundManager* manager, std::function<void()> closeAction = {});
    void SettingIcons();
    /// Owns the first icons of the table and icon 53 again, and saves.
    void firstGetIcons();
    void updateIconStatus();
    void SelectIconDrow();
    std::vector<int> getGachaIcons(bool realityFlag, bool nogetFlag) const;
    void OnTapIcon(platform::GameObject* icon);
    void OnTapIconGachaButton();
    /// The draw; `all` is the event-reward draw (the top bonus once more, tickets taken unchecked).
    platform::Routine IconGacha(bool all);
    /// Starts IconGacha on this component.
    void StartGacha(bool all);
    void OnTapHoureiButton();
    void OnTapReturnButton();

    /// True from the draw's start to its result dialog.
    bool drawing() const { return drawing_; }

    void Awake() override;
    void Start() override;

  private:
    void PlaySe(const char* name);
    class DialogSetting* NewDialog();
    void ShowBonus(int bonus);
    bool built_ = false;
    bool drawing_ = false;
    bool closing_ = false;
};

/// Opens "Common/Dialog/IconDialog" over the current scene (the home screen's icon button);
/// `onClose` runs when the player leaves it. Null when the template is missing.
IconManager* OpenIconDialog(SoundManager* sound, std::function<void()> onClose = {});
/// The event-reward draw of a won event: opens the list and starts the draw with the top bonus
/// (a rare icon not yet owned, 100 or 150 tickets more).
IconManager* StartEventRewardDraw(SoundManager* sound, std::function<void()> onClose = {});

/// Owns the first icons of the game's table and icon 53 again, and saves.
void RestoreFirstIcons();

/// On the resident object: restores the first icons each time a home scene ("CharacterSelect")
/// starts, so a record restored from a backup that lacks them gets them back.
class FirstIconsAtHomeStart : public platform::Component {
  public:
    std::string homeSceneName = "CharacterSelect";
    /// Home starts seen so far.
    int restoredCount = 0;
    void Update() override;
    /// Puts one on "Manager" (for AddResidentComponents).
    static void AddToManager(platform::GameObject& manager);

  private:
    const platform::Scene* seen_ = nullptr;
};

/// Registers "Common/Dialog/IconDialog", its button template "Common/Dialog/IconButton" and the
/// development scene "IconGallery" (the list alone over the home background).
void RegisterIconDialog(platform::Engine& engine);
