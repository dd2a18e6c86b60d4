/*
 * Turns a finished play into saved progress, on-screen figures and at most one accepted ranking
 * entry. SetManager must run first, since it supplies the sound manager without which Start does
 * nothing. SetData must also come before Start, because it prepares the ranking score and the
 * choice of reaction that Start reads. The panel's animation then calls NewScoreCheck and
 * PlaySound at their moments. The automatic and the button-driven ranking paths both go through
 * SubmitRanking, which shares one state and one list of waiting callbacks between them.
 */
#include "results/result_manager.h"

#include <algorithm>
#include <limits>

#include "flow/scene_change_manager.h"
#include "heroine/heroine_figure.h"
#include "missions/daily_control.h"
#include "online/server_connection.h"
#include "platform/date_time.h"
#include "platform/engine.h"
#include "platform/format.h"
#include "platform/log.h"
#include "platform/math.h"
#include "platform/prefs.h"
#include "record/game_prefs.h"
#include "record/save_data.h"
#include "results/send_leader_board.h"
#include "sound/sound_manager.h"
#include "tables/const.h"
#include "tables/icon_setting.h"
#include "ui/dialog_setting.h"

namespace {

constexpr const char* kInformation = "おしらせ";

// Returns a pointer into the record itself, so the caller can both read the old best and overwrite
// it. Any other heroine number gives null, and the tally then leaves the heroine scores alone.
int32_t* HighScoreOf(SaveData& d, int h) {
    switch (h) {
        case Const::RUPINA:
            return &d.rupinaHighScore;
        case Const::NERIKA:
            return &d.nerikaHighScore;
        case Const::YUNON:
            return &d.yunonHighScore;
        default:
            return nullptr;
    }
}

// Must accept the same heroine numbers as HighScoreOf: SetData checks only that function's pointer
// for null and uses this one unchecked.
int32_t* SumScoreOf(SaveData& d, int h) {
    switch (h) {
        case Const::RUPINA:
            return &d.rupinaSumScore;
        case Const::NERIKA:
            return &d.nerikaSumScore;
        case Const::YUNON:
            return &d.yunonSumScore;
        default:
            return nullptr;
    }
}

// Colours the frame and its first child, which holds the glyph, so both dim together. A missing
// icon or a frame without children is accepted.
void Tint(platform::Image* icon, bool used, platform::Color unselected) {
    if (icon == nullptr) return;
    const platform::Color c = used ? platform::Color::White() : unselected;
    icon->color = c;
    platform::GameObject* o = icon->gameObject();
    if (o->children().empty()) return;
    if (auto* child = o->children().front()->GetComponent<platform::Image>()) child->color = c;
}

// The label's parent is what was hidden, so activating the label alone would show nothing.
void ShowParent(platform::Text* label) {
    if (label == nullptr) return;
    if (platform::GameObject* p = label->gameObject()->parent()) p->SetActive(true);
}

// Gives null when the prefab cannot be made or carries no DialogSetting; callers must check. The
// sound manager is handed over here, before the caller sets the text and buttons.
DialogSetting* OpenBasicDialog(SoundManager* sound) {
    platform::GameObject* o = platform::Game().Instantiate("Common/Dialog/BasicDialog");
    if (o == nullptr) return nullptr;
    auto* d = o->GetComponent<DialogSetting>();
    if (d != nullptr) d->SetInitialize(sound);
    return d;
}

ServerConnection* FindServer() {
    return platform::FindObjectOfType<ServerConnection>();
}

}  // namespace

int32_t ResultManager::todayHighScore() {
    return platform::Prefs::GetInt(PrefKeys::PP_TODAY_HIGH_SCORE, 0);
}

void ResultManager::setTodayHighScore(int32_t value) {
    platform::Prefs::SetInt(PrefKeys::PP_TODAY_HIGH_SCORE, value);
}

