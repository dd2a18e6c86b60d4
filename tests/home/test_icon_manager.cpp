// The icon list and the icon draw: the odds over many seeded draws against the odds table, the
// candidates and their fallbacks, the event-reward draw that takes the tickets below zero and gives
// them back with its bonus, tapping icons, the refusal without tickets, the first icons at every
// home start, and the probabilities document made from the same odds.
#include "home/icon_manager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "home/charactor_select_manager.h"
#include "home_fixture.h"
#include "platform/resources.h"
#include "record/save_data.h"
#include "results/reword_manager.h"
#include "sound/sound_manager.h"
#include "support/harness.h"
#include "ui/dialog_setting.h"

using namespace platform;

namespace {

/// A small table: `normal` ordinary icons, `rare` rare ones, and one of each rarity that only a
/// reward gives.
IconSetting Table(int normal, int rare) {
    // Ids are positions in the table: 0 is the ordinary reward icon, 1 to `normal` the ordinary
    // ones, `normal` + 1 the rare reward icon, then the rare ones. Table(10, 4) thus has ordinary
    // icons 1..10, reward icons 0 and 11, and rare icons 12..15. The tests below use such ids as
    // literals, so the order of the add calls must stay as it is.
    IconSetting t;
    // A non-empty getText is what marks an icon as given by a reward, which keeps it out of the
    // draw. The name is taken from the size before the push, so "icon3" has id 3.
    auto add = [&](bool r, const std::string& getText) {
        IconKind k;
        k.iconName = "icon" + std::to_string(t.icons.size());
        k.realityIconFlag = r;
        k.getText = getText;
        t.icons.push_back(k);
    };
    add(false, "最初から持っているアイコンです");
    for (int i = 0; i < normal; ++i) add(false, "");
    add(true, "ランキングの報酬");
    for (int i = 0; i < rare; ++i) add(true, "");
    return t;
}

/// Binomial bounds: |observed - expected| within 5 standard deviations.
void ExpectRate(const char* what, int64_t hits, int64_t n, double p) {
    // For 400000 draws at a chance of 0.01 the mean is 4000 and the deviation about 63, so counts
    // from roughly 3685 to 4315 pass. The extra 1 leaves room for whole counts when the deviation
    // is very small.
    const double mean = static_cast<double>(n) * p;
    const double sd = std::sqrt(static_cast<double>(n) * p * (1 - p));
    EXPECT_NEAR(static_cast<double>(hits), mean, 5 * sd + 1) << what;
}

TEST(IconGachaOdds, ChancesFollowFromTheRolls) {
    EXPECT_DOUBLE_EQ(IconGachaOdds::RareChance(), 0.05);
    EXPECT_DOUBLE_EQ(IconGachaOdds::NoGetBonusChance(), 0.01);
    EXPECT_DOUBLE_EQ(IconGachaOdds::RareBonusChance(), 0.01);
    EXPECT_DOUBLE_EQ(IconGachaOdds::TicketBonusChance(), 0.01);
    EXPECT_DOUBLE_EQ(IconGachaOdds::TopBonusChance(), 0.005);
    // The figure is the sum 0.005 + 0.01 + 0.985 × 0.05: a top bonus or a rare bonus gives a rare
    // icon, and the remaining draws give one at the base 5%. It is compared with a tolerance
    // because such a sum of products is not exact in floating point.
    EXPECT_NEAR(IconGachaOdds::RareIconChance(), 0.06425, 1e-12);
}

TEST(IconGachaOdds, ManySeededDrawsMatchTheTable) {
    const IconSetting table = Table(10, 4);
    // Owning nothing and owning everything must give the same odds: the unowned bonuses then fall
    // back to any icon of the rarity.
    std::map<int32_t, bool> everything;
    for (size_t i = 0; i < table.icons.size(); ++i) everything[static_cast<int32_t>(i)] = true;
    const std::map<int32_t, bool> nothing;
    // The list holds pointers because an initializer_list cannot hold references, and copying the
    // maps is not needed.
    for (const std::map<int32_t, bool>* owned :
         std::initializer_list<const std::map<int32_t, bool>*>{&nothing, &everything}) {
        const bool none = owned->empty();
        SCOPED_TRACE(none ? "owning nothing" : "owning every icon");
        // Fixed seeds make each pass repeat the same sequence, so the statistical checks do not
        // fail by chance from one run to the next.
        RandomSource random(none ? 12345 : 678);
        const int n = 400000;
        int rare = 0, effect[3] = {0, 0, 0}, top = 0;
        std::map<int, int> picks, bonuses;
        for (int i = 0; i < n; ++i) {
            const IconGachaRoll r = RollIconGacha(table, *owned, false, random);
            // Checked before the pick is used as an index: -1 means no pick, and cast to size_t it
            // would point far outside the table.
            ASSERT_GE(r.pick, 0);
            ASSERT_TRUE(table.icons[static_cast<size_t>(r.pick)].getText.empty())
                << "a reward icon was drawn";
            ASSERT_EQ(table.icons[static_cast<size_t>(r.pick)].realityIconFlag, r.rare);
            // With an empty record no pick can be owned already, and with a full one each pick
            // must be, so the expected flag is the same for a whole pass.
            EXPECT_EQ(r.alreadyOwned, !none);
            rare += r.rare;
            picks[r.pick] += 1;
            // A top bonus sets all three effects at once and is counted apart. Counted under the
            // single effects too, it would lift each of their rates from 0.01 to 0.015.
            if (r.effects[0] && r.effects[1] && r.effects[2])
                ++top;
            else
                for (int e = 0; e < 3; ++e) effect[e] += r.effects[static_cast<size_t>(e)];
            if (r.bonus > 0) bonuses[r.bonus] += 1;
        }
        ExpectRate("rare icons", rare, n, IconGachaOdds::RareIconChance());
        ExpectRate("unowned-icon bonus", effect[0], n, IconGachaOdds::NoGetBonusChance());
        ExpectRate("rare-icon bonus", effect[1], n, IconGachaOdds::RareBonusChance());
        ExpectRate("ticket bonus", effect[2], n, IconGachaOdds::TicketBonusChance());
        ExpectRate("top bonus", top, n, IconGachaOdds::TopBonusChance());
        // Comparing whole sets checks both directions: no other amount was given, and each of the
        // five came up at least once.
        EXPECT_EQ((std::set<int>{10, 15, 20, 100, 150}), [&] {
            std::set<int> s;
            for (auto& [b, c] : bonuses) s.insert(b);
            return s;
        }()) << "the bonus amounts";
        // The three small amounts share the ticket bonus equally, so each is expected about 1333
        // times in 400000 draws. The two large ones below split the top bonus, about 1000 times
        // each.
        for (int b : {10, 15, 20})
            ExpectRate("ticket bonus amount", bonuses[b], n, IconGachaOdds::TicketBonusChance() / 3);
        for (int b : {100, 150})
            ExpectRate("top bonus amount", bonuses[b], n, IconGachaOdds::TopBonusChance() / 2);
        // Every icon of a rarity equally likely.
        for (auto& [id, count] : picks) {
            const bool r = table.icons[static_cast<size_t>(id)].realityIconFlag;
            // The divisors 4 and 10 are the counts passed to Table above and must change with
            // them. A rare icon is expected at 0.06425 / 4, about 1.6%, an ordinary one at 0.93575
            // / 10, about 9.4%.
            const double p =
                r ? IconGachaOdds::RareIconChance() / 4 : (1 - IconGachaOdds::RareIconChance()) / 10;
            ExpectRate(("icon " + std::to_string(id)).c_str(), count, n, p);
        }
        // The loop above visits just the ids that were drawn, so an icon that never came out would
        // be missed without this count of 10 + 4.
        EXPECT_EQ(picks.size(), 14u) << "every drawable icon comes out";
    }
}

TEST(IconGachaOdds, UnownedBonusesPreferIconsNotOwned) {
    const IconSetting table = Table(10, 4);
    // Everything owned except normal icon 3 and rare icon 14.
    std::map<int32_t, bool> owned;
    for (size_t i = 0; i < table.icons.size(); ++i) owned[static_cast<int32_t>(i)] = true;
    // One icon of each rarity is left unowned, so the bonus has exactly one right answer per
    // rarity. Id 14 is rare because the rare icons of this table are 12 to 15.
    owned.erase(3);
    owned.erase(14);
    RandomSource random(99);
    int unownedBonus = 0, topBonus = 0;
    for (int i = 0; i < 200000; ++i) {
        const IconGachaRoll r = RollIconGacha(table, owned, false, random);
        if (r.effects[0] && r.effects[1] && r.effects[2]) {
            ++topBonus;
            EXPECT_EQ(r.pick, 14) << "the top bonus gives the rare icon not owned";
        } else if (r.effects[0]) {
            ++unownedBonus;
            // The unowned bonus does not settle the rarity, so the expected icon follows from what
            // the same draw rolled.
            EXPECT_EQ(r.pick, r.rare ? 14 : 3) << "the unowned bonus gives the icon not owned of its rarity";
            EXPECT_FALSE(r.alreadyOwned);
        }
    }
    // About 2000 unowned and 1000 top bonuses are expected in 200000 draws. The limits are half of
    // that and make sure the checks inside the loop really ran often enough to mean something.
    EXPECT_GT(unownedBonus, 1000);
    EXPECT_GT(topBonus, 500);
}

// One row of the candidate test: the rarity asked for, whether unowned icons are preferred, the
// record to build, and the ids that must come back. The last field has a default so that rows
// without false entries can leave it out.
struct CandidateCase {
    const char* what;
    bool rare, noget;
    std::vector<int32_t> owned;
    std::vector<int> expected;
    std::vector<int32_t> listedNotOwned = {};  // in the record with false
};

TEST(IconGachaOdds, CandidatesAndTheirFallbacks) {
    // Ids: 0 reward-only, 1..3 normal, 4 reward-only rare, 5..6 rare.
    const IconSetting table = Table(3, 2);
    const std::vector<CandidateCase> cases = {
        {"normal icons, reward icons left out", false, false, {}, {1, 2, 3}},
        {"rare icons, reward icons left out", true, false, {}, {5, 6}},
        {"unowned normal icons", false, true, {1, 3}, {2}},
        {"unowned rare icons", true, true, {5}, {6}},
        {"every normal icon owned: all normal icons", false, true, {1, 2, 3}, {1, 2, 3}},
        {"every rare icon owned: all rare icons", true, true, {5, 6}, {5, 6}},
        {"owning reward icons changes nothing", true, true, {0, 4}, {5, 6}},
        {"an icon listed as false is not owned", false, true, {1, 3}, {2}, {2}},
        {"every rare icon listed as false: both not owned", true, true, {}, {5, 6}, {5, 6}},
    };
    for (const CandidateCase& c : cases) {
        std::map<int32_t, bool> owned;
        // False entries go in first, so an id named in both lists would end up owned.
        for (int32_t id : c.listedNotOwned) owned[id] = false;
        for (int32_t id : c.owned) owned[id] = true;
        // The comparison covers order as well as content: the candidates must come in ascending id
        // order.
        EXPECT_EQ(GetGachaIcons(table, owned, c.rare, c.noget), c.expected) << c.what;
    }
    // A table without rare icons: a rare roll falls back to the other rarity instead of an empty pick.
    const IconSetting noRare = Table(3, 0);
    RandomSource random(5);
    for (int i = 0; i < 5000; ++i) {
        const IconGachaRoll r = RollIconGacha(noRare, {}, true, random);
        // The range shuts out both reward icons of this table, 0 and 4. Falling back to the other
        // rarity must not let them in, even though 4 is the one rare icon there is.
        ASSERT_GE(r.pick, 1);
        ASSERT_LE(r.pick, 3);
    }
    // A pick listed as false is a new icon.
    const std::map<int32_t, bool> allFalse = {{1, false}, {2, false}, {3, false}};
    for (int i = 0; i < 200; ++i) ASSERT_FALSE(RollIconGacha(noRare, allFalse, false, random).alreadyOwned);
    // A table with nothing to draw: no pick, and the caller takes no tickets.
    EXPECT_EQ(RollIconGacha(Table(0, 0), {}, false, random).pick, -1);
}

// ---- the list in the game ----

class IconListTest : public ::testing::Test {
  protected:
    test::Harness h;
    // The list under test, an object that belongs to the engine. It is null until SetUp finds it,
    // and the event-reward test points it at a second list.
    IconManager* m = nullptr;

