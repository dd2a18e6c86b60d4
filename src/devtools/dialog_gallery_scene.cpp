/*
 * Shows sample dialogs, heroine figures and the daily window one page at a time, turned by a
 * button or a timer. A page is a label and a function that builds objects and adds them to the
 * list it is given; ShowPage destroys what that list holds before it runs the next function. The
 * pages belong to the running engine, so AddPage can extend them from other code. The scene's
 * builder creates the stage and the label that the pages and ShowPage draw on.
 */
#include "devtools/dialog_gallery_scene.h"

#include <functional>

#include "heroine/heroine_figure.h"
#include "missions/daily_control.h"
#include "platform/log.h"
#include "platform/resources.h"
#include "ui/dialog_setting.h"
#include "ui/ui_factory.h"

using platform::GameObject;
using platform::Ref;

namespace {

// Gives null when the template cannot be made or carries no DialogSetting, so the pages test the
// result before they fill the dialog in.
DialogSetting* OpenDialog(std::vector<Ref<GameObject>>& shown,
                          const char* path = "Common/Dialog/BasicDialog") {
    GameObject* o = platform::Game().Instantiate(path);
    if (o == nullptr) return nullptr;
    // Listed before the component is looked up, so that Clear also removes an object without a
    // DialogSetting.
    shown.emplace_back(o);
    auto* d = o->GetComponent<DialogSetting>();
    if (d != nullptr) d->SetInitialize(SoundManager::Find());
    return d;
}

platform::Sprite Picture(const char* path) {
    return platform::Resources::LoadSprite(path);
}

using Shown = std::vector<Ref<GameObject>>;

struct Page {
    std::string label;
    DialogGallery::PageAction show;
};

// `scale` sizes the box the figure is laid out in: 0.62 gives 186 x 322.4 units. The figure hangs
// on the gallery's stage, which must be set by then.
GameObject* Figure(DialogGallery& g, std::vector<Ref<GameObject>>& shown, int chara, platform::Vec2 pos,
                   float scale) {
    GameObject* f = MakeHeroineFigure(g.stage.get(), chara, ui::Centered(pos, {300 * scale, 520 * scale}));
    shown.emplace_back(f);
    return f;
}

// The button actions passed here are empty, so a page shows how a dialog looks without starting a
// purchase, an upload or a story.
std::vector<Page> BuiltInPages() {
    return {
        {"はい・いいえ",
         [](DialogGallery&, Shown& shown) {
             if (auto* d = OpenDialog(shown))
                 d->SetYesNoDialog("おしらせ", "プロローグを閲覧しますか？", [] {}, {});
         }},
        {"はい・いいえ（画像）",
         [](DialogGallery&, Shown& shown) {
             if (auto* d = OpenDialog(shown))
                 d->SetYesNoDialog(
                     "おしらせ", "チケットを1枚使ってブースターを購入しますか？", [] {}, {},
                     Picture("Art/UI/Icon_Ticket"));
         }},
        {"閉じる",
         [](DialogGallery&, Shown& shown) {
             if (auto* d = OpenDialog(shown))
                 d->SetCloseDialog("接続エラー", "サーバーに接続できませんでした...", {});
         }},
        {"閉じる（画像と説明）",
         [](DialogGallery&, Shown& shown) {
             if (auto* d = OpenDialog(shown))
                 d->SetCloseDialog("おしらせ",
                                   "ようこそ！ 初回プレイ記念として、チケットを10枚贈呈しました！", {},
                                   Picture("Art/UI/Icon_Ticket"), 0);
         }},
        {"閉じる（能力）",
         [](DialogGallery&, Shown& shown) {
             if (auto* d = OpenDialog(shown))
                 d->SetCloseDialog("はなまるスター",
                                   "パズル開始時のスコアが上がります。\n装備中のアイコンは1つだけです。", {},
                                   Picture("Art/Icons/Icon_21"), 1);
         }},
        {"スクロール（クレジット）",
         [](DialogGallery&, Shown& shown) { OpenDialog(shown, "Common/Dialog/CreditDialog"); }},
        {"スクロール（最後まで）",
         [](DialogGallery&, Shown& shown) {
             // Position 0 is the bottom of the scrolled text, so this page opens on its last
             // lines.
             if (auto* d = OpenDialog(shown, "Common/Dialog/CreditDialog"))
                 if (auto* sr = d->ScrollWindowObject->GetComponent<platform::ScrollRect>())
                     sr->SetVerticalNormalizedPosition(0);
         }},
        {"名前入力",
         [](DialogGallery&, Shown& shown) {
             if (auto* d = OpenDialog(shown)) {
                 d->SetCloseNameInput("おしらせ", "あなたの名前を入力してください！", {});
                 if (d->nameInputField) d->nameInputField->SetText("るぴな");
             }
         }},
        {"ダイアログを重ねる",
         [](DialogGallery&, Shown& shown) {
             if (auto* d = OpenDialog(shown))
                 d->SetYesNoDialog("おしらせ",
                                   "この記録をランキングに反映します ※今日既に反映した記録は上書きされます",
                                   [] {}, {});
             if (auto* d = OpenDialog(shown)) {
                 // Both dialogs come from the same template; one step more in the sorting order
                 // puts the second on top.
                 d->canvas->sortingOrder += 1;
                 d->SetCloseDialog("おしらせ", "ランキングの反映に成功しました！", {});
                 if (d->window) d->window->rect.anchoredPosition = {0, -40};
             }
         }},
        {"通信中",
         [](DialogGallery&, Shown& shown) {
             if (auto* d = OpenDialog(shown)) d->SetCloseDialog("おしらせ", "ランキングを取得しています", {});
             if (GameObject* o = platform::Game().Instantiate("Common/Dialog/ServerLoading"))
                 shown.emplace_back(o);
         }},
        {"ヒロイン（えらんだ子が前）",
         [](DialogGallery& g, Shown& shown) {
             // The middle figure is larger, keeps its colours and gets its own sorting layer,
             // while the two beside it are tinted grey.
             GameObject* a = Figure(g, shown, 1, {-95, -40}, 0.78f);
             GameObject* c = Figure(g, shown, 3, {95, -40}, 0.78f);
             GameObject* b = Figure(g, shown, 2, {0, -20}, 0.86f);
             const platform::Color grey(0.8f, 0.8f, 0.8f, 1);
             a->GetComponent<HeroineFigure>()->SetTint(grey);
             c->GetComponent<HeroineFigure>()->SetTint(grey);
             b->GetComponent<HeroineFigure>()->SetSortingLayer("Charactor");
         }},
        {"ヒロイン（表情・口・ポーズ）",
         [](DialogGallery& g, Shown& shown) {
             // Row i belongs to heroine i + 1: the first row gives heroine 1 pose 8, face 2 and
             // mouth 4. The three stand at x = -120, 0 and 120.
             const int settings[3][3] = {{8, 2, 4}, {5, 6, 3}, {10, 7, 1}};  // pose, face, mouth
             for (int i = 0; i < 3; ++i) {
                 GameObject* f =
                     Figure(g, shown, i + 1, {-120.0f + 120.0f * static_cast<float>(i), -40}, 0.62f);
                 // The Animator sits on the figure's first child, not on the figure, so this
                 // relies on the child order MakeHeroineFigure gives.
                 auto* params = f->GetChild(0)->GetComponent<platform::Animator>();
                 params->SetInteger("PoseId", settings[i][0]);
                 params->SetInteger("FaceId", settings[i][1]);
                 params->SetInteger("MouthId", settings[i][2]);
             }
         }},
        {"リアクション",
         [](DialogGallery& g, Shown& shown) {
             const char* reactions[3] = {"Joy", "Surprise", "Sad"};
             for (int i = 0; i < 3; ++i) {
                 GameObject* f =
                     Figure(g, shown, i + 1, {-120.0f + 120.0f * static_cast<float>(i), -40}, 0.62f);
                 f->GetComponent<HeroineFigure>()->PlayReaction(reactions[i]);
             }
         }},
        {"デイリーミッション",
         [](DialogGallery& g, Shown& shown) {
             GameObject* w = MakeDailyWindow(g.stage.get());
             shown.emplace_back(w);
             auto* dc = w->GetComponent<DailyControl>();
             // Turned off before the window is opened, so that the page shows the fixed samples
             // below and not the player's saved missions.
             dc->showSavedOnStart = false;
             dc->OnTapDispDailyWindow();
             dc->SetMission(0, {3, 12, 30, 0});
             dc->SetMission(1, {21, 4, 3, 0});
             dc->SetMission(2, {16, 20000, 20000, 1});
         }},
    };
}

// The pages of one running game: the built-in ones and those the screens above added (a service
// of its engine).
struct GalleryPages {
    // The list starts out filled, so added pages come after the built-in ones.
    std::vector<Page> pages = BuiltInPages();
};

std::vector<Page>& Pages() {
    return platform::Game().Service<GalleryPages>().pages;
}

}  // namespace

