// The story scene "Adventure" and the story's view beside the board.
#include <string>

#include "heroine/heroine_figure.h"
#include "platform/animation.h"
#include "platform/engine.h"
#include "platform/resources.h"
#include "platform/ui.h"
#include "story/adventure_main_manager.h"
#include "story/dialog_setting_tudorial.h"
#include "ui/ui_factory.h"

using platform::AnimProperty;
using platform::Color;
using platform::Ease;
using platform::GameObject;
using platform::Ref;

namespace {

// The text colour on light panels: the message text, the choice labels and the story box. The
// dialog's source has its own constant of the same value, so a change of shade has to be made in
// both.
constexpr Color kNavy = Color::Hex(0x2B3A67);
constexpr Color kPinkLine = Color::Hex(0xC9456F);

/// Plays "Open" when its button is shown or its animator's "End" turns false, "Close" when "End"
/// turns true: the choice buttons' coming and going.
class ChoiceButtonMotion : public platform::Component {
  public:
    // Set by BuildChoices only after AddComponent has returned, so both methods check it before
    // use.
    platform::Ref<platform::Animator> animator;
    // Reads "End" into last_ first, so that Update does not take the value found here for a
    // change. A button shown while "End" is already true plays nothing.
    void OnEnable() override {
        if (!animator) return;
        last_ = animator->GetBool("End");
        if (!last_) animator->Play("Open");
    }
    // Acts on the change and not on the value: "End" read as false, true, true over three frames
    // plays "Close" once, on the second.
    void Update() override {
        if (!animator) return;
        const bool end = animator->GetBool("End");
        if (end == last_) return;
        last_ = end;
        animator->Play(end ? "Close" : "Open");
    }

