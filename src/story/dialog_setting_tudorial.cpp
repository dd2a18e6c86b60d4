/*
 * Builds the how-to-play dialog from a table of pages and runs it: a scrolled list of contents,
 * one hidden object per page, and four buttons that start tutorial stories. The builder lays
 * everything out once, records the height of the list and of each page, and wires the buttons to
 * DialogSettingTudorial. Opening a page hides the list, resizes the scrolled content to the page
 * and remembers the scroll position, which the return button restores. The tutorial buttons lead
 * out through the scene manager, with the chosen story kept in the current PlaySession. Closing
 * plays an animation whose end destroys the dialog.
 */
#include "story/dialog_setting_tudorial.h"

#include <algorithm>
#include <string>
#include <vector>

#include "flow/play_session.h"
#include "flow/scene_change_manager.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/resources.h"
#include "sound/sound_manager.h"
#include "tables/const.h"
#include "ui/dialog_setting.h"
#include "ui/ui_factory.h"

using platform::Color;
using platform::GameObject;
using platform::Ref;

namespace {

constexpr Color kNavy = Color::Hex(0x2B3A67);
constexpr Color kPinkLine = Color::Hex(0xC9456F);
constexpr Color kBlueLine = Color::Hex(0x2A6FB8);
constexpr Color kDeepPink = Color::Hex(0xE5577F);

constexpr const char* kTitle = "あそびかた";
constexpr const char* kStoryScene = "Adventure";
/// The width the texts are laid out for (the narrowest window's content area).
constexpr float kTextWidth = 236;
// Size and spacing serve both the height estimate in TextHeight and the drawn text in BuildPage.
// If the two used different values, paragraphs would overlap or drift apart.
constexpr float kTextSize = 15;
constexpr float kLineSpacing = 1.2f;

/// One block of a page: a row of pictures, or a paragraph.
struct Block {
    std::vector<std::string> pictures;  // art paths; "→" draws an arrow
    // Drawn below the pictures when a block has both; an empty part takes no space.
    std::string text;
};

// Pages() fills this by position, so reordering the fields would put the texts in the wrong
// places.
struct Page {
    std::string name;   // object name
    std::string title;  // the contents entry and the page's heading
    std::string icon;   // picture of the contents entry
    std::vector<Block> blocks;
};

// Built on the first call and shared afterwards. The table's order is the order of the contents.
// Numbers in the texts, such as the 60 seconds of a play, are plain words that follow no constant,
// so a change of the rules has to be made here by hand. Neighbouring string literals join into one
// paragraph without a line break.
const std::vector<Page>& Pages() {
    static const std::vector<Page> pages = {
        {"PageChain",
         "ピースをつなげて消そう",
         "Art/Puzzle/Flower_Red",
         {{{"Art/Puzzle/Flower_Blue", "→", "Art/Puzzle/Flower_Red", "→", "Art/Puzzle/Heart_Red"}, ""},
          {{},
           "指でなぞって、となり合うピースをつなげます（ななめもOK）。ひとつ前のピースと「形」か「色」が同じ"
           "なら"
           "つなげられます。"},
          {{}, "指をはなすと、2個以上つながったピースが消えて得点になります。1個だけのときは消えません。"},
          {{"Art/Puzzle/Wildcard_Free"}, "虹色のワイルドカードは、どのピースともつながります。"},
          {{"Art/Puzzle/TimerFrame"}, "1回のプレイは60秒。時間内にできるだけ高いスコアをめざしましょう！"}}},
        {"PageCombo",
         "形ボーナスとコンボ",
         "Art/Puzzle/ComboBack",
         {{{"Art/Puzzle/Heart_Blue", "→", "Art/Puzzle/Heart_Green", "→", "Art/Puzzle/Heart_Red"}, ""},
          {{},
           "同じ形で色がちがうピースをつなぐと「形ボーナス」。コンボ数がふえて、得点が大きく上がります。"},
          {{"Art/Puzzle/ComboBack"},
           "コンボ数は「つないだ数−1＋形ボーナス」。長くつなぐほど、ひとつあたりの得点も上がります。"},
          {{}, "色でつなぐか、形でつなぐか。盤面をよく見て、長い道を探しましょう。"}}},
        {"PageBomb",
         "ハートゲージとボム",
         "Art/Puzzle/Bom",
         {{{"Art/Puzzle/GaugeHeartFill", "→", "Art/Puzzle/Bom"}, ""},
          {{}, "ピースを消すと、右上のハートゲージがたまります。いっぱいになると盤面にボムがあらわれます。"},
          {{},
           "ボムにさわると、まわりのピースをまとめて消します。ゲージは消すたびにたまるので、どんどんつなげま"
           "しょう。"}}},
        {"PageBlocker",
         "お邪魔ピース",
         "Art/Puzzle/Blocker",
         {{{"Art/Puzzle/Blocker", "Art/Puzzle/Blocker"}, ""},
          {{},
           "10秒ごとに、お邪魔ピースがあらわれます。お邪魔ピースはつなげられず、ボムの爆発でしか消せません"
           "。"},
          {{}, "ボムでお邪魔ピースを巻きこむと、ボーナス得点がもらえます。"},
          {{"Art/UI/Booster_NoBlocker"},
           "ブースター「おじゃまなし」を使えば、お邪魔ピースは出てきません。"}}},
        {"PageHappening",
         "ハプニング",
         "Art/Puzzle/HappeningMarker",
         {{{"Art/Puzzle/HappeningMarker", "Art/Puzzle/Status_ScoreUp", "Art/Puzzle/Status_ComboUp",
            "Art/Puzzle/Status_ScoreDown", "Art/Puzzle/Status_Time"},
           ""},
          {{}, "タイマーの上の印まで時間が進むと、ハプニングが起こります（1回のプレイで最大3回）。"},
          {{},
           "得点やコンボが上がったり下がったり、時間がふえたり、ピースが入れかわったり。画面のまん中に何が起"
           "きたか"
           "表示されます。"},
          {{"Art/Puzzle/Status_Ticket"}, "チケットが見つかることもあります。"}}},
        {"PageIcon",
         "アイコン",
         "Art/Icons/Icon_17",
         {{{"Art/Icons/Icon_1", "Art/Icons/Icon_17", "Art/Icons/Icon_53"}, ""},
          {{},
           "アイコンをひとつ装備すると、プレイ中にボーナスがつきます。あるピースの得点アップ、プレイ時間の延"
           "長など、"
           "アイコンごとに効果がちがいます。"},
          {{"Art/UI/Icon_Ticket"}, "アイコンはチケットで引けます。スコア報酬でもらえるものもあります。"}}},
        {"PageHeart",
         "ハートとチケット",
         "Art/UI/Icon_Heart",
         {{{"Art/UI/Icon_Heart", "Art/UI/Icon_Ticket", "Art/UI/Booster_Time"}, ""},
          {{},
           "プレイにはハートを1つ使います（チケット3枚でも遊べます）。ハートは6分ごとに1つ回復し、最大5つまで"
           "たまります。"},
          {{},
           "チケットはプレイの前のブースター（1つ1枚）やアイコンに使えます。デイリーミッションや報酬で集めま"
           "しょう。"}}},
    };
    return pages;
}

// Label n - 1 belongs to tutorial n, so this order must match the cases in the button listener.
const char* const kTutorialLabels[4] = {"1. つなげて消そう", "2. 形ボーナスとコンボ", "3. ボムとお邪魔ピース",
                                        "4. ハプニングとアイコン"};

float TextHeight(const std::string& text) {
    const int lines = EstimateTextLines(text, kTextSize, kTextWidth);
    return static_cast<float>(lines) * kTextSize * kLineSpacing * 1.18f + 6;
}

/// A child at the top of `parent`, `y` below its top edge, stretched across it.
GameObject* Row(const std::string& name, GameObject* parent, float y, float height, float inset = 0) {
    GameObject* o = ui::MakeObject(name, parent, {});
    o->rect.anchorMin = {0, 1};
    o->rect.anchorMax = {1, 1};
    o->rect.pivot = {0.5f, 1};
    // Callers count y downwards from the top, while the rect counts upwards, hence the minus sign.
    o->rect.anchoredPosition = {0, -y};
    // The anchors span the parent's width, so this is a difference and not a width: an inset of 12
    // gives -24, which is 12 off each side.
    o->rect.sizeDelta = {-2 * inset, height};
    return o;
}

// A page: its heading and its blocks, laid out from the top; returns its height.
float BuildPage(GameObject* page, const Page& p) {
    // The running distance from the page's top. The heading takes 44 plus a gap of 10, so the
    // first block starts at 60.
    float y = 6;
    GameObject* head = Row("Heading", page, y, 44, 8);
    ui::MakeImage("Ribbon", head, "Art/UI/TitleRibbon", Color::White(), ui::Stretch());
    auto* title = ui::MakeText("Text", head, p.title, 17, Color::White(), ui::Stretch(6))
                      ->GetComponent<platform::Text>();
    title->bold = true;
    title->outlineColor = kPinkLine;
    title->outlineWidth = 1.5f;
    title->wrap = false;
    y += 54;
    int index = 0;
    for (const Block& b : p.blocks) {
        // Counts blocks, not objects, so "Pictures2" and "Text2" come from the same block.
        const std::string n = std::to_string(index++);
        if (!b.pictures.empty()) {
            // The timer frame standing alone is a special case: it is stretched to a bar of 170 by
            // 20 instead of keeping its shape in a square.
            const bool wide = b.pictures.size() == 1 && b.pictures[0] == "Art/Puzzle/TimerFrame";
            const float h = 72;
            GameObject* strip = Row("Pictures" + n, page, y, h, 12);
            ui::MakeImage("Frame", strip, "Art/UI/Panel", Color::White(), ui::Stretch());
            // Arrows count too: three pictures with two arrows make five entries and get size 40,
            // while three pictures alone get 50.
            const float size = b.pictures.size() > 4 ? 40 : 50;
            const float gap = 6;
            auto widthOf = [&](const std::string& pic) { return pic == "→" ? 20 : wide ? 170 : size; };
            float total = 0;
            for (const std::string& pic : b.pictures) total += widthOf(pic) + gap;
            // `total` holds one gap more than lies between the pictures, so half a gap is added
            // back to centre the row. Three pictures of 40 and two arrows of 20 give 190: x starts
            // at -92 and the last picture ends at 92.
            float x = -total / 2 + gap / 2;
            for (const std::string& pic : b.pictures) {
                const float w = widthOf(pic);
                if (pic == "→") {
                    ui::MakeImage("Arrow", strip, "Art/UI/Icon_ArrowRight", kDeepPink,
                                  ui::Centered({x + w / 2, 0}, {20, 20}));
                } else {
                    const float hh = wide ? 20 : size;
                    GameObject* im = ui::MakeImage("Picture", strip, pic, Color::White(),
                                                   ui::Centered({x + w / 2, 0}, {w, hh}));
                    im->GetComponent<platform::Image>()->preserveAspect = !wide;
                    im->GetComponent<platform::Image>()->raycastTarget = false;
                }
                x += w + gap;
            }
            // Advanced per part and not per block, so a text in the same block starts below its
            // pictures.
            y += h + 8;
        }
        if (!b.text.empty()) {
            const float h = TextHeight(b.text);
            GameObject* para = Row("Text" + n, page, y, h, 12);
            auto* t = ui::MakeText("Text", para, b.text, kTextSize, kNavy, ui::Stretch(),
                                   platform::TextAnchor::UpperLeft)
                          ->GetComponent<platform::Text>();
            t->lineSpacing = kLineSpacing;
            y += h + 8;
        }
    }
    // Goes into pageHeights and becomes the height of the scrolled content while the page is open;
    // too small a value would put the page's end out of reach.
    return y + 10;
}

// Works from the outside in: frame and scroll area first, then the component, then the list and
// pages, and the buttons at the foot last. The component has to exist before the buttons, whose
// listeners hold a reference to it.
void BuildTutorialDialog(GameObject& root) {
    const DialogFrame frame = MakeDialogFrame(root, {0, 0}, {0, 590});
    platform::Canvas* canvas = frame.canvas;
    GameObject* win = frame.window;
    // The window spans the screen's width, less a margin.
    win->rect.anchorMin = {0, 0.5f};
    win->rect.anchorMax = {1, 0.5f};
    // Measured against the screen's width: 6 is left free on each side.
    win->rect.sizeDelta = {-12, 590};
    platform::Text* title = MakeDialogTitle(win, kTitle, 240);
    title->wrap = false;

    // The scrolled area: a clipped viewport whose content holds the contents and the pages.
    GameObject* scroll = ui::MakeImage("ContentsScroll", win, "Art/UI/Panel", Color::White(), {});
    scroll->rect.anchorMin = {0, 0};
    scroll->rect.anchorMax = {1, 1};
    // Keeps 62 at the top for the title and 84 at the bottom for the two buttons. The height loss
    // of 146 would be shared evenly, 73 each, so the next line moves the area up by 11 to get 62
    // and 84. In a window of 590 this leaves 444.
    scroll->rect.sizeDelta = {-28, -62 - 84};
    scroll->rect.anchoredPosition = {0, (84 - 62) / 2.0f};
    // Lets the panel itself take the pointer, so a drag can also start between the buttons.
    scroll->GetComponent<platform::Image>()->raycastTarget = true;
    GameObject* viewport = ui::MakeObject("Viewport", scroll, ui::Stretch(4));
    viewport->AddComponent<platform::RectMask2D>();
    // The height of 100 is provisional; the real one is set once the list is laid out.
    GameObject* content = Row("Content", viewport, 0, 100);
    auto* scrollRect = scroll->AddComponent<platform::ScrollRect>();
    scrollRect->content = content;
    scrollRect->viewport = viewport;

    auto* tut = root.AddComponent<DialogSettingTudorial>();
    tut->canvas = canvas;
    tut->window = win;
    tut->animator = AddDialogAnimations(root);
    tut->contentsView = content;
    Ref<DialogSettingTudorial> self(tut);

    // The table of contents.
    GameObject* contents = Row("TableContents", content, 0, 100);
    float y = 8;
    // Captures y by reference and moves it on by 36, the heading's 30 and a gap of 6, so calls
    // must come in the order of the layout.
    auto heading = [&](const std::string& name, const std::string& text) {
        GameObject* h = Row(name, contents, y, 30, 12);
        auto* t = ui::MakeText("Text", h, text, 16, kNavy, ui::Stretch(), platform::TextAnchor::MiddleLeft)
                      ->GetComponent<platform::Text>();
        t->bold = true;
        y += 36;
    };
    heading("ContentsHeading", "もくじ");
    const std::vector<Page>& pages = Pages();
    for (size_t i = 0; i < pages.size(); ++i) {
        const Page& p = pages[i];
        GameObject* page = Row(p.name, content, 0, 100);
        // pageHeights and pages grow in step, one entry each per turn. OnTapContentsButton finds a
        // page's height by the shared index, so neither may be filled without the other.
        tut->pageHeights.push_back(BuildPage(page, p));
        page->SetActive(false);
        tut->pages.emplace_back(page);

        GameObject* entry = Row("Entry" + std::to_string(i + 1), contents, y, 52, 10);
        GameObject* button =
            ui::MakeButton("Button", entry, "Art/UI/ButtonNeutral", p.title, ui::Stretch(), {}, 16, kNavy);
        if (GameObject* label = button->FindChild("Text")) {
            // Shifts the label to the right to clear the icon at the left edge.
            label->rect.anchoredPosition = {18, 0};
            label->GetComponent<platform::Text>()->bold = true;
        }
        GameObject* icon =
            ui::MakeImage("Icon", button, p.icon, Color::White(), ui::Anchored({0, 0.5f}, {14, 0}, {34, 34}));
        icon->GetComponent<platform::Image>()->preserveAspect = true;
        icon->GetComponent<platform::Image>()->raycastTarget = false;
        // Every entry's listener keeps a reference to its own page, so tapping needs no lookup by
        // name or number.
        Ref<GameObject> pageRef(page);
        button->GetComponent<platform::Button>()->AddListener([self, pageRef] {
            if (self && pageRef) self->OnTapContentsButton(pageRef.get());
        });
        y += 58;
    }
    y += 6;
    heading("StoryHeading", "ストーリーでおぼえる");
    for (int n = 1; n <= 4; ++n) {
        GameObject* entry = Row("Tutorial" + std::to_string(n), contents, y, 52, 10);
        GameObject* button = ui::MakeButton("Button", entry, "Art/UI/ButtonPink", kTutorialLabels[n - 1],
                                            ui::Stretch(), {}, 16);
        RimLabel(button, kPinkLine);
        // `n` is captured by value; by reference it would be gone when the button is tapped.
        button->GetComponent<platform::Button>()->AddListener([self, n] {
            if (!self) return;
            switch (n) {
                case 1:
                    self->OnTapTutorial1Button();
                    break;
                case 2:
                    self->OnTapTutorial2Button();
                    break;
                case 3:
                    self->OnTapTutorial3Button();
                    break;
                default:
                    self->OnTapTutorial4Button();
                    break;
            }
        });
        y += 58;
    }
    // With seven pages this is 8 + 36 + 7 * 58 + 6 + 36 + 4 * 58 + 8 = 732. That is more than the
    // 444 of the scroll area, so the list scrolls. A new page in the table adds 58 by itself.
    tut->contentsHeight = y + 8;
    contents->rect.sizeDelta.y = tut->contentsHeight;
    content->rect.sizeDelta.y = tut->contentsHeight;
    tut->tableContents = contents;

    // Return and close.
    GameObject* ret = ui::MakeButton("ReturnButton", win, "Art/UI/ButtonBlue", "もどる",
                                     ui::Anchored({0, 0}, {14, 22}, {116, 52}), {}, 19);
    RimLabel(ret, kBlueLine);
    tut->returnButton = ret->GetComponent<platform::Button>();
    OnTap(ret, self, &DialogSettingTudorial::OnTapReturnButton);
    GameObject* close = ui::MakeButton("CloseButton", win, "Art/UI/ButtonPink", "閉じる",
                                       ui::Anchored({1, 0}, {-14, 22}, {116, 52}), {}, 19);
    RimLabel(close, kPinkLine);
    OnTap(close, self, &DialogSettingTudorial::OnTapCloseButton);
    // The dialog opens on the list, where there is nothing to return from.
    tut->returnButton->interactable = false;
}

}  // namespace