// A label is the page's key: adding one that exists changes nothing, so a repeated registration is
// harmless and the first page with that label stays.
void DialogGallery::AddPage(const std::string& label, PageAction show) {
    for (const Page& p : Pages())
        if (p.label == label) return;
    Pages().push_back({label, std::move(show)});
}

int DialogGallery::pageCount() const {
    return static_cast<int>(Pages().size());
}

// A dialog may have been closed by its own button already; its Ref is then empty and is skipped.
void DialogGallery::Clear() {
    for (auto& o : shown_)
        if (o) platform::Destroy(o.get());
    shown_.clear();
}

void DialogGallery::ShowPage(int p) {
    Clear();
    const int n = pageCount();
    // Wraps in both directions, as % keeps the sign in C++: with 14 pages, 14 becomes 0, and -1
    // becomes (-1 + 14) % 14 = 13. Pages are never removed, so n is not zero.
    page_ = ((p % n) + n) % n;
    // Restarted on a turn by hand too, so that each page gets its full time.
    elapsed_ = 0;
    const Page& page = Pages()[static_cast<size_t>(page_)];
    if (platform::Text* t = pageLabel.get())
        t->text = std::to_string(page_ + 1) + " / " + std::to_string(n) + "  " + page.label;
    // `page` refers into the page list, so a page function must not call AddPage: growing the list
    // may move the function while it runs.
    page.show(*this, shown_);
}

