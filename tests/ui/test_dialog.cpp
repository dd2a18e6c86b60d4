// The dialog base: its modes, the order of sound, callback and destruction, several dialogs at
// once, the raised layer, and the waiting overlay that takes every tap. Everything is driven by
// taps on the real buttons.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/engine.h"
#include "platform/render.h"
#include "platform/resources.h"
#include "sound/sound_manager.h"
#include "support/harness.h"
#include "ui/dialog_setting.h"
#include "ui/server_loading.h"

using namespace platform;

namespace {

// Runs the real game start with an empty scene in front, so that dialogs meet the resident sound
// manager, real taps and real drawing. GoogleTest builds a new fixture for each test, so the tap
// counter and the open dialogs never carry over from one test to the next.
class DialogTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The scene has to be registered before BootGame asks for it by name. The builder keeps a
        // pointer to the fixture, which the button's listener uses to count taps.
        h.engine().RegisterScene("DialogTest", [this](Scene&) {
            GameObject* canvas = Game().CreateObject("TestCanvas");
            canvas->rect.anchorMin = {0, 0};
            canvas->rect.anchorMax = {1, 1};
            canvas->rect.sizeDelta = {0, 0};
            canvas->AddComponent<Canvas>();
            // A full-screen button below everything: counts the taps that get through.
            auto* im = canvas->AddComponent<Image>();
            // Fully transparent: the canvas is there to catch taps, not to be seen.
            im->color = Color(1, 1, 1, 0);
            canvas->AddComponent<Button>()->AddListener([this] { ++tapsBelow; });
        });
        // The game's resident scene (with the sound manager) and this scene in front of it.
        h.BootGame("DialogTest");
        // Loading takes some frames, so the harness steps until the scene reports itself loaded. A
        // fatal failure in SetUp makes GoogleTest skip the test body, so the tests can use the
        // scene and the sound manager without checking them again.
        ASSERT_TRUE(h.StepUntil(
            [&] {
                Scene* s = h.engine().GetSceneByName("DialogTest");
                return s != nullptr && s->isLoaded();
            },
            10));
        // More than one scene is loaded by now, so the test's own is made the active one before a
        // test creates a dialog.
        h.engine().SetActiveScene(h.engine().GetSceneByName("DialogTest"));
        sound = SoundManager::Find();
        ASSERT_NE(sound, nullptr) << "the resident sound manager";
    }

    // Creates a dialog and hands it the sound manager; the caller then picks a mode with one of
    // the Set calls. EXPECT is used instead of ASSERT because ASSERT may stand only in a function
    // returning void. A wrong path therefore records a failure and returns null.
    DialogSetting* Open(const std::string& path = "Common/Dialog/BasicDialog") {
        GameObject* o = Game().Instantiate(path);
        EXPECT_NE(o, nullptr) << path;
        if (o == nullptr) return nullptr;
        auto* d = o->GetComponent<DialogSetting>();
        EXPECT_NE(d, nullptr) << path << " has the dialog component";
        if (d != nullptr) d->SetInitialize(sound);
        return d;
    }
    /// Lets the opening animation finish.
    void Settle() { h.Step(20); }

    // The path starts at the dialog's window, not at the root object that was instantiated.
    static GameObject* Child(DialogSetting* d, const std::string& path) { return d->window->FindChild(path); }
    // Looks at the whole chain of parents, so a part that is itself active but lies in a hidden
    // panel counts as not shown. Null counts as not shown too, so a test that needs the part to
    // exist must check that separately.
    static bool Shown(GameObject* o) { return o != nullptr && o->activeInHierarchy(); }
    /// Texts drawn this frame.
    std::vector<std::string> DrawnTexts() {
        // Reads the finished draw list rather than the Text components, so a text counts only if
        // it would really be drawn, and counts twice if it is drawn twice.
        std::vector<std::string> out;
        for (const auto& item : BuildDrawList(h.engine()))
            if (item.kind == DrawItem::Kind::Text) out.push_back(item.text);
        return out;
    }
    bool Drawn(const std::string& text) {
        auto t = DrawnTexts();
        return std::find(t.begin(), t.end(), text) != t.end();
    }
    /// The samples the effect channel sent out in the last frame.
    std::vector<float> LastEffectFrame() {
        // One sixtieth of a second of samples, the length of a frame: at a rate of 48000 that
        // would be 800 values.
        std::vector<float> out(static_cast<size_t>(h.engine().audioMixer().sampleRate() / 60));
        sound->seAudioSource.GetOutputData(out, 0);
        return out;
    }
    /// What the effect channel sends out in the first frame of the effect `name` played by itself.
    std::vector<float> EffectStart(const std::string& name) {
        // Makes the reference that a recorded frame is compared with. It waits for silence first,
        // because a remainder of another effect would be mixed into the samples. It also moves the
        // game on and replaces the last frame, so whatever is to be compared must be recorded
        // before this call.
        EXPECT_TRUE(h.StepUntil([&] { return !sound->seAudioSource.isPlaying(); }, 120)) << "silence first";
        sound->PlaySeByName(name, 1.0f);
        h.Step();
        return LastEffectFrame();
    }

    test::Harness h;
    // Borrowed from the resident scene and set in SetUp; it belongs to the game that the harness
    // runs, so it must not be used without it.
    SoundManager* sound = nullptr;
    int tapsBelow = 0;
};

