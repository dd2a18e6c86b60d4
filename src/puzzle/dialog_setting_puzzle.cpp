/*
 * Builds the puzzle preparation dialog and runs it: the player picks a story, switches boosters
 * and chooses heart or ticket payment, then starts or cancels. The builder lays out the window and
 * wires the buttons; after that SetInitialize supplies the sounds and the story list, and
 * UpdateTicketCount fills in the figures. Booster and payment taps change flags, from which
 * UpdateTicketCount recomputes the shown numbers. Start checks tickets and hearts, writes the
 * choices to the shared PlaySession and only then runs the opener's action. The story choice goes
 * into the session at once, before Start.
 */
#include "puzzle/dialog_setting_puzzle.h"

#include <algorithm>
#include <cstdio>

#include "devtools/dialog_gallery_scene.h"
#include "flow/play_session.h"
#include "platform/format.h"
#include "platform/prefs.h"
#include "puzzle/icon_bonus_script.h"
#include "puzzle/play_save.h"
#include "record/game_prefs.h"
#include "record/hearts.h"
#include "record/save_data.h"
#include "tables/const.h"
#include "tables/heroines.h"
#include "ui/dialog_setting.h"
#include "ui/ui_factory.h"

using platform::Color;
using platform::GameObject;
using platform::Ref;

