#include "puzzle/puzzle_scene.h"

#include <algorithm>
#include <string>
#include <vector>

#include "flow/play_session.h"
#include "heroine/heroine_figure.h"
#include "platform/animation.h"
#include "platform/physics.h"
#include "platform/ui.h"
#include "puzzle/board_object.h"
#include "puzzle/bom_button.h"
#include "puzzle/dialog_setting_puzzle.h"
#include "puzzle/disable_particle.h"
#include "puzzle/get_score_text.h"
#include "puzzle/happening.h"
#include "puzzle/happening_text.h"
#include "puzzle/icon_bonus_script.h"
#include "puzzle/play_save.h"
#include "puzzle/puzzle_board_tocuh.h"
#include "puzzle/puzzle_charactor_controller.h"
#include "puzzle/puzzle_const.h"
#include "puzzle/puzzle_drag.h"
#include "puzzle/puzzle_manager.h"
#include "puzzle/tap_effect_script.h"
#include "results/result_manager.h"
#include "results/result_panel.h"
#include "story/adventure_main_manager.h"
#include "tables/message_set.h"
#include "tables/piece_kind.h"
#include "ui/menu_dialog.h"
#include "ui/ui_factory.h"

using platform::Color;
using platform::GameObject;
using platform::Vec2;

namespace {

std::string Art(const std::string& name) {
    return "Art/Puzzle/" + name;
}

// A play being verified is built lean: what decides the score, and none of what is only seen or
// heard (the heroine beside the board without a story, the result panel, particles, the pieces'
// art and effects; objects the play's code reaches are kept, empty).
bool Lean() {
    return PlaySession::Current().verifying;
}

// A vanish effect: a burst that removes itself when its particles have died.
GameObject* MakeVanishEffect(GameObject* parent, const std::string& name, int burst) {
    GameObject* fx = ui::MakeObject(name, parent, ui::Centered({0, 0}, {36, 36}));
    if (Lean()) {
        // No particles: it goes as soon as it is shown.
        fx->AddComponent<DisableParticle>();
        fx->SetActive(false);
        return fx;
    }
    auto* ps = fx->AddComponent<platform::ParticleSystem>();
    ps->sprite = platform::Resources::LoadSprite(Art("Vanish"));
    ps->burstCount = burst;
    ps->lifetime = 0.45f;
    ps->startSize = 22;
    ps->endSize = 6;
    ps->speedMin = 40;
    ps->speedMax = 120;
    ps->gravity = {0, -60};
    ps->playOnAwake = false;
    fx->AddComponent<DisableParticle>();
    fx->SetActive(false);
    return fx;
}

// Pieces, wildcard and blocker: picture (0), selection marker (1), vanish effect (2), change
// effect (3) and the chain line (4, drawn above the board's pieces).
void BuildPiece(GameObject& root, const std::string& sprite, BoardObjectKind kind,
                const PieceKind* pieceKind = nullptr) {
    ui::Apply(&root, ui::Centered({0, 0}, {36, 36}));
    root.tag = "fall";
    auto* identity = root.AddComponent<BoardObject>();
    identity->kind = kind;
    identity->pieceKind = pieceKind;
    if (Lean()) {
        // The same children in the same order, without their art.
        root.engine().CreateObject("Picture", &root)->AddComponent<platform::Image>()->raycastTarget = false;
        root.engine().CreateObject("Select", &root)->SetActive(false);
        MakeVanishEffect(&root, "Vanish", 10);
        GameObject* change = root.engine().CreateObject("ChangeEffect", &root);
        change->SetActive(false);
        auto* line = root.engine().CreateObject("Line", &root)->AddComponent<platform::LineRenderer>();
        auto* collider = root.AddComponent<platform::BoxCollider2D>();
        collider->size = {PuzzleConst::PIECE_COLLIDER, PuzzleConst::PIECE_COLLIDER};
        root.AddComponent<platform::Rigidbody2D>();
        auto* drag = root.AddComponent<PuzzleDrag>();
        drag->lineRenderer = line;
        drag->ChangePieceEffect = change;
        return;
    }
    auto* picture =
        ui::MakeImage("Picture", &root, Art(sprite), Color::White(), ui::Centered({0, 0}, {34, 34}));
    picture->GetComponent<platform::Image>()->material = std::make_shared<platform::Material>();
    GameObject* marker =
        ui::MakeImage("Select", &root, Art("Select"), Color::White(), ui::Centered({0, 0}, {40, 40}));
    marker->SetActive(false);
    MakeVanishEffect(&root, "Vanish", 10);
    GameObject* change = ui::MakeImage("ChangeEffect", &root, Art("ChangeEffect"), Color::White(),
                                       ui::Centered({0, 0}, {44, 44}));
    {
        // Shown when a happening makes or changes the piece: a ring that swells and fades.
        auto* anim = change->AddComponent<platform::Animator>();
        platform::AnimState show;
        show.name = "Show";
        show.tracks.push_back(
            {"", platform::AnimProperty::Scale, {{0, 0.5f, platform::Ease::OutQuad}, {0.45f, 1.35f}}});
        show.tracks.push_back({"", platform::AnimProperty::Alpha, {{0, 1}, {0.25f, 1}, {0.45f, 0}}});
        show.tracks.push_back({"", platform::AnimProperty::Active, {{0, 1}, {0.45f, 0}}});
        anim->AddState(show);
    }
    change->SetActive(false);
    GameObject* lineObj = ui::MakeObject("Line", &root, ui::Centered({0, 0}, {0, 0}));
    auto* lineCanvas = lineObj->AddComponent<platform::Canvas>();
    lineCanvas->overrideSorting = true;
    lineCanvas->sortingOrder = 5;
    auto* line = lineObj->AddComponent<platform::LineRenderer>();
    line->startWidth = line->endWidth = 7;
    line->startColor = Color::Hex(0xFF6FA0, 0.9f);
    line->endColor = Color::Hex(0xFFB3CC, 0.9f);
    line->sprite = platform::Resources::LoadSprite(Art("ChainDot"));
    auto* collider = root.AddComponent<platform::BoxCollider2D>();
    collider->size = {PuzzleConst::PIECE_COLLIDER, PuzzleConst::PIECE_COLLIDER};
    root.AddComponent<platform::Rigidbody2D>();
    auto* drag = root.AddComponent<PuzzleDrag>();
    drag->lineRenderer = line;
    drag->ChangePieceEffect = change;
}

void BuildBom(GameObject& root) {
    ui::Apply(&root, ui::Centered({0, 0}, {36, 36}));
    root.tag = "fall";
    root.AddComponent<BoardObject>()->kind = BoardObjectKind::Bom;
    if (Lean()) {
        root.engine().CreateObject("Picture", &root);
        root.engine().CreateObject("Glow", &root);
        MakeVanishEffect(&root, "Vanish", 16);
        root.engine().CreateObject("TicketParticle", &root)->SetActive(false);
        auto* collider = root.AddComponent<platform::BoxCollider2D>();
        collider->size = {PuzzleConst::PIECE_COLLIDER, PuzzleConst::PIECE_COLLIDER};
        root.AddComponent<platform::Rigidbody2D>();
        root.AddComponent<BomButton>();
        return;
    }
    ui::MakeImage("Picture", &root, Art("Bom"), Color::White(), ui::Centered({0, 0}, {36, 36}));
    GameObject* glow =
        ui::MakeImage("Glow", &root, Art("Sparkle"), Color(1, 1, 1, 0.8f), ui::Centered({10, 10}, {16, 16}));
    auto* anim = glow->AddComponent<platform::Animator>();
    platform::AnimState blink;
    blink.name = "Blink";
    blink.loop = true;
    blink.tracks.push_back({"", platform::AnimProperty::Alpha, {{0, 0.2f}, {0.4f, 1}, {0.8f, 0.2f}}});
    anim->AddState(blink);
    anim->defaultState = "Blink";
    MakeVanishEffect(&root, "Vanish", 16);
    GameObject* tickets = ui::MakeObject("TicketParticle", &root, ui::Centered({0, 0}, {36, 36}));
    auto* ps = tickets->AddComponent<platform::ParticleSystem>();
    ps->sprite = platform::Resources::LoadSprite(Art("Status_Ticket"));
    ps->playOnAwake = false;
    ps->startSize = 20;
    ps->lifetime = 0.9f;
    tickets->AddComponent<DisableParticle>();
    tickets->SetActive(false);
    auto* collider = root.AddComponent<platform::BoxCollider2D>();
    collider->size = {PuzzleConst::PIECE_COLLIDER, PuzzleConst::PIECE_COLLIDER};
    root.AddComponent<platform::Rigidbody2D>();
    auto* bom = root.AddComponent<BomButton>();
    bom->ticketParticle = ps;
}

void BuildScorePop(GameObject& root) {
    ui::Apply(&root, ui::Centered({0, 0}, {140, 40}));
    if (Lean()) {
        root.AddComponent<DisableParticle>();  // unseen: it goes at once
        return;
    }
    auto* t = ui::MakeText("Text", &root, "", 24, Color::Hex(0xFFF2A8), ui::Stretch())
                  ->GetComponent<platform::Text>();
    t->bold = true;
    t->outlineColor = Color::Hex(0x8A3A5A);
    t->outlineWidth = 2;
    root.AddComponent<GetScoreText>();
}

void BuildFinishBanner(GameObject& root) {
    ui::Apply(&root, ui::Centered({0, 40}, {320, 96}));
    if (Lean()) return;
    ui::MakeImage("Banner", &root, Art("FinishBanner"), Color::White(), ui::Stretch());
    auto* t = ui::MakeText("Text", &root, "タイムアップ！", 38, Color::White(), ui::Stretch())
                  ->GetComponent<platform::Text>();
    t->bold = true;
    t->outlineColor = Color::Hex(0xD0406E);
    t->outlineWidth = 3;
    auto* anim = root.AddComponent<platform::Animator>();
    platform::AnimState in;
    in.name = "In";
    in.tracks.push_back(
        {"", platform::AnimProperty::Scale, {{0, 2.2f, platform::Ease::OutBack}, {0.35f, 1}}});
    anim->AddState(in);
    anim->defaultState = "In";
}

// Here the particle system sits on the root itself, and playOnAwake keeps its default, unlike in
// the vanish effect. Zero gravity lets the six sparks fly straight outwards.
void BuildTap(GameObject& root) {
    ui::Apply(&root, ui::Centered({0, 0}, {40, 40}));
    auto* ps = root.AddComponent<platform::ParticleSystem>();
    ps->sprite = platform::Resources::LoadSprite(Art("Tap"));
    ps->burstCount = 6;
    ps->lifetime = 0.35f;
    ps->startSize = 18;
    ps->endSize = 2;
    ps->speedMin = 50;
    ps->speedMax = 110;
    ps->gravity = {0, 0};
}

// Adds a one-shot swell from scale `from` back to 1 in 0.25 s. State and trigger share one name,
// so firing the trigger `trigger` plays the state. No default state is set, so the object rests at
// its normal size until then.
platform::Animator* PopAnimator(GameObject* o, const std::string& trigger, float from) {
    auto* anim = o->AddComponent<platform::Animator>();
    platform::AnimState s;
    s.name = trigger;
    s.tracks.push_back({"", platform::AnimProperty::Scale, {{0, from, platform::Ease::OutQuad}, {0.25f, 1}}});
    anim->AddState(s);
    anim->AddTrigger(trigger, trigger);
    return anim;
}

// Returns the text component, not the object, so that callers can set bold and outline and store
// it in a PuzzleManager field directly.
platform::Text* Label(GameObject* parent, const std::string& name, const std::string& text, float size,
                      Color c, const ui::Layout& l,
                      platform::TextAnchor a = platform::TextAnchor::MiddleCenter) {
    auto* t = ui::MakeText(name, parent, text, size, c, l, a)->GetComponent<platform::Text>();
    return t;
}

// A drifting layer of particles across the screen's top (petals, confetti, dust in the light).
GameObject* StageEffect(GameObject* canvas, const std::string& name, const std::string& sprite, float size,
                        float fall) {
    GameObject* effect = ui::MakeObject(name, canvas, ui::Stretch());
    for (int i = 0; i < 4; ++i) {
        GameObject* emitter =
            ui::MakeObject("Emitter" + std::to_string(i), effect,
                           ui::Anchored({0.125f + 0.25f * static_cast<float>(i), 1}, {0, 8}, {4, 4}));
        auto* ps = emitter->AddComponent<platform::ParticleSystem>();
        ps->sprite = platform::Resources::LoadSprite(sprite);
        ps->startSize = size;
        ps->endSize = size * 0.8f;
        ps->endColor = {1, 1, 1, 0.2f};
        ps->lifetime = 640 / fall;
        ps->speedMin = fall * 0.6f;
        ps->speedMax = fall;
        ps->angleMin = 240;
        ps->angleMax = 300;
        ps->gravity = {0, 0};
        ps->burstCount = 0;
        ps->rate = 0.7f;
        ps->loop = true;
        ps->playOnAwake = true;
    }
    effect->SetActive(false);
    return effect;
}

// The eight stages a play may be drawn on; three have an effect over the background.
void AddStages(PuzzleCharactorController& talk, GameObject* canvas) {
    const StageType stages[] = {StageType::School_Gym,       StageType::School_Library,
                                StageType::School_Rooftop,   StageType::School_Classroom,
                                StageType::School_MainGate,  StageType::Town_Dwontown,
                                StageType::Town_SchoolRoute, StageType::Town_AmusementPark};
    for (StageType st : stages) {
        BackgraundImages b;
        b.stageType = st;
        b.image = platform::Resources::LoadSprite(std::string("Art/Backgrounds/Stage/") +
                                                  message_set::StageName(st));
        if (st == StageType::School_MainGate)
            b.stageEffect = StageEffect(canvas, "Petals", Art("Petal"), 12, 40);
        if (st == StageType::Town_AmusementPark)
            b.stageEffect = StageEffect(canvas, "Confetti", Art("Confetti"), 10, 60);
        if (st == StageType::School_Library)
            b.stageEffect = StageEffect(canvas, "Dust", Art("Sparkle"), 6, 14);
        talk.backgraundImages.push_back(std::move(b));
    }
}

void BuildHeroinePlace(GameObject* canvas, GameObject* background, GameObject* managerObj, PuzzleManager* pm,
                       int h, Color ink);
void BuildBoard(GameObject* canvas, PuzzleManager* pm, Color ink);
void BuildResult(PuzzleManager* pm, int h, Color ink);

// NOTE: built in four parts, a frame each (Scene::BuildLater), under the scene change's cover: the
// six heroine figures, the eight stages and the result panel are more than a frame's share together.
void BuildPuzzleScene(platform::Scene& scene) {
    platform::Engine& e = platform::Game();
    const int h = PlaySession::Current().selectCharactorIndex;
    const Color ink = ui::Palette::Ink;

    GameObject* canvas = ui::MakeCanvas("MainCanvas", 0);
    GameObject* background =
        ui::MakeImage("Background", canvas, "Art/Backgrounds/Puzzle", Color::White(), ui::Stretch());

    GameObject* managerObj = e.CreateObject("PuzzleManager");
    auto* pm = managerObj->AddComponent<PuzzleManager>();
    pm->happenings = Happening::Events();
    managerObj->AddComponent<AdventureMainManager>()->SetEnabled(false);
    pm->mainCanvas = canvas;

    // Top bar: timer with the happening markers, pause button.
    GameObject* top =
        ui::MakeObject("TopBar", canvas, ui::Anchored({0.5f, 1}, {0, -30}, {360, 44}, {0.5f, 0.5f}));
    // On the usual screen the timer is drawn larger; narrow screens place it at scale 1.
    constexpr float kTimerWidth = 180, kFillInset = 4;
    GameObject* timer = ui::MakeObject("Timer", top, ui::Centered({-30, 7}, {kTimerWidth, 26}));
    timer->rect.localScale = {1.3f, 1.3f};
    ui::MakeImage("TimerFrame", timer, Art("TimerFrame"), Color::White(), ui::Stretch());
    GameObject* fill =
        ui::MakeImage("TimerFill", timer, Art("TimerFill"), Color::White(), ui::Stretch(kFillInset));
    auto* fillImage = fill->GetComponent<platform::Image>();
    fillImage->type = platform::ImageType::Filled;
    fillImage->fillMethod = platform::FillMethod::Horizontal;
    fillImage->fillOrigin = 0;
    for (int i = 0; i < 3; ++i) {
        // Stretched across the bar: the pivot's x places the marker at its level of the fill.
        GameObject* marker = ui::MakeImage(
            "HappeningMarker" + std::to_string(i), fill, Art("HappeningMarker"), Color::White(),
            {{0, 0.5f}, {1, 0.5f}, {0, 0}, {16 - (kTimerWidth - 2 * kFillInset), 22}, {0.5f, 0.5f}});
        pm->happninngIcon[static_cast<size_t>(i)] = marker;
    }
    auto* timerLabel = Label(timer, "TimerText", "60", 15, Color::White(),
                             ui::Anchored({0, 0.5f}, {6, 0}, {34, 26}), platform::TextAnchor::MiddleLeft);
    timerLabel->bold = true;
    timerLabel->outlineWidth = 2;
    timerLabel->outlineColor = ui::Palette::Ink;
    GameObject* pause = ui::MakeButton("PauseButton", top, "Art/UI/ButtonRound", "",
                                       ui::Centered({150, 7}, {36, 36}), {}, 16);
    ui::MakeImage("PauseIcon", pause, "Art/UI/Icon_Pause", Color::White(), ui::Centered({0, 0}, {26, 26}));
    platform::Ref<PuzzleManager> pmRef = pm;
    pause->GetComponent<platform::Button>()->AddListener([pmRef] {
        if (pmRef) pmRef->OnTapMenuButton();
    });
    pm->timerObject = timer;
    pm->pauseButton = pause;
    pm->puzzleTimer = fillImage;
    pm->timerText = timerLabel;

    // Scores.
    GameObject* scores = ui::MakeObject("Scores", canvas, ui::Anchored({0, 1}, {6, -58}, {200, 110}));
    Label(scores, "ScoreLabel", "スコア", 13, ink, ui::Anchored({0, 1}, {6, 0}, {80, 18}),
          platform::TextAnchor::MiddleLeft);
    auto* scoreLabel = Label(scores, "ScoreText", "0", 34, ink, ui::Anchored({0, 1}, {6, -16}, {240, 40}),
                             platform::TextAnchor::MiddleLeft);
    scoreLabel->bold = true;
    Label(scores, "HighScoreLabel", "ハイスコア", 11, ink, ui::Anchored({0, 0}, {6, 38}, {62, 18}),
          platform::TextAnchor::MiddleLeft);
    auto* highLabel = Label(scores, "HighScoreText", "0", 15, ink, ui::Anchored({0, 0}, {70, 38}, {80, 18}),
                            platform::TextAnchor::MiddleLeft);
    Label(scores, "NextLabel", "次の目標", 11, ink, ui::Anchored({0, 0}, {6, 20}, {62, 18}),
          platform::TextAnchor::MiddleLeft);
    auto* nextLabel = Label(scores, "NextHighScoreText", "0", 15, ink,
                            ui::Anchored({0, 0}, {70, 20}, {80, 18}), platform::TextAnchor::MiddleLeft);
    auto* sabun = Label(scores, "HighScoreSabun", "0", 15, ui::Palette::Red,
                        ui::Anchored({0, 0}, {70, 2}, {120, 18}), platform::TextAnchor::MiddleLeft);
    sabun->bold = true;
    pm->scoreText = scoreLabel;
    pm->highScoreText = highLabel;
    pm->nextHighScoreText = nextLabel;
    pm->highScoreSabun = sabun;

    // Affection gauge.
    GameObject* gauge = ui::MakeObject("Gauge", canvas, ui::Anchored({1, 1}, {-16, -60}, {72, 64}));
    ui::MakeImage("GaugeHeart", gauge, Art("GaugeHeart"), Color::White(), ui::Stretch());
    GameObject* gaugeFill =
        ui::MakeImage("GaugeHeartFill", gauge, Art("GaugeHeartFill"), Color::White(), ui::Stretch());
    auto* gaugeImage = gaugeFill->GetComponent<platform::Image>();
    gaugeImage->type = platform::ImageType::Filled;
    gaugeImage->fillMethod = platform::FillMethod::Vertical;
    gaugeImage->fillOrigin = 0;
    gaugeImage->material = std::make_shared<platform::Material>();
    gaugeImage->material->name = "HeartGauge";
    pm->puzzleHeart = gaugeImage;
    GameObject* burst = ui::MakeObject("FavorityUpEffect", gauge, ui::Centered({0, 0}, {72, 64}));
    auto* burstPs = burst->AddComponent<platform::ParticleSystem>();
    burstPs->sprite = platform::Resources::LoadSprite(Art("HeartBurst"));
    burstPs->playOnAwake = false;
    burstPs->burstCount = 14;
    burstPs->startSize = 20;
    burstPs->lifetime = 0.7f;
    burst->AddComponent<DisableParticle>()->activeFalseSwitch = true;
    burst->SetActive(false);
    pm->favorityUpEffect = burst;

    // A play being verified has no heroine beside the board (unless she tells a story there) and
    // no result screen.
    if (!Lean() || PlaySession::Current().SELECT_STORY_INDEX != 0)
        scene.BuildLater([canvas, background, managerObj, pm, h, ink] {
            BuildHeroinePlace(canvas, background, managerObj, pm, h, ink);
        });
    scene.BuildLater([canvas, pm, ink] { BuildBoard(canvas, pm, ink); });
    if (!Lean()) scene.BuildLater([pm, h, ink] { BuildResult(pm, h, ink); });
}

// The heroine's place (her figure from the head to the chest, her message box over it).
void BuildHeroinePlace(GameObject* canvas, GameObject* background, GameObject* managerObj, PuzzleManager* pm,
                       int h, Color ink) {
    GameObject* chara = ui::MakeImage("Charactor", canvas, Art("CharactorFrame"), Color::White(),
                                      ui::Anchored({1, 0.5f}, {-4, 92}, {168, 168}));
    GameObject* window = ui::MakeObject("CharactorWindow", chara, ui::Stretch(4));
    window->AddComponent<platform::RectMask2D>();
    auto* talk = chara->AddComponent<PuzzleCharactorController>();
    talk->chara = h;
    const ui::Layout bust = ui::Anchored({0.5f, 1}, {0, 0}, {158, 274}, {0.5f, 1});
    talk->charactorRupina = MakeHeroineFigure(window, 1, bust);
    talk->charactorNerika = MakeHeroineFigure(window, 2, bust);
    talk->charactorYunon = MakeHeroineFigure(window, 3, bust);
    for (GameObject* f :
         {talk->charactorRupina.get(), talk->charactorNerika.get(), talk->charactorYunon.get()})
        f->SetActive(false);
    GameObject* box = ui::MakeImage("MessageBox", chara, Art("MessageBox"), Color::White(),
                                    ui::Anchored({0.5f, 0}, {0, -14}, {176, 52}, {0.5f, 0}));
    auto* boxText = Label(box, "MessageText", "", 12, ink, ui::Stretch(10), platform::TextAnchor::MiddleLeft);
    boxText->wrap = true;
    box->SetActive(false);
    talk->messageBox = box;
    talk->messageText = boxText;
    talk->backGraund = background->GetComponent<platform::Image>();
    AddStages(*talk, canvas);
    pm->puzzleCharactor = talk;
    // A story play tells its story in the heroine's place.
    if (PlaySession::Current().SELECT_STORY_INDEX != 0)
        BuildStoryBesideBoard(*managerObj->GetComponent<AdventureMainManager>(), chara, chara);
}

// The combo, the tickets found, the happenings' icons and text, the board and the effects.
void BuildBoard(GameObject* canvas, PuzzleManager* pm, Color ink) {
    platform::Engine& e = platform::Game();
    GameObject* combo = ui::MakeImage("Combo", canvas, Art("ComboBack"), Color::White(),
                                      ui::Anchored({0, 0.5f}, {12, 118}, {110, 60}));
    auto* chainLabel = Label(combo, "ChainText", "0", 30, ui::Palette::Pink, ui::Centered({0, 6}, {100, 36}));
    chainLabel->bold = true;
    chainLabel->outlineWidth = 2;
    chainLabel->outlineColor = Color::White();
    Label(combo, "ComboLabel", "コンボ", 12, ink, ui::Centered({0, -19}, {100, 16}));
    pm->chainText = chainLabel;
    pm->chainAnimator = PopAnimator(combo, "Combo", 1.35f);

    GameObject* tickets = ui::MakeObject("Tickets", canvas, ui::Anchored({0, 0.5f}, {12, 60}, {110, 32}));
    ui::MakeImage("TicketIcon", tickets, Art("Status_Ticket"), Color::White(),
                  ui::Anchored({0, 0.5f}, {6, 0}, {28, 28}));
    pm->getTicketText = Label(tickets, "GetTicketText", "0", 20, ink,
                              ui::Anchored({0, 0.5f}, {40, 0}, {64, 28}), platform::TextAnchor::MiddleLeft);

    // Status icons of the happenings: score up, large score up, score down, combo up, large combo
    // up, combo down, tickets found.
    const char* const status[7] = {"Status_ScoreUp", "Status_ScoreUpLarge", "Status_ScoreDown",
                                   "Status_ComboUp", "Status_ComboUpLarge", "Status_ComboDown",
                                   "Status_Ticket"};
    GameObject* statusRow =
        ui::MakeObject("StatusIcons", canvas, ui::Anchored({0, 0.5f}, {12, 20}, {110, 28}));
    for (int i = 0; i < 7; ++i) {
        GameObject* icon = ui::MakeImage(
            status[i], statusRow, Art(status[i]), Color::White(),
            ui::Anchored({0, 0.5f}, {static_cast<float>(i % 4) * 27.0f, i < 4 ? 7.0f : -7.0f}, {24, 24}));
        icon->SetActive(false);
        pm->happeningEventIcon.push_back(icon);
    }

    // The happening's text on a dark plate, so that it reads over the heroine and the background
    // alike; one line, its size fitted to the text (Happening::ShowText).
    GameObject* happening = ui::MakeObject(
        "Happening", canvas, ui::Centered({0, 12}, {Happening::TEXT_BOX_WIDTH, Happening::TEXT_BOX_HEIGHT}));
    auto* happeningGroup = happening->AddComponent<platform::CanvasGroup>();
    happeningGroup->alpha = 0;
    happeningGroup->blocksRaycasts = false;
    ui::MakeImage("HappeningBack", happening, "Art/UI/NamePlate", Color(1, 1, 1, 0.94f), ui::Stretch());
    auto* happeningLabel = Label(happening, "HappeningText", "", Happening::TEXT_SIZE, Color::White(),
                                 ui::Stretch(Happening::TEXT_INSET));
    happeningLabel->bold = true;
    happeningLabel->wrap = false;
    happeningLabel->outlineWidth = 2;
    happeningLabel->outlineColor = Color::Hex(0x8A3A5A);
    auto* happeningAnim = happening->AddComponent<platform::Animator>();
    platform::AnimState disp;
    disp.name = "Disp";
    disp.tracks.push_back({"", platform::AnimProperty::Alpha, {{0, 0}, {0.2f, 1}, {2.3f, 1}, {2.6f, 0}}});
    disp.tracks.push_back(
        {"", platform::AnimProperty::Scale, {{0, 1.8f, platform::Ease::OutBack}, {0.3f, 1}}});
    happeningAnim->AddState(disp);
    happeningAnim->AddTrigger("Disp", "Disp");
    // It grows in, a new size of its text and plate each frame: once a happening's text is set,
    // its art is made ahead at those sizes (the first frame of the appearing shows nothing of it).
    e.PrepareArt(happening, platform::TrackValuesPerFrame(disp, platform::AnimProperty::Scale));
    pm->HappningAnimator = happeningAnim;
    pm->happeningText = happeningLabel;

    // The board: frame, back, pieces; floor and walls beside it (not children of the board,
    // which a new play empties).
    GameObject* area = ui::MakeObject("BoardArea", canvas, ui::Centered({0, -118}, {240, 200}));
    ui::MakeImage("BoardFrame", area, Art("BoardFrame"), Color::White(), ui::Centered({0, 0}, {250, 214}));
    GameObject* board = ui::MakeImage("PuzzleBoard", area, Art("BoardBack"), Color::White(),
                                      ui::Centered({0, 0}, {224, 178}));
    board->tag = "puzzleBoard";
    board->GetComponent<platform::Image>()->raycastTarget = true;
    board->AddComponent<platform::RectMask2D>();
    board->AddComponent<PuzzleBoardTocuh>();
    auto wall = [&](const std::string& name, Vec2 pos, Vec2 size) {
        GameObject* w = ui::MakeObject(name, area, ui::Centered(pos, size));
        w->AddComponent<platform::BoxCollider2D>();
    };
    wall("Floor", {0, PuzzleConst::FLOOR_TOP - 10}, {260, 20});
    wall("WallLeft", {PuzzleConst::ColumnX(0) - PuzzleConst::PUZZLE_PIECE_WIDTH / 2 - 10, 150}, {20, 600});
    wall("WallRight", {PuzzleConst::ColumnX(5) + PuzzleConst::PUZZLE_PIECE_WIDTH / 2 + 10, 150}, {20, 600});
    pm->puzzleBoard = board;
    pm->rect = area;
    // The drag areas reach from the screen's edges to the board, whatever the screen's width.
    auto dragArea = [&](const std::string& name, const ui::Layout& l) {
        GameObject* a = ui::MakeImage(name, canvas, "", Color(1, 1, 1, 0), l);
        a->tag = "puzzleBoard";
        a->GetComponent<platform::Image>()->raycastTarget = true;
        pm->dragArea.push_back(a->AddComponent<PuzzleBoardTocuh>());
    };
    dragArea("DragAreaLeft", {{0, 0.5f}, {0.5f, 0.5f}, {0, -118}, {-113, 214}, {0, 0.5f}});
    dragArea("DragAreaRight", {{0.5f, 0.5f}, {1, 0.5f}, {0, -118}, {-113, 214}, {1, 0.5f}});
    dragArea("DragAreaBottom", {{0, 0.5f}, {1, 0.5f}, {0, -262}, {0, 72}, {0.5f, 0.5f}});

    // Templates.
    for (const PieceKind& k : PieceKinds::ALL) pm->puzzlePiece.push_back(e.FindTemplate(k.templateName));
    pm->puzzleWild = e.FindTemplate(PieceKinds::WILDCARD);
    pm->puzzleBlocker = e.FindTemplate(PieceKinds::BLOCKER);
    pm->puzzleBom = e.FindTemplate(PieceKinds::BOM);
    pm->GetScore = e.FindTemplate("GetScore");
    pm->finishObject = e.FindTemplate("FinishBanner");
    if (pm->mainCanvas && pm->finishObject) {
        // The finish banner grows in over its first frames, a new size of its art each frame: a
        // hidden copy gets them ready during the play, so that the end draws no frame late.
        GameObject* ahead = e.Instantiate(pm->finishObject, pm->mainCanvas.get());
        ahead->name = "FinishBannerArt";
        ahead->SetActive(false);
        std::vector<float> scales;
        if (auto* anim = ahead->GetComponent<platform::Animator>())
            for (const platform::AnimState& st : anim->states)
                if (st.name == anim->defaultState)
                    scales = platform::TrackValuesPerFrame(st, platform::AnimProperty::Scale);
        scales.push_back(1);
        e.PrepareArt(ahead, scales);
    }
    pm->highScoreRewords = RewardTables::LoadAll(RewardTableKind::High);

    // The patch a happening lays over part of the board.
    GameObject* patch = ui::MakeImage("BlockerEffect", area, Art("HidePatch"), Color::White(),
                                      ui::Centered({0, 0}, {120, 90}));
    {
        auto* anim = patch->AddComponent<platform::Animator>();
        platform::AnimState show;
        show.name = "Show";
        show.tracks.push_back({"", platform::AnimProperty::Alpha, {{0, 0}, {0.3f, 1}}});
        show.tracks.push_back(
            {"", platform::AnimProperty::Scale, {{0, 0.6f, platform::Ease::OutBack}, {0.3f, 1}}});
        anim->AddState(show);
    }
    patch->SetActive(false);
    pm->blockerEffect = patch;
    pm->grayscaleMaterial = std::make_shared<platform::Material>();
    pm->grayscaleMaterial->name = "Grayscale";
    pm->grayscaleMaterial->grey = true;

    // Tap effects above the play.
    if (Lean()) return;
    GameObject* fxCanvas = ui::MakeCanvas("EffectCanvas", 50);
    GameObject* keep = ui::MakeImage("TapKeep", fxCanvas, Art("Sparkle"), Color(1, 1, 1, 0.85f),
                                     ui::Centered({0, 0}, {30, 30}));
    auto* tap = fxCanvas->AddComponent<TapEffectScript>();
    tap->canvas = fxCanvas;
    tap->tapEffect = e.FindTemplate("Tap");
    tap->tapKeepEffect = keep;

    // A happening's text is set in the very frame that shows it, already grown in a little: every
    // text it may show is made ahead at the size of that first frame (the others are made ahead
    // once it is set). Hidden labels as the happening's, one for each text.
    GameObject* textArt =
        ui::MakeObject("HappeningTextArt", canvas,
                       ui::Centered({0, 12}, {Happening::TEXT_BOX_WIDTH, Happening::TEXT_BOX_HEIGHT}));
    std::vector<std::string> texts{Happening::TICKET_TEXT};
    for (int kind = 1; kind <= PuzzleConst::HAPPNING_KING_COUNT; ++kind)
        if (std::string t = Happening::TextOf(kind);
            !t.empty() && std::find(texts.begin(), texts.end(), t) == texts.end())
            texts.push_back(std::move(t));
    for (const std::string& t : texts) {
        platform::Text* label = Label(textArt, "Text", "", Happening::TEXT_SIZE, Color::White(),
                                      ui::Stretch(Happening::TEXT_INSET));
        label->bold = happeningLabel->bold;
        label->wrap = happeningLabel->wrap;
        label->outlineWidth = happeningLabel->outlineWidth;
        label->outlineColor = happeningLabel->outlineColor;
        Happening::ShowText(label, t);
    }
    textArt->SetActive(false);
    // NOTE: the frame that sets the text shows the growing in a frame along (the value after the
    // first); the art is walked every frame, so only that size is kept for every text.
    const std::vector<float> scales = platform::TrackValuesPerFrame(disp, platform::AnimProperty::Scale);
    e.PrepareArt(textArt, {scales.size() > 1 ? scales[1] : 1.0f});
}

// The result screen, shown at the end; the heroine there says one of her closing lines.
void BuildResult(PuzzleManager* pm, int h, Color ink) {
    ResultManager* result = BuildResultPanel();
    // Its background and figure were a frame of 25 ms to rasterise when it first showed.
    platform::Game().PrepareArt(result->gameObject());
    pm->resultManager = result;
    // In the panel's layout, so that it stays over the buttons on taller screens too.
    GameObject* layout = result->gameObject()->FindChild("Content");
    GameObject* resultBox =
        ui::MakeImage("ResultMessageBox", layout ? layout : result->gameObject(), Art("MessageBox"),
                      Color::White(), ui::Anchored({1, 0}, {-10, 86}, {196, 52}, {1, 0}));
    auto* resultText =
        Label(resultBox, "ResultMessageText", "", 12, ink, ui::Stretch(10), platform::TextAnchor::MiddleLeft);
    resultText->wrap = true;
    resultBox->SetActive(false);
    auto* resultTalk = result->gameObject()->AddComponent<PuzzleCharactorController>();
    resultTalk->puzzleScene = false;
    resultTalk->chara = h;
    resultTalk->charactorRupina = result->RupinaCharacter;
    resultTalk->charactorNerika = result->NerikaCharacter;
    resultTalk->charactorYunon = result->YunonCharacter;
    resultTalk->messageBox = resultBox;
    resultTalk->messageText = resultText;
    platform::Ref<PuzzleCharactorController> resultTalkRef(resultTalk);
    result->onResultShown = [resultTalkRef] {
        if (PuzzleCharactorController* t = resultTalkRef.get()) t->SayClosingLine();
    };
}

}  // namespace