// For each button the order is checked from inside the callback: at that moment the effect must
// already be playing and the dialog must not yet be marked for destruction. The samples recorded
// at the tap then show which effect it was.
TEST_F(DialogTest, EachButtonPlaysItsSoundRunsItsCallbackWhileTheDialogLivesThenTheDialogGoes) {
    struct Case {
        const char* mode;
        const char* button;
        const char* sound;
        const char* callback;
    };
    // Yes and the three kinds of close share one effect; only "no" has its own.
    const Case cases[] = {
        {"yes/no", "YesNoButtons/YesButton", "button16", "yes"},
        {"yes/no", "YesNoButtons/NoButton", "button13", "no"},
        {"close", "CloseButton", "button16", "close"},
        {"scroll", "CloseButton", "button16", "close"},
        {"name input", "CloseButton", "button16", "close"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.mode) + " / " + c.button);
        DialogSetting* d = Open();
        // The raw pointer says nothing about whether the dialog still exists. The Ref turns false
        // once it is destroyed, which is how the tests here see the end of a dialog; after that d
        // must not be used.
        Ref<DialogSetting> ref(d);
        std::vector<std::string> ran;
        bool aliveInCallback = false;
        bool soundBeforeCallback = false;
        auto record = [&](const char* which) {
            // The name is captured by value because it is a parameter of the outer lambda and gone
            // when that returns. The rest is captured by reference and lives until the end of this
            // round, by which time the dialog has been waited out.
            return [&, which] {
                ran.push_back(which);
                // The Ref alone would not be enough: destruction is asked for first and carried
                // out later, so an object already given up can still be there.
                aliveInCallback = ref && !ref->gameObject()->destroyRequested();
                soundBeforeCallback = sound->seAudioSource.isPlaying();
            };
        };
        const std::string mode = c.mode;
        if (mode == "yes/no") d->SetYesNoDialog("おしらせ", "本文", record("yes"), record("no"));
        if (mode == "close") d->SetCloseDialog("おしらせ", "本文", record("close"));
        if (mode == "scroll") d->SetCloseDialogScroll("利用規約", "本文", record("close"));
        if (mode == "name input") d->SetCloseNameInput("おしらせ", "本文", record("close"));
        Settle();
        // The channel must be silent before the tap. Otherwise an earlier effect would make
        // soundBeforeCallback true by itself and would blur the recorded samples.
        ASSERT_TRUE(h.StepUntil([&] { return !sound->seAudioSource.isPlaying(); }, 120));
        h.Tap(Child(d, c.button));
        // Recorded at once, before any further step, so that it holds the first frame of the
        // effect the tap started.
        const std::vector<float> heard = LastEffectFrame();
        EXPECT_EQ(ran, std::vector<std::string>{c.callback}) << "exactly the tapped button's callback ran";
        EXPECT_TRUE(aliveInCallback) << "the callback runs before the dialog is destroyed";
        EXPECT_TRUE(soundBeforeCallback) << "the sound plays first";
        EXPECT_TRUE(h.StepUntil([&] { return !ref; }, 60))
            << "the dialog is destroyed after its closing animation";
        EXPECT_EQ(tapsBelow, 0) << "the tap never reached the scene below";
        // The comparison is made against both effects. If the recording and the references were
        // all silence, the first check would pass, and only the second would notice.
        const std::string other = std::string(c.sound) == "button16" ? "button13" : "button16";
        EXPECT_EQ(heard, EffectStart(c.sound)) << "the effect heard is " << c.sound;
        EXPECT_NE(heard, EffectStart(other)) << "not " << other;
    }
}

// An empty callback is a normal choice, not an error: the button must still play its effect and
// close the dialog, without calling the empty function. The yes callback is given here to show
// that it does not step in for the missing "no".
TEST_F(DialogTest, AbsentCallbacksAreSkippedAndTheDialogStillCloses) {
    int yes = 0;
    DialogSetting* d = Open();
    Ref<DialogSetting> ref(d);
    d->SetYesNoDialog("おしらせ", "プロローグを閲覧しますか？", [&] { ++yes; }, {});
    Settle();
    ASSERT_TRUE(h.StepUntil([&] { return !sound->seAudioSource.isPlaying(); }, 120));
    h.Tap(Child(d, "YesNoButtons/NoButton"));
    EXPECT_EQ(yes, 0) << "no with no callback runs nothing";
    EXPECT_TRUE(sound->seAudioSource.isPlaying()) << "but still plays its sound";
    EXPECT_TRUE(h.StepUntil([&] { return !ref; }, 60)) << "and the dialog closes silently";

    DialogSetting* c = Open();
    Ref<DialogSetting> cref(c);
    c->SetCloseDialog("エラー", "不明なエラーが発生しました", {});
    Settle();
    h.Tap(Child(c, "CloseButton"));
    EXPECT_TRUE(h.StepUntil([&] { return !cref; }, 60)) << "a close dialog without a callback closes";
}

