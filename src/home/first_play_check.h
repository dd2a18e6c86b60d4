#pragma once
// What the player is owed when the home screen has the server clock: once per saved record the
// first-play set-up (tickets, hearts, an account registered with the server, the first missions
// and icons, a welcome and a name), and once per calendar day of server now the bonus tickets and
// the reward for yesterday's ranking place with a new set of daily missions. Everything it decides
// on lives in the saved record and the preferences, so running it again is always safe.
#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "online/server_connection.h"
#include "platform/date_time.h"
#include "platform/object.h"
#include "platform/resources.h"
#include "sound/sound_manager.h"

/// A reward for a place in yesterday's ranking.
struct RankingReword {
    int tickets = 0;
    /// The place's own icon (29 to 31 for places 1 to 3), 0 for none.
    int iconId = 0;
    /// The text after the place in the message.
    std::string text;
};

class FirstPlayCheck : public platform::Component {
  public:
    /// Set by the home screen.
    platform::Ref<SoundManager> soundManager;
    platform::Ref<ServerConnection> serverScript;
    platform::Sprite ticketImage;
    /// Server now (device time plus the home screen's clock offset); the device time when unset.
    std::function<platform::DateTime()> serverNow;
    /// After tickets changed, and after the name dialog stored a name.
    std::function<void()> onTicketChanged;
    std::function<void(const std::string&)> onNameChanged;
    /// Marks the icons every player owns (the icon list's own); without it the table is read here.
    std::function<void()> firstGetIcons;

    /// The four checks, in order.
    void Run();

    /// A new random 12-character account text.
    static std::string SetUserId();
    /// Overwrites `mission` with a newly drawn mission whose target is multiplied by `difficult`.
    static void createMissionData(std::array<std::int32_t, 4>& mission, int difficult);
    /// Draws the day's three missions (difficulties 1, 3 or 4, and 5 to 7).
    static void CreateDailyMissions();
    /// The reward of a place (1 and up; anything else gets the smallest).
    static RankingReword RankingRewordOf(int rank);
    /// Marks the first-owned icons of the icon table (and icon 53) as owned and saves.
    static void MarkFirstIcons();

    /// True while yesterday's ranking is being asked for.
    bool rankingRequestPending() const { return rankingPending_; }

  private:
    platform::DateTime Now() const;
    void FirstPlaySetUp();
    void DailyBonus();
    void YesterdayRanking();
    /// Grants the reward of the first row; false when its rank is not a number.
    bool GrantRanking(const std::string& rankText);
    platform::GameObject* OpenDialog(int sortingRaise = 0);
    void PlaySe(const char* name);

    bool rankingPending_ = false;
    platform::Ref<platform::GameObject> loading_;
};