void ResultManager::SetManager(SoundManager* sound, SceneChangeManager* scene, SendLeaderBoard* leaderBoard) {
    soundManager = sound;
    sceneChangeManager = scene;
    sendLeaderBoard = leaderBoard;
    if (homeControllerSetManager) homeControllerSetManager(sound, scene);
    resultAnimetor = GetComponent<platform::Animator>();
    platform::GameObject* figure = nullptr;
    switch (PlaySession::Current().selectCharactorIndex) {
        case Const::RUPINA:
            figure = RupinaCharacter.get();
            break;
        case Const::NERIKA:
            figure = NerikaCharacter.get();
            break;
        case Const::YUNON:
            figure = YunonCharacter.get();
            break;
        default:
            break;
    }
    // Without a figure for the session's heroine there is no animator to look up, and React ends
    // quietly when it finds none.
    if (figure == nullptr) return;
    figure->SetActive(true);
    // The animator named by the figure is preferred; a figure without one falls back to the
    // animator on its first child.
    if (auto* f = figure->GetComponent<HeroineFigure>(); f != nullptr && f->parameterAnimator) {
        reactionAnimator = f->parameterAnimator;
    } else if (!figure->children().empty()) {
        reactionAnimator = figure->children().front()->GetComponent<platform::Animator>();
    }
}

// Fills in what the caller does not pass from the current session and the saved icon, then runs
// the full tally. The session must still describe the finished play at this moment.
void ResultManager::SetData(int32_t s, int32_t b, int32_t m, int32_t c) {
    const PlaySession& session = PlaySession::Current();
    PlayFigures play;
    play.score = s;
    play.bomUseCount = b;
    play.maxCombo = m;
    play.clearPiece = c;
    play.selectCharactorIndex = session.selectCharactorIndex;
    play.addScoreFlag = session.addScoreFlag;
    play.doubleScoreFlag = session.doubleScoreFlag;
    play.secondPlus = session.secondPlus;
    play.wildPlus = session.wildPlus;
    play.blokLess = session.blokLess;
    play.iconId = SaveData::Instance().setIconId;
    SetData(play);
}

void ResultManager::SetData(const PlayFigures& play) {
    figures = play;
    score = play.score;
    bomb = play.bomUseCount;
    maxChain = play.maxCombo;
    clearPiece = play.clearPiece;
    dataSet = true;
    // A new play: its entry has not been sent yet (an answer about the last one changes nothing).
    ++rankingPlay_;
    rankingPost_ = RankingPost::NotSent;
    SaveData& d = SaveData::Instance();
    // The pieces cleared count for the daily missions.
    platform::Log("リザルト処理");
    DailyControl::SetValue(DailyMissionId::CLEARED_PIECES, clearPiece);
    // The heroine's high score and cumulative score (grown by the icon's factor).
    const int h = figures.selectCharactorIndex;
    // The old best is copied before it is overwritten, because the choice of reaction further down
    // still compares against it. With no heroine it stays 0.
    int32_t storedHigh = 0;
    sumScore = 0;
    if (int32_t* high = HighScoreOf(d, h)) {
        storedHigh = *high;
        if (storedHigh < score) {
            *high = score;
            newScoreFlag = true;
        }
        const float factor = IconSetting::Instance().SumScoreFactorOf(play.iconId);
        // The factor scales only what is added to the cumulative score; the high score, the
        // mission and the ranking use the plain score. For example, 1001 points at factor 1.5 add
        // 1501. At factor 1 the integer is used directly, as a float cannot hold every whole
        // number above 16,777,216.
        const int32_t amount =
            factor != 1.0f ? platform::TruncateToInt(static_cast<float>(score) * factor) : score;
        int32_t* sum = SumScoreOf(d, h);
        *sum = platform::SaturatingAdd(*sum, amount);
        sumScore = *sum;
        DailyControl::SetValue(DailyMissionId::HeroineScore(h), score);
    }
    // She reacts with joy to a new high score.
    reactionOfGood = storedHigh < score;
    // Plays of the day. NOTE: only the days of the month are compared, so a last play on the 31st and this
    // one on the 1st keep counting on.
    const platform::DateTime now = platform::DateTime::Now();
    if (d.SaveDateTime.Day() < now.Day()) d.clearCountDay = 0;
    d.clearCountDay = platform::SaturatingAdd(d.clearCountDay, 1);
    // Stamped after the day comparison, which needs the date of the previous play.
    d.SaveDateTime = now;
    // The figures on the panel.
    if (getScoreText) getScoreText->text = std::to_string(score);
    if (sumScoreText) sumScoreText->text = std::to_string(sumScore);
    if (maxChainText) maxChainText->text = std::to_string(maxChain);
    if (clearPieceText) clearPieceText->text = std::to_string(clearPiece);
    if (useBombCountText) useBombCountText->text = std::to_string(bomb);
    // The score card grows in with these figures on it, a new size of its texts each frame: they
    // are made ahead from now on.
    if (platform::GameObject* card = gameObject()->FindChild("Content/ScoreCard"))
        if (auto* anim = gameObject()->GetComponent<platform::Animator>())
            for (const platform::AnimState& st : anim->states)
                if (st.name == anim->defaultState)
                    gameObject()->engine().PrepareArt(
                        card, platform::TrackValuesPerFrame(st, platform::AnimProperty::Scale,
                                                            "Content/ScoreCard"));
    // The boosters the play ran with are lit, the others dimmed.
    Tint(scoreUpIcon.get(), figures.addScoreFlag, unselectedColor);
    Tint(comboUpIcon.get(), figures.doubleScoreFlag, unselectedColor);
    Tint(timePlusIcon.get(), figures.secondPlus, unselectedColor);
    Tint(wildPlusIcon.get(), figures.wildPlus, unselectedColor);
    Tint(blockLessIcon.get(), figures.blokLess, unselectedColor);
    // The score that goes to the ranking when the panel starts.
    rankingScore = score;
    // The base-score and combo-rate rewards the cumulative score reached.
    ScoreUpCheck(sumScore);
    // Everything above is kept.
    SaveData::Instance().Save();
}