namespace {

// Texts of the dialog.
constexpr const char* kTitle = "パズル準備";
constexpr const char* kStoryHeader = "ストーリー";
// The one ticket named here is the 1 that UpdateTicketCount takes off for a chosen booster; change
// both together.
constexpr const char* kBoosterHeader = "ブースター（各チケット1枚）";
constexpr const char* kFigureHeader = "スタート時の能力";
constexpr const char* kPayHeader = "支払い";
constexpr const char* kScoreLabel = "スコア";
constexpr const char* kComboLabel = "コンボ";
constexpr const char* kHeartPay = "ハート1個";
// This figure is fixed text, while the sum uses TICKET_PLAY_COST and the no-hearts refusal
// compares with 2; a new price has to reach all three places.
constexpr const char* kTicketPay = "チケット3枚";
constexpr const char* kTicketLabel = "チケット";
constexpr const char* kStartLabel = "スタート";
constexpr const char* kCancelLabel = "やめる";
constexpr const char* kDefaultStory = "デフォルト";
constexpr const char* kNotice = "おしらせ";
constexpr const char* kNoTickets = "チケットが足りません！";
constexpr const char* kNoHearts = "ハートが足りません！";

// The name is the stem of the object names, such as SumUpButton and SumUpLabel; the label is what
// the player reads.
struct BoosterLook {
    const char* name;
    const char* picture;
    const char* label;
};
// In row order, left to right. BuildPuzzleDialog pairs this table by index with its handlers and
// images arrays, so reordering one means reordering all three.
constexpr BoosterLook kBoosters[5] = {
    // The boosters' names, the same in the icon texts and the tutorial.
    {"SumUp", "Art/UI/Booster_SumUp", "スコアアップ"},
    {"DoubleUp", "Art/UI/Booster_DoubleUp", "コンボアップ"},
    {"PlusTime", "Art/UI/Booster_Time", "タイムプラス"},
    {"PlusWild", "Art/UI/Booster_Wild", "ワイルドプラス"},
    {"NoBlocker", "Art/UI/Booster_NoBlocker", "おじゃまなし"},
};

// Shown for a story reward whose table row brings no image of its own.
constexpr const char* kStoryPicture = "Art/UI/Icon_Star";

constexpr Color kNavy = Color::Hex(0x2B3A67);
constexpr Color kPinkLine = Color::Hex(0xC9456F);
constexpr Color kBlueLine = Color::Hex(0x2A6FB8);
constexpr Color kCream = Color::Hex(0xFDE9C9);
constexpr Color kGold = Color::Hex(0xFFCF3F);
// Update passes this width to FitDialogWindow too, so the window is built and fitted with the same
// figure.
constexpr float kWidth = 344;
// The sections hang from the top edge at fixed offsets, the ticket panel ending 486 below it,
// while Start and Cancel hang from the bottom edge; a smaller height closes the gap between them.
constexpr float kHeight = 584;

// Read afresh from the session on each call. The callers treat 1 to 3 as heroines; for other
// numbers they add no plus and list no story rewards.
int ChosenHeroine() {
    return PlaySession::Current().selectCharactorIndex;
}

// The offset y counts from the window's top edge, so it is negative to go down.
GameObject* Header(GameObject* parent, const char* text, float y) {
    GameObject* h = ui::MakeText(std::string("Header") + text, parent, text, 14, kNavy,
                                 ui::Anchored({0.5f, 1}, {0, y}, {kWidth - 48, 20}, {0.5f, 1}),
                                 platform::TextAnchor::MiddleLeft);
    h->GetComponent<platform::Text>()->bold = true;
    h->GetComponent<platform::Text>()->wrap = false;
    return h;
}

// Returns the Text rather than its object, so that callers can store it in the component or set
// bold and shrinkToFit on it directly.
platform::Text* Label(GameObject* parent, const std::string& name, const std::string& text, float size,
                      Color color, const ui::Layout& l,
                      platform::TextAnchor align = platform::TextAnchor::MiddleCenter) {
    GameObject* o = ui::MakeText(name, parent, text, size, color, l, align);
    auto* t = o->GetComponent<platform::Text>();
    t->wrap = false;
    return t;
}

// Creates the objects and stores references to them in the component, which is how the later
// methods reach them. The figure texts stay empty until UpdateTicketCount runs.
void BuildPuzzleDialog(GameObject& root) {
    GameObject* win = MakeDialogFrame(root, {0, 4}, {kWidth, kHeight}).window;
    MakeDialogTitle(win, kTitle, kWidth - 48)->wrap = false;

    auto* d = root.AddComponent<DialogSettingPuzzle>();
    // The button handlers capture this reference and test it before calling, instead of holding
    // the raw pointer d.
    Ref<DialogSettingPuzzle> self(d);
    d->window = win;

    // Story: arrows either side of the chosen entry's picture and name.
    Header(win, kStoryHeader, -58);
    GameObject* story = ui::MakeImage("Story", win, "Art/UI/Panel", Color::White(),
                                      ui::Anchored({0.5f, 1}, {0, -80}, {kWidth - 40, 64}, {0.5f, 1}));
    GameObject* storyIconFrame = ui::MakeImage("StoryIconFrame", story, "Art/UI/Panel", kCream,
                                               ui::Anchored({0, 0.5f}, {44, 0}, {52, 52}, {0, 0.5f}));
    GameObject* storyIcon =
        ui::MakeImage("StoryIcon", storyIconFrame, "", Color::White(), ui::Centered({0, 0}, {44, 44}));
    storyIcon->GetComponent<platform::Image>()->preserveAspect = true;
    d->StoryImageIcon = storyIcon->GetComponent<platform::Image>();
    GameObject* storyName =
        ui::MakeText("StoryName", story, kDefaultStory, 15, kNavy,
                     ui::Anchored({0, 0.5f}, {104, 0}, {kWidth - 40 - 150, 56}, {0, 0.5f}),
                     platform::TextAnchor::MiddleLeft);
    storyName->GetComponent<platform::Text>()->bold = true;
    // One line, drawn smaller when long ("るぴなのストーリー第1話"): no "話" alone on a second line.
    storyName->GetComponent<platform::Text>()->wrap = false;
    storyName->GetComponent<platform::Text>()->shrinkToFit = true;
    d->StoryName = storyName->GetComponent<platform::Text>();
    GameObject* left = ui::MakeButton("StoryLeft", story, "Art/UI/ButtonRound", "",
                                      ui::Anchored({0, 0.5f}, {6, 0}, {34, 34}, {0, 0.5f}), [self] {
                                          if (self) self->OnTapStoryLeftBottun();
                                      });
    ui::MakeImage("Arrow", left, "Art/UI/Icon_ArrowLeft", Color::White(), ui::Centered({0, 0}, {18, 18}));
    GameObject* right = ui::MakeButton("StoryRight", story, "Art/UI/ButtonRound", "",
                                       ui::Anchored({1, 0.5f}, {-6, 0}, {34, 34}, {1, 0.5f}), [self] {
                                           if (self) self->OnTapStoryRightBottun();
                                       });
    ui::MakeImage("Arrow", right, "Art/UI/Icon_ArrowRight", Color::White(), ui::Centered({0, 0}, {18, 18}));

    // Boosters: five round buttons, each with its picture as the first child.
    Header(win, kBoosterHeader, -154);
    using Handler = void (DialogSettingPuzzle::*)();
    // Pointers to member functions let one loop wire five different methods; the order must be
    // that of kBoosters.
    const Handler handlers[5] = {
        &DialogSettingPuzzle::onTapSumUpButton, &DialogSettingPuzzle::onTapDoubleUpButton,
        &DialogSettingPuzzle::onTapPlusTimeButton, &DialogSettingPuzzle::onTapPlusWildButton,
        &DialogSettingPuzzle::onTapRemoveDistractionButton};
    // These point at the component's own references, so the loop below fills them in and Tint
    // finds the buttons through them later.
    Ref<platform::Image>* images[5] = {&d->sumUpImageObject, &d->sumDoubleObject, &d->timeUpObject,
                                       &d->wildUpObject, &d->removeDistractionObject};
    constexpr float kBoosterStep = 60;
    for (int i = 0; i < 5; ++i) {
        // Centres the row on the middle button: i from 0 to 4 gives x = -120, -60, 0, 60 and 120.
        const float x = (static_cast<float>(i) - 2) * kBoosterStep;
        // Copied to a local for the lambda to capture by value: the handlers array no longer
        // exists when a tap comes.
        Handler h = handlers[i];
        GameObject* b =
            ui::MakeButton(std::string(kBoosters[i].name) + "Button", win, "Art/UI/ButtonRoundNeutral", "",
                           ui::Anchored({0.5f, 1}, {x, -178}, {54, 54}, {0.5f, 1}), [self, h] {
                               if (self) ((*self).*h)();
                           });
        // This has to stay the first child, because Tint and the dimming loop below recolour
        // GetChild(0).
        ui::MakeImage("Picture", b, kBoosters[i].picture, Color::White(), ui::Centered({0, 0}, {40, 40}))
            ->GetComponent<platform::Image>()
            ->preserveAspect = true;
        // The name under the button takes its taps too (as wide as the button's place in the row).
        ui::MakeImage("LabelArea", b, "", Color(1, 1, 1, 0),
                      ui::Anchored({0.5f, 0}, {0, 0}, {kBoosterStep, 22}, {0.5f, 1}))
            ->GetComponent<platform::Image>()
            ->raycastTarget = true;
        Label(win, std::string(kBoosters[i].name) + "Label", kBoosters[i].label, 11, kNavy,
              ui::Anchored({0.5f, 1}, {x, -236}, {60, 16}, {0.5f, 1}))
            ->shrinkToFit = true;
        *images[i] = b->GetComponent<platform::Image>();
    }

    // Figures on a dark panel: before the boosters, an arrow, and with them.
    Header(win, kFigureHeader, -260);
    GameObject* figures = ui::MakeImage("Figures", win, "Art/UI/Panel", kNavy,
                                        ui::Anchored({0.5f, 1}, {0, -282}, {kWidth - 40, 70}, {0.5f, 1}));
    GameObject* names = ui::MakeText(
        "Names", figures, std::string(kScoreLabel) + "\n" + kComboLabel, 14, Color::Hex(0xDFE6EE),
        ui::Anchored({0, 0.5f}, {14, 0}, {60, 56}, {0, 0.5f}), platform::TextAnchor::MiddleLeft);
    // The same spacing as the figures beside it, so that a label and its number stand on one line.
    names->GetComponent<platform::Text>()->lineSpacing = 1.25f;
    GameObject* before = ui::MakeText("BeforeScoreCombo", figures, "", 16, Color::White(),
                                      ui::Anchored({0, 0.5f}, {76, 0}, {84, 56}, {0, 0.5f}),
                                      platform::TextAnchor::MiddleRight);
    before->GetComponent<platform::Text>()->lineSpacing = 1.25f;
    d->beforeScoreComboText = before->GetComponent<platform::Text>();
    Label(figures, "Arrow", "▶", 14, kGold, ui::Anchored({0, 0.5f}, {168, 0}, {24, 24}, {0, 0.5f}));
    // Score and combo are separate texts, unlike the single text of the figures before the
    // boosters, because UpdateTicketCount colours them independently. The offsets 14 and -14 set
    // them beside the two lines on the left.
    d->scoreText =
        Label(figures, "Score", "", 18, Color::White(),
              ui::Anchored({1, 0.5f}, {-16, 14}, {100, 24}, {1, 0.5f}), platform::TextAnchor::MiddleRight);
    d->comboText =
        Label(figures, "Combo", "", 18, Color::White(),
              ui::Anchored({1, 0.5f}, {-16, -14}, {100, 24}, {1, 0.5f}), platform::TextAnchor::MiddleRight);
    d->scoreText->bold = d->comboText->bold = true;

    // Payment: a heart or three tickets.
    Header(win, kPayHeader, -362);
    // Capturing by reference works because the lambda is called only within this function. The tap
    // handler inside it outlives the call and therefore copies self and h.
    auto payButton = [&](const char* name, const char* icon, const char* text, float x,
                         void (DialogSettingPuzzle::*h)()) {
        GameObject* b = ui::MakeButton(name, win, "Art/UI/ButtonNeutral", "",
                                       ui::Anchored({0.5f, 1}, {x, -386}, {140, 48}, {0.5f, 1}), [self, h] {
                                           if (self) ((*self).*h)();
                                       });
        // Made before the text so that it is child 0, the one Tint recolours together with the
        // button.
        ui::MakeImage("Icon", b, icon, Color::White(), ui::Anchored({0, 0.5f}, {12, 0}, {30, 30}, {0, 0.5f}))
            ->GetComponent<platform::Image>()
            ->preserveAspect = true;
        Label(b, "Text", text, 15, kNavy, ui::Anchored({0, 0.5f}, {46, 0}, {88, 30}, {0, 0.5f}))->bold = true;
        return b->GetComponent<platform::Image>();
    };
    d->heartPlayObject =
        payButton("HeartButton", "Art/UI/Icon_Heart", kHeartPay, -74, &DialogSettingPuzzle::onTapHeartButton);
    d->ticketPlayObject = payButton("TicketButton", "Art/UI/Icon_Ticket", kTicketPay, 74,
                                    &DialogSettingPuzzle::onTapTicketButton);
    // At first the heart is chosen: the ticket button starts dimmed.
    d->ticketPlayObject->color = d->unselectedColor;
    if (GameObject* child = d->ticketPlayObject->gameObject()->GetChild(0))
        child->GetComponent<platform::Image>()->color = d->unselectedColor;
    // Dims the boosters in the same two parts as Tint does, button and picture, since none is
    // chosen yet.
    for (int i = 0; i < 5; ++i) {
        (*images[i])->color = d->unselectedColor;
        (*images[i])->gameObject()->GetChild(0)->GetComponent<platform::Image>()->color = d->unselectedColor;
    }

    // Tickets now and after the choices.
    GameObject* tickets = ui::MakeImage("Tickets", win, "Art/UI/Panel", kNavy,
                                        ui::Anchored({0.5f, 1}, {0, -446}, {kWidth - 40, 40}, {0.5f, 1}));
    ui::MakeImage("TicketIcon", tickets, "Art/UI/Icon_Ticket", Color::White(),
                  ui::Anchored({0, 0.5f}, {12, 0}, {28, 28}, {0, 0.5f}))
        ->GetComponent<platform::Image>()
        ->preserveAspect = true;
    Label(tickets, "TicketLabel", kTicketLabel, 14, Color::Hex(0xDFE6EE),
          ui::Anchored({0, 0.5f}, {46, 0}, {70, 24}, {0, 0.5f}), platform::TextAnchor::MiddleLeft);
    d->ticketNowCountText =
        Label(tickets, "TicketNow", "", 18, Color::White(),
              ui::Anchored({0.5f, 0.5f}, {10, 0}, {70, 26}, {1, 0.5f}), platform::TextAnchor::MiddleRight);
    Label(tickets, "Arrow", "▶", 12, kGold, ui::Centered({32, 0}, {20, 20}));
    d->ticketChangeCountText =
        Label(tickets, "TicketChange", "", 18, Color::White(),
              ui::Anchored({1, 0.5f}, {-16, 0}, {90, 26}, {1, 0.5f}), platform::TextAnchor::MiddleRight);
    d->ticketNowCountText->bold = d->ticketChangeCountText->bold = true;

    GameObject* start = ui::MakeButton("StartButton", win, "Art/UI/ButtonPink", kStartLabel,
                                       ui::Anchored({0.5f, 0}, {-76, 22}, {140, 54}), [self] {
                                           if (self) self->OnTapStartButton();
                                       });
    GameObject* cancel = ui::MakeButton("NoButton", win, "Art/UI/ButtonBlue", kCancelLabel,
                                        ui::Anchored({0.5f, 0}, {76, 22}, {140, 54}), [self] {
                                            if (self) self->OnTapNoButton();
                                        });
    RimLabel(start, kPinkLine);
    RimLabel(cancel, kBlueLine);

    // Must be loaded before SetInitialize is called: ChoiceStoryListCreate looks up the story
    // rewards here by heroine number.
    d->characterHighScoreRewords = RewardTables::LoadAll(RewardTableKind::High);
    // Indexed by heroine number, so four slots are needed for 1 to 3. Slot 0 stays empty, and a
    // chosen number of 0 gets that empty sprite.
    d->DefaultIconSprites.resize(4);
    for (const auto& h : HeroineTable::Shipped().all())
        if (h.number >= 1 && h.number <= 3)
            d->DefaultIconSprites[static_cast<size_t>(h.number)] =
                platform::Resources::LoadSprite(h.Portrait());

    // Awake, Update and Close work through this reference. Without it Awake plays no opening and
    // Close destroys the dialog at once.
    platform::Animator* anim = AddDialogAnimations(root);
    d->animator = anim;
}

}  // namespace

