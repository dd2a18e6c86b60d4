#include "results/result_panel.h"

#include <memory>
#include <string>

#include "heroine/heroine_figure.h"
#include "platform/engine.h"
#include "platform/resources.h"
#include "ui/ui_factory.h"

using platform::AnimProperty;
using platform::Color;
using platform::Ease;
using platform::GameObject;
using platform::TextAnchor;
using platform::Vec2;

namespace {

// Returns the text component, not the object, so callers can store it or set its style directly.
platform::Text* Label(GameObject* parent, const std::string& name, const std::string& text, float size,
                      Color c, const ui::Layout& l, TextAnchor a = TextAnchor::MiddleCenter) {
    return ui::MakeText(name, parent, text, size, c, l, a)->GetComponent<platform::Text>();
}

// A row of the figures panel: caption on the left, value on the right.
platform::Text* FigureRow(GameObject* panel, const std::string& name, const std::string& caption, float y) {
    const Color ink = ui::Palette::Ink;
    // Caption and value hang from the panel's top corners, so a more negative y is lower. The rows
    // at -10, -38 and -66 are 28 apart and 24 high, which leaves 4 between them.
    Label(panel, name + "Label", caption, 13, ink, ui::Anchored({0, 1}, {14, y}, {110, 24}),
          TextAnchor::MiddleLeft);
    auto* value =
        Label(panel, name, "0", 19, ink, ui::Anchored({1, 1}, {-14, y}, {70, 24}), TextAnchor::MiddleRight);
    value->bold = true;
    return value;
}

// A booster icon: the round frame and its glyph (first child), tinted together.
platform::Image* BoosterIcon(GameObject* row, const std::string& name, const std::string& glyph, int i) {
    // Icons are 30 wide at a step of 33. The fifth, i = 4, starts at 142 and ends at 172, inside
    // the 184 of the row.
    GameObject* frame = ui::MakeImage(name, row, "Art/UI/ButtonRoundNeutral", Color::White(),
                                      ui::Anchored({0, 0.5f}, {10 + i * 33.0f, -6}, {30, 30}, {0, 0.5f}));
    // ResultManager's tint reaches only the frame and its first child, so nothing may be added to
    // the frame before the glyph.
    ui::MakeImage("Glyph", frame, "Art/UI/" + glyph, Color::White(), ui::Centered({0, 0}, {24, 24}));
    return frame->GetComponent<platform::Image>();
}

// A bonus pill: hidden until the tally shows a gain in its label.
platform::Text* BonusLabel(GameObject* parent, const std::string& name, const std::string& caption, float y) {
    GameObject* pill = ui::MakeImage(name, parent, "Art/UI/NamePlate", Color::White(),
                                     ui::Anchored({0, 0.5f}, {12, y}, {180, 30}, {0, 0.5f}));
    Label(pill, "Caption", caption, 12, Color::White(), ui::Anchored({0, 0.5f}, {12, 0}, {90, 26}),
          TextAnchor::MiddleLeft);
    // The value has to be a direct child of the pill, because showing a gain activates the label's
    // parent.
    auto* value = Label(pill, name + "Text", "", 15, Color::Hex(0xFFCF3F),
                        ui::Anchored({1, 0.5f}, {-12, 0}, {70, 26}), TextAnchor::MiddleRight);
    value->bold = true;
    pill->SetActive(false);
    return value;
}

// Keeps the screen's layout (made for the 360-wide reference) whole on screens narrower than it,
// such as tall phones, by scaling it down to the screen's width; wider screens keep it at scale 1.
class FitToScreenWidth : public platform::Component {
  public:
    float referenceWidth = 360;
    void Awake() override { Fit(); }
    void Update() override { Fit(); }

