/*
 * Builds and runs the icon list dialog, where an owned icon is equipped and tickets are spent on a
 * random new one. The template builders create the objects and fill in IconManager's fields;
 * SettingIcons then makes one button per table entry, whose position doubles as the icon id. Save
 * data is the shared state: handlers change and save it, then updateIconStatus repaints from it. A
 * draw is decided by the free function RollIconGacha, booked by the IconGacha routine before its
 * animation plays, and finished by dialogs whose close callbacks credit bonus tickets.
 * RegisterIconDialog has to run before OpenIconDialog can succeed.
 */
#include "home/icon_manager.h"

#include "home/gacha_script.h"

#include <algorithm>
#include <cstdio>
#include <optional>

#include "platform/format.h"
#include "platform/log.h"
#include "record/save_data.h"
#include "sound/sound_manager.h"
#include "ui/dialog_setting.h"
#include "ui/ui_factory.h"

using platform::Color;
using platform::GameObject;
using platform::Ref;

namespace {

// Texts of the icon list (the design's own texts are used where they are given).
constexpr const char* kListTitle = "アイコン";
constexpr const char* kEquippedLabel = "装備中";
constexpr const char* kGachaLabel = "アイコンゲット";
// Fixed text, as is the question in kGachaAsk: the draw itself charges IconGachaOdds::GACHA_COST,
// so a changed cost has to be carried over to both by hand.
constexpr const char* kGachaCostLabel = "チケット10枚";
constexpr const char* kHoureiLabel = "提供割合";
constexpr const char* kReturnLabel = "もどる";
constexpr const char* kGachaTitle = "アイコンゲット";
constexpr const char* kGachaAsk =
    "チケットを10枚消費してアイコンをゲットしますか？ ※既に持っているアイコンも出現します";
constexpr const char* kNoticeTitle = "おしらせ";
constexpr const char* kNoTicket = "チケットが足りません！";
constexpr const char* kGetMethodTitle = "入手手段";
constexpr const char* kAlreadyOwned = "入手済みアイコンでした……。";
constexpr const char* kNewIconTitle = "アイコンゲット！";
constexpr const char* kBonusTitle = "るぴな大入り袋！";
constexpr const char* kWariaiTitle = "提供割合";
constexpr const char* kWariaiResource = "ReadMe/Wariai";
constexpr const char* kNewBadge = "NEW!";
constexpr const char* kNoDrawable = "いまはゲットできるアイコンがありません。";
// The order matches IconGachaRoll::effects: index 0 is the icon not yet owned, 1 the rare icon, 2
// the ticket bonus.
constexpr const char* kEffectTexts[3] = {"未入手アイコン確定！", "レアアイコン確定！", "チケットボーナス！"};

constexpr const char* kButtonTemplate = "Common/Dialog/IconButton";
constexpr const char* kBasicDialog = "Common/Dialog/BasicDialog";

// Serves as the length of the animation state and as the wait in IconGacha, so the overlay is
// hidden just when the state ends.
constexpr float kDrawSeconds = 6.0f;
constexpr float kCell = 54, kIconSize = 46;
constexpr int kColumns = 5;

constexpr Color kNavy = Color::Hex(0x2B3A67);
constexpr Color kShade = Color::Hex(0x1E2A4D);
constexpr Color kGold = Color::Hex(0xFFCF3F);

// SettingIcons relies on this shape: the root carries the frame image and the button, and the icon
// picture is child 0.
void BuildIconButton(GameObject& root) {
    ui::Apply(&root, ui::Anchored({0, 1}, {0, 0}, {kCell, kCell}, {0, 1}));
    auto* frame = root.AddComponent<platform::Image>();
    frame->sprite = platform::Resources::LoadSprite("Art/Icons/IconFrame");
    // The same faint colour that updateIconStatus gives to the frames of icons that are not
    // equipped.
    frame->color = Color(1, 1, 1, 0.01f);
    GameObject* icon =
        ui::MakeImage("Icon", &root, "", Color::White(), ui::Centered({0, 0}, {kIconSize, kIconSize}));
    icon->GetComponent<platform::Image>()->raycastTarget = false;
    root.AddComponent<platform::Button>();
}

// Builds the draw overlay and its single animation state, and hands the icon image and the effect
// plates to the manager. The tracks find their targets by child name, and IconGacha looks up
// "Caption" and "NewBadge" the same way, so a renamed child has to be renamed in those places too.
platform::Animator* BuildGachaAnime(GameObject* anime, IconManager* m) {
    GameObject* back =
        ui::MakeImage("Back", anime, "", Color(kShade.r, kShade.g, kShade.b, 0.82f), ui::Stretch());
    back->GetComponent<platform::Image>()->raycastTarget = true;  // nothing below takes a tap meanwhile
    GameObject* burst = ui::MakeImage("Burst", anime, "Art/Icons/Gacha_Burst", Color::White(),
                                      ui::Centered({0, 40}, {320, 320}));
    burst->GetComponent<platform::Image>()->raycastTarget = false;
    GameObject* capsule = ui::MakeImage("Capsule", anime, "Art/Icons/Gacha_Capsule", Color::White(),
                                        ui::Centered({0, 40}, {128, 128}));
    capsule->GetComponent<platform::Image>()->raycastTarget = false;
    GameObject* icon =
        ui::MakeImage("DrawnIcon", anime, "", Color::White(), ui::Centered({0, 40}, {128, 128}));
    icon->GetComponent<platform::Image>()->raycastTarget = false;
    icon->GetComponent<platform::Image>()->preserveAspect = true;
    m->gachaAnimeIconImage = icon->GetComponent<platform::Image>();
    const platform::Vec2 sparkles[4] = {{-96, 130}, {104, 120}, {-110, -40}, {96, -60}};
    for (int i = 0; i < 4; ++i) {
        GameObject* s = ui::MakeImage("Sparkle" + std::to_string(i), anime, "Art/Icons/Gacha_Sparkle",
                                      Color::White(), ui::Centered(sparkles[i], {28, 28}));
        s->GetComponent<platform::Image>()->raycastTarget = false;
    }
    GameObject* caption =
        ui::MakeText("Caption", anime, "", 22, Color::White(), ui::Centered({0, -150}, {300, 40}));
    caption->GetComponent<platform::Text>()->bold = true;
    GameObject* badge =
        ui::MakeText("NewBadge", anime, kNewBadge, 24, kGold, ui::Centered({62, 112}, {90, 34}));
    badge->GetComponent<platform::Text>()->bold = true;
    badge->rect.localRotation = -14;
    for (int i = 0; i < 3; ++i) {
        // The plates stack downwards in steps of 52: y is 230, 178 and 126.
        GameObject* e =
            ui::MakeImage("Effect" + std::to_string(i), anime, "Art/UI/ButtonPink", Color::White(),
                          ui::Centered({0, 230.0f - 52.0f * static_cast<float>(i)}, {250, 44}));
        e->GetComponent<platform::Image>()->raycastTarget = false;
        if (i == 1)
            e->GetComponent<platform::Image>()->sprite = platform::Resources::LoadSprite("Art/UI/ButtonBlue");
        ui::MakeText("Text", e, kEffectTexts[i], 20, Color::White(), ui::Stretch())
            ->GetComponent<platform::Text>()
            ->bold = true;
        // Hidden until IconGacha switches on the plates that the roll has set.
        e->SetActive(false);
        m->gachaOtherEffectAnime[static_cast<size_t>(i)] = e;
    }

    auto* script = anime->AddComponent<GachaScript>();
    auto* anim = anime->AddComponent<platform::Animator>();
    using platform::AnimProperty;
    using platform::Ease;
    platform::AnimState draw;
    draw.name = "Gacha";
    draw.length = kDrawSeconds;
    // Fades up to 0.82, the alpha the back image was created with.
    draw.tracks.push_back({"Back", AnimProperty::Alpha, {{0, 0}, {0.3f, 0.82f}}});
    // The capsule drops in, shakes harder and harder, and bursts at 3.2 s.
    draw.tracks.push_back({"Capsule", AnimProperty::PosY, {{0, 360, Ease::OutBack}, {0.7f, 40}}});
    draw.tracks.push_back({"Capsule",
                           AnimProperty::Rotation,
                           {{0, 0},
                            {1.0f, 0},
                            {1.2f, -10},
                            {1.4f, 10},
                            {1.6f, -10},
                            {1.8f, 10},
                            {2.0f, -16},
                            {2.15f, 16},
                            {2.3f, -16},
                            {2.45f, 16},
                            {2.6f, -22},
                            {2.7f, 22},
                            {2.8f, -22},
                            {2.9f, 22},
                            {3.0f, 0}}});
    draw.tracks.push_back({"Capsule", AnimProperty::Scale, {{0, 1}, {3.0f, 1, Ease::InQuad}, {3.2f, 1.6f}}});
    draw.tracks.push_back({"Capsule", AnimProperty::Alpha, {{0, 1}, {3.05f, 1}, {3.25f, 0}}});
    draw.tracks.push_back({"Burst", AnimProperty::Alpha, {{0, 0}, {2.0f, 0}, {3.2f, 1}}});
    draw.tracks.push_back(
        {"Burst", AnimProperty::Scale, {{0, 0.4f}, {2.0f, 0.4f, Ease::OutQuad}, {3.4f, 1.1f}}});
    draw.tracks.push_back({"Burst", AnimProperty::Rotation, {{0, 0}, {kDrawSeconds, 240}}});
    // The drawn icon pops out of the burst.
    draw.tracks.push_back({"DrawnIcon", AnimProperty::Scale, {{0, 0}, {3.15f, 0, Ease::OutBack}, {3.6f, 1}}});
    draw.tracks.push_back({"Caption", AnimProperty::Alpha, {{0, 0}, {3.6f, 0}, {4.0f, 1}}});
    draw.tracks.push_back({"NewBadge", AnimProperty::Scale, {{0, 0}, {3.7f, 0, Ease::OutBack}, {4.1f, 1}}});
    for (int i = 0; i < 4; ++i) {
        const std::string name = "Sparkle" + std::to_string(i);
        // The sparkles start one after another at 3.2, 3.35, 3.5 and 3.65 s. The last reaches its
        // final alpha at 4.85 s, well inside the 6 s state.
        const float t0 = 3.2f + 0.15f * static_cast<float>(i);
        draw.tracks.push_back(
            {name, AnimProperty::Alpha, {{0, 0}, {t0, 0}, {t0 + 0.2f, 1}, {t0 + 1.2f, 0.3f}}});
        draw.tracks.push_back(
            {name, AnimProperty::Scale, {{0, 0.2f}, {t0, 0.2f, Ease::OutBack}, {t0 + 0.4f, 1.2f}}});
    }
    for (int i = 0; i < 3; ++i) {
        const std::string name = "Effect" + std::to_string(i);
        // The plates pop up at 1.0, 1.3 and 1.6 s, before the capsule bursts. The tracks exist for
        // all three; whether a plate is seen depends on its active flag, not on the track.
        const float t0 = 1.0f + 0.3f * static_cast<float>(i);
        draw.tracks.push_back({name, AnimProperty::Scale, {{0, 0}, {t0, 0, Ease::OutBack}, {t0 + 0.35f, 1}}});
    }
    // The sound cues of the animation.
    Ref<GachaScript> relay(script);
    // The clip name is kept as a bare pointer, so pass string literals, which outlive the
    // animation. The script is held by a checked reference, so a cue that fires after it is gone
    // does nothing.
    auto cue = [relay](const char* clip) {
        return [relay, clip] {
            if (relay) relay->PlaySound(clip);
        };
    };
    draw.events.push_back({0.6f, cue("magic-chant1")});
    draw.events.push_back({2.0f, cue("blink1")});
    draw.events.push_back({3.2f, cue("shine1")});
    draw.events.push_back({3.6f, cue("correct5")});
    anim->AddState(draw);
    anime->SetActive(false);
    return anim;
}

// Lays out the dialog and stores in the manager the objects it updates later. The grid stays empty
// here; SettingIcons fills it once the dialog is in use.
void BuildIconDialog(GameObject& root) {
    // The cream cover of the window hides the home screen while the list is open.
    const DialogFrame frame = MakeScreenDialogFrame(root);
    GameObject* window = frame.window;
    // Added before the buttons are made because their callbacks capture a reference to it.
    auto* m = root.AddComponent<IconManager>();
    Ref<IconManager> self(m);
    // The button template has to be registered by the time this builder runs; RegisterIconDialog
    // registers the two together.
    m->iconButton = platform::Game().FindTemplate(kButtonTemplate);
    m->chiketImage = platform::Resources::LoadSprite("Art/UI/Icon_Ticket");

    GameObject* win = ui::MakeImage("Frame", window, "Art/UI/Panel", Color::White(), ui::Stretch(6));
    m->animator = AddDialogAnimations(root);
    win->GetComponent<platform::Image>()->raycastTarget = true;
    GameObject* title = ui::MakeImage("TitleRibbon", win, "Art/UI/TitleRibbon", Color::White(),
                                      ui::Anchored({0.5f, 1}, {0, -8}, {230, 48}, {0.5f, 1}));
    ui::MakeText("Title", title, kListTitle, 22, Color::White(), ui::Centered({0, 3}, {200, 36}))
        ->GetComponent<platform::Text>()
        ->bold = true;

    // The equipped icon with its name and ability.
    GameObject* mine = ui::MakeImage("MyIcon", win, "Art/UI/Panel", Color::White(),
                                     ui::Anchored({0.5f, 1}, {0, -62}, {272, 104}, {0.5f, 1}));
    GameObject* myImage =
        ui::MakeImage("MyselfIcon", mine, "", Color::White(), ui::Anchored({0, 0.5f}, {10, 0}, {76, 76}));
    myImage->GetComponent<platform::Image>()->preserveAspect = true;
    m->myselfIconImage = myImage->GetComponent<platform::Image>();
    GameObject* badge =
        ui::MakeText("Equipped", mine, kEquippedLabel, 12, Color::Hex(0xC9456F),
                     ui::Anchored({0, 1}, {96, -6}, {80, 18}), platform::TextAnchor::MiddleLeft);
    badge->GetComponent<platform::Text>()->bold = true;
    GameObject* myName =
        ui::MakeText("MyselfIconName", mine, "", 17, kNavy, ui::Anchored({0, 1}, {96, -24}, {168, 24}),
                     platform::TextAnchor::MiddleLeft);
    myName->GetComponent<platform::Text>()->bold = true;
    myName->GetComponent<platform::Text>()->wrap = false;
    m->myselfIconName = myName->GetComponent<platform::Text>();
    GameObject* myAbility =
        ui::MakeText("MyselfIconAbility", mine, "", 11, kNavy, ui::Anchored({0, 1}, {96, -50}, {168, 50}),
                     platform::TextAnchor::UpperLeft);
    m->myselfIconAbility = myAbility->GetComponent<platform::Text>();

    // The list: a clipped viewport whose content receives the buttons.
    GameObject* list = ui::MakeImage("IconList", win, "Art/UI/Panel", Color::White(), {});
    list->rect.anchorMin = {0.5f, 0};
    list->rect.anchorMax = {0.5f, 1};
    list->rect.pivot = {0.5f, 1};
    // Narrow (tall) screens get smaller cells, so five columns always fit.
    m->cellSize = std::min(kCell, (platform::Game().screenSize().x - 40) / kColumns);
    // Cells shrink once the screen is narrower than 310: at 290 wide, (290 - 40) / 5 gives 50
    // instead of 54. The list spans the frame's height less 322: 172 above for the title and the
    // equipped icon, 150 below for the ticket and button area.
    list->rect.sizeDelta = {m->cellSize * kColumns + 16, -(172 + 150)};
    list->rect.anchoredPosition = {0, -172};
    list->GetComponent<platform::Image>()->raycastTarget = true;
    GameObject* content = ui::MakeScrollContent(list, 6);
    m->scrollParetObject = content;

    // Tickets, the draw (usable and greyed), the probabilities and the way back.
    GameObject* bottom =
        ui::MakeObject("Bottom", win, ui::Anchored({0.5f, 0}, {0, 10}, {272, 136}, {0.5f, 0}));
    GameObject* tickets =
        ui::MakeObject("Tickets", bottom, ui::Anchored({0.5f, 1}, {0, 0}, {272, 30}, {0.5f, 1}));
    ui::MakeImage("TicketIcon", tickets, "Art/UI/Icon_Ticket", Color::White(),
                  ui::Anchored({0, 0.5f}, {4, 0}, {36, 26}))
        ->GetComponent<platform::Image>()
        ->raycastTarget = false;
    GameObject* ticketText =
        ui::MakeText("TicketCount", tickets, "", 18, kNavy, ui::Anchored({0, 0.5f}, {46, 0}, {120, 28}),
                     platform::TextAnchor::MiddleLeft);
    ticketText->GetComponent<platform::Text>()->bold = true;
    m->ticketText = ticketText->GetComponent<platform::Text>();
    ui::MakeButton(
        "HoureiButton", tickets, "Art/UI/ButtonNeutral", kHoureiLabel,
        ui::Anchored({1, 0.5f}, {0, 0}, {100, 30}),
        [self] {
            if (self) self->OnTapHoureiButton();
        },
        14, kNavy);
    // Both draw buttons share this handler. The greyed one therefore still asks the question, and
    // a yes without enough tickets ends in the kNoTicket notice.
    auto gacha = [self] {
        if (self) self->OnTapIconGachaButton();
    };
    GameObject* enable = ui::MakeButton("GachaButton", bottom, "Art/UI/ButtonPink", kGachaLabel,
                                        ui::Anchored({0.5f, 1}, {0, -34}, {272, 54}, {0.5f, 1}), gacha, 20);
    ui::MakeText("Cost", enable, kGachaCostLabel, 12, Color::White(),
                 ui::Anchored({0.5f, 0}, {0, 9}, {200, 14}));
    enable->FindChild("Text")->rect.anchoredPosition = {0, 7};
    GameObject* disable = ui::MakeButton("GachaButtonDisabled", bottom, "Art/UI/ButtonGrey", kGachaLabel,
                                         ui::Anchored({0.5f, 1}, {0, -34}, {272, 54}, {0.5f, 1}), gacha, 20,
                                         Color::Hex(0x7D7D88));
    ui::MakeText("Cost", disable, kGachaCostLabel, 12, Color::Hex(0x7D7D88),
                 ui::Anchored({0.5f, 0}, {0, 9}, {200, 14}));
    disable->FindChild("Text")->rect.anchoredPosition = {0, 7};
    // updateIconStatus later shows one of the two buttons and hides the other, by ticket count.
    disable->SetActive(false);
    m->enableGachaButton = enable;
    m->disableGachaButton = disable;
    ui::MakeButton(
        "ReturnButton", bottom, "Art/UI/ButtonBlue", kReturnLabel,
        ui::Anchored({0.5f, 0}, {0, 0}, {180, 44}, {0.5f, 0}),
        [self] {
            if (self) self->OnTapReturnButton();
        },
        18);

    GameObject* anime = ui::MakeObject("GachaAnime", &root, ui::Stretch());
    m->gachaAnimator = BuildGachaAnime(anime, m);
    m->gachaAnime = anime;
}

}  // namespace