// `manager` may be null, in which case PlaySe looks for a sound manager itself. The scene manager
// is also only looked up early: PlayTutorial tries again if none was found here.
void DialogSettingTudorial::SetInitialize(SoundManager* manager) {
    soundManager = manager;
    managerScript = platform::FindObjectOfType<SceneChangeManager>();
    if (returnButton) returnButton->interactable = false;
}

// Prefers the manager that was handed in over the one found by search; with neither, it stays
// silent.
void DialogSettingTudorial::PlaySe(const char* name) {
    if (SoundManager* s = soundManager ? soundManager.get() : SoundManager::Find()) s->PlaySeByName(name);
}

// Changes the height alone. The width is tied to the viewport by the anchors and must not be
// touched.
void DialogSettingTudorial::SetContentHeight(float height) {
    if (contentsView) contentsView->rect.sizeDelta.y = height;
}

void DialogSettingTudorial::OnTapContentsButton(GameObject* content) {
    if (content == nullptr) return;
    PlaySe("page");
    content->SetActive(true);
    nowViewContents = content;
    if (tableContents) tableContents->SetActive(false);
    if (returnButton) returnButton->interactable = true;
    // Finds the height by comparing pointers. For an object that is not among the pages, the
    // height stays as it was.
    for (size_t i = 0; i < pages.size(); ++i)
        if (pages[i].get() == content && i < pageHeights.size()) SetContentHeight(pageHeights[i]);
    if (contentsView) {
        // Remembers how far the list was scrolled before jumping to the top of the page. The
        // position must be read before it is overwritten, or the return would always lead to the
        // top of the list.
        contentsViewVector = contentsView->rect.anchoredPosition;
        contentsView->rect.anchoredPosition = {contentsViewVector.x, 0};
    }
}