// ---- base values ----

int DialogSettingPuzzle::PuzzleScoreFunction() {
    const int h = ChosenHeroine();
    const SaveData& save = SaveData::Instance();
    const int icon = save.setIconId;
    // The icon's part is cut to a whole number before the heroine's plus is added: 120.7 with a
    // plus of 30 gives 150. The booster is not included; callers add scoreUp themselves.
    int base = platform::TruncateToInt(IconBonusScript::BaseScoreOf(icon, h));
    if (h >= 1 && h <= 3) base += save.plusScore[static_cast<size_t>(h)];
    return base;
}

// BASE_COMBO is added and then taken off again, so apart from rounding the result is the heroine's
// plus and the icon's base combo. It is a fraction, without the 1 that OnTapStartButton adds for
// the multiplier.
float DialogSettingPuzzle::PuzzleComboFunction() {
    const int h = ChosenHeroine();
    const SaveData& save = SaveData::Instance();
    const int icon = save.setIconId;
    // NOTE: single precision, the heroine's plus first and the icon's part after, as the play adds them.
    float rate = (h >= 1 && h <= 3 ? save.plusCombo[static_cast<size_t>(h)] : 0.0f) + Const::BASE_COMBO;
    rate += IconBonusScript::BaseComboOf(icon, h) - Const::BASE_COMBO;
    return rate;
}