// ---- the odds ----

namespace IconGachaOdds {
// The roll includes both ends, so there are RARITY_ROLL_MAX + 1 outcomes, and those from 0 to
// RARE_BELOW - 1 are rare. If the limits were 10 and 99, the chance would be 10 / 100.
double RareChance() {
    return static_cast<double>(RARE_BELOW) / (RARITY_ROLL_MAX + 1);
}
// The first band starts at roll 0, hence the + 1 here. The later bands begin just after the
// previous limit, so a plain difference counts their outcomes.
double NoGetBonusChance() {
    return static_cast<double>(NOGET_BONUS_LAST + 1) / (BONUS_ROLL_MAX + 1);
}
// Counts the rolls from NOGET_BONUS_LAST + 1 to RARE_BONUS_LAST. The *_LAST limits have to rise in
// the order RollIconGacha tests them, or a band would come out negative here.
double RareBonusChance() {
    return static_cast<double>(RARE_BONUS_LAST - NOGET_BONUS_LAST) / (BONUS_ROLL_MAX + 1);
}
double TicketBonusChance() {
    return static_cast<double>(TICKET_BONUS_LAST - RARE_BONUS_LAST) / (BONUS_ROLL_MAX + 1);
}
double TopBonusChance() {
    return static_cast<double>(TOP_BONUS_LAST - TICKET_BONUS_LAST) / (BONUS_ROLL_MAX + 1);
}
// The two forced cases cannot happen in one bonus roll, so their chances add up. With made-up
// values of 0.1 forced and 0.2 from the rarity roll, the result is 0.1 + 0.9 * 0.2 = 0.28. It
// describes the normal draw, not one started with all set.
double RareIconChance() {
    // The rare-icon and top bonuses always give a rare icon; otherwise the rarity roll decides.
    const double forced = RareBonusChance() + TopBonusChance();
    return forced + (1 - forced) * RareChance();
}
}  // namespace IconGachaOdds