  private:
    // The value of "End" that was last acted on.
    bool last_ = false;
};

/// Stacks the shown choice buttons from the column's bottom up, in their order, so that two
/// choices sit just above the text window as three do.
class ChoiceColumn : public platform::Component {
  public:
    // The buttons are 58 high, so a step of 66 leaves 8 between them.
    float rowHeight = 66;
    // Runs every frame, so a button shown or hidden later moves the others without any call from
    // outside. The first pass counts the shown buttons and the second places them; hidden ones
    // take no slot and keep their old y.
    void Update() override {
        GameObject* self = gameObject();
        int shown = 0;
        for (int i = 0; i < self->childCount(); ++i) shown += self->GetChild(i)->activeSelf() ? 1 : 0;
        int k = 0;
        for (int i = 0; i < self->childCount(); ++i) {
            GameObject* b = self->GetChild(i);
            if (!b->activeSelf()) continue;
            // The first shown button gets the highest slot: with three shown, y is 132, 66 and 0;
            // with two, 66 and 0. This counts up from the column's bottom because the buttons have
            // both anchor and pivot at their lower edge.
            b->rect.anchoredPosition.y = static_cast<float>(shown - 1 - k++) * rowHeight;
        }
    }
};

/// Shows its object's first child while the story waits for a tap after a line.
class NextMark : public platform::Component {
  public:
    platform::Ref<AdventureMainManager> adv;
    // Must be another object than the one carrying this component, so that hiding the mark leaves
    // the carrier active and Update can show the mark again.
    platform::Ref<platform::GameObject> mark;
    void Update() override {
        if (mark && adv) mark->SetActive(adv->WaitingForTap());
    }
};

/// The story's movement triggers on a figure: "Left", "Center", "Right" place it (fading in at its
/// new place), "Jump" hops, "Shake" shakes, "FadeIn" and "FadeOut" as every figure has.
void AddMoves(GameObject* figure, float left, float center, float right, float y, float hop) {
    // The states go on the animator that the figure already has; a figure without one is left as
    // it is and simply has no moves.
    auto* move = figure->GetComponent<platform::Animator>();
    if (move == nullptr) return;
    const std::pair<const char*, float> places[] = {{"Left", left}, {"Center", center}, {"Right", right}};
    for (const auto& [name, x] : places) {
        platform::AnimState s;
        s.name = name;
        // A single key sets x at once, without a slide. The alpha track starts from 0 at the same
        // moment, so the figure vanishes from its old place and appears at the new one within 0.25
        // seconds.
        s.tracks.push_back({"", AnimProperty::PosX, {{0, x}}});
        s.tracks.push_back({"", AnimProperty::Alpha, {{0, 0}, {0.25f, 1}}});
        move->AddState(s);
        move->AddTrigger(name, name);
    }
    platform::AnimState jump;
    jump.name = "Jump";
    // These keys are positions, not offsets, so `y` must equal the resting height in the figure's
    // layout or the figure would land elsewhere. With y 96 and hop 20 it goes 96, 116 at 0.14
    // seconds, and 96 again at 0.3.
    jump.tracks.push_back(
        {"", AnimProperty::PosY, {{0, y, Ease::OutQuad}, {0.14f, y + hop, Ease::InQuad}, {0.3f, y}}});
    // Holds the figure opaque, so a jump that cuts into a fade does not leave it half transparent.
    // A figure faded out before shows again too; "Shake" does the same.
    jump.tracks.push_back({"", AnimProperty::Alpha, {{0, 1}}});
    move->AddState(jump);
    move->AddTrigger("Jump", "Jump");
    platform::AnimState shake;
    shake.name = "Shake";
    // The last key returns the angle to 0, so no tilt is left behind.
    shake.tracks.push_back(
        {"", AnimProperty::Rotation, {{0, 0}, {0.06f, -4}, {0.12f, 4}, {0.18f, -3}, {0.26f, 0}}});
    shake.tracks.push_back({"", AnimProperty::Alpha, {{0, 1}}});
    move->AddState(shake);
    move->AddTrigger("Shake", "Shake");
}

// The figure starts inactive, and the builders here do not switch it on.
GameObject* MakeFigure(GameObject* parent, int chara, const ui::Layout& l) {
    GameObject* f = MakeHeroineFigure(parent, chara, l);
    f->SetActive(false);
    return f;
}

/// Drifting particles over the picture (petals, sparkles, confetti).
GameObject* Drift(GameObject* parent, const std::string& name, const std::string& sprite, float size,
                  float fall, float rate, int emitters) {
    GameObject* effect = ui::MakeObject(name, parent, ui::Stretch());
    for (int i = 0; i < emitters; ++i) {
        // Puts each emitter in the middle of its equal share of the width: four emitters stand at
        // 0.125, 0.375, 0.625 and 0.875.
        const float x = (static_cast<float>(i) + 0.5f) / static_cast<float>(emitters);
        GameObject* emitter =
            ui::MakeObject("Emitter" + std::to_string(i), effect, ui::Anchored({x, 1}, {0, 8}, {4, 4}));
        auto* ps = emitter->AddComponent<platform::ParticleSystem>();
        ps->sprite = platform::Resources::LoadSprite(sprite);
        ps->startSize = size;
        ps->endSize = size * 0.8f;
        ps->endColor = {1, 1, 1, 0.2f};
        // Ties life to speed so that the distance stays the same for any `fall`: with no gravity,
        // the fastest particle travels 700 units and the slowest 420. Petals with fall 45 live
        // about 15.6 seconds. `fall` must not be 0.
        ps->lifetime = 700 / fall;
        ps->speedMin = fall * 0.6f;
        ps->speedMax = fall;
        // A fan of 60 degrees around 270, which is straight down when angles count
        // counter-clockwise from the right.
        ps->angleMin = 240;
        ps->angleMax = 300;
        ps->gravity = {0, 0};
        // With no burst, particles come from the rate alone. The step of 3 in the rate gives four
        // emitters the factors 0.7, 1.39, 1.16 and 0.93. It works because 3 shares no divisor with
        // 4 or 5; with three emitters all factors would be 0.7, and with six they would repeat.
        ps->burstCount = 0;
        // Each emitter its own pace, so the drift does not fall in rows.
        ps->rate = rate * (0.7f + 0.23f * static_cast<float>((i * 3) % emitters));
        // Loop lengths differ as well: 0.3, 0.67, 1.04 and 1.41 seconds for the first four.
        ps->duration = 0.3f + 0.37f * static_cast<float>(i);
        ps->loop = true;
        ps->playOnAwake = true;
    }
    effect->SetActive(false);
    return effect;
}

/// Stage effects 0 petals, 1 sparkles, 2 confetti.
void AddStageEffects(AdventureMainManager& adv, GameObject* parent, float scale) {
    // The position in stageEffects is the effect's number, so the order of these lines matters,
    // and a second call for the same manager would append three more. `scale` changes only the
    // particle size: petals are 18.2 in the scene (1.3) and 8.4 beside the board (0.6). Speed and
    // rate stay the same.
    adv.stageEffects.emplace_back(Drift(parent, "Petals", "Art/Puzzle/Petal", 14 * scale, 45, 0.9f, 4));
    adv.stageEffects.emplace_back(Drift(parent, "Sparkles", "Art/Puzzle/Sparkle", 10 * scale, 20, 1.2f, 5));
    adv.stageEffects.emplace_back(Drift(parent, "Confetti", "Art/Puzzle/Confetti", 11 * scale, 70, 1.4f, 4));
}

// Starts with empty text and returns the Text component, not its object, since the callers style
// it or store it in the manager.
platform::Text* MakeLabel(GameObject* parent, const std::string& name, float size, Color color,
                          const ui::Layout& l, platform::TextAnchor align) {
    return ui::MakeText(name, parent, "", size, color, l, align)->GetComponent<platform::Text>();
}

/// The name plate: plate -> box -> name text (the text's parent's parent is the plate).
platform::Text* MakeNamePlate(GameObject* parent, const ui::Layout& l, float fontSize) {
    GameObject* plate = ui::MakeImage("NamePlate", parent, "Art/UI/NamePlate", Color::White(), l);
    plate->GetComponent<platform::Image>()->raycastTarget = false;
    // This level belongs to the contract above: without it, or with one more, going up two parents
    // from the text would no longer reach the plate.
    GameObject* box = ui::MakeObject("NameBox", plate, ui::Stretch(4));
    auto* name = MakeLabel(box, "NameText", fontSize, Color::White(), ui::Stretch(),
                           platform::TextAnchor::MiddleCenter);
    name->bold = true;
    name->wrap = false;
    // Hides the whole plate, not just the text. Only the text is returned, so a caller gets back
    // to the plate through the parents.
    plate->SetActive(false);
    return name;
}

// Starts as fully transparent black and lets taps through. It covers only what was built earlier
// under the same parent, so the moment of the call decides what it can tint.
GameObject* MakeOverlay(GameObject* parent) {
    GameObject* overlay = ui::MakeImage("ImageEffect", parent, "", Color(0, 0, 0, 0), ui::Stretch());
    overlay->GetComponent<platform::Image>()->raycastTarget = false;
    return overlay;
}

void BuildChoices(AdventureMainManager& adv, GameObject* canvas) {
    // While shown, the blocker catches taps that miss the buttons before they reach the tap area,
    // so a stray tap does not advance the story. It is made before the column so that the buttons
    // lie above it.
    GameObject* blocker =
        ui::MakeImage("ChoiceBlocker", canvas, "", Color(0.12f, 0.16f, 0.30f, 0.35f), ui::Stretch());
    blocker->GetComponent<platform::Image>()->raycastTarget = true;
    blocker->SetActive(false);
    adv.choiceBlocker = blocker;
    // Above the text window, below the speaker's face.
    GameObject* column =
        ui::MakeObject("Choices", canvas, ui::Anchored({0.5f, 0}, {0, 176}, {260, 58}, {0.5f, 0}));
    // The column starts at 176, 10 above the text window's top edge (10 + 156 = 166). Three rows
    // reach up to 176 + 132 + 58 = 366.
    column->AddComponent<ChoiceColumn>();
    Ref<AdventureMainManager> self(&adv);
    for (int c = 1; c <= 3; ++c) {
        // The buttons are all made at y 0; ChoiceColumn spreads them out once they are shown.
        GameObject* button =
            ui::MakeButton("Choice" + std::to_string(c), column, "Art/UI/ButtonNeutral", "",
                           ui::Anchored({0.5f, 0}, {0, 0}, {256, 58}, {0.5f, 0}), {}, 19, kNavy);
        auto* label =
            MakeLabel(button, "Text", 18, kNavy, ui::Stretch(8), platform::TextAnchor::MiddleCenter);
        label->bold = true;
        auto* anim = button->AddComponent<platform::Animator>();
        anim->useUnscaledTime = false;
        platform::AnimState open;
        open.name = "Open";
        open.tracks.push_back({"", AnimProperty::Scale, {{0, 0.6f, Ease::OutBack}, {0.25f, 1}}});
        open.tracks.push_back({"", AnimProperty::Alpha, {{0, 0}, {0.18f, 1}}});
        anim->AddState(open);
        platform::AnimState close;
        close.name = "Close";
        // The button stays unchanged for 0.5 seconds before it shrinks and fades, which leaves
        // time to see the "Choice" pop on another button. Both states end at 0.8 seconds, so the
        // buttons disappear together.
        close.tracks.push_back({"", AnimProperty::Scale, {{0, 1}, {0.5f, 1}, {0.8f, 0.7f}}});
        close.tracks.push_back({"", AnimProperty::Alpha, {{0, 1}, {0.5f, 1}, {0.8f, 0}}});
        anim->AddState(close);
        platform::AnimState chosen;
        chosen.name = "Choice";
        chosen.tracks.push_back(
            {"", AnimProperty::Scale, {{0, 1.12f, Ease::OutQuad}, {0.3f, 1}, {0.8f, 0.7f}}});
        chosen.tracks.push_back({"", AnimProperty::Alpha, {{0, 1}, {0.55f, 1}, {0.8f, 0}}});
        anim->AddState(chosen);
        // Only "Choice" gets a trigger here; "Open" and "Close" are played by name from
        // ChoiceButtonMotion.
        anim->AddTrigger("Choice", "Choice");
        button->AddComponent<platform::CanvasGroup>();
        button->AddComponent<ChoiceButtonMotion>()->animator = anim;
        Ref<platform::Text> labelRef(label);
        // The label itself tells the manager which choice was tapped, and it is the same Text that
        // is stored in choice1 to choice3 below. Both references are checked because the listener
        // may outlive what it points to.
        button->GetComponent<platform::Button>()->AddListener([self, labelRef] {
            if (self && labelRef) self->TapChoiceSelectNext(labelRef.get());
        });
        (c == 1 ? adv.choice1 : c == 2 ? adv.choice2 : adv.choice3) = label;
        // Hidden last, when the button is fully wired. Switching it on later runs
        // ChoiceButtonMotion::OnEnable, which plays "Open".
        button->SetActive(false);
    }
}

// The order of creation is the order of layers, later over earlier: background, effects, figures,
// tap area, text window, choices, colour overlay, skip button. Moving a step changes what covers
// what and which object receives a tap; a tap area made after the choices, for example, would
// cover their buttons.
void BuildAdventureScene(platform::Scene&) {
    GameObject* canvas = ui::MakeCanvas("AdventureCanvas", 0);
    GameObject* managerObj = ui::MakeObject("AdventureMainManager", canvas, ui::Stretch());
    auto* adv = managerObj->AddComponent<AdventureMainManager>();
    LoadScenarioList(*adv);
    adv->textSpeed = 0.06f;
    Ref<AdventureMainManager> self(adv);

    GameObject* back = ui::MakeImage("BackGraund", canvas, "", Color(0, 0, 0, 1), ui::Stretch());
    back->GetComponent<platform::Image>()->raycastTarget = false;
    adv->backGraundImage = back->GetComponent<platform::Image>();

    GameObject* effects = ui::MakeObject("StageEffects", canvas, ui::Stretch());
    AddStageEffects(*adv, effects, 1.3f);

    // The figures stand on the text window; left, centre and right places.
    GameObject* figures = ui::MakeObject("Charactors", canvas, ui::Stretch());
    // Used both for the layout and for AddMoves below, which must agree. The window's top edge is
    // at 166, so it covers the lowest 70 units of the figures.
    constexpr float kFigureY = 96;
    const ui::Layout stand = ui::Anchored({0.5f, 0}, {0, kFigureY}, {254, 440}, {0.5f, 0});
    // All three share one place until a "Left", "Center" or "Right" trigger moves them apart.
    adv->charactor1 = MakeFigure(figures, 1, stand);
    adv->charactor2 = MakeFigure(figures, 2, stand);
    adv->charactor3 = MakeFigure(figures, 3, stand);
    for (GameObject* f : {adv->charactor1.get(), adv->charactor2.get(), adv->charactor3.get()})
        AddMoves(f, -90, 0, 90, kFigureY, 20);

    // The whole screen takes the tap that advances (the text window lies over it).
    GameObject* tap = ui::MakeImage("TapArea", canvas, "", Color(1, 1, 1, 0), ui::Stretch());
    // The image is invisible but still takes taps. The window, name plate, next mark and overlay
    // images have raycastTarget off, so a tap on them falls through to this one.
    tap->GetComponent<platform::Image>()->raycastTarget = true;
    auto* tapButton = tap->AddComponent<platform::Button>();
    tapButton->pressedColor = Color::White();
    tapButton->AddListener([self] {
        if (self) self->TapNext();
    });

    GameObject* window = ui::MakeImage("MessageWindow", canvas, "Art/UI/Panel", Color::White(),
                                       ui::Anchored({0.5f, 0}, {0, 10}, {0, 156}, {0.5f, 0}));
    // Replaces the fixed width from the layout: with anchors at both screen edges, a sizeDelta.x
    // of -16 means the full width less 8 on each side.
    window->rect.anchorMin = {0, 0};
    window->rect.anchorMax = {1, 0};
    window->rect.sizeDelta = {-16, 156};
    window->GetComponent<platform::Image>()->raycastTarget = false;
    adv->messageText =
        MakeLabel(window, "MessageText", 18, kNavy, ui::Stretch(18), platform::TextAnchor::UpperLeft);
    adv->messageText->lineSpacing = 1.25f;
    // Shrinks the text area unevenly to make room for the name plate at the top. With a centred
    // pivot, 44 less height moved down by 8 leaves 30 above the text and 14 below it.
    adv->messageText->gameObject()->rect.sizeDelta = {-36, -44};
    adv->messageText->gameObject()->rect.anchoredPosition = {0, -8};
    adv->nameText = MakeNamePlate(window, ui::Anchored({0, 1}, {12, 18}, {138, 40}), 18);
    // The mark that asks for the next tap.
    GameObject* markHolder =
        ui::MakeObject("NextMarkHolder", window, ui::Anchored({1, 0}, {-20, 16}, {22, 22}));
    GameObject* mark =
        ui::MakeImage("NextMark", markHolder, "Art/UI/Icon_ArrowRight", kPinkLine, ui::Stretch());
    mark->GetComponent<platform::Image>()->raycastTarget = false;
    // Turns the right-pointing arrow to point down.
    mark->rect.localRotation = -90;
    auto* bob = mark->AddComponent<platform::Animator>();
    platform::AnimState idle;
    idle.name = "Bob";
    idle.loop = true;
    // The first and last keys are equal, so the loop runs on without a jerk.
    idle.tracks.push_back(
        {"", AnimProperty::PosY, {{0, 0, Ease::InOutQuad}, {0.45f, -4, Ease::InOutQuad}, {0.9f, 0}}});
    bob->AddState(idle);
    bob->defaultState = "Bob";
    mark->SetActive(false);
    auto* markSwitch = markHolder->AddComponent<NextMark>();
    markSwitch->adv = adv;
    markSwitch->mark = mark;

    BuildChoices(*adv, canvas);

    // Made after the choices and before the skip button, so the tint covers the whole scene while
    // SKIP stays clear and can still be tapped.
    adv->imageEffect = MakeOverlay(canvas)->GetComponent<platform::Image>();

    GameObject* skip = ui::MakeButton("SkipButton", canvas, "Art/UI/ButtonBlue", "SKIP",
                                      ui::Anchored({1, 1}, {-10, -10}, {84, 38}), {}, 16);
    if (auto* t = skip->FindChild("Text")->GetComponent<platform::Text>()) {
        t->bold = true;
        t->outlineColor = Color::Hex(0x2A6FB8);
        t->outlineWidth = 1.5f;
    }
    skip->GetComponent<platform::Button>()->AddListener([self] {
        if (self) self->OnTapSkipButton();
    });
}

}  // namespace