// Shows a fraction as a percentage with two decimals: 0.05 becomes 5.00％.
std::string DialogSettingPuzzle::RateText(float rate) {
    // Large enough for any float: 39 digits before the point, a sign, the point, two decimals and
    // the terminator make 44.
    char buf[48];
    std::snprintf(buf, sizeof buf, "%.2f", static_cast<double>(rate * 100.0f));
    return std::string(buf) + "％";
}

// ---- lifecycle ----

void DialogSettingPuzzle::Awake() {
    if (platform::Animator* a = animator.get()) {
        Ref<DialogSettingPuzzle> self(this);
        // Close only starts the closing animation; the dialog object is destroyed here, once that
        // state has ended.
        a->onStateEnd.push_back([self](const std::string& state) {
            if (state == "Close" && self) platform::Destroy(self->gameObject());
        });
        a->Play("Open");
    }
}

void DialogSettingPuzzle::Update() {
    FitDialogWindow(window.get(), animator.get(), kWidth, fitScale_);
}

// Call it on a built dialog, as the story list needs the reward tables and portraits loaded by the
// builder. It does not fill in the figures: UpdateTicketCount has to be called as well.
void DialogSettingPuzzle::SetInitialize(SoundManager* manager) {
    soundManager = manager;
    ChoiceStoryListCreate();
}