// Uses find rather than operator[], so asking never adds an entry. A missing id and a stored false
// both count as not owned.
bool IsIconOwned(const std::map<int32_t, bool>& owned, int id) {
    const auto it = owned.find(static_cast<int32_t>(id));
    return it != owned.end() && it->second;
}

// Returns the ids (table positions) of one rarity that a draw may give. An icon with a getText is
// obtained some other way and is left out.
std::vector<int> GetGachaIcons(const IconSetting& table, const std::map<int32_t, bool>& owned,
                               bool realityFlag, bool nogetFlag) {
    std::vector<int> all, noget;
    for (size_t id = 0; id < table.icons.size(); ++id) {
        const IconKind& icon = table.icons[id];
        if (!icon.getText.empty() || icon.realityIconFlag != realityFlag) continue;
        all.push_back(static_cast<int>(id));
        if (!IsIconOwned(owned, static_cast<int>(id))) noget.push_back(static_cast<int>(id));
    }
    // With all of this rarity owned, the request for unowned icons falls back to the full list.
    // The result is thus empty only if the table has no drawable icon of this rarity.
    if (nogetFlag && !noget.empty()) return noget;
    return all;
}

// Decides a whole draw without touching save data: rarity roll, bonus roll, bonus amount if one
// applies, then the pick. A changed order of the random calls gives different results for the same
// random sequence.
IconGachaRoll RollIconGacha(const IconSetting& table, const std::map<int32_t, bool>& owned, bool all,
                            platform::RandomSource& random) {
    using namespace IconGachaOdds;
    IconGachaRoll r;
    const int g = random.RangeIntInclusive(0, RARITY_ROLL_MAX);
    bool rare = g < RARE_BELOW;
    const int o = random.RangeIntInclusive(0, BONUS_ROLL_MAX);
    // The list used when the bonus roll gives tickets only or nothing; the other bonuses replace
    // it.
    std::vector<int> candidates = GetGachaIcons(table, owned, rare, false);
    // Overrides the rolled rarity, prefers rare icons not yet owned and lights the three effect
    // plates.
    auto topBonus = [&] {
        rare = true;
        candidates = GetGachaIcons(table, owned, true, true);
        // Added, not assigned: with all set, these tickets come on top of any the bonus roll has
        // already given.
        r.bonus += TOP_BONUS_UNIT * random.RangeIntInclusive(TOP_BONUS_MIN, TOP_BONUS_MAX);
        r.effects = {true, true, true};
    };
    // The bands are tested from the lowest limit up, so at most one matches; a roll above
    // TOP_BONUS_LAST brings no bonus.
    if (o <= NOGET_BONUS_LAST) {
        candidates = GetGachaIcons(table, owned, rare, true);
        r.effects[0] = true;
    } else if (o <= RARE_BONUS_LAST) {
        rare = true;
        candidates = GetGachaIcons(table, owned, true, false);
        r.effects[1] = true;
    } else if (o <= TICKET_BONUS_LAST) {
        r.bonus += TICKET_BONUS_UNIT * random.RangeIntInclusive(TICKET_BONUS_MIN, TICKET_BONUS_MAX);
        r.effects[2] = true;
    } else if (o <= TOP_BONUS_LAST) {
        topBonus();
    }
    // Has to follow the band tests, because it replaces the rarity and the candidates they chose.
    if (all) topBonus();
    // NOTE: a table without an icon of the drawn rarity falls back to the other one, so a draw never
    // picks from an empty list.
    if (candidates.empty()) {
        // The flag flips along with the list so that r.rare reports the rarity really given. The
        // fallback list includes owned icons, even after a bonus that asked for unowned ones.
        rare = !rare;
        candidates = GetGachaIcons(table, owned, rare, false);
    }
    // Nothing can be drawn in either rarity. The pick keeps its initial value, and IconGacha
    // treats a negative pick as a failed draw.
    if (candidates.empty()) return r;
    r.rare = rare;
    // The upper bound is the list's size and has to be exclusive, unlike in the inclusive rolls
    // above; otherwise the index could run past the end.
    r.pick = candidates[static_cast<size_t>(random.RangeInt(0, static_cast<int>(candidates.size())))];
    // Taken from the ownership before the draw; IconGacha marks the icon as owned only afterwards.
    r.alreadyOwned = IsIconOwned(owned, r.pick);
    return r;
}

