// The score-reward list: row states (locked, claimable, received, buttons by type), the voice rows
// interleaved by threshold (before an equal threshold, none above the last reward, none without a
// threshold), the high-score tab, and every claim with its effect, its dialog and its stamp.
#include "record/hearts.h"
#include "results/reword_manager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "flow/play_session.h"
#include "platform/prefs.h"
#include "record/game_prefs.h"
#include "record/save_data.h"
#include "sound/sound_manager.h"
#include "support/content_results.h"
#include "ui/dialog_setting.h"

using namespace platform;

namespace {

// Only an Icon entry gets a picture of its own. The other types leave it unset, so their rows fall
// back to the list's default picture for the type.
EventStatus Entry(int id, int score, rewordType type, float value, const std::string& text) {
    EventStatus e;
    e._eventId = id;
    e._necessaryScore = score;
    e._rewordType = type;
    e.value = value;
    e.rewordText = text;
    if (type == rewordType::Icon) e.image = Resources::LoadSprite("Art/Icons/Icon_40");
    return e;
}

// One entry of each type, 1000 points apart. The fixture's cumulative score of 3000 therefore
// opens the first three and locks the other four.
std::vector<RewordSetting> SumTables() {
    RewordSetting t;
    t.events = {
        Entry(11, 1000, rewordType::Ticket, 3, "チケット3枚"),
        Entry(12, 2000, rewordType::ScoreUp, 25, "基礎スコア+25"),
        Entry(13, 3000, rewordType::Heart, 3, "ハート3個"),
        Entry(14, 4000, rewordType::Story, 2, "第2話"),
        Entry(15, 5000, rewordType::CG, 1, "イラスト1"),
        Entry(16, 6000, rewordType::Icon, 40, "アイコン"),
        Entry(17, 7000, rewordType::ComboUp, 0.05f, "コンボ+5％"),
    };
    // Indexed by heroine; only heroine 1 has entries, so a switch to heroine 2 must give an empty
    // list.
    return {RewordSetting{}, t, RewordSetting{}, RewordSetting{}};
}

// The thresholds lie on both sides of the fixture's high score of 600: 500 is reached, 900 is not.
std::vector<RewordSetting> HighTables() {
    RewordSetting t;
    t.events = {Entry(21, 500, rewordType::Ticket, 2, "チケット2枚"),
                Entry(22, 900, rewordType::Heart, 1, "ハート1個")};
    return {RewordSetting{}, t, RewordSetting{}, RewordSetting{}};
}

// The lines share one sound, so the tests tell them apart by their text.
RewordVoice Line(const std::string& text, int threshold) {
    return {text, "rupina_start_01", threshold};
}

// Covers the edges of the interleaving against rewards from 1000 to 7000: threshold 0 is left out,
// 9000 lies above the last reward and is left out, 7000 equals it and is kept, and two lines tie
// at 2000.
RewordVoiceLines Voices() {
    RewordVoiceLines s;
    // In situation order; the list sorts them by threshold, keeping this order among equals.
    s[1] = {Line("いつも", 0),   Line("同点A", 2000),      Line("はじめ", 500),
            Line("同点B", 2000), Line("最後より上", 9000), Line("ちょうど", 7000)};
    s[2] = {Line("ほか", 100)};
    s[3] = {Line("ほか", 100)};
    return s;
}

class RewordListTest : public ::testing::Test {
  protected:
    std::unique_ptr<test::Harness> h;
    RewordManager* m = nullptr;
    // Counts the calls of the callback given to SetManager, which a paid claim makes once.
    int refreshed = 0;