// The first action runs on an accepted Start, the second is offered after a refusal. Either may be
// empty and is then skipped.
void DialogSettingPuzzle::SetPlayActionEvent(Action playAction, Action nonTicket) {
    playActionEvent = std::move(playAction);
    nonTicketAction = std::move(nonTicket);
}

// Without a sound manager the dialog stays silent and otherwise works the same.
void DialogSettingPuzzle::PlaySe(const char* name) {
    if (SoundManager* s = soundManager.get()) s->PlaySeByName(name, 1.0f);
}

// ---- figures ----

void DialogSettingPuzzle::UpdateTicketCount() {
    // Recomputes everything from the flags instead of adjusting the shown numbers, so repeated
    // calls give the same result. It also refreshes scoreUp, comboUp and ticketChangeCount, which
    // OnTapStartButton relies on.
    const int tickets = PlaySave::Tickets();
    if (platform::Text* t = ticketNowCountText.get()) t->text = std::to_string(tickets);
    // A chosen booster costs one ticket, and ticket payment adds its own cost. The result may fall
    // below zero: 1 ticket with two boosters and heart payment gives -1, which is shown in
    // MINUS_COLOR here and refused only at Start.
    int change = tickets;
    for (bool f : {sumUpFlag, sumDoubleFlag, timeUpFlag, wildUpFlag, removeDistractionFlag})
        if (f) change -= 1;
    if (ticketPlayFlag) change -= TICKET_PLAY_COST;
    ticketChangeCount = change;
    if (platform::Text* t = ticketChangeCountText.get()) {
        t->text = std::to_string(change);
        t->color = change < 0 ? MINUS_COLOR : PLAIN_COLOR;
    }
    const int icon = PlaySave::EquippedIcon();
    // What the two boosters add depends on the equipped icon, so both amounts are looked up before
    // the texts use them.
    scoreUp = platform::TruncateToInt(IconBonusScript::SumUpBoosterOf(icon));
    comboUp = IconBonusScript::DoubleUpBoosterOf(icon);
    const int base = PuzzleScoreFunction();
    const float rate = PuzzleComboFunction();
    if (platform::Text* t = beforeScoreComboText.get())
        t->text = std::to_string(base) + "\n" + RateText(rate);
    if (platform::Text* t = scoreText.get()) {
        t->text = std::to_string(sumUpFlag ? base + scoreUp : base);
        t->color = sumUpFlag ? BOOST_COLOR : PLAIN_COLOR;
    }
    if (platform::Text* t = comboText.get()) {
        t->text = RateText(sumDoubleFlag ? rate + comboUp : rate);
        t->color = sumDoubleFlag ? BOOST_COLOR : PLAIN_COLOR;
    }
}