// The dialog stays on the screen for its closing animation, so its buttons can still be hit. The
// first tap has to settle the answer, and the later ones must neither run a callback nor fall
// through to the scene.
TEST_F(DialogTest, ASecondTapOnAClosingDialogRunsNothingMore) {
    int yes = 0, no = 0;
    DialogSetting* d = Open();
    d->SetYesNoDialog(
        "おしらせ", "本文", [&] { ++yes; }, [&] { ++no; });
    Settle();
    // Both buttons are looked up before the first tap, while the dialog is certainly there.
    GameObject* yesButton = Child(d, "YesNoButtons/YesButton");
    GameObject* noButton = Child(d, "YesNoButtons/NoButton");
    h.Tap(yesButton);
    h.Tap(yesButton);
    h.Tap(noButton);
    EXPECT_EQ(yes, 1) << "the yes callback ran once";
    EXPECT_EQ(no, 0) << "the other button of a closing dialog does nothing";
    EXPECT_EQ(tapsBelow, 0) << "the closing dialog still covers the scene";

    // Handlers called straight from code (not through a tap) are guarded the same way.
    int closed = 0;
    DialogSetting* c = Open();
    c->SetCloseDialog("おしらせ", "本文", [&] { ++closed; });
    // No Settle here: the handlers are called while the dialog may still be opening. The last call
    // is the yes handler of a dialog that was set up with a close button only.
    c->OnTapCloseButton();
    c->OnTapCloseButton();
    c->OnTapYesButton();
    EXPECT_EQ(closed, 1) << "a second call on a closing dialog runs nothing";
}