namespace {
// Takes a fraction and prints three decimals: 0.0125 becomes "1.250%".
std::string Percent(double chance) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.3f%%", chance * 100);
    return buf;
}
}  // namespace

// Composes the text on the odds from the icon table and the same constants the roll uses.
// OnTapHoureiButton shows the kWariaiResource document instead of calling this.
std::string WariaiText(const IconSetting& table) {
    using namespace IconGachaOdds;
    // An empty ownership map is passed, so the lists name the drawable icons whatever the player
    // has.
    const std::vector<int> rare = GetGachaIcons(table, {}, true, false);
    const std::vector<int> normal = GetGachaIcons(table, {}, false, false);
    // Mirrors the fallback in RollIconGacha: if one rarity has no drawable icon, the other takes
    // the full 100%.
    const double rareChance = rare.empty() ? 0 : (normal.empty() ? 1 : RareIconChance());
    const double normalChance = 1 - rareChance;
    std::string t;
    t += "【アイコンゲット 提供割合】\n\n";
    t += "アイコンゲットは、チケット" + std::to_string(GACHA_COST) +
         "枚で下記のアイコンから1つをゲットできます。\n";
    t += "すでに持っているアイコンが出ることもあります。\n\n";
    t += "■レアリティ別の提供割合\n";
    t += "レアアイコン：" + Percent(rareChance) + "\n";
    t += "ノーマルアイコン：" + Percent(normalChance) + "\n\n";
    t += "■ボーナス（1回ごとの発生確率）\n";
    t += "未入手アイコン確定：" + Percent(NoGetBonusChance()) +
         "（出たレアリティでまだ持っていないアイコンが出ます）\n";
    t += "レアアイコン確定：" + Percent(RareBonusChance()) + "\n";
    // Three amounts are spelled out: minimum, minimum + 1 and maximum. They cover the range only
    // while the maximum is the minimum + 2, so a wider range needs another entry.
    t += "チケットボーナス：" + Percent(TicketBonusChance()) + "（チケット" +
         std::to_string(TICKET_BONUS_UNIT * TICKET_BONUS_MIN) + "枚・" +
         std::to_string(TICKET_BONUS_UNIT * (TICKET_BONUS_MIN + 1)) + "枚・" +
         std::to_string(TICKET_BONUS_UNIT * TICKET_BONUS_MAX) + "枚のいずれか）\n";
    // Likewise two amounts, which fit only a range whose maximum is its minimum + 1.
    t += "るぴな大入り袋：" + Percent(TopBonusChance()) + "（まだ持っていないレアアイコンとチケット" +
         std::to_string(TOP_BONUS_UNIT * TOP_BONUS_MIN) + "枚または" +
         std::to_string(TOP_BONUS_UNIT * TOP_BONUS_MAX) + "枚）\n\n";
    t += "■アイコンごとの提供割合\n";
    t += "同じレアリティのアイコンはすべて同じ割合で出ます。未入手アイコン確定のときは、まだ持っていないアイ"
         "コンだけが同じ割合で出ます。\n\n";
    // Splits the rarity's chance evenly: 0.12 over four icons prints 3.000% for each.
    auto section = [&](const char* head, const std::vector<int>& ids, double chance) {
        t += std::string(head) + "（" + std::to_string(ids.size()) + "種類）\n";
        for (int id : ids)
            t += table.icons[static_cast<size_t>(id)].iconName + "：" +
                 Percent(chance / static_cast<double>(ids.size())) + "\n";
        t += "\n";
    };
    // Skipping an empty list drops its heading and also keeps the section from dividing by zero.
    if (!rare.empty()) section("レアアイコン", rare, rareChance);
    if (!normal.empty()) section("ノーマルアイコン", normal, normalChance);
    t += "※ランキングや報酬でゲットできるアイコンは、アイコンゲットでは出ません。\n";
    t += "※表示の割合は小数点以下第4位を四捨五入しています。";
    return t;
}