// The picture is an Image with a colour of its own, so it is set along with the button's. An unset
// reference is ignored.
void DialogSettingPuzzle::Tint(const Ref<platform::Image>& button, bool chosen) {
    platform::Image* im = button.get();
    if (im == nullptr) return;
    const Color c = chosen ? Color::White() : unselectedColor;
    im->color = c;
    if (GameObject* child = im->gameObject()->GetChild(0))
        if (auto* ci = child->GetComponent<platform::Image>()) ci->color = c;
}

// Shared by the five boosters. Switching one on is allowed even when the tickets do not suffice,
// as the refusal comes at Start. The flag has to change before UpdateTicketCount, which counts it.
void DialogSettingPuzzle::Flip(bool& flag, const Ref<platform::Image>& button) {
    PlaySe(Const::SE_PUZZLE_ITEM_BUTTON);
    flag = !flag;
    Tint(button, flag);
    UpdateTicketCount();
}

void DialogSettingPuzzle::onTapSumUpButton() {
    Flip(sumUpFlag, sumUpImageObject);
}
void DialogSettingPuzzle::onTapDoubleUpButton() {
    Flip(sumDoubleFlag, sumDoubleObject);
}
void DialogSettingPuzzle::onTapPlusTimeButton() {
    Flip(timeUpFlag, timeUpObject);
}
void DialogSettingPuzzle::onTapPlusWildButton() {
    Flip(wildUpFlag, wildUpObject);
}
void DialogSettingPuzzle::onTapRemoveDistractionButton() {
    Flip(removeDistractionFlag, removeDistractionObject);
}

void DialogSettingPuzzle::onTapTicketButton() {
    // One flag holds the payment, so heart and ticket exclude each other. A tap on the payment
    // already chosen makes no sound and recolours nothing; it only refreshes the figures.
    if (!ticketPlayFlag) {
        PlaySe(Const::SE_PUZZLE_ITEM_BUTTON);
        ticketPlayFlag = true;
        Tint(ticketPlayObject, true);
        Tint(heartPlayObject, false);
    }
    UpdateTicketCount();
}

void DialogSettingPuzzle::onTapHeartButton() {
    // A false ticketPlayFlag means that a heart pays. Whether the player holds one is not tested
    // here but at Start.
    if (ticketPlayFlag) {
        PlaySe(Const::SE_PUZZLE_ITEM_BUTTON);
        ticketPlayFlag = false;
        Tint(heartPlayObject, true);
        Tint(ticketPlayObject, false);
    }
    UpdateTicketCount();
}

// ---- story choice ----