    void SetUp() override {
        h = std::make_unique<test::Harness>();
        // The lines and tables have to be registered before the dialog is instantiated, since its
        // rows are built from them.
        RegisterRewardDialog(h->engine(), Voices(), SumTables(), HighTables());
        h->BootGame("result");
        h->Step(2);
        SaveData& d = SaveData::Instance();
        d.rupinaSumScore = 3000;
        d.rupinaHighScore = 600;
        // Marks Ticket 11 and ScoreUp 12 as already received, one type with a get button and one
        // without.
        d.RewordGetSaved = {{11, true}, {12, true}};
        d.Save();
        GameObject* o = h->engine().Instantiate("Common/Dialog/RewordDialog");
        ASSERT_NE(o, nullptr);
        m = o->GetComponent<RewordManager>();
        ASSERT_NE(m, nullptr);
        // The callback captures the fixture, so the dialog must not outlive it; TearDown drops the
        // harness first.
        m->SetManager(SoundManager::Find(), [this] { ++refreshed; });
        // Builds the rows from the record as it is now. A test that changes the score or the
        // received entries has to call this again before it looks at the rows.
        m->SetRewordDatas(1, RewardTableKind::Sum);
        h->Step(2);
    }
    void TearDown() override { h.reset(); }

    /// The shown rows in list order: a reward row's text, or "voice:" + a voice row's text.
    std::vector<std::string> Shown() {
        std::vector<std::string> out;
        GameObject* content = m->rewordContentObject.get();
        // Starts just above zero so that a first row at y = 0 passes the strict comparison; each
        // later row must lie lower than the one before it.
        float lastY = 1;
        for (int c = 0; c < content->childCount(); ++c) {
            GameObject* row = content->GetChild(c);
            // Pooled rows that the current table does not need stay in the content as inactive
            // objects and are no part of the list.
            if (!row->activeSelf()) continue;
            EXPECT_LT(row->rect.anchoredPosition.y, lastY) << "rows laid out downwards in list order";
            lastY = row->rect.anchoredPosition.y;
            RewordItem* item = row->GetComponent<RewordItem>();
            // Reward and voice rows are of the same type and lie under the same parent, so only
            // membership in the voice pool tells them apart.
            const bool voice = std::find_if(m->_objectVoicePool.begin(), m->_objectVoicePool.end(),
                                            [&](const Ref<RewordItem>& r) { return r.get() == item; }) !=
                               m->_objectVoicePool.end();
            out.push_back(voice ? "voice:" + item->messageKind.message : item->eventData.rewordText);
        }
        return out;
    }
    RewordItem* Row(int id) {
        // Skips inactive rows, which may still hold an entry from an earlier fill. The result is
        // null if no shown row has the id, and most callers use it unchecked.
        for (auto& r : m->_objectPool)
            if (r && r->gameObject()->activeSelf() && r->eventData._eventId == id) return r.get();
        return nullptr;
    }
    DialogSetting* TopDialog() {
        // Takes the last dialog found and, without a look at closing, may return one on its way
        // out. Tests that expect no dialog have to call CloseAll first if one was open.
        auto all = h->engine().FindObjectsOfType<DialogSetting>();
        return all.empty() ? nullptr : all.back();
    }
    std::string Caption(DialogSetting* d) {
        // A dialog with a picture carries its text in the first child of the icon, not in the
        // description.
        return d->iconImage->gameObject()->GetChild(0)->GetComponent<Text>()->text;
    }
    void CloseAll() {
        // Closing takes several steps, so each dialog is watched until its reference turns empty.
        // Otherwise the loop would find the same dialog again and tap it while it closes.
        while (DialogSetting* d = TopDialog()) {
            Ref<DialogSetting> gone(d);
            d->OnTapCloseButton();
            ASSERT_TRUE(h->StepUntil([&] { return !gone; }, 120));
        }
    }
};

// The expected look of one row; received stands for the stamp, which does not depend on the row
// having a button.
struct RowCase {
    int id;
    bool getShown, viewShown, locked, received;
};

TEST_F(RewordListTest, RowStatesByTypeThresholdAndRecord) {
    // Cumulative score 3000: exactly at the Heart's threshold, so that row is open.
    const std::vector<RowCase> cases = {
        {11, true, false, false, true},   // Ticket, received
        {12, false, false, false, true},  // ScoreUp: no button, stamped once granted
        {13, true, false, false, false},  // Heart at its threshold: claimable
        {14, false, true, true, false},   // Story: view button, locked
        {15, false, true, true, false},   // CG
        {16, true, false, true, false},   // Icon
        {17, false, false, true, false},  // ComboUp
    };
    for (const RowCase& c : cases) {
        // The score is 3000, so the locked rows are those from 4000 up. ScoreUp and ComboUp have
        // neither button, Story and CG have only the view button, and the rest only the get
        // button.
        RewordItem* r = Row(c.id);
        ASSERT_NE(r, nullptr) << "row " << c.id;
        EXPECT_EQ(r->GetButton->gameObject()->activeSelf(), c.getShown) << "get button of " << c.id;
        EXPECT_EQ(r->ViewButton->gameObject()->activeSelf(), c.viewShown) << "view button of " << c.id;
        EXPECT_EQ(r->LockObject->activeSelf(), c.locked) << "lock of " << c.id;
        {
            // The cover lies exactly over the round row, with the row's rounded corners.
            auto* cover = r->LockObject->GetComponent<platform::Image>();
            auto* row = r->gameObject()->FindChild("Window")->GetComponent<platform::Image>();
            EXPECT_EQ(r->LockObject->localRect(), row->gameObject()->localRect()) << "cover of " << c.id;
            EXPECT_EQ(cover->type, platform::ImageType::Sliced);
            EXPECT_GE(cover->sprite.border[0], row->sprite.border[0]) << "corners as round as the row's";
        }
        EXPECT_EQ(r->getObject->activeSelf(), c.received) << "stamp of " << c.id;
        // Checked even for rows whose button is hidden: row 12 is granted, so its get button must
        // not respond either.
        EXPECT_EQ(r->GetButton->interactable, !c.locked && !c.received) << "get button responds, " << c.id;
        // Unlike the get button, it depends on the lock alone.
        EXPECT_EQ(r->ViewButton->interactable, !c.locked) << "view button responds, " << c.id;
        EXPECT_EQ(r->score->text, std::to_string(r->eventData._necessaryScore)) << c.id;
    }
    EXPECT_EQ(Row(11)->image->sprite, m->Ticket) << "default picture by type";
    EXPECT_EQ(Row(13)->image->sprite, m->Heart);
    EXPECT_EQ(Row(16)->image->sprite.path, Resources::LoadSprite("Art/Icons/Icon_40").path) << "own picture";
    EXPECT_EQ(m->Score->text, "3000");
    // Hidden surplus rows: the pool is sized by the longest table.
    int shownRewards = 0;
    // Each active flag adds 0 or 1, so the sum must equal the seven entries of the table.
    for (auto& r : m->_objectPool) shownRewards += r->gameObject()->activeSelf();
    EXPECT_EQ(shownRewards, 7);
}

// Traced through the tables: the line at 500 comes before the ticket at 1000, both lines at 2000
// before the reward at 2000 in their given order, and the line at 7000 before the last reward. The
// icon row reads longer than its table text because the list adds the icon's name.
TEST_F(RewordListTest, VoiceRowsInterleavedByThreshold) {
    const std::vector<std::string> expected = {
        "voice:はじめ",   "チケット3枚",   "voice:同点A",
        "voice:同点B",    "基礎スコア+25", "ハート3個",
        "第2話",          "イラスト1",     "アイコン「ねりかタイム」",
        "voice:ちょうど", "コンボ+5％",
    };
    EXPECT_EQ(Shown(), expected) << "a line stands before a reward of its threshold; none above the last "
                                    "reward; none without a threshold";
    // Unlocked lines show their text; locked ones the unlock notice.
    for (auto& v : m->_objectVoicePool) {
        if (!v->gameObject()->activeSelf()) continue;
        // lovePointFlag holds the line's threshold. With a score of 3000 the lines at 500 and 2000
        // are open and the one at 7000 is locked.
        const bool locked = v->messageKind.lovePointFlag > 3000;
        EXPECT_EQ(v->LockObject->activeSelf(), locked) << v->messageKind.message;
        EXPECT_EQ(v->discript->text, locked ? "　新ボイス解放" : "「" + v->messageKind.message + "」");
        EXPECT_EQ(v->image->sprite, m->VoiceRupina);
    }
    // Refilled for another heroine and back: the same order again.
    m->SetRewordDatas(2, RewardTableKind::Sum);
    EXPECT_TRUE(Shown().empty()) << "heroine 2 has no table here";
    m->SetRewordDatas(1, RewardTableKind::Sum);
    EXPECT_EQ(Shown(), expected) << "after a refill";
}

TEST_F(RewordListTest, HighScoreTabHasNoVoices) {
    // Switches the table, the displayed score and the tab marks together. The score is now the
    // high score of 600 instead of the cumulative 3000.
    m->OnTapHighButton();
    EXPECT_EQ(Shown(), (std::vector<std::string>{"チケット2枚", "ハート1個"}));
    EXPECT_EQ(m->Score->text, "600");
    EXPECT_TRUE(m->HighScoreButtonDisp->activeSelf());
    EXPECT_FALSE(m->SumScoreButtonDisp->activeSelf());
    EXPECT_TRUE(Row(22)->LockObject->activeSelf()) << "600 is below 900";
    // Indices outside heroines 1 to 3 give a score of 0 instead of reading some other field.
    EXPECT_EQ(RewordManager::GetScore(4, RewardTableKind::High), 0);
    EXPECT_EQ(RewordManager::GetScore(0, RewardTableKind::Sum), 0);
}

TEST_F(RewordListTest, HeartClaimStopsAtFiveAndIsStamped) {
    // 4 + 3 would make 7, so the cap of 5 takes effect; the dialog still names the full 3 of the
    // entry.
    Prefs::SetInt(Hearts::PP_HEART, 4);
    Row(13)->OnTapReword();
    EXPECT_EQ(Prefs::GetInt(Hearts::PP_HEART), 5) << "4 + 3 stops at 5";
    ASSERT_NE(TopDialog(), nullptr);
    EXPECT_EQ(TopDialog()->titleText->text, "おしらせ");
    EXPECT_EQ(TopDialog()->discriptionText->text, "ハートが3個回復しました！");
    EXPECT_TRUE(Row(13)->getObject->activeSelf());
    EXPECT_FALSE(Row(13)->GetButton->interactable);
    EXPECT_EQ(refreshed, 1) << "the home screen refreshes";
    // Reads the record back from storage, so the check fails if the claim was only noted in
    // memory.
    SaveData::Load();
    EXPECT_EQ(SaveData::Instance().RewordGetSaved.count(13), 1u) << "saved as received";
    CloseAll();
    // A second claim pays nothing.
    Prefs::SetInt(Hearts::PP_HEART, 1);
    Row(13)->OnTapReword();
    EXPECT_EQ(Prefs::GetInt(Hearts::PP_HEART), 1);
    EXPECT_EQ(TopDialog(), nullptr);
}

// picture tells where the dialog carries its text: under the icon, or in the description.
struct ClaimCase {
    int id;
    std::string text;
    bool picture;
};

TEST_F(RewordListTest, EveryClaimTypeWithItsDialog) {
    SaveData& d = SaveData::Instance();
    // Above the highest threshold of 7000, so every row is open.
    d.rupinaSumScore = 10000;
    // The fixture marks entries 11 and 12 as received; without this their claims would pay
    // nothing.
    d.RewordGetSaved.clear();
    d.ticketCount = 7;
    d.Save();
    // The rows were built for a score of 3000 and two received entries, so they have to be filled
    // again before the claims.
    m->SetRewordDatas(1, RewardTableKind::Sum);
    const std::vector<ClaimCase> cases = {
        {11, "チケットを3枚獲得しました！", true},
        {12, "基礎スコアが25アップしました！", true},
        {17, "コンボ倍率が5％アップしました！", true},
        {16, "アイコンを入手しました！", true},
    };
    for (const ClaimCase& c : cases) {
        // Called directly because rows 12 and 17 show no button that could be tapped.
        Row(c.id)->OnTapReword();
        DialogSetting* dialog = TopDialog();
        ASSERT_NE(dialog, nullptr) << c.id;
        EXPECT_EQ(c.picture ? Caption(dialog) : dialog->discriptionText->text, c.text) << c.id;
        EXPECT_TRUE(Row(c.id)->getObject->activeSelf()) << "stamped " << c.id;
        // Without this the next round could read the dialog of the claim before it.
        CloseAll();
    }
    SaveData::Load();
    const SaveData& saved = SaveData::Instance();
    // 7 + 3 = 10 tickets, read from the record loaded again.
    EXPECT_EQ(saved.ticketCount, 10);
    EXPECT_EQ(saved.plusScore[1], 25);
    EXPECT_FLOAT_EQ(saved.plusCombo[1], 0.05f);
    EXPECT_TRUE(saved.IconGetIds.count(40));
    for (int id : {11, 12, 16, 17}) EXPECT_EQ(saved.RewordGetSaved.count(id), 1u) << id;
    // Four claims were paid, each with one refresh.
    EXPECT_EQ(refreshed, 4);
}

// A story row opens its story instead of paying out, so the claim is not recorded and the view
// button goes on working.
TEST_F(RewordListTest, StoryClaimKeepsTheChoiceAndStaysClaimable) {
    // Exactly the threshold of entry 14, which is enough to open the row.
    SaveData::Instance().rupinaSumScore = 4000;
    m->SetRewordDatas(1, RewardTableKind::Sum);
    Row(14)->OnTapReword();
    DialogSetting* ask = TopDialog();
    ASSERT_NE(ask, nullptr);
    EXPECT_EQ(ask->discriptionText->text, "第2話を閲覧しますか？");
    ask->OnTapYesButton();
    h->Step(2);
    // The 2 is the value of entry 14; it is kept in the play session even though no story can be
    // opened.
    EXPECT_EQ(PlaySession::Current().SELECT_STORY_INDEX, 2);
    // This program has no story scene: the player is told the story will be readable.
    DialogSetting* told = TopDialog();
    ASSERT_NE(told, nullptr);
    EXPECT_NE(told->discriptionText->text.find("第2話は、ストーリーが読めるようになると閲覧できます"),
              std::string::npos)
        << told->discriptionText->text;
    EXPECT_FALSE(Row(14)->getObject->activeSelf()) << "never stamped";
    EXPECT_TRUE(Row(14)->ViewButton->interactable);
    EXPECT_EQ(SaveData::Instance().RewordGetSaved.count(14), 0u);
}

TEST_F(RewordListTest, LockedRowsPayNothing) {
    const int tickets = SaveData::Instance().ticketCount;
    // The direct call goes past the disabled button, so the claim itself has to check the lock.
    Row(16)->OnTapReword();  // icon at 6000, score 3000
    EXPECT_EQ(TopDialog(), nullptr);
    EXPECT_EQ(SaveData::Instance().IconGetIds.count(40), 0u);
    EXPECT_EQ(SaveData::Instance().ticketCount, tickets);
}

// Plays through the row's view button, which a voice row uses for its sound. The line at 500 is
// picked because a score of 3000 has unlocked it.
TEST_F(RewordListTest, VoiceButtonPlaysTheLine) {
    RewordItem* v = nullptr;
    for (auto& r : m->_objectVoicePool)
        if (r->gameObject()->activeSelf() && r->messageKind.message == "はじめ") v = r.get();
    ASSERT_NE(v, nullptr);
    h->Tap(v->ViewButton->gameObject());
    h->Step(1);
    SoundManager* s = SoundManager::Find();
    ASSERT_NE(s, nullptr);
    ASSERT_TRUE(s->voiceAudioSource.clip());
    // The sound name given to each line by the helper Line.
    EXPECT_EQ(s->voiceAudioSource.clip()->name, "rupina_start_01");
}

}  // namespace
