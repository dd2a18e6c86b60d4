/*
 * Compares date-times stored in the saved record with the current day and pays out what a new
 * record or a new day brings. Run starts the checks but does not wait for their results: the daily
 * bonus is granted when its dialog closes, and the ranking reward when the server replies. Those
 * callbacks can outlive the component, so they hold a Ref to it and test it before use. A finished
 * grant stamps the record with the time, which stops a second payout that day, while a failed one
 * leaves the stamp alone so that a later Run tries again.
 */
#include "home/first_play_check.h"

#include <algorithm>
#include <limits>

#include "missions/daily_control.h"
#include "online/server_client.h"
#include "platform/engine.h"
#include "platform/format.h"
#include "platform/log.h"
#include "platform/math.h"
#include "platform/prefs.h"
#include "platform/random.h"
#include "protocol/wrapper.h"
#include "record/game_prefs.h"
#include "record/hearts.h"
#include "record/save_data.h"
#include "tables/const.h"
#include "tables/icon_setting.h"
#include "ui/dialog_setting.h"

using platform::DateTime;
using platform::GameObject;

namespace {

constexpr const char* kNotice = "おしらせ";
constexpr const char* kWelcome = "ようこそ！ 初回プレイ記念として、チケットを10枚贈呈しました！";
constexpr const char* kAskName = "あなたの名前を入力してください！";
// NOTE: our own wording of the daily bonus message.
constexpr const char* kDailyBonus = "ログインボーナス！ 本日のチケット3枚を贈呈しました！";
constexpr const char* kRankingTitle = "昨日ランキング！";
constexpr const char* kRankingLead = "昨日ランキングは";

constexpr int kWelcomeTickets = 10;
constexpr int kDailyTickets = 3;
/// Icon 53 is owned by every player.
constexpr int kEveryoneIcon = 53;

// Text that does not parse reads as the earliest date, so whatever depends on it counts as due.
DateTime StoredTime(const std::string& text) {
    auto t = DateTime::FromBinaryText(text);
    return t ? *t : DateTime::MinValue();
}

/// True when the stored date-time lies on an earlier calendar day than `now`.
bool EarlierDay(const std::string& stored, DateTime now) {
    // Only the dates count, not elapsed hours: stored 23:59 and now 00:01 is a new day, while a
    // clock set back gives false.
    return StoredTime(stored).Date() < now.Date();
}

void AddTickets(SaveData& save, int n) {
    save.ticketCount = platform::SaturatingAdd(save.ticketCount, n);
}

int HighScoreOf(const SaveData& save, int id) {
    switch (id) {
        case 16:
            return save.rupinaHighScore;
        case 17:
            return save.nerikaHighScore;
        default:
            return save.yunonHighScore;
    }
}

// Two int values multiplied in 64 bits cannot overflow, so the clamp sees the true product: 7 *
// 1,000,000,000 comes back as 2,147,483,647.
int SaturatedProduct(int64_t a, int64_t b) {
    const int64_t p = a * b;
    return static_cast<int>(
        std::clamp<int64_t>(p, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

}  // namespace

// ---- pure rules ----

std::string FirstPlayCheck::SetUserId() {
    return ServerClient::GenerateCredential();
}

void FirstPlayCheck::createMissionData(std::array<std::int32_t, 4>& mission, int difficult) {
    namespace Id = DailyMissionId;
    auto& rng = platform::Random();
    // The chain below sorts the id by ranges, so it depends on the numeric order of the
    // DailyMissionId values; a new id must be placed with that in mind.
    const int id = rng.RangeIntInclusive(Id::FIRST_PIECE_KIND, Id::GAUGE_FILLED);
    int base = 0;
    if (id <= Id::WILDCARD) {
        base = rng.RangeIntInclusive(25, 49);
    } else if (id == Id::CLEARED_PIECES) {
        base = rng.RangeIntInclusive(200, 499);
    } else if (id == Id::BOMB_USED) {
        base = rng.RangeIntInclusive(8, 14);
    } else if (id <= Id::YUNON_SCORE) {
        const int high = HighScoreOf(SaveData::Instance(), id);
        // A high score under 10001 gets a fixed base. Above that the base follows the player: a
        // high of 50000 with a factor of 1.5 gives 75000, and difficulty 3 makes the target
        // 225000.
        if (high < 10001) {
            base = 20000;
        } else {
            const float f = rng.Range(0.9f, 2.0f);
            base = platform::TruncateToInt(static_cast<float>(high) * f);
        }
    } else if (id == Id::PLAY_STARTED) {
        base = rng.RangeIntInclusive(2, 4);
    } else {
        base = rng.RangeIntInclusive(5, 9);
    }
    // Slot 0 holds the mission id, which Run tests for zero, and slot 2 the target. The other two
    // slots restart at 0, so nothing carries over from the mission being replaced.
    mission = {id, 0, SaturatedProduct(difficult, base), 0};
}

// Changes the record only in memory; the caller must save. The three draws are independent, so the
// same mission id can come up more than once.
void FirstPlayCheck::CreateDailyMissions() {
    SaveData& save = SaveData::Instance();
    auto& rng = platform::Random();
    createMissionData(save.dailyMission1, 1);
    createMissionData(save.dailyMission2, rng.RangeIntInclusive(3, 4));
    createMissionData(save.dailyMission3, rng.RangeIntInclusive(5, 7));
}

// The bounds are inclusive: place 100 earns 20 tickets, 101 earns 15, and 501 falls through to the
// last line with 3.
RankingReword FirstPlayCheck::RankingRewordOf(int rank) {
    if (rank == 1) return {50, 29, "位でした！ 報酬として専用アイコン、チケット50枚を贈呈しました！"};
    if (rank == 2) return {40, 30, "位でした！ 報酬として専用アイコン、チケット40枚を贈呈しました！"};
    if (rank == 3) return {30, 31, "位でした！ 報酬として専用アイコン、チケット30枚を贈呈しました！"};
    if (rank >= 4 && rank <= 100) return {20, 0, "位でした！ 報酬としてチケット20枚を贈呈しました！"};
    if (rank >= 101 && rank <= 300) return {15, 0, "位でした！ 報酬としてチケット15枚を贈呈しました！"};
    if (rank >= 301 && rank <= 500) return {10, 0, "位でした！ 報酬としてチケット10枚を贈呈しました！"};
    return {3, 0, "位でした！ 報酬としてチケット3枚を贈呈しました！"};
}

void FirstPlayCheck::MarkFirstIcons() {
    SaveData& save = SaveData::Instance();
    for (int id : IconSetting::Instance().firstGetIconNumber) save.IconGetIds[id] = true;
    save.IconGetIds[kEveryoneIcon] = true;
    save.Save();
}

// ---- the checks ----

DateTime FirstPlayCheck::Now() const {
    return serverNow ? serverNow() : DateTime::Now();
}

void FirstPlayCheck::PlaySe(const char* name) {
    if (SoundManager* s = soundManager.get()) s->PlaySeByName(name, 1.0f);
}

// Returns null when the dialog cannot be created, which callers must check. A nonzero raise is
// added to the canvas's own sorting order.
GameObject* FirstPlayCheck::OpenDialog(int sortingRaise) {
    GameObject* o = platform::Game().Instantiate("Common/Dialog/BasicDialog");
    if (o == nullptr) return nullptr;
    if (sortingRaise != 0)
        if (auto* c = o->GetComponent<platform::Canvas>()) c->sortingOrder += sortingRaise;
    if (auto* d = o->GetComponent<DialogSetting>()) d->SetInitialize(soundManager.get());
    return o;
}

// Set-up goes first because it stamps the ranking time, which keeps YesterdayRanking from asking
// for a place on the first day. The last check covers a record whose first mission id is still 0;
// a ranking reply arriving later replaces those missions with a new set.
void FirstPlayCheck::Run() {
    if (!SaveData::Instance().firstPlay) FirstPlaySetUp();
    DailyBonus();
    YesterdayRanking();
    if (SaveData::Instance().dailyMission1[0] == 0) {
        CreateDailyMissions();
        SaveData::Instance().Save();
    }
}

void FirstPlayCheck::FirstPlaySetUp() {
    SaveData& save = SaveData::Instance();
    const DateTime now = Now();
    // Saved before the rest, so a later Run does not repeat the set-up.
    save.firstPlay = true;
    save.Save();
    save.userId = SetUserId();
    save.Save();
    save.password = SetUserId();
    save.ticketCount = kWelcomeTickets;
    save.Save();
    Hearts::Fill(now);
    auto& rng = platform::Random();
    // The first day's missions are milder than CreateDailyMissions would draw: multipliers 1, 2 to
    // 3 and 3 to 4.
    createMissionData(save.dailyMission1, 1);
    createMissionData(save.dailyMission2, rng.RangeIntInclusive(2, 3));
    createMissionData(save.dailyMission3, rng.RangeIntInclusive(3, 4));
    save.getRankingItemTime = now.ToBinaryText();
    save.Save();
    platform::Prefs::SetInt(PrefKeys::PP_TODAY_HIGH_SCORE, 0);
    if (firstGetIcons)
        firstGetIcons();
    else
        MarkFirstIcons();
    if (onTicketChanged) onTicketChanged();

    PlaySe(Const::SE_GETITEM_DIALOG);
    if (GameObject* o = OpenDialog()) {
        platform::Ref<FirstPlayCheck> self(this);
        SoundManager* sound = soundManager.get();
        platform::Ref<SoundManager> soundRef(sound);
        o->GetComponent<DialogSetting>()->SetCloseDialog(
            kNotice, kWelcome,
            [self, soundRef] {
                GameObject* n = platform::Game().Instantiate("Common/Dialog/BasicDialog");
                if (n == nullptr) return;
                auto* d = n->GetComponent<DialogSetting>();
                d->SetInitialize(soundRef.get());
                platform::Ref<DialogSetting> nameDialog(d);
                // The name is read only if the dialog and its input field still exist; an empty
                // entry leaves the stored name as it was.
                d->SetCloseNameInput(kNotice, kAskName, [self, nameDialog] {
                    if (!nameDialog || !nameDialog->nameInputField) return;
                    const std::string name = nameDialog->nameInputField->text();
                    if (name.empty()) return;
                    SaveData& s = SaveData::Instance();
                    s.playerName = name;
                    s.Save();
                    if (self && self->onNameChanged) self->onNameChanged(name);
                });
            },
            ticketImage);
    }
    // The account comes into being on the server with this first upload; what it answers changes
    // nothing here (every scene change uploads again).
    if (ServerConnection* server = serverScript.get()) server->SetSaveData({}, {}, this);
}

// Nothing is granted until the dialog closes. If it cannot be opened, or the game ends while it is
// showing, the stamp stays old and the bonus is still due.
void FirstPlayCheck::DailyBonus() {
    if (!EarlierDay(SaveData::Instance().getPlamiumTicketTime, Now())) return;
    PlaySe(Const::SE_GETITEM_DIALOG);
    GameObject* o = OpenDialog();
    if (o == nullptr) return;
    platform::Ref<FirstPlayCheck> self(this);
    o->GetComponent<DialogSetting>()->SetCloseDialog(
        kNotice, kDailyBonus,
        [self] {
            SaveData& s = SaveData::Instance();
            // The clock is read again here, so a dialog opened before midnight and closed after it
            // is stamped with the later day.
            const DateTime now = self ? self->Now() : DateTime::Now();
            // NOTE: a second bonus dialog of the same day (the check ran again before this one was
            // closed) grants nothing more.
            if (!EarlierDay(s.getPlamiumTicketTime, now)) return;
            AddTickets(s, kDailyTickets);
            s.getPlamiumTicketTime = now.ToBinaryText();
            s.Save();
            if (self && self->onTicketChanged) self->onTicketChanged();
        },
        ticketImage);
}

void FirstPlayCheck::YesterdayRanking() {
    if (!EarlierDay(SaveData::Instance().getRankingItemTime, Now())) return;
    // NOTE: one request at a time; a second run while it is out (the shop closed meanwhile) would
    // otherwise pay the same place twice.
    if (rankingPending_) return;
    // Checked before the pending flag is set; otherwise the flag would stay true with no reply to
    // clear it, blocking later requests.
    ServerConnection* server = serverScript.get();
    if (server == nullptr) return;
    rankingPending_ = true;
    loading_ = platform::Game().Instantiate("Common/Dialog/ServerLoading");
    platform::Ref<FirstPlayCheck> self(this);
    // Shared by the success and failure callbacks, so either outcome clears the pending flag and
    // removes the loading display.
    auto done = [self] {
        if (!self) return;
        self->rankingPending_ = false;
        if (GameObject* l = self->loading_.get()) platform::Destroy(l);
        self->loading_ = {};
    };
    server->GetRanking(
        "yesterday", SaveData::Instance().userId,
        [self, done](const std::string& body) {
            done();
            if (!self) return;
            bool ok = false;
            auto rows = DialogSetting::ListFromJson<RankingItemData>(body, &ok);
            if (!ok) {
                platform::Log("Yesterday's ranking: the reply is not a list; trying again next time");
                return;
            }
            // An empty list means no reward, yet the day still gets its missions and stamp. An
            // unreadable place returns before both, so the request is repeated on a later Run.
            if (!rows.empty() && !self->GrantRanking(rows.front().ranking)) return;
            CreateDailyMissions();
            SaveData& s = SaveData::Instance();
            s.getRankingItemTime = self->Now().ToBinaryText();
            s.Save();
        },
        [done] { done(); }, this);
    platform::Prefs::SetInt(PrefKeys::PP_TODAY_HIGH_SCORE, 0);
}

// Pays and saves before opening the dialog, unlike DailyBonus, so the reward stands even if no
// dialog appears.
bool FirstPlayCheck::GrantRanking(const std::string& rankText) {
    auto rank = platform::ParseInt(rankText);
    if (!rank) {
        platform::Log("Yesterday's ranking: the place \"" + rankText +
                      "\" is not a number; trying again next time");
        return false;
    }
    const RankingReword r = RankingRewordOf(*rank);
    SaveData& save = SaveData::Instance();
    if (r.iconId != 0) save.IconGetIds[r.iconId] = true;
    AddTickets(save, r.tickets);
    save.Save();
    if (onTicketChanged) onTicketChanged();

    PlaySe(Const::SE_GETITEM_DIALOG);
    platform::Sprite picture = ticketImage;
    if (r.iconId != 0) {
        const auto& icons = IconSetting::Instance().icons;
        // An icon table too short for the id leaves the ticket picture in place instead of reading
        // past its end.
        if (static_cast<size_t>(r.iconId) < icons.size())
            picture = icons[static_cast<size_t>(r.iconId)].iconSprite;
    }
    // Raised by one to lie over a daily bonus dialog that may still be open from the same Run.
    if (GameObject* o = OpenDialog(1))
        o->GetComponent<DialogSetting>()->SetCloseDialog(
            kRankingTitle, kRankingLead + std::to_string(*rank) + r.text, {}, picture);
    return true;
}