// The message has two possible homes. With a picture and flag 0 it moves into the caption under
// the picture and the plain text is hidden; with a picture and flag 1 the ability panel appears
// and the message stays plain. Without a picture the flag changes nothing, as the fourth case
// shows.
TEST_F(DialogTest, PicturesShowAsCaptionPanelOrAbilityPanelByTheFlag) {
    const Sprite ticket = Resources::LoadSprite("Art/UI/Icon_Ticket");
    ASSERT_TRUE(ticket) << "the ticket picture exists";
    struct Case {
        const char* name;
        bool yesNo;
        bool picture;
        int abilityFlag;
        bool plainText, captionPanel, abilityPanel;
    };
    const Case cases[] = {
        {"yes/no plain", true, false, 0, true, false, false},
        {"yes/no picture", true, true, 0, false, true, false},
        {"close plain", false, false, 0, true, false, false},
        {"close plain, flag 1 without picture", false, false, 1, true, false, false},
        {"close picture, flag 0", false, true, 0, false, true, false},
        {"close picture, flag 1", false, true, 1, true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DialogSetting* d = Open();
        // The case name makes each message different, so the drawn texts can be counted without
        // mistaking another text for it.
        const std::string message = std::string("メッセージ ") + c.name;
        const Sprite pic = c.picture ? ticket : Sprite{};
        if (c.yesNo)
            d->SetYesNoDialog(
                "おしらせ", message, [] {}, {}, pic);
        else
            d->SetCloseDialog("おしらせ", message, {}, pic, c.abilityFlag);
        Settle();
        EXPECT_EQ(d->titleText->text, "おしらせ");
        EXPECT_EQ(Shown(d->yesNoButtonObject.get()), c.yesNo) << "yes/no pair";
        EXPECT_EQ(Shown(d->closeButtonObject.get()), !c.yesNo) << "close button";
        EXPECT_EQ(Shown(d->discriptionText->gameObject()), c.plainText) << "plain text shown";
        // The image sits two levels below the panel that is switched on and off, so the test
        // climbs to the grandparent; the ability image is built the same way.
        EXPECT_EQ(Shown(d->iconImage->gameObject()->parent()->parent()), c.captionPanel) << "caption panel";
        EXPECT_EQ(Shown(d->abilityIconImage->gameObject()->parent()->parent()), c.abilityPanel)
            << "ability panel";
        // The caption is the first child of the picture's object, so this check depends on the
        // order of children in the layout.
        GameObject* caption = d->iconImage->gameObject()->GetChild(0);
        if (c.captionPanel) {
            EXPECT_EQ(caption->GetComponent<Text>()->text, message) << "the message is the caption";
            EXPECT_EQ(d->iconImage->sprite, ticket) << "the picture is shown";
        }
        if (c.abilityPanel) {
            EXPECT_EQ(d->abilityIconImage->sprite, ticket) << "the ability picture is shown";
        }
        if (c.plainText) {
            EXPECT_EQ(d->discriptionText->text, message) << "the message is the plain text";
        }
        // Checking the components is not enough, since the same message could be left in a second
        // visible text. One copy in the draw list rules that out.
        int drawnCount = 0;
        for (const auto& t : DrawnTexts()) drawnCount += t == message ? 1 : 0;
        EXPECT_EQ(drawnCount, 1) << "the message is drawn exactly once, as caption or as plain text";
        // Removed directly, without the closing animation. The step lets the destruction happen,
        // so the next case's draw list does not contain this dialog.
        Destroy(d->gameObject());
        h.Step();
    }
}

// The event mode uses the scroll window with less height. The same dialog is opened with a text
// that fits and with one of thirty lines that does not, because the content must grow with the
// text but never be shorter than the view.
TEST_F(DialogTest, TheEventDescriptionFillsItsShorterBoxFromTheTop) {
    std::string longText;
    for (int i = 0; i < 30; ++i) longText += "イベント説明の" + std::to_string(i + 1) + "行目です。\n";
    for (const std::string& text : {std::string("短い説明です。"), longText}) {
        SCOPED_TRACE(text.size());
        DialogSetting* d = Open();
        EventData data;
        data.kind = 6;
        data.name = "イベント";
        data.description = text;
        data.event_value = "10";
        d->SetEventCloseDialogScroll(data, {}, {});
        Settle();
        auto* sr = d->ScrollWindowObject->GetComponent<ScrollRect>();
        ASSERT_NE(sr, nullptr);
        const float contentH = sr->content->size().y, viewH = sr->viewport->size().y;
        EXPECT_LT(viewH, 250.0f) << "the box ends above the standing panel";
        // The size is in bytes, not characters: the short text has 7 characters of 3 bytes each in
        // UTF-8, 21 in all, while the thirty lines are far above 40.
        if (text.size() < 40) {
            EXPECT_NEAR(contentH, viewH, 0.5f) << "a short text fills the shorter box, no more";
        } else {
            EXPECT_GT(contentH, viewH) << "a long one scrolls";
            EXPECT_NEAR(sr->verticalNormalizedPosition(), 1.0f, 1e-4f) << "from its top";
        }
        Destroy(d->gameObject());
        h.Step();
    }
}

// The heroines' standing panel: a leader's crown stands beside her name, not over its first letter.
TEST_F(DialogTest, TheEventCrownsStandBesideTheHeroinesNames) {
    DialogSetting* d = Open();
    EventData data;
    data.kind = 3;
    data.name = "イベント";
    data.description = "説明";
    // Two heroines tie at 120 and the third has 5, so there are two leaders and the count of
    // crowns at the end must be 2.
    data.rupina_score = 120;
    data.nerika_score = 120;
    data.yunon_score = 5;
    d->SetEventCloseDialogScroll(data, {}, {});
    Settle();
    GameObject* panel = d->window->FindChild("EventPanels/EventKind3");
    ASSERT_TRUE(Shown(panel));
    int crowns = 0;
    // Inside this loop h is the heroine's index and hides the harness of the same name. The rows
    // come in pairs, name then crown: index 1 reads the name from Row2 and the crown from Row3.
    for (int h = 0; h < 3; ++h) {
        SCOPED_TRACE(h);
        GameObject* name = panel->FindChild("Row" + std::to_string(2 * h) + "/Text");
        GameObject* crown = panel->FindChild("Row" + std::to_string(2 * h + 1));
        ASSERT_TRUE(Shown(name));
        ASSERT_NE(crown, nullptr);
        // The crown of a heroine who does not lead is hidden, so its position does not matter. The
        // count after the loop makes sure that not all of them were passed over here.
        if (!Shown(crown)) continue;
        ++crowns;
        // The two rectangles belong to different objects, so both edges are converted to root
        // coordinates before they are compared.
        const float crownRight = crown->LocalToRoot(crown->localRect().max()).x;
        const float nameLeft = name->LocalToRoot(name->localRect().min()).x;
        EXPECT_LE(crownRight, nameLeft) << "the name (drawn from its left edge) starts right of the crown";
    }
    EXPECT_EQ(crowns, 2) << "both leaders are crowned";
    Destroy(d->gameObject());
    h.Step();
}

// The alignment a caller asks for is kept as it is only while the text fits. Once the text is
// taller than the view, the vertical part becomes upper and the horizontal part stays:
// MiddleCenter turns into UpperCenter.
TEST_F(DialogTest, TheScrollModeShowsTheWholeTextInTheScrollWindowWithItsAlignment) {
    std::string longText;
    for (int i = 0; i < 60; ++i)
        longText += "第" + std::to_string(i + 1) + "条 本規約はこのゲームの利用について定めます。\n";
    struct Case {
        const char* name;
        std::string text;
        TextAnchor anchor;
        bool taller;
        TextAnchor shown;  // a text that scrolls begins at the top, in its horizontal alignment
    };
    const Case cases[] = {
        {"long document, default alignment", longText, TextAnchor::MiddleLeft, true, TextAnchor::UpperLeft},
        {"long document, centred", longText, TextAnchor::MiddleCenter, true, TextAnchor::UpperCenter},
        {"short text, default alignment", "短い文章です。", TextAnchor::MiddleLeft, false,
         TextAnchor::MiddleLeft},
        {"short text, lower right", "短い文章です。", TextAnchor::LowerRight, false, TextAnchor::LowerRight},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DialogSetting* d = Open();
        // Set before the mode is chosen, so that the text is laid out with this alignment.
        d->scrollTextAnchor = c.anchor;
        // A picture is passed on purpose: the scroll mode takes one but must not show it.
        d->SetCloseDialogScroll("利用規約", c.text, {}, Resources::LoadSprite("Art/UI/Icon_Ticket"));
        Settle();
        EXPECT_FALSE(Shown(d->discriptionText->gameObject())) << "the plain text is hidden";
        EXPECT_TRUE(Shown(d->ScrollWindowObject.get())) << "the scroll window is shown";
        EXPECT_FALSE(Shown(d->iconImage->gameObject()->parent()->parent())) << "the picture is not shown";
        EXPECT_TRUE(Shown(d->closeButtonObject.get())) << "with the close button";
        EXPECT_EQ(d->ScrollText->text, c.text);
        EXPECT_EQ(d->ScrollText->alignment, c.shown) << "aligned by scrollTextAnchor";
        auto* sr = d->ScrollWindowObject->GetComponent<ScrollRect>();
        ASSERT_NE(sr, nullptr);
        const float contentH = sr->content->size().y, viewH = sr->viewport->size().y;
        if (c.taller) {
            // A line of 17-unit text is at least 17 units high: 60 lines need far more than the view.
            EXPECT_GT(contentH, 60 * 17.0f) << "the content holds every line";
            // The normalized position runs from 1 at the top to 0 at the bottom, so scrolling down
            // makes it smaller.
            EXPECT_NEAR(sr->verticalNormalizedPosition(), 1.0f, 1e-4f) << "it starts at the top";
            const Vec2 at = test::Harness::CenterOf(sr->viewport.get());
            // The pointer moves up by 200, which pulls the text up with it and brings later lines
            // into view.
            h.Drag(at, at + Vec2{0, 200}, 10);
            h.Step(5);
            EXPECT_LT(sr->verticalNormalizedPosition(), 0.99f) << "a drag scrolls it";
        } else {
            // The content is stretched to the height of the view, which gives a short text room
            // for its vertical alignment.
            EXPECT_NEAR(contentH, viewH, 0.5f) << "a short text fills the view without scrolling";
        }
        Destroy(d->gameObject());
        h.Step();
    }
}

// Follows one name through the field: focus by a tap, a composition that is shown but not yet part
// of the value, the committed text, the length limit, and last the callback that reads the value
// while the dialog still exists.
TEST_F(DialogTest, TheNameInputTakesJapaneseThroughTheInputMethodAndTheCallbackReadsIt) {
    DialogSetting* d = Open();
    std::string read = "(not read)";
    Ref<DialogSetting> ref(d);
    d->SetCloseNameInput("おしらせ", "あなたの名前を入力してください！",
                         [&] { read = ref->nameInputField->text(); });
    Settle();
    EXPECT_EQ(d->discriptionText->text, "あなたの名前を入力してください！");
    InputField* field = d->nameInputField.get();
    ASSERT_NE(field, nullptr);
    EXPECT_TRUE(Shown(field->gameObject()->parent()->parent())) << "the name input panel is shown";
    ASSERT_NE(field->focusMark.get(), nullptr);
    EXPECT_FALSE(field->focusMark->activeSelf()) << "no focus mark before the tap";
    h.Tap(field->gameObject());
    EXPECT_TRUE(field->focused()) << "a tap gives the field the keyboard";
    EXPECT_TRUE(field->focusMark->activeSelf()) << "the focus mark shows where typing goes";
    // What is drawn and what is stored differ: the caret belongs to the text component only and
    // never shows up in text().
    EXPECT_EQ(field->textComponent->text, "|") << "the caret, and no placeholder, in the empty field";
    EXPECT_FALSE(field->placeholder->gameObject()->activeSelf());
    h.engine().TextEditing("るぴ");
    h.Step();
    EXPECT_EQ(field->textComponent->text, "るぴ|") << "the composition shows while the input method composes";
    EXPECT_EQ(field->text(), "") << "nothing is committed yet";
    // The commit takes the place of the composition. If it were added to it, the field would hold
    // the first two characters twice.
    h.engine().TextInput("るぴな");
    h.Step();
    EXPECT_EQ(field->text(), "るぴな") << "the committed text";
    // One limit for a name wherever it is typed: 12 characters.
    h.engine().TextInput("あいうえおかきくけこさしすせそ");
    h.Step();
    // Three characters were there and fifteen more are typed, so the first nine are taken and the
    // other six dropped. The limit counts characters, not bytes: this name is 36 bytes long in
    // UTF-8.
    EXPECT_EQ(field->text(), "るぴなあいうえおかきくけ") << "typing stops at 12 characters";
    h.Tap(d->closeButtonObject.get());
    EXPECT_EQ(read, "るぴなあいうえおかきくけ") << "the callback reads the typed name";
}

// The first dialog is still alive while its callback runs, so for a moment two dialogs exist.
// Closing the first must not take the new one with it or touch its button.
TEST_F(DialogTest, ACallbackOpensTheNextDialogAtOnce) {
    Ref<DialogSetting> second;
    std::string entered;
    DialogSetting* first = Open();
    Ref<DialogSetting> firstRef(first);
    first->SetCloseDialog("おしらせ", "ようこそ！", [&] {
        DialogSetting* next = Open();
        second = next;
        // The inner callback runs long after the outer one has returned, when the local pointer
        // next is gone. It therefore reaches the dialog through second, which belongs to the test
        // body.
        next->SetCloseNameInput("おしらせ", "あなたの名前を入力してください！",
                                [&] { entered = second->nameInputField->text(); });
    });
    Settle();
    h.Tap(first->closeButtonObject.get());
    ASSERT_TRUE(second) << "the next dialog opened from the callback";
    EXPECT_TRUE(h.StepUntil([&] { return !firstRef; }, 60)) << "the first one went";
    Settle();
    h.Tap(second->nameInputField->gameObject());
    h.engine().TextInput("ねりか");
    h.Step();
    Ref<DialogSetting> secondRef = second;
    h.Tap(second->closeButtonObject.get());
    EXPECT_EQ(entered, "ねりか") << "the chained dialog's own button and callback";
    EXPECT_TRUE(h.StepUntil([&] { return !secondRef; }, 60));
}

// Layer and age are set against each other: the raised dialog is older than the last one, so it
// can lie on top only if the layer counts before the order of creation. Between the two on the
// usual layer the newer one wins.
TEST_F(DialogTest, TwoDialogsOpenAtOnceEachHandleOnlyTheirOwnButtonsAndTheRaisedOneLiesAbove) {
    std::vector<std::string> ran;
    DialogSetting* lower = Open();
    lower->SetYesNoDialog(
        "おしらせ", "下のダイアログ", [&] { ran.push_back("lower yes"); },
        [&] { ran.push_back("lower no"); });
    DialogSetting* upper = Open();
    upper->canvas->sortingOrder += 1;
    upper->SetCloseDialog("おしらせ", "上のダイアログ", [&] { ran.push_back("upper close"); });
    // Created first but raised: the raised dialog must still be the upper one.
    DialogSetting* later = Open();
    later->SetCloseDialog("おしらせ", "後から開いたダイアログ", [&] { ran.push_back("later close"); });
    Ref<DialogSetting> upperRef(upper), lowerRef(lower), laterRef(later);
    Settle();
    EXPECT_EQ(lower->canvas->sortingOrder, DialogLayer::DIALOG);
    EXPECT_EQ(upper->canvas->sortingOrder, DialogLayer::DIALOG + 1) << "one drawing layer higher";
    // The draw order is worked out here for all objects, so it must be rebuilt after the dialogs
    // were opened and before the numbers are read.
    h.engine().BuildDrawOrder();
    EXPECT_GT(upper->window->drawOrder(), later->window->drawOrder())
        << "a raised dialog is drawn above one created after it on the usual layer";
    EXPECT_GT(later->window->drawOrder(), lower->window->drawOrder())
        << "on one layer, the newer one is on top";

    // The dialogs are closed from the top down, because a lower one's buttons may be covered. Each
    // is waited out before the next tap, and the list of callbacks shows that no tap was answered
    // by a neighbour.
    h.Tap(upper->closeButtonObject.get());
    EXPECT_EQ(ran, std::vector<std::string>{"upper close"});
    ASSERT_TRUE(h.StepUntil([&] { return !upperRef; }, 60));
    EXPECT_TRUE(lowerRef && laterRef) << "the other dialogs stay open";
    h.Tap(later->closeButtonObject.get());
    ASSERT_TRUE(h.StepUntil([&] { return !laterRef; }, 60));
    h.Tap(lower->window->FindChild("YesNoButtons/NoButton"));
    EXPECT_EQ(ran, (std::vector<std::string>{"upper close", "later close", "lower no"}));
    EXPECT_TRUE(h.StepUntil([&] { return !lowerRef; }, 60));
}

// Checks one chain from back to front: scene, dialog, waiting overlay, cover. Each link is
// compared with the next, so together they fix the whole order.
TEST_F(DialogTest, DialogsLieAboveTheScenesAndBelowTheSceneChangeCover) {
    GameObject* cover = h.Find("ManagerCanvas/Screen");
    ASSERT_NE(cover, nullptr) << "the resident scene's cover";
    DialogSetting* d = Open();
    d->SetCloseDialog("おしらせ", "本文", {});
    GameObject* loading = Game().Instantiate("Common/Dialog/ServerLoading");
    Settle();
    h.engine().BuildDrawOrder();
    GameObject* scene = h.Find("TestCanvas");
    EXPECT_LT(scene->drawOrder(), d->window->drawOrder()) << "the dialog is over the scene";
    EXPECT_LT(d->window->drawOrder(), loading->drawOrder()) << "the waiting overlay is over the dialogs";
    EXPECT_LT(loading->drawOrder(), cover->drawOrder()) << "the scene-change cover is over everything";
}

// The overlay blocks by being hit first, not by switching off what lies under it. That is why the
// dialog answers again as soon as the overlay is gone, with nothing to restore.
TEST_F(DialogTest, TheWaitingOverlayDimsTurnsAndTakesEveryTapUntilItIsRemoved) {
    int yes = 0;
    DialogSetting* d = Open();
    d->SetYesNoDialog("おしらせ", "本文", [&] { ++yes; }, {});
    Settle();
    GameObject* loading = Game().Instantiate("Common/Dialog/ServerLoading");
    ASSERT_NE(loading, nullptr);
    EXPECT_EQ(loading->name, "ServerLoading(Clone)");
    // Game time stands still (as on the home screen while it waits for the clock): it still turns.
    h.engine().SetTimeScale(0);
    auto* overlay = loading->GetComponent<ServerLoading>();
    ASSERT_NE(overlay, nullptr);
    const float before = overlay->indicator->rect.localRotation;
    h.Step(30);
    EXPECT_NE(overlay->indicator->rect.localRotation, before) << "the indicator turns in real time";
    EXPECT_GT(overlay->shade->color.a, 0.3f) << "the screen is dimmed";

    GameObject* yesButton = d->window->FindChild("YesNoButtons/YesButton");
    // The hits come with the frontmost first. The one in front may be the overlay itself or one of
    // its parts, so both are accepted.
    auto hits = h.engine().RaycastAll(test::Harness::CenterOf(yesButton));
    ASSERT_FALSE(hits.empty());
    EXPECT_TRUE(hits.front() == loading || hits.front()->IsChildOf(loading)) << "the overlay is hit first";
    h.Tap(yesButton);
    h.Tap(Vec2{0, 280});
    EXPECT_EQ(yes, 0) << "the dialog under the overlay cannot be pressed";
    EXPECT_EQ(tapsBelow, 0) << "nor the scene";

    Destroy(loading);
    // Destroy only asks for the removal; the step carries it out, and only then can a tap reach
    // the dialog.
    h.Step();
    h.Tap(yesButton);
    EXPECT_EQ(yes, 1) << "after the overlay is removed the dialog works again";
    Ref<DialogSetting> ref(d);
    // The time scale is still 0, so this passes only if the closing animation runs on real time,
    // as the indicator does.
    EXPECT_TRUE(h.StepUntil([&] { return !ref; }, 60)) << "and closes with game time still stopped";
}

// No mode is chosen after Open: this layout fills in its own title, text and close button, so the
// test compares them with the document it loads itself.
TEST_F(DialogTest, TheCreditDialogShowsTheCreditsItselfAndItsCloseButtonDestroysIt) {
    DialogSetting* d = Open("Common/Dialog/CreditDialog");
    ASSERT_NE(d, nullptr);
    Ref<DialogSetting> ref(d);
    Settle();
    auto credits = Resources::LoadText("ReadMe/Credit");
    ASSERT_TRUE(credits.has_value()) << "the credits document exists";
    EXPECT_NE(credits->find("IPA Font License Agreement v1.0"), std::string::npos)
        << "the font licence is named";
    EXPECT_EQ(d->ScrollText->text, *credits) << "the scroll window holds the whole document";
    EXPECT_TRUE(Shown(d->ScrollWindowObject.get()));
    EXPECT_TRUE(Shown(d->closeButtonObject.get()));
    EXPECT_FALSE(d->titleText->text.empty()) << "it has a title";
    h.Tap(d->closeButtonObject.get());
    EXPECT_TRUE(h.StepUntil([&] { return !ref; }, 60));
}

// Checks the layout that the event mode relies on, before any event is set. The panels are found
// by using the kind as the index, so the list needs eight places for kinds 1 to 7, and place 0
// matches no kind tested below.
TEST_F(DialogTest, TheEventModePartsAreInTheLayoutAndHidden) {
    DialogSetting* d = Open();
    ASSERT_GE(d->eventDialogObject.size(), 8u) << "a panel for each event kind 1 to 7";
    for (size_t kind = 0; kind < d->eventDialogObject.size(); ++kind)
        EXPECT_FALSE(Shown(d->eventDialogObject[kind].get())) << "panel of kind " << kind << " hidden";
    // The rows that the event mode fills: text in each child's first child, crowns for kind 3.
    const int rows[8] = {0, 2, 0, 6, 2, 2, 1, 1};
    for (int kind = 1; kind < 8; ++kind) {
        GameObject* panel = d->eventDialogObject[static_cast<size_t>(kind)].get();
        ASSERT_EQ(panel->childCount(), rows[kind]) << "rows of kind " << kind;
        for (int i = 0; i < rows[kind]; ++i) {
            GameObject* first = panel->GetChild(i)->GetChild(0);
            // In kind 3 the rows alternate: 0, 2 and 4 hold a text, 1, 3 and 5 are crowns, whose
            // first child must not be a text.
            const bool crown = kind == 3 && i % 2 == 1;
            EXPECT_EQ(first->GetComponent<Text>() != nullptr, !crown) << "kind " << kind << " row " << i;
        }
    }
    ASSERT_TRUE(d->getRewordButton);
    // It is the parent that is switched off, so showing the button means activating that object
    // and not just the button.
    EXPECT_FALSE(d->getRewordButton->gameObject()->parent()->activeSelf())
        << "the reward button's parent is hidden";
    EXPECT_TRUE(d->ticketSprite) << "the ticket picture is set";
}

}  // namespace

