// The heroine figures: the parts each parameter draws (read from the draw list), the tint that
// keeps each part's alpha, the front figure's place, the reactions, and manifests that are broken.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "heroine/heroine_figure.h"
#include "platform/engine.h"
#include "platform/render.h"
#include "support/harness.h"

using namespace platform;

namespace {

// Puts figures on an otherwise empty canvas and judges them by the engine's draw list, so the
// tests see what reaches the screen and not just what the components hold. A frame is run after
// parameters change and before the list is read.
class FigureTest : public ::testing::Test {
  protected:
    void SetUp() override {
        h.engine().RegisterScene("FigureTest", [](Scene&) { ui::MakeCanvas("Stage", 0); });
        Scene* s = h.engine().LoadSceneAdditive("FigureTest");
        h.Step();
        h.engine().SetActiveScene(s);
        stage = h.Find("Stage");
    }

    // All figures share a 300 by 520 box. Only the test of drawing order passes a position. The
    // figure belongs to the stage, and tests that make several in turn destroy each one
    // themselves.
    GameObject* Make(int chara, Vec2 pos = {0, 0}) {
        return MakeHeroineFigure(stage, chara, ui::Centered(pos, {300, 520}));
    }
    // The animator sits on the first child, while HeroineFigure sits on the root. Parameters go
    // through this helper, and tint, layer and reactions through the root.
    static Animator* Params(GameObject* figure) { return figure->GetChild(0)->GetComponent<Animator>(); }

    /// The sprite paths drawn for the objects under `figure`, in drawing order.
    std::vector<std::string> Drawn(const GameObject* figure) {
        std::vector<std::string> out;
        // The list covers the whole engine, so it is narrowed to images whose object lies under
        // the figure. Items may have no object, hence the null test before IsChildOf. The order of
        // the list is kept, which lets a test compare layers from back to front.
        for (const auto& item : BuildDrawList(h.engine()))
            if (item.kind == DrawItem::Kind::Image && item.object != nullptr &&
                item.object->IsChildOf(figure))
                out.push_back(item.sprite.path);
        return out;
    }
    static bool Has(const std::vector<std::string>& v, const std::string& s) {
        return std::find(v.begin(), v.end(), s) != v.end();
    }

    test::Harness h;
    GameObject* stage = nullptr;
};

TEST_F(FigureTest, EachHeroineIsDrawnFromHerOwnPartsInLayerOrder) {
    const char* names[] = {"rupina", "nerika", "yunon"};
    for (int chara = 1; chara <= 3; ++chara) {
        SCOPED_TRACE(names[chara - 1]);
        GameObject* f = Make(chara);
        EXPECT_EQ(f->name, "Charactor" + std::to_string(chara));
        ASSERT_NE(Params(f), nullptr) << "the first child carries the parameter animator";
        h.Step();
        const std::string dir = std::string("Art/Chara/") + names[chara - 1] + "/";
        // The whole vector is compared, so a wrong order, a missing layer and an extra one all
        // fail.
        std::vector<std::string> expected = {dir + "hair_back", dir + "body_0",  dir + "head",
                                             dir + "face_0",    dir + "mouth_0", dir + "hair_front"};
        // Heroine 2 has one more layer than the others, drawn last and so in front of the hair.
        if (chara == 2) expected.push_back(dir + "glasses");
        EXPECT_EQ(Drawn(f), expected) << "default pose, face and mouth, back to front";
        // The figure is removed before the next pass, so there is one figure on the stage at a
        // time.
        Destroy(f);
        h.Step();
    }
}

TEST_F(FigureTest, EachParameterChangesTheDrawnPart) {
    // One parameter change and its visible result. For a value without a picture, the replaced
    // name is the file that a plain number-to-name mapping would have asked for: FaceId 42 must
    // draw face_0 and must not draw face_42.
    struct Case {
        const char* parameter;
        int value;
        const char* drawn;     // part file drawn afterwards
        const char* replaced;  // part file no longer drawn
    };
    const Case cases[] = {
        {"FaceId", 3, "face_3", "face_0"},    {"FaceId", 7, "face_7", "face_0"},
        {"FaceId", 42, "face_0", "face_42"},  // unknown expression: the default face
        {"MouthId", 1, "mouth_1", "mouth_0"}, {"MouthId", 4, "mouth_4", "mouth_0"},
        {"MouthId", 6, "mouth_6", "mouth_0"}, {"MouthId", 5, "mouth_0", "mouth_5"},  // no shape 5: closed
        {"PoseId", 3, "body_3", "body_0"},    {"PoseId", 10, "body_10", "body_0"},
        {"PoseId", -1, "body_0", "body_-1"},  // the reset value shows the default pose
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.parameter) + " " + std::to_string(c.value));
        for (int chara = 1; chara <= 3; ++chara) {
            GameObject* f = Make(chara);
            const std::string dir = "Art/Chara/" + HeroineFigure::FolderName(chara) + "/";
            // Start from another value so that the change is visible.
            Params(f)->SetInteger(c.parameter, std::string(c.parameter) == "PoseId" ? 5 : 2);
            // Going from 2 to 42 has to end at face_0, so an unknown value leads to the default
            // part and not to the one set before.
            Params(f)->SetInteger(c.parameter, c.value);
            h.Step();
            auto drawn = Drawn(f);
            EXPECT_TRUE(Has(drawn, dir + c.drawn)) << "heroine " << chara << " draws " << c.drawn;
            EXPECT_FALSE(Has(drawn, dir + c.replaced))
                << "heroine " << chara << " no longer draws " << c.replaced;
            // The count catches what the two name checks can't: a picture left over from the start
            // value, such as face_2, drawn together with the new one.
            EXPECT_EQ(drawn.size(), chara == 2 ? 7u : 6u) << "one picture per layer";
            Destroy(f);
            h.Step();
        }
    }
}