void ResultManager::ScoreUpCheck(int32_t checkScore) {
    const int h = figures.selectCharactorIndex;
    // The number also indexes plusScore and plusCombo below, so anything outside 1 to 3 must stop
    // here.
    if (h < 1 || h > 3) return;
    SaveData& d = SaveData::Instance();
    float scoreGain = 0, comboGain = 0;
    if (static_cast<size_t>(h) < sumRewordSettings.size()) {
        for (const EventStatus& e : sumRewordSettings[static_cast<size_t>(h)].events) {
            // Reaching the threshold exactly is enough: a total of 1000 earns a reward that needs
            // 1000. One large play can pass several thresholds, and their gains are summed.
            if (checkScore < e._necessaryScore) continue;
            // The presence of the key marks a reward as granted, whatever value is stored with it.
            // Without this test each later play would grant it again, since the cumulative score
            // stays above the threshold.
            if (d.RewordGetSaved.count(e._eventId) != 0) continue;
            if (e._rewordType == rewordType::ComboUp) {
                comboGain += e.value;
                d.RewordGetSaved[e._eventId] = true;
            } else if (e._rewordType == rewordType::ScoreUp) {
                scoreGain += e.value;
                d.RewordGetSaved[e._eventId] = true;
            }
        }
    }
    const size_t i = static_cast<size_t>(h);
    // Fractions are summed first and cut once: two gains of 1.5 add 3, not 2.
    d.plusScore[i] = platform::SaturatingAdd(d.plusScore[i], platform::TruncateToInt(scoreGain));
    d.plusCombo[i] += comboGain;
    d.Save();
    if (scoreGain > 0 && scoreUpText) {
        scoreUpText->text = "+" + platform::FormatFloat(scoreGain);
        ShowParent(scoreUpText.get());
    }
    if (comboGain > 0 && comboUpText) {
        // The combo gain is a fraction shown as a percentage, so 0.25 reads "+25%".
        comboUpText->text = "+" + std::to_string(platform::TruncatedProduct(comboGain, 100.0f)) + "%";
        ShowParent(comboUpText.get());
    }
}

// Only the marker depends on a new record; the hook runs either way.
void ResultManager::NewScoreCheck() {
    if (newScoreFlag && newObject) newObject->SetActive(true);
    if (onResultShown) onResultShown();
}

void ResultManager::PlaySound(const platform::AudioClip& audioClicp) {
    if (soundManager) soundManager->PlaySeByName(audioClicp.name, 1.0f);
}

void ResultManager::Start() {
    // Nothing runs before the managers were handed over.
    if (!soundManager) {
        platform::Log("エラー！：先にSetMangerで各種Managerを設定してください！");
        return;
    }
    // The result music.
    soundManager->PlayBgmByName(Const::BGM_RESULT);
    // Today's best goes to the ranking, in the background; a failure changes nothing and says nothing.
    if (todayHighScore() < rankingScore && FindServer() != nullptr) {
        // Copied so that the stored best is the score actually sent, even if another play changes
        // rankingScore before the answer comes.
        const int32_t sent = rankingScore;
        SubmitRanking([sent](bool ok) {
            if (ok) setTodayHighScore(sent);
        });
    }
    // The heroine's reaction.
    StartRoutine(reactionOfGood ? GoodReaction() : NiceReaction());
}