// ---- the list ----

void RestoreFirstIcons() {
    SaveData& d = SaveData::Instance();
    // Entries are only ever set to true, so icons won earlier stay and a repeated run changes
    // nothing.
    for (int id : IconSetting::Instance().firstGetIconNumber) d.IconGetIds[id] = true;
    // Granted whether or not the table's list of first icons contains it.
    d.IconGetIds[53] = true;
    d.Save();
}

// Polls for the home scene and grants the first icons once per load. The scene pointer marks the
// load already handled; clearing it while the scene is absent lets the next load count again.
void FirstIconsAtHomeStart::Update() {
    const platform::Scene* home = platform::Game().GetSceneByName(homeSceneName);
    if (home == nullptr || !home->isLoaded()) {
        seen_ = nullptr;
        return;
    }
    if (home == seen_) return;
    seen_ = home;
    ++restoredCount;
    RestoreFirstIcons();
}

void FirstIconsAtHomeStart::AddToManager(GameObject& manager) {
    manager.AddComponent<FirstIconsAtHomeStart>();
}

void IconManager::Awake() {
    if (platform::Animator* a = animator.get()) {
        Ref<IconManager> self(this);
        // Attached before any state is played. The object is destroyed when "Close" ends, which is
        // how OnTapReturnButton gets rid of the dialog after its animation.
        a->onStateEnd.push_back([self](const std::string& state) {
            if (state == "Close" && self) platform::Destroy(self->gameObject());
        });
        a->Play("Open");
    }
    // The shared sound manager and icon table are only fallbacks; values set before Awake are
    // kept.
    if (!soundManager) soundManager = SoundManager::Find();
    if (icons.icons.empty()) icons = IconSetting::Instance();
}