    void SetUp() override {
        h.BootGame("IconGallery");
        // The list does not have to exist right after the boot, so it is polled for with a limit.
        // A fatal failure in SetUp makes gtest skip the test body, so tests may use m without
        // checking it.
        ASSERT_TRUE(h.StepUntil(
            [&] {
                auto all = h.engine().FindObjectsOfType<IconManager>();
                m = all.empty() ? nullptr : all.front();
                return m != nullptr;
            },
            30));
        h.Step(3);
    }
    std::vector<DialogSetting*> Dialogs() { return h.engine().FindObjectsOfType<DialogSetting>(); }
    DialogSetting* TopDialog() {
        auto all = Dialogs();
        // The last dialog found counts as the topmost, and null means none is open. Look it up
        // again after each step, since an earlier pointer may belong to a dialog that has closed.
        return all.empty() ? nullptr : all.back();
    }
    /// Closes the topmost dialog and waits until it has gone.
    void CloseTop() {
        DialogSetting* d = TopDialog();
        ASSERT_NE(d, nullptr);
        // The Ref is taken before the tap because it turns false once the dialog is destroyed,
        // whereas the raw pointer would be left dangling. Note that a failed ASSERT in this helper
        // returns from the helper, not from the calling test.
        Ref<DialogSetting> closed(d);
        d->OnTapCloseButton();
        ASSERT_TRUE(h.StepUntil([&] { return !closed; }, 120));
    }
    // The buttons are children named by their id in decimal, so no separate lookup table is
    // needed. An id without a button gives null, which Click does not check.
    GameObject* Button(int id) { return m->scrollParetObject->FindChild(std::to_string(id)); }
    /// Icons below the list's visible part are clicked through their button.
    void Click(int id) { Button(id)->GetComponent<platform::Button>()->Click(); }
};

TEST_F(IconListTest, ButtonsByIdWithOwnedAndEquippedLooks) {
    // Both sizes are asserted first because the loop and the colour checks below index these
    // vectors directly.
    ASSERT_EQ(m->frameButtons.size(), static_cast<size_t>(IconSetting::ICON_COUNT));
    ASSERT_EQ(m->iconButtons.size(), static_cast<size_t>(IconSetting::ICON_COUNT));
    for (int id = 0; id < IconSetting::ICON_COUNT; ++id) {
        ASSERT_NE(Button(id), nullptr) << "button " << id;
        EXPECT_TRUE(m->iconButtons[static_cast<size_t>(id)]->sprite) << "icon " << id << " has a picture";
    }
    const SaveData& d = SaveData::Instance();
    EXPECT_TRUE(d.IconGetIds.count(0) && d.IconGetIds.count(53)) << "first icons owned";
    EXPECT_EQ(m->iconButtons[0]->color.r, 1.0f) << "owned icon in colour";
    EXPECT_NEAR(m->iconButtons[5]->color.r, 0.1f, 1e-6) << "unowned icon dark";
    EXPECT_EQ(m->frameButtons[0]->color.a, 1.0f) << "equipped frame";
    EXPECT_NEAR(m->frameButtons[53]->color.a, 0.01f, 1e-6) << "other frames invisible";
    // The grid sits in the middle of its frame.
    GameObject* frame = m->scrollParetObject->parent()->parent();
    // The frame and the buttons sit at different levels of the hierarchy, so their edges are
    // brought into root coordinates before they are compared.
    const float frameLeft = frame->LocalToRoot(frame->localRect().min()).x;
    const float frameRight = frame->LocalToRoot(frame->localRect().max()).x;
    const float gridLeft = Button(0)->LocalToRoot(Button(0)->localRect().min()).x;
    // Icon 4 closes the first row, so its right edge is the right edge of the grid. A different
    // number of columns needs a different id here.
    const float gridRight = Button(4)->LocalToRoot(Button(4)->localRect().max()).x;
    EXPECT_NEAR(gridLeft - frameLeft, frameRight - gridRight, 0.5f) << "as much room left as right";
    // Equal margins alone would also pass for a grid that sticks out by the same amount on both
    // sides, with -10 left and right for example. This requires the margin to be positive.
    EXPECT_GT(gridLeft, frameLeft);
    EXPECT_TRUE(m->disableGachaButton->activeSelf()) << "no tickets: greyed draw button";
}

TEST_F(IconListTest, TappingIcons) {
    // The equipped icon: its ability.
    h.Tap(Button(0));
    h.Step(2);
    ASSERT_NE(TopDialog(), nullptr);
    EXPECT_EQ(TopDialog()->titleText->text, IconSetting::Instance().icons[0].iconName);
    EXPECT_EQ(TopDialog()->discriptionText->text, IconSetting::Instance().icons[0].abilityText);
    CloseTop();
    // Another owned icon: equipped at once, the frame moves, no dialog.
    Click(53);
    h.Step(2);
    EXPECT_TRUE(Dialogs().empty());
    EXPECT_EQ(SaveData::Instance().setIconId, 53);
    EXPECT_EQ(m->frameButtons[53]->color.a, 1.0f);
    EXPECT_NEAR(m->frameButtons[0]->color.a, 0.01f, 1e-6);
    EXPECT_EQ(m->myselfIconName->text, IconSetting::Instance().icons[53].iconName);
    // Not owned: how to get it, from the table or the draw's text.
    Click(29);
    h.Step(2);
    ASSERT_NE(TopDialog(), nullptr);
    EXPECT_EQ(TopDialog()->titleText->text, "入手手段");
    EXPECT_EQ(TopDialog()->discriptionText->text, IconSetting::Instance().icons[29].getText);
    CloseTop();
    h.Tap(Button(5));
    h.Step(2);
    ASSERT_NE(TopDialog(), nullptr);
    EXPECT_EQ(TopDialog()->discriptionText->text, IconManager::GACHA_TEXT);
    CloseTop();
    EXPECT_EQ(SaveData::Instance().setIconId, 53) << "tapping an unowned icon equips nothing";
}

TEST_F(IconListTest, DrawRefusedWithoutTickets) {
    // One ticket below the price of ten, the closest case that must still be refused.
    SaveData::Instance().ticketCount = 9;
    m->OnTapIconGachaButton();
    h.Step(2);
    ASSERT_NE(TopDialog(), nullptr);
    EXPECT_EQ(TopDialog()->titleText->text, "アイコンゲット");
    // The shortage is reported after the confirmation: the first dialog opens even without enough
    // tickets, and its Yes button leads to the refusal.
    TopDialog()->OnTapYesButton();
    h.Step(2);
    ASSERT_NE(TopDialog(), nullptr);
    EXPECT_EQ(TopDialog()->discriptionText->text, "チケットが足りません！");
    EXPECT_FALSE(m->drawing());
    EXPECT_EQ(SaveData::Instance().ticketCount, 9);
}

TEST_F(IconListTest, OrdinaryDrawPaysTenAndOwnsTheIconDuringTheAnimation) {
    SaveData::Instance().ticketCount = 30;
    // A record that lists every drawable icon as not owned (false): the draw gives one of them.
    for (int id : GetGachaIcons(IconSetting::Instance(), {}, false, false))
        SaveData::Instance().IconGetIds[id] = false;
    for (int id : GetGachaIcons(IconSetting::Instance(), {}, true, false))
        SaveData::Instance().IconGetIds[id] = false;
    // The record was changed behind the list's back, so the list is told to bring its buttons up
    // to date before the draw.
    m->updateIconStatus();
    // This has to be a copy. A reference would follow the record through the draw, and the
    // comparison below would find no difference.
    const auto before = SaveData::Instance().IconGetIds;
    m->OnTapIconGachaButton();
    h.Step(2);
    TopDialog()->OnTapYesButton();
    ASSERT_TRUE(h.StepUntil([&] { return m->drawing(); }, 60));
    EXPECT_EQ(SaveData::Instance().ticketCount, 20);
    EXPECT_TRUE(m->gachaAnime->activeSelf());
    // Saved already: the record on disk has the tickets taken.
    SaveData::Load();
    EXPECT_EQ(SaveData::Instance().ticketCount, 20);
    const int frames = h.engine().time().frameCount;
    ASSERT_TRUE(h.StepUntil([&] { return !m->drawing(); }, 600));
    // Frames are converted at 60 per second, so the tolerance of 0.1 allows six frames either side
    // of 360.
    EXPECT_NEAR(static_cast<double>(h.engine().time().frameCount - frames) / 60.0, 6.0, 0.1) << "six seconds";
    EXPECT_FALSE(m->gachaAnime->activeSelf());
    ASSERT_NE(TopDialog(), nullptr);
    EXPECT_GE(SaveData::Instance().IconGetIds.size(), before.size());
    // The size of the map cannot show the gain, because the drawn icon already had a false entry
    // that merely turns true. An icon therefore counts as gained when it is owned now and was
    // missing or false before.
    int gained = 0;
    for (const auto& [id, own] : SaveData::Instance().IconGetIds) {
        const auto was = before.find(id);
        if (own && (was == before.end() || !was->second)) ++gained;
    }
    EXPECT_EQ(gained, 1) << "the icon drawn is owned now";
}

TEST_F(IconListTest, EventRewardDrawGoesNegativeAndBack) {
    SaveData::Instance().ticketCount = 5;
    // As the event dialog starts it: a list of its own, drawing at once.
    m = StartEventRewardDraw(SoundManager::Find());
    ASSERT_NE(m, nullptr);
    h.Step(1);
    ASSERT_TRUE(m->drawing());
    // 5 - 10 = -5: this draw skips the ticket check that refuses an ordinary one.
    EXPECT_EQ(SaveData::Instance().ticketCount, -5) << "taken unchecked";
    EXPECT_EQ(m->ticketText->text, "-5枚");
    for (auto& e : m->gachaOtherEffectAnime)
        EXPECT_TRUE(e->activeSelf()) << "the top bonus shows all three effects";
    // Both conditions are needed, as the end of the animation and the appearance of the result
    // dialog need not fall in the same frame.
    ASSERT_TRUE(h.StepUntil([&] { return !m->drawing() && TopDialog() != nullptr; }, 600));
    EXPECT_EQ(SaveData::Instance().ticketCount, -5) << "the bonus waits for the result dialog";
    CloseTop();
    h.Step(2);
    ASSERT_NE(TopDialog(), nullptr) << "the bonus dialog";
    EXPECT_EQ(TopDialog()->titleText->text, "るぴな大入り袋！");
    // Adding 5 cancels the balance of -5 left by the payment, so `got` is the bonus alone. A
    // balance of 95 means a bonus of 100.
    const int got = SaveData::Instance().ticketCount + 5;
    std::set<int> possible;  // the top bonus, and what the bonus roll may add to it
    // The sums run from 100 + 0 to 150 + 150 = 300; a top bonus of 150 with a further 20 gives
    // 170.
    for (int top : {100, 150})
        for (int more : {0, 10, 15, 20, 100, 150}) possible.insert(top + more);
    EXPECT_TRUE(possible.count(got)) << "bonus " << got;
    EXPECT_EQ(TopDialog()->iconImage->sprite, m->chiketImage);
    const std::string caption = TopDialog()->iconImage->gameObject()->GetChild(0)->GetComponent<Text>()->text;
    EXPECT_EQ(caption, "るぴな大入り袋により、チケットを" + std::to_string(got) + "枚ゲットしました！");
    // Read back from disk, so the bonus must have been saved by the time its dialog is open.
    SaveData::Load();
    EXPECT_EQ(SaveData::Instance().ticketCount, got - 5) << "saved";
}

TEST_F(IconListTest, ProbabilitiesDocumentIsMadeFromTheDrawsOdds) {
    const std::string made = WariaiText(IconSetting::Instance());
    const std::optional<std::string> shipped = Resources::LoadText("ReadMe/Wariai");
    // A missing document counts as a mismatch, and testing for it first keeps the empty optional
    // from being dereferenced. The new text goes to the working directory, and the failure is not
    // fatal, so the checks below still run.
    if (!shipped || *shipped != made) {
        std::ofstream("Wariai.txt") << made;
        ADD_FAILURE() << "resources/ReadMe/Wariai.txt differs from the odds of the draw; the document "
                         "made from them is in the build folder as Wariai.txt: copy it over";
    }
    EXPECT_NE(made.find("6.425%"), std::string::npos) << "the rare rate";
    // Holds in both directions: a drawable icon must be listed and a reward icon must not be. The
    // full-width colon ends the name, so a name that is just the start of a longer one does not
    // match it.
    for (const IconKind& k : IconSetting::Instance().icons)
        EXPECT_EQ(made.find(k.iconName + "：") != std::string::npos, k.getText.empty()) << k.iconName;
    m->OnTapHoureiButton();
    h.Step(2);
    ASSERT_NE(TopDialog(), nullptr);
    EXPECT_EQ(TopDialog()->titleText->text, "提供割合");
    // The dialog is compared with the shipped document, not with the text made above, because the
    // shipped one is what players read.
    EXPECT_EQ(TopDialog()->ScrollText->text, shipped.value_or(""));
}

TEST(IconRewords, TheTwelveIconRewardsAreNamedAfterTheIconTable) {
    test::Harness h;
    h.Step(1);
    int icons = 0;
    for (int heroine = 1; heroine <= 3; ++heroine) {
        RewordManager* m = OpenRewordDialog(nullptr, heroine, {}, {});
        ASSERT_NE(m, nullptr);
        for (RewardTableKind kind : {RewardTableKind::Sum, RewardTableKind::High}) {
            m->SetRewordDatas(heroine, kind);
            h.Step(1);
            for (const auto& row : m->_objectPool) {
                // Rows are pooled and reused, so an inactive one may be empty or hold data from
                // another table. Rows that are shown and carry an icon reward are the ones
                // checked.
                if (!row || !row->gameObject()->activeSelf() ||
                    row->eventData._rewordType != rewordType::Icon)
                    continue;
                ++icons;
                // For an icon reward the value is the icon's id, which is what ties the reward
                // table to the icon table.
                const int id = static_cast<int>(row->eventData.value);
                EXPECT_EQ(
                    row->discript->text,
                    "アイコン「" + IconSetting::Instance().icons[static_cast<size_t>(id)].iconName + "」")
                    << "icon " << id;
            }
        }
        // The dialog is removed before the next heroine's is opened, and the step gives the engine
        // a frame to carry that out.
        platform::Destroy(m->gameObject());
        h.Step(1);
    }
    // Summed over three heroines with two tables each. Without this total the test would pass even
    // if no icon row had been found.
    EXPECT_EQ(icons, 12);
}

TEST(FirstIcons, RestoredAtEveryHomeStart) {
    test::Harness h;
    h.engine().RegisterScene("HomeForTest", [](Scene&) { platform::Game().CreateObject("HomeRoot"); });
    h.BootGame("Gallery");
    h.Step(2);
    auto* watcher = h.Find("Manager")->AddComponent<FirstIconsAtHomeStart>();
    // Set before the scene is loaded; otherwise the watcher would be waiting for a different name
    // when the start happens.
    watcher->homeSceneName = "HomeForTest";
    SaveData& d = SaveData::Instance();
    d.IconGetIds = {{7, true}};  // a restored record without the first icons
    d.Save();
    h.engine().LoadSceneAdditive("HomeForTest");
    ASSERT_TRUE(h.StepUntil([&] { return watcher->restoredCount == 1; }, 30));
    EXPECT_TRUE(SaveData::Instance().IconGetIds.count(0) && SaveData::Instance().IconGetIds.count(53));
    // Restoring adds the first icons to the record and leaves the ones already there.
    EXPECT_TRUE(SaveData::Instance().IconGetIds.count(7));
    // A few more frames with the scene loaded would reveal a watcher that restores on each frame
    // instead of once per start.
    h.Step(5);
    EXPECT_EQ(watcher->restoredCount, 1) << "once per start";
    // Emptied so that the second start has something to restore; entries left from the first would
    // satisfy the last check by themselves.
    SaveData::Instance().IconGetIds.clear();
    h.engine().UnloadScene(h.engine().GetSceneByName("HomeForTest"));
    // The unloading gets two frames to finish, so that the load below is a fresh start of the
    // scene.
    h.Step(2);
    h.engine().LoadSceneAdditive("HomeForTest");
    ASSERT_TRUE(h.StepUntil([&] { return watcher->restoredCount == 2; }, 30));
    EXPECT_TRUE(SaveData::Instance().IconGetIds.count(53)) << "the next start restores again";
}

// Escape leaves the list as its "もどる" does, but not in the middle of a draw (the animation covers
// the list): there it closes the draw's result dialog first.
TEST_F(IconListTest, EscapeLeavesTheListButNotDuringADraw) {
    SaveData::Instance().ticketCount = 30;
    m->updateIconStatus();
    // The list is destroyed at the end of this test, so its life is followed through a Ref; m
    // itself would not show that it has gone.
    Ref<IconManager> list(m);
    m->OnTapIconGachaButton();
    h.Step(20);
    TopDialog()->OnTapYesButton();
    ASSERT_TRUE(h.StepUntil([&] { return m->drawing(); }, 60));
    h.engine().Key("Escape");
    h.Step(30);
    // The Ref is tested first, so m is not touched if the list has closed after all.
    EXPECT_TRUE(list && m->drawing()) << "the draw goes on";
    ASSERT_TRUE(h.StepUntil([&] { return !m->drawing(); }, 600));
    // The result (and a bonus, if one came) close by Escape, one a press.
    for (int i = 0; i < 3 && TopDialog() != nullptr; ++i) {
        Ref<DialogSetting> top(TopDialog());
        h.Step(20);
        h.engine().Key("Escape");
        ASSERT_TRUE(h.StepUntil([&] { return !top; }, 120)) << "dialog " << i;
        ASSERT_TRUE(list) << "the list stays while a dialog over it is closed";
    }
    ASSERT_EQ(TopDialog(), nullptr);
    h.engine().Key("Escape");
    EXPECT_TRUE(h.StepUntil([&] { return !list; }, 120)) << "the list closes";
}

}  // namespace