void DialogSettingTudorial::OnTapReturnButton() {
    // NOTE: the button is not interactable while the contents show; a call then changes nothing.
    if (!nowViewContents) return;
    PlaySe("page");
    nowViewContents->SetActive(false);
    // An empty reference means that the list is showing, which is what the check at the top relies
    // on.
    nowViewContents = nullptr;
    if (tableContents) tableContents->SetActive(true);
    if (returnButton) returnButton->interactable = false;
    // The list's height comes back before its scroll position, since a position far down the list
    // may lie beyond the end of a shorter page.
    SetContentHeight(contentsHeight);
    if (contentsView) contentsView->rect.anchoredPosition = contentsViewVector;
}

void DialogSettingTudorial::Awake() {
    if (platform::Animator* a = animator.get()) {
        Ref<DialogSettingTudorial> self(this);
        // Registered before "Open" starts. The callback reacts to "Close" alone, so the end of
        // "Open" leaves the dialog standing, and it checks its reference because the dialog may
        // already be gone.
        a->onStateEnd.push_back([self](const std::string& state) {
            if (state == "Close" && self) platform::Destroy(self->gameObject());
        });
        a->Play("Open");
    }
}

void DialogSettingTudorial::OnTapCloseButton() {
    // A second tap during the closing animation would play the sound and start "Close" again. The
    // flag is never reset, because the dialog is destroyed afterwards.
    if (closing_) return;
    closing_ = true;
    PlaySe(Const::SE_DIALOG_CLOSE);
    // Turns off the window's controls during the animation, so that no page or tutorial can be
    // opened from a closing dialog.
    if (GameObject* w = window.get())
        if (auto* g = w->GetComponent<platform::CanvasGroup>()) g->interactable = false;
    platform::Animator* a = animator.get();
    // Destruction normally waits for the end of "Close", which an absent or inactive animator
    // would not report. In that case the dialog is destroyed at once.
    if (a != nullptr && a->isActiveAndEnabled())
        a->Play("Close");
    else
        platform::Destroy(gameObject());
}