void IconManager::Start() {
    // Opened without SetInitialize, the list builds itself.
    if (!built_) SettingIcons();
}

void IconManager::PlaySe(const char* name) {
    if (SoundManager* s = soundManager.get()) s->PlaySeByName(name, 1.0f);
}

// Returns an initialised dialog ready for its content, or null if the template or its component
// cannot be had. Callers have to check for null.
DialogSetting* IconManager::NewDialog() {
    GameObject* o = platform::Game().Instantiate(kBasicDialog);
    auto* d = o != nullptr ? o->GetComponent<DialogSetting>() : nullptr;
    if (d == nullptr) return nullptr;
    // Above the list, which is itself a dialog.
    if (auto* c = o->GetComponent<platform::Canvas>()) c->sortingOrder = DialogLayer::DIALOG + 1;
    d->SetInitialize(soundManager.get());
    return d;
}

// A null manager leaves the current one in place, while closeAction always replaces the earlier
// one. Calling this again refreshes the list rather than building it twice.
void IconManager::SetInitialize(SoundManager* manager, std::function<void()> closeAction) {
    if (manager != nullptr) soundManager = manager;
    onClose = std::move(closeAction);
    SettingIcons();
}

// Builds the buttons on the first call; later calls only repaint.
void IconManager::SettingIcons() {
    if (built_) {
        updateIconStatus();
        return;
    }
    // Set before the work starts, so a build that finds no content object or no template is not
    // tried again.
    built_ = true;
    GameObject* parent = scrollParetObject.get();
    // The grid is centred in the list: as much room left of the first column as right of the last.
    const float side = parent != nullptr ? std::max(0.0f, (parent->size().x - cellSize * kColumns) / 2) : 0;
    for (size_t id = 0; id < icons.icons.size() && parent != nullptr; ++id) {
        GameObject* b = platform::Game().Instantiate(iconButton, parent);
        if (b == nullptr) break;
        // Read before this icon is appended, so n equals the table id as long as each earlier
        // button had its icon image. updateIconStatus relies on this, using the position in both
        // button lists as the id.
        const int n = static_cast<int>(iconButtons.size());
        if (GameObject* child = b->GetChild(0))
            if (auto* image = child->GetComponent<platform::Image>()) {
                image->sprite = icons.icons[id].iconSprite;
                iconButtons.emplace_back(image);
            }
        // The name carries the id; OnTapIcon parses it back into a number.
        b->name = std::to_string(n);
        b->rect.sizeDelta = {cellSize, cellSize};
        // For n = 7 and 54-wide cells: column 2, row 1, so x is side + 108 and y is -8 - 54 = -62.
        b->rect.anchoredPosition = {side + cellSize * static_cast<float>(n % kColumns),
                                    -8 - cellSize * static_cast<float>(n / kColumns)};
        // Keeps the template's margin of 8 when cells shrink: 54 gives 46, and 50 gives 42.
        if (GameObject* child = b->GetChild(0)) child->rect.sizeDelta = {cellSize - 8, cellSize - 8};
        frameButtons.emplace_back(b->GetComponent<platform::Image>());
        if (auto* button = b->GetComponent<platform::Button>()) {
            Ref<IconManager> self(this);
            Ref<GameObject> obj(b);
            // Captures checked references, so a tap after the dialog or the button is gone does
            // nothing.
            button->AddListener([self, obj] {
                if (self && obj) self->OnTapIcon(obj.get());
            });
        }
        b->SetActive(true);
    }
    if (parent != nullptr) {
        // Rounds up to whole rows: 12 icons give (12 + 4) / 5 = 3. With 54-high cells the content
        // is then 16 + 162 = 178 high.
        const int rows = (static_cast<int>(iconButtons.size()) + kColumns - 1) / kColumns;
        parent->rect.sizeDelta.y = 16 + cellSize * static_cast<float>(rows);
    }
    firstGetIcons();
    updateIconStatus();
}

// Makes the same grants as RestoreFirstIcons, but reads the ids from this dialog's own table. An
// account that has not received the first icons yet thus sees them as owned on opening.
void IconManager::firstGetIcons() {
    SaveData& d = SaveData::Instance();
    for (int id : icons.firstGetIconNumber) d.IconGetIds[id] = true;
    d.IconGetIds[53] = true;
    d.Save();
    updateIconStatus();
}