// ---- from the home screen ----

TEST(IconAndRewordFromHome, ButtonsOpenTheListsAndLeavingRefreshesTheHome) {
    home_test::ServedGame game;
    // The record is prepared and saved before the home boots, so that the home start is what adds
    // icons 0 and 53 to it.
    SaveData& d = SaveData::Instance();
    d.IconGetIds = {{27, true}};  // restored from a backup without the first icons
    d.rupinaSumScore = 6000;
    d.Save();
    CharactorSelectManager* home = game.BootLiveHome();
    ASSERT_NE(home, nullptr);
    EXPECT_TRUE(SaveData::Instance().IconGetIds.count(0) && SaveData::Instance().IconGetIds.count(53))
        << "the home start restored the first icons";

    // The icon list: equip icon 27 (base score 200) and go back.
    game.h->Tap(game.h->Find("IconButton"));
    IconManager* icons = nullptr;
    ASSERT_TRUE(game.h->StepUntil(
        [&] {
            auto all = game.h->engine().FindObjectsOfType<IconManager>();
            icons = all.empty() ? nullptr : all.front();
            return icons != nullptr;
        },
        60));
    game.h->Step(20);
    icons->scrollParetObject->FindChild("27")->GetComponent<platform::Button>()->Click();
    EXPECT_EQ(SaveData::Instance().setIconId, 27);
    // Taken before the tap, because leaving destroys the list and the raw pointer could then no
    // longer be asked.
    Ref<IconManager> list(icons);
    game.h->Tap(icons->gameObject()->FindChild("Window/Frame/Bottom/ReturnButton"));
    ASSERT_TRUE(game.h->StepUntil([&] { return !list; }, 120)) << "the list closes";
    // The home stays alive under the list, so the pointer from the start is still good. Its score
    // text must have been refreshed on return, as it was built before icon 27 was equipped.
    EXPECT_EQ(home->scoreText->text, "200") << "the home shows the equipped icon's base score";

    // The reward list of the chosen heroine.
    game.h->Tap(game.h->Find("RewordButton"));
    RewordManager* rewards = nullptr;
    ASSERT_TRUE(game.h->StepUntil(
        [&] {
            auto all = game.h->engine().FindObjectsOfType<RewordManager>();
            rewards = all.empty() ? nullptr : all.front();
            return rewards != nullptr;
        },
        60));
    // The reward list must open for the heroine chosen on the home screen, starting with the Sum
    // table, and show the score that belongs to that pair.
    EXPECT_EQ(rewards->selectCharactorIndex, CharactorSelectManager::selectCharactorIndex());
    EXPECT_EQ(rewards->shownType(), RewardTableKind::Sum);
    EXPECT_EQ(rewards->Score->text,
              std::to_string(RewordManager::GetScore(rewards->selectCharactorIndex, RewardTableKind::Sum)));

    // Escape leaves it as its "もどる" does.
    Ref<RewordManager> rewardList(rewards);
    game.h->Step(20);
    game.h->engine().Key("Escape");
    EXPECT_TRUE(game.h->StepUntil([&] { return !rewardList; }, 120)) << "the reward list closes";
}
