// The play preparation dialog: its figures by icon, heroine and booster, the two refusals and when
// the video offer follows them, ticket payment without hearts, what start writes into the play, and
// the story choice that outlives the dialog. Driven by taps on the dialog's own buttons.
#include <gtest/gtest.h>

#include <string>

#include "flow/play_session.h"
#include "platform/prefs.h"
#include "platform/ui.h"
#include "puzzle/dialog_setting_puzzle.h"
#include "record/game_prefs.h"
#include "record/hearts.h"
#include "record/save_data.h"
#include "support/harness.h"
#include "tables/icon_setting.h"
#include "ui/dialog_setting.h"

using namespace platform;

namespace {

// Every test starts in a bare scene holding nothing but a canvas, so the dialog is opened and
// driven without a home screen. The two counters at the end record how often the dialog called its
// play action and its video offer.
class PuzzleDialogTest : public ::testing::Test {
  protected:
    void SetUp() override {
        h.engine().RegisterScene("PrepTest", [](Scene&) {
            GameObject* canvas = Game().CreateObject("TestCanvas");
            canvas->AddComponent<Canvas>();
        });
        h.BootGame("PrepTest");
        // Scene loading may take a few frames, so the wait also copes with a scene that is not
        // listed yet. After ten frames without success the test fails here instead of going on
        // without a canvas.
        ASSERT_TRUE(h.StepUntil(
            [&] {
                Scene* s = h.engine().GetSceneByName("PrepTest");
                return s != nullptr && s->isLoaded();
            },
            10));
        h.engine().SetActiveScene(h.engine().GetSceneByName("PrepTest"));
        // The defaults are heroine 1, ten tickets and five hearts, enough for a start with either
        // payment. Tests overwrite the values they need before calling Open.
        PlaySession::Current().selectCharactorIndex = 1;
        SaveData::Instance().ticketCount = 10;
        Prefs::SetInt(Hearts::PP_HEART, 5);
    }

    /// Opens the dialog the way the home screen does and lets its opening finish.
    DialogSettingPuzzle* Open() {
        // A missing prefab is recorded as a failure and returned as null, so callers check the
        // pointer before using it. The callbacks capture the fixture, so they add to its counters
        // across all dialogs opened in one test.
        GameObject* o = Game().Instantiate("Common/Dialog/PuzzleDialog");
        EXPECT_NE(o, nullptr);
        if (o == nullptr) return nullptr;
        auto* d = o->GetComponent<DialogSettingPuzzle>();
        d->SetInitialize(SoundManager::Find());
        d->UpdateTicketCount();
        d->SetPlayActionEvent([this] { ++plays; }, [this] { ++offers; });
        h.Step(20);
        return d;
    }
    void Tap(DialogSettingPuzzle* d, const std::string& button) {
        GameObject* b = d->window->FindChild(button);
        // ASSERT leaves this helper but not the test body, so a wrong button path shows up as a
        // failure with the button's name while the following checks still run.
        ASSERT_NE(b, nullptr) << button;
        h.Tap(b);
        h.Step();
    }
    /// The notice opened above the dialog, if any.
    DialogSetting* Notice() {
        // Null means that no notice is open, which the ticket payment test uses to show that
        // nothing was refused.
        GameObject* o = h.Find("BasicDialog(Clone)");
        return o == nullptr ? nullptr : o->GetComponent<DialogSetting>();
    }
    // The first twenty frames let the notice finish opening before its button is tapped, and the
    // second twenty let the closing finish, so that whatever follows it, such as the video offer,
    // has happened on return.
    void CloseNotice() {
        DialogSetting* n = Notice();
        ASSERT_NE(n, nullptr);
        h.Step(20);
        h.Tap(n->closeButtonObject.get());
        h.Step(20);
    }