// Repaints frames, icons, the equipped panel, the draw buttons and the ticket count from save
// data. Call it after changing any of those, since nothing here watches the data.
void IconManager::updateIconStatus() {
    const SaveData& d = SaveData::Instance();
    for (size_t i = 0; i < frameButtons.size(); ++i) {
        if (platform::Image* frame = frameButtons[i].get())
            frame->color = static_cast<int>(i) == d.setIconId ? Color::White() : Color(1, 1, 1, 0.01f);
        if (i < iconButtons.size())
            if (platform::Image* icon = iconButtons[i].get()) {
                // An icon not yet owned is tinted almost black, so it shows as a dark shape.
                icon->color = IsIconOwned(d.IconGetIds, static_cast<int>(i)) ? Color::White()
                                                                             : Color(0.1f, 0.1f, 0.1f, 1);
            }
    }
    SelectIconDrow();
    const bool enough = d.ticketCount >= IconGachaOdds::GACHA_COST;
    if (disableGachaButton) disableGachaButton->SetActive(!enough);
    if (enableGachaButton) enableGachaButton->SetActive(enough);
    if (ticketText) ticketText->text = std::to_string(d.ticketCount) + "枚";
}

void IconManager::SelectIconDrow() {
    const int id = SaveData::Instance().setIconId;
    // A saved id outside the table, negative ones included, blanks the picture, name and ability
    // instead of indexing past the end.
    const bool known = id >= 0 && static_cast<size_t>(id) < icons.icons.size();
    if (myselfIconImage)
        myselfIconImage->sprite =
            known ? icons.icons[static_cast<size_t>(id)].iconSprite : platform::Sprite{};
    if (myselfIconName) myselfIconName->text = known ? icons.icons[static_cast<size_t>(id)].iconName : "";
    if (myselfIconAbility)
        myselfIconAbility->text = known ? icons.icons[static_cast<size_t>(id)].abilityText : "";
}

std::vector<int> IconManager::getGachaIcons(bool realityFlag, bool nogetFlag) const {
    return GetGachaIcons(icons, SaveData::Instance().IconGetIds, realityFlag, nogetFlag);
}

// A tap has three outcomes: the equipped icon shows its ability, another owned icon is equipped at
// once, and one not owned shows how to get it. The click sounds first, even if the tap is then
// ignored during a draw.
void IconManager::OnTapIcon(GameObject* icon) {
    PlaySe("button16");
    if (icon == nullptr || drawing_) return;
    const auto parsed = platform::ParseInt(icon->name);
    if (!parsed || *parsed < 0 || static_cast<size_t>(*parsed) >= icons.icons.size()) return;
    const int id = *parsed;
    const IconKind& kind = icons.icons[static_cast<size_t>(id)];
    SaveData& d = SaveData::Instance();
    if (id == d.setIconId) {
        if (DialogSetting* dialog = NewDialog())
            dialog->SetCloseDialog(kind.iconName, kind.abilityText, {}, kind.iconSprite, 1);
        return;
    }
    if (IsIconOwned(d.IconGetIds, id)) {
        d.setIconId = id;
        d.Save();
        updateIconStatus();
        return;
    }
    // An empty getText marks an icon that comes from the draw, the same test GetGachaIcons uses,
    // so the general GACHA_TEXT is shown.
    if (DialogSetting* dialog = NewDialog())
        dialog->SetCloseDialog(kGetMethodTitle, kind.getText.empty() ? GACHA_TEXT : kind.getText, {},
                               kind.iconSprite, 1);
}

void IconManager::OnTapIconGachaButton() {
    PlaySe("button16");
    if (drawing_) return;
    DialogSetting* dialog = NewDialog();
    if (dialog == nullptr) return;
    // The answer may come after the list has been destroyed, so the callback checks this reference
    // first.
    Ref<IconManager> self(this);
    dialog->SetYesNoDialog(kGachaTitle, kGachaAsk, [self] {
        IconManager* m = self.get();
        if (m == nullptr) return;
        // Tickets are counted when the player says yes, not when the question opens. The test
        // equals ticketCount >= GACHA_COST: at a cost of 10, 9 fails and 10 passes.
        if (SaveData::Instance().ticketCount > IconGachaOdds::GACHA_COST - 1) {
            m->StartGacha(false);
            return;
        }
        if (DialogSetting* d = m->NewDialog()) d->SetCloseDialog(kNoticeTitle, kNoTicket, {});
    });
}

// Does not check tickets; a caller that wants the check makes it beforehand, as the yes callback
// does.
void IconManager::StartGacha(bool all) {
    if (drawing_) return;
    StartRoutine(IconGacha(all));
}