void DialogGallery::Start() {
    // Dialogs made without a parent go to the active scene: this one.
    platform::Game().SetActiveScene(gameObject()->scene());
    ShowPage(0);
}

void DialogGallery::Update() {
    // Without this test, a time of zero or less would turn the page on every frame.
    if (!autoAdvance || pageSeconds <= 0) return;
    // Unscaled time keeps the pages turning while the game's time scale is zero.
    elapsed_ += platform::Time().unscaledDeltaTime;
    // The small margin absorbs rounding: sixty steps of 1/60 may add up to just under 1, which
    // would hold a one-second page for an extra frame.
    if (elapsed_ + 1e-4f >= pageSeconds) NextPage();
}

// Stores the builder under the scene's name. The bar has a canvas of its own at order 950, so it
// stays above content with a lower order and can still be pressed.
void RegisterDialogGalleryScene(platform::Engine& engine) {
    engine.RegisterScene("DialogGallery", [](platform::Scene&) {
        GameObject* canvas = ui::MakeCanvas("GalleryCanvas", 0);
        ui::MakeImage("Back", canvas, "Art/Backgrounds/Home", platform::Color::White(), ui::Stretch());
        GameObject* stage = ui::MakeObject("Stage", canvas, ui::Stretch());
        GameObject* top = ui::MakeCanvas("GalleryTop", 950);
        GameObject* bar = ui::MakeImage("Bar", top, "", platform::Color(0.17f, 0.23f, 0.4f, 0.7f),
                                        ui::Anchored({0.5f, 1}, {0, 0}, {360, 34}));
        GameObject* label =
            ui::MakeText("Page", bar, "", 15, platform::Color::White(),
                         ui::Anchored({0, 0.5f}, {10, 0}, {260, 30}), platform::TextAnchor::MiddleLeft);
        auto* gallery = canvas->AddComponent<DialogGallery>();
        // The button holds a Ref and not a plain pointer, so a press after the gallery is gone
        // does nothing.
        ui::MakeButton(
            "Next", bar, "Art/UI/ButtonNeutral", "次へ", ui::Anchored({1, 0.5f}, {-4, 0}, {72, 28}),
            [g = Ref<DialogGallery>(gallery)] {
                if (g) g->NextPage();
            },
            14, platform::Color::Hex(0x2B3A67));
        gallery->stage = stage;
        gallery->pageLabel = label->GetComponent<platform::Text>();
    });
}