void DialogSettingPuzzle::ChoiceStoryListCreate() {
    // Rebuilds the list for the current heroine: the default entry first, then the story rewards
    // her high score has reached, in table order.
    StoryList.clear();
    const int h = ChosenHeroine();
    StoryData none;
    none.StoryText = kDefaultStory;
    if (h >= 0 && static_cast<size_t>(h) < DefaultIconSprites.size())
        none.StoryIcon = DefaultIconSprites[static_cast<size_t>(h)];
    // With this entry the list is never empty, so index 0 is valid when SetStoryText is called
    // below.
    StoryList.push_back(none);
    const int high = PlaySave::HighScore(h);
    if (h >= 1 && h <= 3 && static_cast<size_t>(h) < characterHighScoreRewords.size()) {
        for (const EventStatus& e : characterHighScoreRewords[static_cast<size_t>(h)].events) {
            // Reaching the necessary score exactly is enough: with a high score of 5000, a row
            // needing 5000 is listed and one needing 5001 is not.
            if (e._rewordType != rewordType::Story || e._necessaryScore > high) continue;
            StoryData s;
            s.StoryId = platform::TruncateToInt(e.value);
            s.StoryText = e.rewordText;
            s.StoryIcon = e.image ? e.image : platform::Resources::LoadSprite(kStoryPicture);
            StoryList.push_back(std::move(s));
        }
    }
    // Selects the story the session remembers. If it is not in this list, for example after a
    // change of heroine, index 0 remains and SetStoryText writes the default entry's id to the
    // session.
    StorySelectIndex = 0;
    for (size_t i = 0; i < StoryList.size(); ++i)
        if (StoryList[i].StoryId == PlaySession::Current().SELECT_STORY_INDEX) {
            StorySelectIndex = static_cast<int>(i);
            break;
        }
    SetStoryText();
}

void DialogSettingPuzzle::SetStoryText() {
    // An index outside the list starts over from the default. ChoiceStoryListCreate calls back
    // into this method, but with an index inside the list, so the recursion ends there.
    if (StorySelectIndex < 0 || static_cast<size_t>(StorySelectIndex) >= StoryList.size()) {
        PlaySession::Current().SELECT_STORY_INDEX = 0;
        ChoiceStoryListCreate();
        return;
    }
    const StoryData& s = StoryList[static_cast<size_t>(StorySelectIndex)];
    if (platform::Image* im = StoryImageIcon.get()) im->sprite = s.StoryIcon;
    if (platform::Text* t = StoryName.get()) t->text = s.StoryText;
    // Stored right away and not at Start, so the choice outlasts a cancelled dialog and
    // ChoiceStoryListCreate finds it again.
    PlaySession::Current().SELECT_STORY_INDEX = s.StoryId;
}

void DialogSettingPuzzle::OnTapStoryRightBottun() {
    PlaySe(Const::SE_PUZZLE_ITEM_BUTTON);
    if (StoryList.empty()) return ChoiceStoryListCreate();
    // Wraps from the last entry to the first: with three entries, index 2 goes to 0.
    StorySelectIndex = (StorySelectIndex + 1) % static_cast<int>(StoryList.size());
    SetStoryText();
}

void DialogSettingPuzzle::OnTapStoryLeftBottun() {
    PlaySe(Const::SE_PUZZLE_ITEM_BUTTON);
    if (StoryList.empty()) return ChoiceStoryListCreate();
    const int n = static_cast<int>(StoryList.size());
    // Adding n keeps the remainder from going negative: from index 0 of three entries, (0 - 1 + 3)
    // % 3 is 2, whereas -1 % 3 is -1 in C++ and would make SetStoryText start over.
    StorySelectIndex = (StorySelectIndex - 1 + n) % n;
    SetStoryText();
}

// ---- start and cancel ----

void DialogSettingPuzzle::Refuse(const std::string& text, Action onClose) {
    PlaySe(Const::SE_ERROR_DIALOG);
    GameObject* o = platform::Game().Instantiate("Common/Dialog/BasicDialog");
    // If the notice cannot be made, the refusal ends with the sound alone and onClose is dropped.
    if (o == nullptr) return;
    // Above this dialog, which stays open underneath.
    if (auto* c = o->GetComponent<platform::Canvas>()) c->sortingOrder = DialogLayer::DIALOG + 1;
    if (auto* d = o->GetComponent<DialogSetting>()) {
        d->SetInitialize(soundManager.get());
        d->SetCloseDialog(kNotice, text, std::move(onClose));
    }
}