// Rolls, books the result, plays the animation and then opens the result dialog. The icon and the
// cost are saved before the wait, so closing the game during the animation does not undo the draw.
platform::Routine IconManager::IconGacha(bool all) {
    SaveData& d = SaveData::Instance();
    const IconGachaRoll roll = RollIconGacha(icons, d.IconGetIds, all, platform::Random());
    // Leaves before anything is charged or drawing_ is set, so a failed draw costs nothing and the
    // list stays usable.
    if (roll.pick < 0) {
        platform::Log("IconManager: the icon table has no icon the draw can give");
        if (DialogSetting* dialog = NewDialog()) dialog->SetCloseDialog(kNoticeTitle, kNoDrawable, {});
        co_return;
    }
    // Until it is cleared after the wait, icon taps, further draws and the return button are
    // ignored.
    drawing_ = true;
    const int pick = roll.pick;
    const int bonus = roll.bonus;
    const bool owned = roll.alreadyOwned;
    if (!owned) d.IconGetIds[pick] = true;
    // NOTE: always taken, also for the event-reward draw without a check: the count can be negative
    // until the bonus tickets arrive when the result dialog is closed.
    d.ticketCount -= IconGachaOdds::GACHA_COST;
    d.Save();
    if (ticketText) ticketText->text = std::to_string(d.ticketCount) + "枚";

    // This reference is used again after the wait, so icons.icons must not be replaced or resized
    // during the animation.
    const IconKind& kind = icons.icons[static_cast<size_t>(pick)];
    if (gachaAnimeIconImage) gachaAnimeIconImage->sprite = kind.iconSprite;
    // Sets each plate on or off, so nothing from an earlier draw remains visible.
    for (size_t i = 0; i < gachaOtherEffectAnime.size(); ++i)
        if (GameObject* e = gachaOtherEffectAnime[i].get()) e->SetActive(roll.effects[i]);
    if (GameObject* anime = gachaAnime.get()) {
        anime->SetActive(true);
        if (GameObject* caption = anime->FindChild("Caption"))
            if (auto* text = caption->GetComponent<platform::Text>()) text->text = kind.iconName;
        if (GameObject* badge = anime->FindChild("NewBadge")) badge->SetActive(!owned);
        if (platform::Animator* a = gachaAnimator.get()) a->Play("Gacha");
    }
    co_await platform::Seconds(kDrawSeconds);

    if (GameObject* anime = gachaAnime.get()) anime->SetActive(false);
    for (auto& e : gachaOtherEffectAnime)
        if (e) e->SetActive(false);
    PlaySe("button04");
    // Cleared before the dialog is requested; otherwise the early exit below would leave the list
    // locked.
    drawing_ = false;
    DialogSetting* dialog = NewDialog();
    if (dialog == nullptr) co_return;
    Ref<IconManager> self(this);
    if (owned) {
        // The bonus is captured by value because this callback runs after the routine has ended.
        dialog->SetCloseDialog("", kAlreadyOwned, [self, bonus] {
            if (self && bonus > 0) self->ShowBonus(bonus);
        });
    } else {
        dialog->SetCloseDialog(
            kNewIconTitle, "[" + kind.iconName + "]をゲットしました！",
            [self, bonus] {
                if (!self) return;
                // Tickets are credited before the refresh, so the choice between the usable and
                // the greyed draw button already counts them.
                if (bonus > 0) self->ShowBonus(bonus);
                self->updateIconStatus();
            },
            kind.iconSprite, 0);
    }
}

// Credits the bonus tickets and announces them. The credit comes before the null check, so it is
// saved even when no dialog can be shown.
void IconManager::ShowBonus(int bonus) {
    DialogSetting* dialog = NewDialog();
    SaveData& d = SaveData::Instance();
    d.ticketCount += bonus;
    d.Save();
    if (ticketText) ticketText->text = std::to_string(d.ticketCount) + "枚";
    if (dialog == nullptr) return;
    // One step above the order NewDialog assigns, so it lies over the result dialog whose closing
    // brought it up.
    if (auto* c = dialog->gameObject()->GetComponent<platform::Canvas>())
        c->sortingOrder = DialogLayer::DIALOG + 2;
    dialog->SetCloseDialog(kBonusTitle,
                           "るぴな大入り袋により、チケットを" + std::to_string(bonus) + "枚ゲットしました！",
                           {}, chiketImage, 0);
}

void IconManager::OnTapHoureiButton() {
    // A missing document is logged, and the dialog still opens with an empty body.
    const std::optional<std::string> text = platform::Resources::LoadText(kWariaiResource);
    if (!text) platform::Log(std::string("IconManager: the document \"") + kWariaiResource + "\" is missing");
    PlaySe("decision22");
    if (DialogSetting* dialog = NewDialog())
        dialog->SetCloseDialogScroll(kWariaiTitle, text.value_or(""), {});
}

// closing_ is not reset, so a second tap cannot run onClose twice.
void IconManager::OnTapReturnButton() {
    if (closing_ || drawing_) return;
    closing_ = true;
    PlaySe("button13");
    // Runs before the closing animation, while this dialog still exists.
    if (onClose) onClose();
    // Blocks the window's controls while the closing animation plays.
    if (GameObject* w = gameObject()->FindChild("Window"))
        if (auto* g = w->GetComponent<platform::CanvasGroup>()) g->interactable = false;
    platform::Animator* a = animator.get();
    // An inactive animator would never reach the end of "Close", where Awake's callback destroys
    // the object, so it is destroyed directly in that case.
    if (a != nullptr && a->isActiveAndEnabled())
        a->Play("Close");
    else
        platform::Destroy(gameObject());
}

// Returns null if the dialog cannot be created, and onClose is then never called. The dialog
// destroys itself after closing, so callers should not keep the raw pointer beyond that.
IconManager* OpenIconDialog(SoundManager* sound, std::function<void()> onClose) {
    GameObject* o = platform::Game().Instantiate("Common/Dialog/IconDialog");
    IconManager* m = o != nullptr ? o->GetComponent<IconManager>() : nullptr;
    if (m == nullptr) return nullptr;
    m->SetInitialize(sound, std::move(onClose));
    return m;
}

// Opens the list and draws at once, with no question and no ticket check. Passing true forces the
// top bonus.
IconManager* StartEventRewardDraw(SoundManager* sound, std::function<void()> onClose) {
    IconManager* m = OpenIconDialog(sound, std::move(onClose));
    if (m != nullptr) m->StartGacha(true);
    return m;
}

void RegisterIconDialog(platform::Engine& engine) {
    engine.RegisterTemplate(kButtonTemplate, [](GameObject& root) { BuildIconButton(root); });
    engine.RegisterTemplate("Common/Dialog/IconDialog", [](GameObject& root) { BuildIconDialog(root); });
    // Development: the list over the home background, without the home screen.
    engine.RegisterScene("IconGallery", [](platform::Scene&) {
        // Nothing calls SetInitialize for this instance, so its list is built by Start.
        GameObject* canvas = ui::MakeCanvas("IconGalleryCanvas", 0);
        ui::MakeImage("Back", canvas, "Art/Backgrounds/Home", Color::White(), ui::Stretch());
        platform::Game().Instantiate("Common/Dialog/IconDialog", canvas);
    });
}