TEST_F(FigureTest, TheMouthFollowsEveryChangeWhileTheFaceAndPoseStay) {
    GameObject* f = Make(1);
    Params(f)->SetInteger("PoseId", 8);
    Params(f)->SetInteger("FaceId", 1);
    // Value 5 is left out because it has no shape of its own. The list starts away from the
    // default 0 and ends on it, so the return to the closed mouth is covered too.
    for (int mouth : {1, 2, 3, 4, 6, 0}) {
        Params(f)->SetInteger("MouthId", mouth);
        h.Step();
        auto drawn = Drawn(f);
        EXPECT_TRUE(Has(drawn, "Art/Chara/rupina/mouth_" + std::to_string(mouth))) << "mouth " << mouth;
        EXPECT_TRUE(Has(drawn, "Art/Chara/rupina/face_1")) << "face kept at mouth " << mouth;
        EXPECT_TRUE(Has(drawn, "Art/Chara/rupina/body_8")) << "pose kept at mouth " << mouth;
    }
}

TEST_F(FigureTest, TheTintGreysEveryPartAndKeepsEachPartsAlpha) {
    GameObject* f = Make(2);
    auto* figure = f->GetComponent<HeroineFigure>();
    ASSERT_FALSE(figure->layers.empty());
    // Set before the tint is applied. The tint's own alpha is 1, so this part must stay at 0.5 and
    // the other parts at 1.
    figure->layers[0].image->color.a = 0.5f;  // a part with its own alpha
    figure->SetTint(Color(0.8f, 0.8f, 0.8f, 1));
    Params(f)->SetInteger("FaceId", 4);  // a part swapped after the tint keeps it
    h.Step();
    for (const auto& item : BuildDrawList(h.engine())) {
        if (item.kind != DrawItem::Kind::Image || !item.object->IsChildOf(f)) continue;
        SCOPED_TRACE(item.sprite.path);
        EXPECT_NEAR(item.color.r, 0.8f, 1e-5f);
        EXPECT_NEAR(item.color.g, 0.8f, 1e-5f);
        EXPECT_NEAR(item.color.b, 0.8f, 1e-5f);
        // The part is recognised by its object and not by its path, because paths change when a
        // parameter swaps the picture.
        const bool first = item.object == figure->layers[0].image->gameObject();
        EXPECT_NEAR(item.color.a, first ? 0.5f : 1.0f, 1e-5f) << "alpha kept";
    }
    // Tints must replace each other. If they were multiplied together, white after 0.8 grey would
    // leave the parts at 0.8 and the check for 1 would fail.
    figure->SetTint(Color::White());
    h.Step();
    for (const auto& item : BuildDrawList(h.engine())) {
        if (item.kind == DrawItem::Kind::Image && item.object->IsChildOf(f)) {
            EXPECT_NEAR(item.color.r, 1.0f, 1e-5f) << "full colour again: " << item.sprite.path;
        }
    }
}

TEST_F(FigureTest, TheChosenFigureIsDrawnInFrontOfTheOthersOnly) {
    // The figure made first would normally be drawn behind the later ones. Choosing it for the
    // front makes the effect of the sorting layer visible.
    GameObject* a = Make(1, {-90, 0});
    GameObject* b = Make(2, {0, 0});
    GameObject* c = Make(3, {90, 0});
    GameObject* overlay = ui::MakeImage("Overlay", stage, "", Color::White(), ui::Stretch());
    a->GetComponent<HeroineFigure>()->SetSortingLayer("Charactor");
    b->GetComponent<HeroineFigure>()->SetSortingLayer("Default");
    h.Step();
    // The drawOrder() numbers are read directly here and not through the draw list, so the order
    // is built explicitly first.
    h.engine().BuildDrawOrder();
    EXPECT_GT(a->drawOrder(), c->drawOrder()) << "the chosen heroine is drawn after the other figures";
    EXPECT_GT(a->drawOrder(), b->drawOrder());
    EXPECT_LT(a->drawOrder(), overlay->drawOrder()) << "but not over what lies above the figures";
    EXPECT_EQ(a->GetComponent<HeroineFigure>()->sortingLayer, "Charactor");
}