    test::Harness h;
    int plays = 0;
    int offers = 0;
};

TEST_F(PuzzleDialogTest, TheBoostersAndTheBlockerHaveOneNameEach) {
    DialogSettingPuzzle* d = Open();
    ASSERT_NE(d, nullptr);
    // Icons 21 to 25 strengthen the five boosters and name them as the dialog does.
    const char* buttons[5] = {"SumUpLabel", "DoubleUpLabel", "PlusTimeLabel", "PlusWildLabel",
                              "NoBlockerLabel"};
    const auto& icons = IconSetting::Instance().icons;
    // Index 25 is the highest read below, so the table needs at least 26 entries.
    ASSERT_GT(icons.size(), 25u);
    for (int i = 0; i < 5; ++i) {
        GameObject* label = d->window->FindChild(buttons[i]);
        ASSERT_NE(label, nullptr) << buttons[i];
        // The name comes from the label on screen instead of being repeated here, so renaming a
        // booster in the dialog without changing the icon's text fails, and the reverse too.
        const std::string name = label->GetComponent<Text>()->text;
        const std::string& ability = icons[static_cast<size_t>(21 + i)].abilityText;
        EXPECT_NE(ability.find("ブースター「" + name + "」"), std::string::npos)
            << "icon " << 21 + i << " names the booster " << name << ": " << ability;
    }
    // The whole table is searched, not just the five booster icons, for wordings that would give a
    // booster or the blocker a second name.
    for (const IconKind& icon : icons) {
        for (const std::string& text : {icon.iconName, icon.abilityText, icon.getText}) {
            EXPECT_EQ(text.find("アイテム「"), std::string::npos) << text;
            EXPECT_EQ(text.find("ブロッカー"), std::string::npos) << "the blocker is お邪魔ピース: " << text;
            EXPECT_EQ(text.find("おじゃまブロック"), std::string::npos) << text;
        }
    }
}

TEST_F(PuzzleDialogTest, FiguresFollowTheIconTheHeroineAndTheBoosters) {
    // One row holds the state before opening, the buttons to tap and the expected texts with their
    // colours. The before text carries score and combo in one string, split by a line break; the
    // figures after boosters have a text each.
    struct Case {
        const char* name;
        int icon, heroine, tickets;
        std::vector<const char*> taps;
        const char* before;
        const char* score;
        Color scoreColor;
        const char* combo;
        Color comboColor;
        const char* change;
        Color changeColor;
    };
    // Green marks a figure raised by a chosen booster and red a negative ticket result. An icon's
    // own bonus stays plain, because it is already part of the before figure: icon 27 shows 200 in
    // both places without green.
    const Color W = DialogSettingPuzzle::PLAIN_COLOR, G = DialogSettingPuzzle::BOOST_COLOR,
                R = DialogSettingPuzzle::MINUS_COLOR;
    // Sum-up adds 100 points and double-up 10 points of percentage. Icon 21 lifts the sum-up gain
    // to 225, giving 325, and icon 22 lifts the double-up gain to 25, giving 35.00％. Each booster
    // costs one ticket and ticket payment three, so 3 tickets with both payment and one booster
    // leave 3 - 3 - 1 = -1, while 8 tickets with all five leave 8 - 3 - 5 = 0, which is still
    // plain.
    const Case cases[] = {
        {"no icon, nothing chosen", 0, 1, 10, {}, "100\n10.00％", "100", W, "10.00％", W, "10", W},
        {"3 tickets, ticket payment and one booster",
         0,
         1,
         3,
         {"PlusTimeButton", "TicketButton"},
         "100\n10.00％",
         "100",
         W,
         "10.00％",
         W,
         "-1",
         R},
        {"icon 22 with double-up",
         22,
         1,
         10,
         {"DoubleUpButton"},
         "100\n10.00％",
         "100",
         W,
         "35.00％",
         G,
         "9",
         W},
        {"icon 21 with sum-up", 21, 2, 10, {"SumUpButton"}, "100\n10.00％", "325", G, "10.00％", W, "9", W},
        {"plain sum-up and double-up",
         0,
         3,
         2,
         {"SumUpButton", "DoubleUpButton"},
         "100\n10.00％",
         "200",
         G,
         "20.00％",
         G,
         "0",
         W},
        {"icon 27", 27, 2, 10, {}, "200\n10.00％", "200", W, "10.00％", W, "10", W},
        {"icon 28", 28, 3, 10, {}, "100\n20.00％", "100", W, "20.00％", W, "10", W},
        {"icon 32 with rupina", 32, 1, 10, {}, "150\n15.00％", "150", W, "15.00％", W, "10", W},
        {"icon 32 with nerika", 32, 2, 10, {}, "100\n10.00％", "100", W, "10.00％", W, "10", W},
        {"icon 39 with nerika", 39, 2, 10, {}, "125\n17.50％", "125", W, "17.50％", W, "10", W},
        {"icon 46 with yunon", 46, 3, 10, {}, "175\n12.50％", "175", W, "12.50％", W, "10", W},
        {"all five boosters and tickets",
         0,
         1,
         8,
         {"SumUpButton", "DoubleUpButton", "PlusTimeButton", "PlusWildButton", "NoBlockerButton",
          "TicketButton"},
         "100\n10.00％",
         "200",
         G,
         "20.00％",
         G,
         "0",
         W},
        {"a booster chosen twice is not chosen",
         0,
         1,
         10,
         {"SumUpButton", "SumUpButton"},
         "100\n10.00％",
         "100",
         W,
         "10.00％",
         W,
         "10",
         W},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SaveData::Instance().setIconId = c.icon;
        SaveData::Instance().ticketCount = c.tickets;
        PlaySession::Current().selectCharactorIndex = c.heroine;
        DialogSettingPuzzle* d = Open();
        ASSERT_NE(d, nullptr);
        // The taps are toggles, so their number matters: the last row taps sum-up twice and
        // expects the untouched figures and the full ten tickets.
        for (const char* t : c.taps) Tap(d, t);
        EXPECT_EQ(d->beforeScoreComboText->text, c.before);
        EXPECT_EQ(d->scoreText->text, c.score);
        EXPECT_EQ(d->scoreText->color, c.scoreColor);
        EXPECT_EQ(d->comboText->text, c.combo);
        EXPECT_EQ(d->comboText->color, c.comboColor);
        EXPECT_EQ(d->ticketChangeCountText->text, c.change);
        EXPECT_EQ(d->ticketChangeCountText->color, c.changeColor);
        // The current count stays at what the player owns, whatever is chosen; the cost shows in
        // the change text alone.
        EXPECT_EQ(d->ticketNowCountText->text, std::to_string(c.tickets));
        // Cancelling ends the row and removes the dialog, so the next row's search by name cannot
        // find a leftover one.
        Tap(d, "NoButton");
        h.Step(20);
        EXPECT_EQ(h.Find("PuzzleDialog(Clone)"), nullptr) << "cancel closes the dialog";
    }
    EXPECT_EQ(plays, 0) << "nothing started";
}

// The pluses are stored per heroine under the same index that selects her. For heroine 2 that
// gives 100 + 40 = 140 points and 10 + 5 = 15 percent.
TEST_F(PuzzleDialogTest, TheHeroinesOwnPlusesAddToTheBase) {
    SaveData::Instance().plusScore[2] = 40;
    SaveData::Instance().plusCombo[2] = 0.05f;
    PlaySession::Current().selectCharactorIndex = 2;
    DialogSettingPuzzle* d = Open();
    EXPECT_EQ(d->beforeScoreComboText->text, "140\n15.00％");
    // The score function is called on the class, without the dialog, and has to agree with the
    // figure on screen.
    EXPECT_EQ(DialogSettingPuzzle::PuzzleScoreFunction(), 140);
}

TEST_F(PuzzleDialogTest, TooFewTicketsIsRefusedAndClosingTheNoticeOffersTheVideo) {
    // Ticket payment and one booster cost 3 + 1 = 4, one more than the player has. The five hearts
    // from SetUp rule out the other refusal.
    SaveData::Instance().ticketCount = 3;
    DialogSettingPuzzle* d = Open();
    Tap(d, "TicketButton");
    Tap(d, "SumUpButton");
    Tap(d, "StartButton");
    DialogSetting* n = Notice();
    ASSERT_NE(n, nullptr) << "a notice opens";
    EXPECT_EQ(n->titleText->text, "おしらせ");
    EXPECT_EQ(n->discriptionText->text, "チケットが足りません！");
    EXPECT_GT(n->canvas->sortingOrder, DialogLayer::DIALOG) << "above the preparation dialog";
    // The order is the point here: the count must still be zero while the notice is open and one
    // after it closes, otherwise the offer would appear together with the notice.
    EXPECT_EQ(offers, 0) << "the offer waits for the notice";
    CloseNotice();
    EXPECT_EQ(offers, 1);
    EXPECT_EQ(plays, 0);
    EXPECT_EQ(SaveData::Instance().ticketCount, 3) << "nothing paid";
    EXPECT_NE(h.Find("PuzzleDialog(Clone)"), nullptr) << "the dialog stays open underneath";
}

TEST_F(PuzzleDialogTest, NoHeartsIsRefusedAndTheVideoFollowsOnlyWithTwoTicketsOrFewer) {
    struct Case {
        int tickets;
        int offers;
    };
    // Ticket payment is not chosen, so the empty heart count refuses the start in every row. The
    // rows 3 and 2 pin the limit: three tickets would cover a ticket payment and bring no offer,
    // two would not.
    for (const Case c : {Case{3, 0}, Case{5, 0}, Case{2, 1}, Case{0, 1}}) {
        SCOPED_TRACE("tickets " + std::to_string(c.tickets));
        offers = 0;
        Prefs::SetInt(Hearts::PP_HEART, 0);
        SaveData::Instance().ticketCount = c.tickets;
        DialogSettingPuzzle* d = Open();
        Tap(d, "StartButton");
        DialogSetting* n = Notice();
        ASSERT_NE(n, nullptr);
        EXPECT_EQ(n->discriptionText->text, "ハートが足りません！");
        CloseNotice();
        EXPECT_EQ(offers, c.offers);
        EXPECT_EQ(plays, 0);
        // The refusal leaves the preparation dialog open, so it is cancelled before the next row
        // opens its own.
        Tap(d, "NoButton");
        h.Step(20);
    }
}

TEST_F(PuzzleDialogTest, TicketPaymentStartsWithoutHeartsAndStartWritesThePlaySettings) {
    Prefs::SetInt(Hearts::PP_HEART, 0);
    SaveData::Instance().ticketCount = 5;
    SaveData::Instance().setIconId = 22;
    DialogSettingPuzzle* d = Open();
    // The reference turns false once the dialog is destroyed, which lets the last check ask about
    // it without touching a dead object.
    Ref<DialogSettingPuzzle> ref(d);
    // This start value cannot come from the dialog, so a play action that never ran would not pass
    // for a result of zero.
    int changeSeen = -100;
    bool ticketSeen = false;
    // This replaces the action set by Open, so it has to raise the play counter itself. It reads
    // the dialog's fields at the moment of the call, since start closes the dialog afterwards.
    d->playActionEvent = [&] {
        ++plays;
        changeSeen = ref->ticketChangeCount;
        ticketSeen = ref->ticketPlayFlag;
    };
    Tap(d, "TicketButton");
    Tap(d, "DoubleUpButton");
    Tap(d, "PlusWildButton");
    Tap(d, "StartButton");
    EXPECT_EQ(Notice(), nullptr) << "no refusal";
    EXPECT_EQ(plays, 1);
    EXPECT_EQ(changeSeen, 0) << "5 - 3 - 2, read by the play action while the dialog lives";
    EXPECT_TRUE(ticketSeen);
    EXPECT_EQ(Prefs::GetInt(Hearts::PP_HEART), 0) << "the dialog uses no heart";
    EXPECT_FLOAT_EQ(PlaySession::Current().baseScore, 100);
    // The play takes the combo as a factor: 1.0 plus the base 0.1 plus 0.25 from double-up with
    // icon 22, in all 1.35, where the dialog shows 35.00％.
    EXPECT_FLOAT_EQ(PlaySession::Current().comboMagnification, 0.1f + 1.0f + 0.25f);
    // Each booster has its own flag in the session. The two chosen ones must be set and the other
    // three clear, so a mixed-up assignment cannot pass.
    EXPECT_FALSE(PlaySession::Current().addScoreFlag);
    EXPECT_TRUE(PlaySession::Current().doubleScoreFlag);
    EXPECT_FALSE(PlaySession::Current().secondPlus);
    EXPECT_TRUE(PlaySession::Current().wildPlus);
    EXPECT_FALSE(PlaySession::Current().blokLess);
    h.Step(20);
    EXPECT_FALSE(ref) << "start closes the dialog";
}

TEST_F(PuzzleDialogTest, SumUpWithIcon21RaisesTheBaseScoreOfThePlay) {
    SaveData::Instance().setIconId = 21;
    PlaySession::Current().selectCharactorIndex = 3;
    DialogSettingPuzzle* d = Open();
    Tap(d, "SumUpButton");
    Tap(d, "PlusTimeButton");
    Tap(d, "NoBlockerButton");
    Tap(d, "StartButton");
    EXPECT_EQ(plays, 1);
    // The boosted figure of 100 + 225 is what reaches the play, not the plain base. Without
    // double-up the combo factor stays at 1 + 0.1.
    EXPECT_FLOAT_EQ(PlaySession::Current().baseScore, 325);
    EXPECT_FLOAT_EQ(PlaySession::Current().comboMagnification, 1.1f);
    EXPECT_TRUE(PlaySession::Current().addScoreFlag);
    EXPECT_TRUE(PlaySession::Current().secondPlus);
    EXPECT_TRUE(PlaySession::Current().blokLess);
}

TEST_F(PuzzleDialogTest, TheStoryChoiceIsPreselectedWrapsAndOutlivesACancel) {
    SaveData::Instance().rupinaHighScore = 20000;  // unlocks rupina's second episode (scenario 2)
    PlaySession::Current().SELECT_STORY_INDEX = 2;
    DialogSettingPuzzle* d = Open();
    // With exactly two entries one step to the right already passes the end and one to the left
    // passes the start, so both wraps are tested from the preselected last entry.
    ASSERT_EQ(d->StoryList.size(), 2u) << "the default entry and the unlocked story";
    EXPECT_EQ(d->StoryName->text, "るぴなのストーリー第2話") << "the story viewed last is preselected";
    Tap(d, "Story/StoryRight");
    EXPECT_EQ(d->StoryName->text, "デフォルト") << "right wraps from the last to the first";
    // The choice is written to the session on each arrow tap, not on start, which is why the
    // cancel further down cannot take it back.
    EXPECT_EQ(PlaySession::Current().SELECT_STORY_INDEX, 0);
    Tap(d, "Story/StoryLeft");
    EXPECT_EQ(d->StoryName->text, "るぴなのストーリー第2話") << "left wraps from the first to the last";
    Tap(d, "NoButton");
    h.Step(20);
    EXPECT_EQ(PlaySession::Current().SELECT_STORY_INDEX, 2) << "browsing counts even when cancelled";

    PlaySession::Current().SELECT_STORY_INDEX = 6;  // nerika's episode: not among rupina's entries
    d = Open();
    EXPECT_EQ(d->StoryName->text, "デフォルト");
    // A stored story that is missing from the heroine's list is not kept: opening the dialog
    // resets the session to the default entry, index 0.
    EXPECT_EQ(PlaySession::Current().SELECT_STORY_INDEX, 0);
    Tap(d, "NoButton");
    h.Step(20);

    SaveData::Instance().rupinaHighScore = 15999;  // below the threshold: only the default
    PlaySession::Current().SELECT_STORY_INDEX = 3;
    d = Open();
    // One point below 16000 the second episode is locked, so the list shrinks to the default entry
    // and the stored index 3 falls back to it.
    EXPECT_EQ(d->StoryList.size(), 1u);
    EXPECT_EQ(d->StoryName->text, "デフォルト");
}

}  // namespace
