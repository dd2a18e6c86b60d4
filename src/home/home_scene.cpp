// The home scene's layout ("CharacterSelect"): the name plate, rank badge and tickets at the top,
// the hearts with their countdown, the three heroines in the carousel with the arrows and the flick
// area, the next play's base score and combo rate, the puzzle button and the other buttons.
#include <string>

#include "heroine/heroine_figure.h"
#include "home/character_select.h"
#include "home/charactor_select_manager.h"
#include "home/home_touch_area.h"
#include "missions/daily_control.h"
#include "platform/animation.h"
#include "platform/ui.h"
#include "puzzle/puzzle_charactor_controller.h"
#include "results/event_bunner.h"
#include "sound/sound_manager.h"
#include "tables/const.h"
#include "ui/ui_factory.h"

using platform::Color;
using platform::GameObject;
using platform::Ref;
using platform::Vec2;

namespace {

// Texts of the home screen's layout.
constexpr const char* kPuzzleLabel = "パズルスタート";
constexpr const char* kHeartRestLabel = "つぎの回復まで";
constexpr const char* kScoreLabel = "基本スコア";
constexpr const char* kComboLabel = "コンボ倍率";
constexpr const char* kPercent = "％";
constexpr const char* kNamePlaceholder = "なまえ";

constexpr Color kNavy = Color::Hex(0x2B3A67);
constexpr Color kPinkLine = Color::Hex(0xC9456F);
constexpr Color kCoral = Color::Hex(0xFF8A3D);

// The carousel's places: the front one in the middle, the next heroine to the left, the one
// before to the right (the left arrow and a flick to the right bring the left one forward).
constexpr Vec2 kFrontPlace{0, -14};
constexpr Vec2 kLeftPlace{-92, 6};
constexpr Vec2 kRightPlace{92, 6};
constexpr Vec2 kFigureSize{176, 305};

platform::Text* Label(GameObject* parent, const std::string& name, const std::string& text, float size,
                      Color c, const ui::Layout& l,
                      platform::TextAnchor a = platform::TextAnchor::MiddleCenter) {
    auto* t = ui::MakeText(name, parent, text, size, c, l, a)->GetComponent<platform::Text>();
    t->wrap = false;
    return t;
}

platform::Image* FillBar(GameObject* parent, const std::string& name, const ui::Layout& l) {
    GameObject* track = ui::MakeImage(name + "Track", parent, "Art/UI/SliderTrack", Color::White(), l);
    GameObject* fill = ui::MakeImage(name, track, "Art/UI/SliderFill", Color::White(), ui::Stretch(2));
    auto* image = fill->GetComponent<platform::Image>();
    image->type = platform::ImageType::Filled;
    image->fillMethod = platform::FillMethod::Horizontal;
    image->fillOrigin = 0;
    return image;
}

/// Width of a round button's place in its row: its caption takes taps over that width.
constexpr float kRoundButtonPitch = 56;

/// A small round button with an icon and a caption under it; the caption, and the gap down to it,
/// take taps for the button (as wide as the button's place in the row, so that a long caption does
/// not take its neighbour's taps).
GameObject* RoundButton(GameObject* parent, const std::string& name, const std::string& icon,
                        const std::string& caption, const ui::Layout& l) {
    GameObject* b = ui::MakeButton(name, parent, "Art/UI/ButtonRoundNeutral", "", l);
    ui::MakeImage("CaptionArea", b, "", Color(1, 1, 1, 0),
                  ui::Anchored({0.5f, 0}, {0, 0}, {kRoundButtonPitch, 26}, {0.5f, 1}))
        ->GetComponent<platform::Image>()
        ->raycastTarget = true;
    ui::MakeImage("Icon", b, icon, Color::White(), ui::Centered({0, 3}, {30, 30}))
        ->GetComponent<platform::Image>()
        ->raycastTarget = false;
    auto* t =
        Label(b, "Caption", caption, 11, kNavy, ui::Anchored({0.5f, 0}, {0, -16}, {72, 16}, {0.5f, 0.5f}));
    t->bold = true;
    return b;
}

/// A small pill with an icon at its left and a caption.
GameObject* PillButton(GameObject* parent, const std::string& name, const std::string& icon,
                       const std::string& caption, const ui::Layout& l) {
    GameObject* b = ui::MakeButton(name, parent, "Art/UI/ButtonNeutral", "", l);
    ui::MakeImage("Icon", b, icon, Color::White(), ui::Anchored({0, 0.5f}, {8, 1}, {20, 20}))
        ->GetComponent<platform::Image>()
        ->raycastTarget = false;
    Label(b, "Text", caption, 12, kNavy, ui::Anchored({0, 0.5f}, {28, 1}, {66, 20}))->bold = true;
    return b;
}

void Listen(GameObject* button, std::function<void()> f) {
    button->GetComponent<platform::Button>()->AddListener(std::move(f));
}

platform::Animator* FrontPanelAnimator(GameObject* owner, GameObject* mainMenu) {
    auto* anim = owner->AddComponent<platform::Animator>();
    anim->useUnscaledTime = true;
    // The main menu shows on "PuzzleMenu"; the score-reward and icon lists take its place.
    const std::string path = mainMenu->name;
    platform::AnimState puzzle;
    puzzle.name = "PuzzleMenu";
    puzzle.tracks.push_back({path, platform::AnimProperty::Active, {{0, 1}}});
    puzzle.tracks.push_back({path, platform::AnimProperty::Alpha, {{0, 0}, {0.15f, 1}}});
    anim->AddState(puzzle);
    for (const char* list : {"ScoreMenu", "IconMenu"}) {
        platform::AnimState s;
        s.name = list;
        s.tracks.push_back({path, platform::AnimProperty::Active, {{0, 0}}});
        anim->AddState(s);
        anim->AddTrigger(list, list);
    }
    anim->AddTrigger("PuzzleMenu", "PuzzleMenu");
    anim->defaultState = "PuzzleMenu";
    return anim;
}

void BuildHomeTop(GameObject* canvas, CharactorSelectManager* csm);
void BuildHomeMenu(GameObject* canvas, CharactorSelectManager* csm);

// NOTE: built in three parts, a frame each (Scene::BuildLater), under the scene change's cover.
void BuildHomeScene(platform::Scene& scene) {
    platform::Engine& e = platform::Game();
    GameObject* canvas = ui::MakeCanvas("HomeCanvas", 0);
    ui::MakeImage("Background", canvas, "Art/Backgrounds/Home", Color::White(), ui::Stretch());

    GameObject* managerObj = e.CreateObject("CharactorSelectManager");
    auto* csm = managerObj->AddComponent<CharactorSelectManager>();
    csm->inputGroup = canvas->AddComponent<platform::CanvasGroup>();
    csm->inputGroup->blocksRaycasts = false;
    managerObj->AddComponent<PuzzleCharactorController>();
    Ref<CharactorSelectManager> m = csm;

    // ---- the heroines ----
    GameObject* stage = ui::MakeObject("Stage", canvas, ui::Centered({0, 22}, {360, 340}));
    ui::MakeImage("Spotlight", stage, "Art/Home/Spotlight", Color::White(),
                  ui::Centered({0, -150}, {220, 60}));
    GameObject* carouselObj = ui::MakeObject("CharacterSelect", stage, ui::Stretch());
    auto* carousel = carouselObj->AddComponent<CharacterSelect>();
    carousel->characterPos = {kFrontPlace, kLeftPlace, kRightPlace};
    csm->charactorsAnimator = carouselObj->AddComponent<platform::Animator>();
    csm->charactorCarousel = carousel;
    // Built in carousel order from the chosen heroine: chosen, next, previous.
    const int chosen = [] {
        const int c = CharactorSelectManager::selectCharactorIndex();
        return c >= Const::RUPINA && c <= Const::YUNON ? c : Const::RUPINA;
    }();
    const int next = chosen % 3 + 1;
    const int previous = (chosen + 1) % 3 + 1;
    GameObject* back1 = MakeHeroineFigure(carouselObj, previous, ui::Centered(kRightPlace, kFigureSize));
    GameObject* back0 = MakeHeroineFigure(carouselObj, next, ui::Centered(kLeftPlace, kFigureSize));
    GameObject* front = MakeHeroineFigure(carouselObj, chosen, ui::Centered(kFrontPlace, kFigureSize));
    carousel->characterA = front;
    carousel->characterB = back0;
    carousel->characterC = back1;

    // Her lines: the message box over the heroines, the voice through the resident sound manager.
    auto* talk = managerObj->GetComponent<PuzzleCharactorController>();
    talk->puzzleScene = false;
    talk->chara = chosen;
    talk->charactorRupina = carouselObj->FindChild("Charactor1");
    talk->charactorNerika = carouselObj->FindChild("Charactor2");
    talk->charactorYunon = carouselObj->FindChild("Charactor3");
    GameObject* box = ui::MakeImage("MessageBox", stage, "Art/Puzzle/MessageBox", Color::White(),
                                    ui::Centered({0, 128}, {230, 60}));
    auto* boxText =
        Label(box, "MessageText", "", 13, kNavy, ui::Stretch(12), platform::TextAnchor::MiddleLeft);
    boxText->wrap = true;
    box->GetComponent<platform::Image>()->raycastTarget = false;
    box->AddComponent<ImageSort>();  // in front of the figures whenever it shows
    box->SetActive(false);
    talk->messageBox = box;
    talk->messageText = boxText;

    // Press, flick and taps on the heroines; the bust of each figure is its upper third.
    GameObject* touch =
        ui::MakeImage("FlickArea", stage, "", Color(1, 1, 1, 0), ui::Centered({0, -4}, {360, 330}));
    touch->GetComponent<platform::Image>()->raycastTarget = true;
    auto* area = touch->AddComponent<HomeTouchArea>();
    area->manager = csm;
    for (GameObject* figure : {front, back0, back1}) {
        GameObject* bust = ui::MakeObject("Bust", figure, ui::Anchored({0.5f, 1}, {0, -70}, {96, 80}));
        area->busts.push_back({bust, figure->GetComponent<HeroineFigure>()->chara});
    }
    scene.BuildLater([canvas, csm] { BuildHomeTop(canvas, csm); });
    scene.BuildLater([canvas, csm] { BuildHomeMenu(canvas, csm); });
}

// The arrows, the top bar (name plate, rank badge, tickets, hearts) and the story pills.
void BuildHomeTop(GameObject* canvas, CharactorSelectManager* csm) {
    Ref<CharactorSelectManager> m = csm;
    GameObject* left =
        ui::MakeButton("LeftButton", canvas, "Art/UI/ButtonRound", "", ui::Centered({-1, 0}, {44, 44}));
    ui::Apply(left, ui::Anchored({0, 0.5f}, {6, -30}, {44, 44}));
    ui::MakeImage("Icon", left, "Art/UI/Icon_ArrowLeft", Color::White(), ui::Centered({0, 2}, {26, 26}))
        ->GetComponent<platform::Image>()
        ->raycastTarget = false;
    GameObject* right =
        ui::MakeButton("RightButton", canvas, "Art/UI/ButtonRound", "", ui::Centered({1, 0}, {44, 44}));
    ui::Apply(right, ui::Anchored({1, 0.5f}, {-6, -30}, {44, 44}));
    ui::MakeImage("Icon", right, "Art/UI/Icon_ArrowRight", Color::White(), ui::Centered({0, 2}, {26, 26}))
        ->GetComponent<platform::Image>()
        ->raycastTarget = false;
    Listen(left, [m] {
        if (!m) return;
        if (m->soundManager) m->soundManager->PlaySeByName(Const::SE_DIALOG_YES, 1);
        m->OnTapCharactorChangeButton(true);
    });
    Listen(right, [m] {
        if (!m) return;
        if (m->soundManager) m->soundManager->PlaySeByName(Const::SE_DIALOG_YES, 1);
        m->OnTapCharactorChangeButton(false);
    });

    // ---- the top: name plate, rank badge, tickets ----
    GameObject* top = ui::MakeImage("TopBar", canvas, "Art/Home/TopBar", Color::White(),
                                    ui::Anchored({0.5f, 1}, {0, 0}, {0, 96}, {0.5f, 1}));
    top->rect.anchorMin = {0, 1};
    top->rect.anchorMax = {1, 1};
    top->rect.sizeDelta = {0, 96};

    GameObject* plate = ui::MakeImage("NamePlate", top, "Art/UI/NamePlate", Color::White(),
                                      ui::Anchored({0, 1}, {6, -8}, {140, 36}));
    GameObject* field = ui::MakeImage("Field", plate, "", Color(1, 1, 1, 0), ui::Stretch());
    field->GetComponent<platform::Image>()->raycastTarget = true;
    auto* fieldText =
        Label(field, "Text", "", 15, Color::White(), ui::Stretch(12), platform::TextAnchor::MiddleLeft);
    fieldText->bold = true;
    auto* placeholder = Label(field, "Placeholder", kNamePlaceholder, 15, Color::Hex(0xC5C5CD),
                              ui::Stretch(12), platform::TextAnchor::MiddleLeft);
    auto* input = field->AddComponent<platform::InputField>();
    input->textComponent = fieldText;
    input->placeholder = placeholder;
    input->characterLimit = Const::PLAYER_NAME_LENGTH;
    fieldText->shrinkToFit = true;  // a name of the longest kind shows whole
    ui::AddFocusMark(input, plate);
    input->onEndEdit.push_back([m](const std::string&) {
        if (m) m->ChangePlayerName();
    });
    csm->namePlate = input;

    GameObject* rank = ui::MakeObject("Rank", top, ui::Anchored({0, 1}, {148, -4}, {44, 44}));
    GameObject* badge = ui::MakeImage("RankImage", rank, "Art/UI/Rank_None", Color::White(), ui::Stretch());
    auto* rankText = Label(badge, "RankingText", "-", 13, kNavy, ui::Centered({0, 1}, {40, 18}));
    rankText->bold = true;
    rankText->outlineColor = Color::White();
    rankText->outlineWidth = 2;
    csm->rankImage = badge->GetComponent<platform::Image>();
    csm->rankingText = rankText;
    for (const char* sprite :
         {"Art/UI/Rank_None", "Art/UI/Medal_Gold", "Art/UI/Medal_Silver", "Art/UI/Medal_Bronze",
          "Art/UI/Rank_Top100", "Art/UI/Rank_Top300", "Art/UI/Rank_Top500"})
        csm->rankImageSprites.push_back(platform::Resources::LoadSprite(sprite));

    GameObject* tickets = ui::MakeImage("Tickets", top, "Art/Home/CountPlate", Color::White(),
                                        ui::Anchored({1, 1}, {-6, -8}, {96, 36}));
    ui::MakeImage("TicketIcon", tickets, "Art/UI/Icon_Ticket", Color::White(),
                  ui::Anchored({0, 0.5f}, {2, 0}, {30, 30}));
    auto* ticketText = Label(tickets, "TicketCount", "0", 17, kNavy,
                             ui::Anchored({0, 0.5f}, {32, 0}, {34, 26}), platform::TextAnchor::MiddleRight);
    ticketText->bold = true;
    csm->ticketCount = ticketText;
    csm->ticketImage = platform::Resources::LoadSprite("Art/UI/Icon_Ticket");
    GameObject* shop = ui::MakeButton("TicketButton", tickets, "Art/UI/ButtonRound", "+",
                                      ui::Anchored({1, 0.5f}, {-2, 0}, {26, 26}), {}, 18);
    Listen(shop, [m] {
        if (m) m->OnTapTicketButton();
    });

    // Hearts and the countdown.
    GameObject* heartRow = ui::MakeImage("Hearts", top, "Art/Home/CountPlate", Color::White(),
                                         ui::Anchored({0.5f, 1}, {0, -52}, {276, 36}));
    for (int k = 0; k < CharactorSelectManager::MAX_POINT; ++k) {
        const float x = 8 + 29.0f * static_cast<float>(k);
        ui::MakeImage("HeartEmpty" + std::to_string(k), heartRow, "Art/UI/Icon_HeartEmpty", Color::White(),
                      ui::Anchored({0, 0.5f}, {x, 0}, {28, 28}));
        GameObject* heart = ui::MakeImage("Heart" + std::to_string(k), heartRow, "Art/UI/Icon_Heart",
                                          Color::White(), ui::Anchored({0, 0.5f}, {x, 0}, {28, 28}));
        heart->SetActive(false);
        csm->hearts.push_back(heart);
    }
    Label(heartRow, "HeartRestLabel", kHeartRestLabel, 10, kNavy,
          ui::Anchored({1, 0.5f}, {-10, 8}, {100, 14}), platform::TextAnchor::MiddleRight);
    auto* heartTime = Label(heartRow, "HeartAtTimeText", "00:00", 16, kPinkLine,
                            ui::Anchored({1, 0.5f}, {-10, -7}, {100, 20}), platform::TextAnchor::MiddleRight);
    heartTime->bold = true;
    csm->heartAtTimeText = heartTime;

    // Prologue and tutorial: small pills under the top bar, left and right.
    GameObject* prologue = PillButton(canvas, "PrologeButton", "Art/Home/Icon_Book", "プロローグ",
                                      ui::Anchored({0, 1}, {8, -100}, {100, 30}));
    Listen(prologue, [m] {
        if (m) m->OnTapPrologeButton();
    });
    GameObject* tutorial = PillButton(canvas, "TutorialButton", "Art/UI/Icon_Question", "あそびかた",
                                      ui::Anchored({1, 1}, {-8, -100}, {100, 30}));
    Listen(tutorial, [m] {
        if (m) m->OnTapTutorialButton();
    });
}

// The front panel: the next play's figures, the puzzle button, the small buttons, the missions.
void BuildHomeMenu(GameObject* canvas, CharactorSelectManager* csm) {
    Ref<CharactorSelectManager> m = csm;

    // ---- the front panel: the next play's figures and the buttons ----
    GameObject* front_ = ui::MakeObject("FrontCanvas", canvas, ui::Stretch());
    GameObject* mainMenu = ui::MakeObject("MainMenu", front_, ui::Stretch());
    mainMenu->AddComponent<platform::CanvasGroup>();
    csm->frontCanvusAnimator = FrontPanelAnimator(front_, mainMenu);

    // The server event's banner between the story pills, above the heroines' heads (clear of them
    // and of their taps), hidden while there is no event.
    csm->eventBunner = BuildEventBanner(mainMenu, ui::Anchored({0.5f, 1}, {0, -94}, {140, 54}));

    GameObject* status = ui::MakeImage("Status", mainMenu, "Art/UI/Panel", Color::White(),
                                       ui::Anchored({0.5f, 0}, {0, 186}, {276, 58}));
    Label(status, "ScoreLabel", kScoreLabel, 12, kNavy, ui::Anchored({0, 1}, {12, -6}, {80, 20}),
          platform::TextAnchor::MiddleLeft)
        ->bold = true;
    csm->scoreSliderImage = FillBar(status, "ScoreSlider", ui::Anchored({0, 1}, {88, -10}, {110, 12}));
    auto* score = Label(status, "ScoreText", "100", 16, kNavy, ui::Anchored({1, 1}, {-12, -5}, {66, 22}),
                        platform::TextAnchor::MiddleRight);
    score->bold = true;
    csm->scoreText = score;
    Label(status, "ComboLabel", kComboLabel, 12, kNavy, ui::Anchored({0, 0}, {12, 6}, {80, 20}),
          platform::TextAnchor::MiddleLeft)
        ->bold = true;
    csm->comboSliderImage = FillBar(status, "ComboSlider", ui::Anchored({0, 0}, {88, 10}, {110, 12}));
    auto* combo = Label(status, "ComboText", "10.0", 16, kCoral, ui::Anchored({1, 0}, {-28, 5}, {56, 22}),
                        platform::TextAnchor::MiddleRight);
    combo->bold = true;
    csm->comboText = combo;
    Label(status, "ComboUnit", kPercent, 13, kCoral, ui::Anchored({1, 0}, {-10, 5}, {18, 22}));

    GameObject* puzzle = ui::MakeButton("PuzzleButton", mainMenu, "Art/Home/PuzzleButton", "",
                                        ui::Anchored({0.5f, 0}, {0, 104}, {236, 72}));
    auto* puzzleLabel =
        Label(puzzle, "Text", kPuzzleLabel, 24, Color::White(), ui::Centered({12, 3}, {190, 40}));
    puzzleLabel->bold = true;
    puzzleLabel->outlineColor = kPinkLine;
    puzzleLabel->outlineWidth = 2;
    Listen(puzzle, [m] {
        if (m) m->OnTapPuzzleButton();
    });

    struct Small {
        const char* name;
        const char* icon;
        const char* caption;
        void (CharactorSelectManager::*handler)();
    };
    const Small smalls[] = {
        {"RewordButton", "Art/UI/Icon_Gift", "報酬", &CharactorSelectManager::OnTapRewordButton},
        {"IconButton", "Art/UI/Icon_Star", "アイコン", &CharactorSelectManager::OnTapIconButton},
        {"RankingButton", "Art/UI/Icon_Trophy", "ランキング", &CharactorSelectManager::OnTapRankingButton},
        {"MovieButton", "Art/UI/Icon_Video", "動画", &CharactorSelectManager::OnTapMovieButton},
        {"MenuButton", "Art/UI/Icon_Menu", "メニュー", &CharactorSelectManager::OnTapMenuButton},
    };
    GameObject* row = ui::MakeObject("Buttons", mainMenu, ui::Anchored({0.5f, 0}, {0, 40}, {280, 50}));
    for (size_t i = 0; i < std::size(smalls); ++i) {
        const float x = -2 * kRoundButtonPitch + kRoundButtonPitch * static_cast<float>(i);
        GameObject* b = RoundButton(row, smalls[i].name, smalls[i].icon, smalls[i].caption,
                                    ui::Centered({x, 6}, {46, 46}));
        auto handler = smalls[i].handler;
        Listen(b, [m, handler] {
            if (m) (m.get()->*handler)();
        });
    }

    // The day's missions: a drawer on the left edge of the main menu.
    MakeDailyWindow(mainMenu);
}

}  // namespace

void RegisterHomeScene(platform::Engine& engine) {
    engine.RegisterScene("CharacterSelect", BuildHomeScene);
}
