#pragma once
// The ranking dialog "Common/Dialog/RankingDialog": today's, yesterday's or the all-time ranking
// from the game server, at most 500 rows in a recycling list of nine row objects, the player's
// own entry in a box of its own, and the reward overview. Names come from other players: they are
// shown as plain text.
#include <string>
#include <vector>

#include "platform/animation.h"
#include "platform/infinite_scroll.h"
#include "platform/object.h"
#include "platform/ui.h"
#include "protocol/server_records.h"

class SoundManager;

/// One ranking row.
class RankingItem : public platform::Component {
  public:
    platform::Ref<platform::Image> face;
    platform::Ref<platform::Text> ranking;
    platform::Ref<platform::Text> userName;
    platform::Ref<platform::Text> score;
    platform::Ref<platform::Button> rewordButton;
};

/// Fills the ranking list's rows: medals by position, hidden rows past the data.
class ItemControllerLimited : public platform::Component, public platform::IInfiniteScrollSetup {
  public:
    /// Rows shown at most.
    static constexpr int kMaxRows = 500;

    int itemMaxCount = 0;
    /// The icon table's pictures by icon id.
    std::vector<platform::Sprite> faceImages;
    platform::Sprite GoldWindow, SilverWindow, BronzeWindow, OtherWindow;
    std::vector<RankingItemData> rankingItemData;

    void OnPostSetupItems() override;
    void OnUpdateItem(int itemCount, platform::GameObject* obj) override;

  private:
    bool subscribed_ = false;
};

class DialogRanking : public platform::Component {
  public:
    platform::Ref<SoundManager> soundManager;
    /// The list's scroll view and its content (which carries the recycling list).
    platform::Ref<platform::GameObject> scrollParent;
    platform::Ref<platform::InfiniteScroll> infiniteScroll;
    platform::Ref<platform::GameObject> myRankingItemObj;
    platform::Ref<RankingItem> myselfRannkingObj;
    platform::Ref<platform::Text> titleText;
    platform::Ref<platform::Image> MyDataWindow;
    std::vector<platform::Sprite> faceImages;
    platform::Ref<ItemControllerLimited> itemControllerLimited;
    platform::Ref<platform::Image> yesterdayButton, todayButton, alldayButton;
    platform::Sprite noSelectButton, SelectButton;
    platform::Ref<platform::Button> RewordButton;
    platform::Ref<platform::Animator> animator;

    /// Keeps the sound manager and shows today's ranking.
    void SetInitialize(SoundManager* manager);
    /// Shows the ranking of "today", "yesterday" or "all".
    void DispRanking(const std::string& date);
    void OnTapTodayBottun();
    void OnTapYesterdayBottun();
    void OnTapAllBottun();
    void OnTapRewordViewButton();
    void OnTapCloseButton();

    /// The date shown ("today", "yesterday" or "all").
    const std::string& shownDate() const { return date_; }

    void Awake() override;

  private:
    void PlaySe(const char* name);
    void ShowOwnEntry(const RankingItemData* row);
    void OwnEntryFailed();
    void Loading(bool on);
    std::string date_;
    platform::Ref<platform::GameObject> loading_;
    uint64_t request_ = 0;  // numbers the requests, so a tab change drops the replies of the last one
    bool closing_ = false;
};

/// The reward overview's text.
extern const char* const kRankingRewordText;

/// Builds "Common/Dialog/RankingDialog" with the icon pictures by id, and the row template
/// "Common/Dialog/RankingItem".
void RegisterRankingDialog(platform::Engine& engine, std::vector<platform::Sprite> iconPictures);