platform::Routine ResultManager::GoodReaction() {
    co_await React(goodReaction);
}

platform::Routine ResultManager::NiceReaction() {
    co_await React(niceReaction);
}

platform::Routine ResultManager::React(const std::vector<Reactions>& table) {
    // The result animation's last events come at 1.2 seconds, so the wait keeps her reaction from
    // competing with them.
    co_await platform::Seconds(2);
    const int h = figures.selectCharactorIndex;
    // Row 0 is a placeholder, and a table too short for this heroine means no reaction.
    if (h < 1 || static_cast<size_t>(h) >= table.size()) co_return;
    platform::Animator* a = reactionAnimator.get();
    if (a == nullptr) co_return;
    for (const AnimationSetting& s : table[static_cast<size_t>(h)].reactions)
        a->SetInteger(s.paramaterName, s.paramaterNum);
}

void ResultManager::OnTapRankingButton() {
    if (soundManager) soundManager->PlaySeByName(Const::SE_INFORMATION_DIALOG);
    DialogSetting* dialog = OpenBasicDialog(soundManager.get());
    if (dialog == nullptr) return;
    platform::Ref<ResultManager> self(this);
    auto send = [self] {
        ResultManager* r = self.get();
        if (r == nullptr) return;
        // Checked before the loading display appears, because SubmitRanking drops the callback
        // when there is no server and nothing would then remove that display.
        if (FindServer() == nullptr) {
            r->OpenCloseDialog("ランキングの反映に失敗しました…");
            return;
        }
        // Created before submitting, since an entry already accepted is answered inside the call
        // and the callback has to find the display to destroy it.
        platform::Ref<platform::GameObject> loading(
            platform::Game().Instantiate("Common/Dialog/ServerLoading"));
        // NOTE: the play's entry may be out or taken already (the automatic path sends a new best
        // at the start): then this waits for that answer, or tells it, without a second entry of
        // the same play.
        r->SubmitRanking([self, loading](bool ok) {
            if (loading) platform::Destroy(loading.get());
            if (ResultManager* m = self.get())
                m->OpenCloseDialog(ok ? "ランキングの反映に成功しました！"
                                      : "ランキングの反映に失敗しました…");
        });
    };
    dialog->SetYesNoDialog(kInformation,
                           "この記録をランキングに反映します ※今日既に反映した記録は上書きされます", send);
}

// Callers must make sure a server exists: without one this returns without running `done` and
// leaves the state unchanged.
void ResultManager::SubmitRanking(std::function<void(bool)> done) {
    if (rankingPost_ == RankingPost::Sent) {
        if (done) done(true);
        return;
    }
    if (rankingPost_ == RankingPost::Sending) {
        if (done) rankingWaiters_->push_back(std::move(done));
        return;
    }
    ServerConnection* server = FindServer();
    if (server == nullptr) return;
    // Set before the request goes out, so that an answer arriving during the call is not
    // overwritten by Sending.
    rankingPost_ = RankingPost::Sending;
    // Each entry gets its own list, also held by its answer callback. A late answer about an
    // earlier play therefore reaches only those who waited for that play.
    rankingWaiters_ = std::make_shared<std::vector<std::function<void(bool)>>>();
    if (done) rankingWaiters_->push_back(std::move(done));
    platform::Ref<ResultManager> self(this);
    auto answered = [self, play = rankingPlay_, waiters = rankingWaiters_](bool ok) {
        ResultManager* m = self.get();
        if (m == nullptr) return;
        // Only an answer for the current play may change the state. If play 1 is answered after
        // SetData took play 2, the numbers differ and play 2 can still be sent; play 1's waiters
        // are told all the same.
        if (m->rankingPlay_ == play) m->rankingPost_ = ok ? RankingPost::Sent : RankingPost::NotSent;
        for (auto& w : *waiters) w(ok);
    };
    server->SetRanking(
        rankingScore, clearPiece, [answered] { answered(true); }, [answered] { answered(false); }, this);
}

void ResultManager::OnTapHomeButton() {
    if (soundManager) soundManager->PlaySeByName(Const::SE_DIALOG_YES);
    if (sceneChangeManager) sceneChangeManager->ChangeScene("CharacterSelect");
}

void ResultManager::OpenCloseDialog(const std::string& text) {
    if (DialogSetting* d = OpenBasicDialog(soundManager.get())) d->SetCloseDialog(kInformation, text, {});
}