namespace {

// The desktop's habits on dialogs: the wheel scrolls a long document (and stops at its ends),
// and over a dialog it does not reach the list under it; Escape closes the topmost dialog as its
// close or "no" button would, one dialog a press, and leaves a name entry open.
TEST_F(DialogTest, TheWheelScrollsADocumentAndEscapeClosesTheTopmostDialog) {
    std::string longText;
    for (int i = 0; i < 60; ++i)
        longText += "第" + std::to_string(i + 1) + "条 本規約はこのゲームについて定めます。\n";
    DialogSetting* doc = Open();
    int closed = 0;
    doc->SetCloseDialogScroll("利用規約", longText, [&] { ++closed; });
    Settle();
    auto* sr = doc->ScrollWindowObject->GetComponent<ScrollRect>();
    ASSERT_NE(sr, nullptr);
    const Vec2 at = test::Harness::CenterOf(sr->viewport.get());
    EXPECT_NEAR(sr->verticalNormalizedPosition(), 1.0f, 1e-4f) << "it starts at the top";
    h.engine().PointerWheel(at, {0, -3});  // three steps towards the player: down the text
    h.Step();
    const float afterDown = sr->verticalNormalizedPosition();
    EXPECT_LT(afterDown, 0.99f) << "the wheel scrolls the document down";
    h.engine().PointerWheel(at, {0, 1});
    h.Step();
    EXPECT_GT(sr->verticalNormalizedPosition(), afterDown) << "and back up";
    // Far more than the document needs, to show that the position stops at the end instead of
    // running past it.
    h.engine().PointerWheel(at, {0, 500});
    h.Step();
    EXPECT_NEAR(sr->verticalNormalizedPosition(), 1.0f, 1e-4f) << "no further than the top";

    // A yes/no dialog over the document: the wheel over it leaves the document alone.
    DialogSetting* ask = Open();
    int yes = 0, no = 0;
    ask->SetYesNoDialog(
        "確認", "よろしいですか？", [&] { ++yes; }, [&] { ++no; });
    Settle();
    // The wheel is turned at the same point, which the new dialog now covers, and it is turned
    // down: at the top an upward turn would change nothing even if it got through to the document.
    h.engine().PointerWheel(at, {0, -3});
    h.Step();
    EXPECT_NEAR(sr->verticalNormalizedPosition(), 1.0f, 1e-4f) << "the dialog on top takes the wheel";

    h.engine().Key("Escape");
    h.Step();
    EXPECT_EQ(no, 1) << "Escape answers \"no\" on the topmost dialog";
    EXPECT_EQ(yes, 0);
    EXPECT_EQ(closed, 0) << "one dialog a press";
    EXPECT_TRUE(ask->closing());
    // Pressed while the yes/no dialog is still in its closing animation. A closing dialog no
    // longer counts as the topmost, so this press goes to the document below it.
    h.engine().Key("Escape");
    h.Step();
    EXPECT_EQ(closed, 1) << "the next press closes the one below, while the first still closes";
    Settle();
    // By now both closing animations are over, and the list of open dialogs must be empty.
    EXPECT_TRUE(OpenDialogs(h.engine()).empty());
    EXPECT_EQ(tapsBelow, 0) << "nothing below was tapped";

    DialogSetting* name = Open();
    int named = 0;
    name->SetCloseNameInput("おしらせ", "あなたの名前を入力してください！", [&] { ++named; });
    Settle();
    // Escape here could throw away a half-typed name or accept an empty one, so the dialog must
    // neither run its callback nor begin to close.
    h.engine().Key("Escape");
    h.Step(2);
    EXPECT_EQ(named, 0) << "a name entry is not answered by Escape";
    EXPECT_FALSE(name->closing());
}

// The wait for the server has no button: Escape leaves it (and the question under it) alone until
// the wait ends, and then answers the question.
TEST_F(DialogTest, EscapeWaitsOutTheServerWait) {
    DialogSetting* ask = Open();
    int no = 0;
    ask->SetYesNoDialog("確認", "よろしいですか？", {}, [&] { ++no; });
    Settle();
    GameObject* loading = Game().Instantiate("Common/Dialog/ServerLoading");
    ASSERT_NE(loading, nullptr);
    // Gives the overlay some frames to settle in before the key is pressed.
    h.Step(2);
    h.engine().Key("Escape");
    h.Step(2);
    EXPECT_EQ(no, 0) << "the question under the wait is not answered";
    // The callback count alone would miss a dialog that closes without answering, so the closing
    // state is checked as well.
    EXPECT_FALSE(ask->closing());
    Destroy(loading);
    h.Step();
    // A new press is made after the overlay has really gone, and this one must reach the question
    // and count as "no".
    h.engine().Key("Escape");
    h.Step();
    EXPECT_EQ(no, 1);
}

}  // namespace