void DialogSettingPuzzle::OnTapStartButton() {
    // Taps that arrive while the dialog is closing are ignored, so one dialog starts at most one
    // play.
    if (closing_) return;
    // Counts again before the tests, because the tickets held may have changed since the last tap.
    UpdateTicketCount();
    if (ticketChangeCount < 0) {
        // The lambda holds a copy of the action and not this dialog, so it does not depend on the
        // dialog still existing when the notice closes.
        Action offer = nonTicketAction;
        Refuse(kNoTickets, [offer] {
            if (offer) offer();
        });
        return;
    }
    // A heart is required only when a heart pays. The ticket test above comes first and covers
    // both payments, since boosters cost tickets either way.
    if (!ticketPlayFlag && Hearts::Held() < 1) {
        Action offer = nonTicketAction;
        // The offer is made only to a player with two tickets or fewer; one with three or more can
        // switch to ticket payment. The count is taken when this action runs, not at the tap on
        // Start.
        Refuse(kNoHearts, [offer] {
            if (offer && PlaySave::Tickets() <= 2) offer();
        });
        return;
    }
    PlaySe(Const::SE_PUZZLE_START_BUTTON);
    PlaySession& session = PlaySession::Current();
    // Here scoreUp and comboUp are current because UpdateTicketCount has just run. The booster is
    // already part of this sum, although its flag is passed on below as well.
    session.baseScore = static_cast<float>(PuzzleScoreFunction() + (sumUpFlag ? scoreUp : 0));
    // The multiplier is 1 plus the shown rate: a rate of 0.05 with a booster of 0.10 gives 1.15.
    session.comboMagnification = PuzzleComboFunction() + 1.0f + (sumDoubleFlag ? comboUp : 0.0f);
    session.addScoreFlag = sumUpFlag;
    session.doubleScoreFlag = sumDoubleFlag;
    session.secondPlus = timeUpFlag;
    session.wildPlus = wildUpFlag;
    session.blokLess = removeDistractionFlag;
    // The session has to be complete before the action runs. A copy is called, so the function
    // being executed stays alive even if the action sets playActionEvent anew.
    if (playActionEvent) {
        Action run = playActionEvent;
        run();
    }
    Close();
}

void DialogSettingPuzzle::OnTapNoButton() {
    if (closing_) return;
    // Cancelling writes nothing to the session: the booster and payment flags stay in this
    // component, while a story picked with the arrows is already stored and remains.
    PlaySe(Const::SE_DIALOG_CLOSE);
    Close();
}

void DialogSettingPuzzle::Close() {
    // Set before anything else, as Start and Cancel test it to turn away further taps.
    closing_ = true;
    if (GameObject* w = window.get())
        if (auto* g = w->GetComponent<platform::CanvasGroup>()) g->interactable = false;
    platform::Animator* a = animator.get();
    // The object is normally destroyed when the Close state ends. A missing or inactive animator
    // would not get there, so the dialog is then destroyed directly.
    if (a != nullptr && a->isActiveAndEnabled())
        a->Play("Close");
    else
        platform::Destroy(gameObject());
}

void RegisterPuzzleDialog(platform::Engine& engine) {
    // Instantiate finds the dialog by this name, as the gallery pages below do; the name must
    // match in both places.
    engine.RegisterTemplate("Common/Dialog/PuzzleDialog", [](GameObject& root) { BuildPuzzleDialog(root); });
    // The development gallery: the dialog as opened, and with two boosters and ticket payment.
    for (bool chosen : {false, true}) {
        DialogGallery::AddPage(chosen ? "パズル準備（ブースター）" : "パズル準備",
                               [chosen](DialogGallery&, std::vector<Ref<GameObject>>& shown) {
                                   GameObject* o = platform::Game().Instantiate("Common/Dialog/PuzzleDialog");
                                   if (o == nullptr) return;
                                   shown.emplace_back(o);
                                   auto* d = o->GetComponent<DialogSettingPuzzle>();
                                   // Sounds and story list come first, then the figures, which the
                                   // builder left empty.
                                   d->SetInitialize(SoundManager::Find());
                                   d->UpdateTicketCount();
                                   if (chosen) {
                                       // Going through the tap handlers keeps flags, colours and
                                       // figures in step, as after a player's own taps.
                                       d->onTapSumUpButton();
                                       d->onTapDoubleUpButton();
                                       d->onTapTicketButton();
                                   }
                               });
    }
}