void RegisterPuzzleContent(platform::Engine& engine) {
    // Escape pauses a play as its pause button does, once no dialog took it (the open pause menu
    // is closed by it, and the play goes on).
    engine.AddKeyHandler([](std::string_view key) {
        if (key != "Escape") return false;
        PuzzleManager* pm = PuzzleManager::Current();
        GameObject* pause = pm != nullptr ? pm->pauseButton.get() : nullptr;
        auto* button = pause != nullptr && pause->activeInHierarchy()
                           ? pause->GetComponent<platform::Button>()
                           : nullptr;
        if (button == nullptr) return false;
        button->Click();
        return true;
    });
    for (const PieceKind& k : PieceKinds::ALL)
        engine.RegisterTemplate(k.templateName, [kind = &k](GameObject& root) {
            BuildPiece(root, kind->templateName, BoardObjectKind::Coloured, kind);
        });
    engine.RegisterTemplate(PieceKinds::WILDCARD, [](GameObject& root) {
        BuildPiece(root, PieceKinds::WILDCARD, BoardObjectKind::Wildcard);
    });
    engine.RegisterTemplate(PieceKinds::BLOCKER, [](GameObject& root) {
        BuildPiece(root, PieceKinds::BLOCKER, BoardObjectKind::Blocker);
    });
    engine.RegisterTemplate(PieceKinds::BOM, BuildBom);
    engine.RegisterTemplate("GetScore", BuildScorePop);
    engine.RegisterTemplate("FinishBanner", BuildFinishBanner);
    engine.RegisterTemplate("Tap", BuildTap);
    RegisterMenuDialog(engine);
    RegisterPuzzleDialog(engine);
    engine.RegisterScene("puzzle", BuildPuzzleScene);
}