  private:
    void Fit() {
        const float w = gameObject()->engine().screenSize().x;
        const float s = w > 0 && w < referenceWidth ? w / referenceWidth : 1.0f;
        gameObject()->rect.localScale = {s, s};
    }
};

// The result animation: the panel fades in, the score card pops, the figures slide in from the
// left, the buttons rise; sounds and the new-record check at their moments.
void AddResultAnimation(GameObject* panel, ResultManager* rm) {
    auto* anim = panel->AddComponent<platform::Animator>();
    platform::AnimState s;
    s.name = "Show";
    s.tracks.push_back({"", AnimProperty::Alpha, {{0, 0, Ease::OutQuad}, {0.25f, 1}}});
    s.tracks.push_back(
        {"Content/ScoreCard", AnimProperty::Scale, {{0, 0.4f}, {0.2f, 0.4f, Ease::OutBack}, {0.5f, 1}}});
    s.tracks.push_back(
        {"Content/Figures", AnimProperty::PosX, {{0, -220}, {0.5f, -220, Ease::OutQuad}, {0.85f, 6}}});
    s.tracks.push_back(
        {"Content/Figures", AnimProperty::Alpha, {{0, 0}, {0.5f, 0, Ease::OutQuad}, {0.85f, 1}}});
    s.tracks.push_back(
        {"Content/Buttons", AnimProperty::PosY, {{0, -90}, {0.85f, -90, Ease::OutBack}, {1.15f, 18}}});
    platform::Ref<ResultManager> self(rm);
    auto sound = [self](const char* name) {
        return [self, clip = platform::AudioClip{name}] {
            if (ResultManager* r = self.get()) r->PlaySound(clip);
        };
    };
    s.events.emplace_back(0.3f, sound("decision4"));
    s.events.emplace_back(0.6f, sound("cursor1"));
    s.events.emplace_back(1.2f, [self] {
        if (ResultManager* r = self.get()) r->NewScoreCheck();
    });
    s.events.emplace_back(1.2f, [self] {
        if (ResultManager* r = self.get(); r != nullptr && r->newScoreFlag)
            r->PlaySound(platform::AudioClip{"shine1"});
    });
    anim->AddState(s);
    anim->defaultState = "Show";
}

}  // namespace

// The position in the list is the heroine number React uses as index; the "-" entry fills place 0
// and must stay. The names are not used for the lookup.
std::vector<Reactions> ResultGoodReactions() {
    // ReactionId 1 is the jump of joy (big smile, arms up); the mouth opens as she cheers.
    return {{"-", {}},
            {"rupina", {{"ReactionId", 1}, {"MouthId", 2}}},
            {"nerika", {{"ReactionId", 1}, {"MouthId", 3}}},
            {"yunon", {{"ReactionId", 1}, {"MouthId", 4}}}};
}

// Indexed like ResultGoodReactions, so both lists need the same heroine order.
std::vector<Reactions> ResultNiceReactions() {
    // A gentler pleasure: a smile, a relaxed pose, the mouth a little open.
    return {{"-", {}},
            {"rupina", {{"FaceId", 1}, {"PoseId", 1}, {"MouthId", 1}}},
            {"nerika", {{"FaceId", 6}, {"PoseId", 6}, {"MouthId", 1}}},
            {"yunon", {{"FaceId", 7}, {"PoseId", 2}, {"MouthId", 1}}}};
}