TEST_F(FigureTest, ReactionsMoveTheFigureAndSetAFaceByTriggerOrByReactionId) {
    // A reaction is started in one of two ways: a reactionId above 0 sets the animator parameter,
    // and 0 means that the trigger name is played. The how field only labels the trace.
    struct Case {
        const char* how;
        const char* trigger;
        int reactionId;
        const char* face;
    };
    const Case cases[] = {
        {"trigger", "Joy", 0, "face_2"},
        {"trigger", "Sad", 0, "face_4"},
        {"ReactionId", "", 3, "face_3"},
        {"ReactionId", "", 4, "face_5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.how) + " " + c.trigger + std::to_string(c.reactionId));
        GameObject* f = Make(3);
        h.Step(2);
        GameObject* body = f->GetChild(0);
        if (c.reactionId > 0)
            Params(f)->SetInteger("ReactionId", c.reactionId);
        else
            f->GetComponent<HeroineFigure>()->PlayReaction(c.trigger);
        float moved = 0;
        // The largest value over 30 frames is kept, since a single frame could catch a bounce or
        // shake just as it passes through zero. Height and rotation share one maximum, because a
        // reaction may use either of them.
        for (int i = 0; i < 30; ++i) {
            h.Step();
            moved = std::max(
                {moved, std::abs(body->rect.anchoredPosition.y), std::abs(body->rect.localRotation)});
        }
        EXPECT_GT(moved, 1.0f) << "the figure bounces or shakes";
        EXPECT_TRUE(Has(Drawn(f), "Art/Chara/yunon/" + std::string(c.face))) << "with its face";
        // Idle is waited for before the position is compared, and one more frame is run so that
        // the body has settled in that state.
        ASSERT_TRUE(h.StepUntil([&] { return Params(f)->IsInState("Idle"); }, 180)) << "then it stands again";
        h.Step();
        EXPECT_NEAR(body->rect.anchoredPosition.y, 0, 1e-3f) << "back in place";
        EXPECT_NEAR(body->rect.localRotation, 0, 1e-3f);
        Destroy(f);
        h.Step();
    }
}

TEST_F(FigureTest, AnUnknownHeroineOrABrokenManifestDrawsNothingAndSaysWhy) {
    // The two numbers lie just outside the valid range of 1 to 3, one on each side.
    for (int chara : {0, 4}) {
        h.log().Clear();
        GameObject* f = Make(chara);
        ASSERT_NE(Params(f), nullptr) << "heroine " << chara << " still has the parameter animator";
        // Setting a parameter on a figure without parts must be harmless, so that callers need not
        // know whether the heroine was found.
        Params(f)->SetInteger("FaceId", 1);
        h.Step();
        EXPECT_TRUE(Drawn(f).empty()) << "heroine " << chara << " draws nothing";
        EXPECT_TRUE(h.log().Contains("no heroine number " + std::to_string(chara))) << "heroine " << chara;
    }

    // The layers field is the number of layers that should survive. It also gives the expected
    // return value, since ReadManifest reports success when at least one is left: the last case
    // keeps its good layer, skips the bad one and returns true.
    struct Case {
        const char* name;
        const char* text;
        size_t layers;
    };
    const Case cases[] = {
        {"not JSON", "{ layers: ", 0},
        {"an array", "[]", 0},
        {"no layers", R"({"size":[300,520]})", 0},
        {"layer without offset", R"({"layers":[{"part":"head","file":"head.svg"}]})", 0},
        {"file outside the folder",
         R"({"layers":[{"part":"x","file":"../../UI/Icon_Star.svg","offset":[0,0]}]})", 0},
        {"one good layer of two",
         R"({"layers":[{"part":"head","file":"head.svg","offset":[66,64]},{"part":7}]})", 1},
    };
    for (const Case& c : cases) {
        h.log().Clear();
        // A bare component is enough, because the manifest text is passed in directly. The folder
        // is set since layer files are relative to it: from Art/Chara/rupina, the path
        // ../../UI/Icon_Star.svg leads to Art/UI, outside the folder, and is refused.
        HeroineFigure figure;
        figure.folder = "Art/Chara/rupina";
        EXPECT_EQ(figure.ReadManifest(c.text), c.layers > 0) << c.name;
        EXPECT_EQ(figure.layers.size(), c.layers) << c.name;
        // A problem is logged even when the call succeeds with the layers that are left.
        EXPECT_FALSE(h.log().lines().empty()) << "the problem is logged: " << c.name;
    }
}

}  // namespace