void DialogSettingTudorial::PlayTutorial(int n) {
    PlaySe(Const::SE_DIALOG_YES);
    PlaySession& session = PlaySession::Current();
    // Kept so that both ways of failing below can put the former choice back.
    const int before = session.SELECT_STORY_INDEX;
    // Tutorial stories are numbered from 1001: n = 2 selects 1002. The index is written before
    // ChangeScene, so it is already in place when the change begins.
    session.SELECT_STORY_INDEX = 1000 + n;
    // Covers a dialog for which SetInitialize was not called or found no manager.
    if (!managerScript) managerScript = platform::FindObjectOfType<SceneChangeManager>();
    if (!managerScript) {
        platform::Log("TutorialDialog: no scene manager");
        session.SELECT_STORY_INDEX = before;
        return;
    }
    // Set before ChangeScene is called, so that the request already finds the chosen transition.
    managerScript->feedOutChange = Const::SCENE_CHANGE::RADIAL180;
    // A story scene that cannot be opened changes nothing, the story chosen included.
    if (!managerScript->ChangeScene(kStoryScene)) session.SELECT_STORY_INDEX = before;
}

// Only stores the builder under this path, which is the key for opening the dialog.
// BuildTutorialDialog then fills the root object it is given.
void RegisterTutorialDialog(platform::Engine& engine) {
    engine.RegisterTemplate("Common/Dialog/TutorialDialog",
                            [](GameObject& root) { BuildTutorialDialog(root); });
}