ResultManager* BuildResultPanel() {
    const Color ink = ui::Palette::Ink;
    GameObject* canvas = ui::MakeCanvas("ResultCanvas", 60);
    GameObject* panel =
        ui::MakeImage("ResultScreen", canvas, "Art/Backgrounds/Result", Color::White(), ui::Stretch());
    panel->GetComponent<platform::Image>()->raycastTarget = true;
    panel->AddComponent<platform::CanvasGroup>();
    auto* rm = panel->AddComponent<ResultManager>();
    // Everything but the background, laid out on the reference screen.
    GameObject* content = ui::MakeObject("Content", panel, ui::Centered({0, 0}, {360, 640}));
    content->AddComponent<FitToScreenWidth>();

    // The heroines, behind the figures of the play; her head stays below the score card, also at
    // the top of her jump of joy. (The figure keeps its parts' aspect, 300 by 520.)
    GameObject* figures =
        ui::MakeObject("Figures", content, ui::Anchored({1, 0}, {6, 74}, {190, 330}, {1, 0}));
    figures->AddComponent<platform::CanvasGroup>();
    GameObject* chara[3];
    for (int c = 1; c <= 3; ++c) {
        chara[c - 1] = MakeHeroineFigure(figures, c, ui::Stretch());
        chara[c - 1]->SetActive(false);
    }
    rm->RupinaCharacter = chara[0];
    rm->NerikaCharacter = chara[1];
    rm->YunonCharacter = chara[2];

    // Title.
    GameObject* ribbon = ui::MakeImage("ResultRibbon", content, "Art/UI/TitleRibbon", Color::White(),
                                       ui::Anchored({0.5f, 1}, {0, -14}, {220, 52}, {0.5f, 1}));
    auto* title = Label(ribbon, "ResultTitle", "リザルト", 24, Color::White(),
                        ui::Anchored({0.5f, 1}, {0, -2}, {200, 42}, {0.5f, 1}));
    title->bold = true;

    // The score card.
    GameObject* card = ui::MakeImage("ScoreCard", content, "Art/UI/Panel", Color::White(),
                                     ui::Anchored({0.5f, 1}, {0, -76}, {330, 150}));
    Label(card, "ScoreLabel", "スコア", 14, ink, ui::Anchored({0, 1}, {16, -8}, {120, 22}),
          TextAnchor::MiddleLeft)
        ->bold = true;
    rm->getScoreText =
        Label(card, "GetScoreText", "0", 46, ui::Palette::Pink, ui::Anchored({0.5f, 1}, {0, -32}, {300, 58}));
    rm->getScoreText->bold = true;
    rm->getScoreText->outlineWidth = 2;
    rm->getScoreText->outlineColor = Color::White();
    GameObject* badge = ui::MakeImage("NewRecord", card, "Art/UI/Badge_NewRecord", Color::White(),
                                      ui::Anchored({1, 1}, {8, 18}, {96, 48}));
    Label(badge, "NewRecordText", "新記録！", 13, Color::White(), ui::Centered({-2, 1}, {70, 30}))->bold =
        true;
    badge->SetActive(false);
    rm->newObject = badge;
    ui::MakeImage("Rule", card, "", Color(0.96f, 0.81f, 0.66f, 1),
                  ui::Anchored({0.5f, 0}, {0, 48}, {290, 2}));
    Label(card, "SumScoreLabel", "累計スコア", 13, ink, ui::Anchored({0, 0}, {18, 14}, {120, 28}),
          TextAnchor::MiddleLeft);
    rm->sumScoreText = Label(card, "SumScoreText", "0", 22, ink, ui::Anchored({1, 0}, {-18, 14}, {190, 28}),
                             TextAnchor::MiddleRight);
    rm->sumScoreText->bold = true;

    // The figures of the play and the boosters used.
    GameObject* stats = ui::MakeImage("PlayFigures", content, "Art/UI/Panel", Color::White(),
                                      ui::Anchored({0, 0.5f}, {12, -28}, {184, 176}, {0, 0.5f}));
    rm->maxChainText = FigureRow(stats, "MaxChainText", "最大チェイン", -10);
    rm->clearPieceText = FigureRow(stats, "ClearPieceText", "消したピース", -38);
    rm->useBombCountText = FigureRow(stats, "UseBombCountText", "使ったボム", -66);
    ui::MakeImage("Rule", stats, "", Color(0.96f, 0.81f, 0.66f, 1),
                  ui::Anchored({0.5f, 1}, {0, -100}, {156, 2}));
    Label(stats, "BoosterLabel", "ブースター", 12, ink, ui::Anchored({0, 1}, {14, -106}, {120, 20}),
          TextAnchor::MiddleLeft);
    GameObject* boosters = ui::MakeObject("Boosters", stats, ui::Anchored({0, 0}, {0, 8}, {184, 40}, {0, 0}));
    rm->scoreUpIcon = BoosterIcon(boosters, "ScoreUpIcon", "Booster_SumUp", 0);
    rm->comboUpIcon = BoosterIcon(boosters, "ComboUpIcon", "Booster_DoubleUp", 1);
    rm->timePlusIcon = BoosterIcon(boosters, "TimePlusIcon", "Booster_Time", 2);
    rm->wildPlusIcon = BoosterIcon(boosters, "WildPlusIcon", "Booster_Wild", 3);
    rm->blockLessIcon = BoosterIcon(boosters, "BlockLessIcon", "Booster_NoBlocker", 4);

    // The bonuses granted by the cumulative score.
    rm->scoreUpText = BonusLabel(content, "ScoreUp", "基礎スコア", -136);
    rm->comboUpText = BonusLabel(content, "ComboUp", "コンボ倍率", -170);

    // Buttons.
    GameObject* buttons =
        ui::MakeObject("Buttons", content, ui::Anchored({0.5f, 0}, {0, 18}, {340, 56}, {0.5f, 0}));
    platform::Ref<ResultManager> self(rm);
    ui::MakeButton(
        "RankingButton", buttons, "Art/UI/ButtonBlue", "ランキングに反映",
        ui::Anchored({0, 0.5f}, {0, 0}, {164, 54}, {0, 0.5f}),
        [self] {
            if (self) self->OnTapRankingButton();
        },
        17);
    ui::MakeButton(
        "HomeButton", buttons, "Art/UI/ButtonPink", "ホームへ",
        ui::Anchored({1, 0.5f}, {0, 0}, {164, 54}, {1, 0.5f}),
        [self] {
            if (self) self->OnTapHomeButton();
        },
        19);

    rm->sumRewordSettings = RewardTables::LoadAll(RewardTableKind::Sum);
    rm->goodReaction = ResultGoodReactions();
    rm->niceReaction = ResultNiceReactions();
    AddResultAnimation(panel, rm);
    panel->SetActive(false);
    return rm;
}