// Fills the same manager fields as the scene does, but makes no choice buttons, blocker, tap area,
// next mark or skip button, so those fields stay as the caller left them. The picture goes under
// `window` and the text box under `messageParent`.
void BuildStoryBesideBoard(AdventureMainManager& adv, GameObject* window, GameObject* messageParent) {
    LoadScenarioList(adv);
    adv.textSpeed = 0.07f;
    GameObject* view = ui::MakeObject("StoryView", window, ui::Stretch(4));
    // Clips figures and particles at the edge of the view.
    view->AddComponent<platform::RectMask2D>();
    GameObject* back = ui::MakeImage("StoryBackGraund", view, "", Color::White(), ui::Stretch());
    back->GetComponent<platform::Image>()->raycastTarget = false;
    adv.backGraundImage = back->GetComponent<platform::Image>();
    GameObject* effects = ui::MakeObject("StoryStageEffects", view, ui::Stretch());
    AddStageEffects(adv, effects, 0.6f);
    // Head and shoulders, as the play shows its heroine.
    const ui::Layout bust = ui::Anchored({0.5f, 1}, {0, 0}, {158, 274}, {0.5f, 1});
    adv.charactor1 = MakeFigure(view, 1, bust);
    adv.charactor2 = MakeFigure(view, 2, bust);
    adv.charactor3 = MakeFigure(view, 3, bust);
    for (GameObject* f : {adv.charactor1.get(), adv.charactor2.get(), adv.charactor3.get()})
        AddMoves(f, -34, 0, 34, 0, 8);
    // Lies inside the clipped view, so it tints the picture and not the message box, which has
    // another parent.
    adv.imageEffect = MakeOverlay(view)->GetComponent<platform::Image>();

    GameObject* box = ui::MakeImage("StoryMessageBox", messageParent, "Art/Puzzle/MessageBox", Color::White(),
                                    ui::Anchored({0.5f, 0}, {-4, -30}, {176, 66}, {0.5f, 0}));
    box->GetComponent<platform::Image>()->raycastTarget = false;
    adv.messageText =
        MakeLabel(box, "StoryMessageText", 11.5f, kNavy, ui::Stretch(9), platform::TextAnchor::MiddleLeft);
    // With a centred pivot this leaves 9 at each side, 13 above and 7 below the text.
    adv.messageText->gameObject()->rect.sizeDelta = {-18, -20};
    adv.messageText->gameObject()->rect.anchoredPosition = {0, -3};
    adv.nameText = MakeNamePlate(box, ui::Anchored({0, 1}, {6, 10}, {76, 22}), 12);
}

// Only registers the builders; nothing is built yet. The name "Adventure" must match kStoryScene
// in the tutorial dialog's source, which passes it to ChangeScene.
void RegisterStoryContent(platform::Engine& engine) {
    engine.RegisterScene("Adventure", BuildAdventureScene);
    RegisterTutorialDialog(engine);
}
