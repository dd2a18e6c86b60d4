#pragma once
// The dialog base: nearly every message of the game is one "Common/Dialog/BasicDialog" made on
// demand, given its sound manager with SetInitialize and then exactly one mode: yes/no, close
// (plain, picture with caption, ability panel), scrolling text, or name input. A button plays its
// sound, runs the caller's callback and then closes the dialog, so a callback may open the next
// dialog at once. Opening and closing are short animations in real time (0.22 s and 0.14 s); the
// dialog object is destroyed when the closing one ends, and takes no tap meanwhile. Several dialogs can be
// open; one created one drawing layer higher has its canvas's sorting order raised by 1 right after creation.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/animation.h"
#include "platform/engine.h"
#include "platform/object.h"
#include "platform/resources.h"
#include "platform/ui.h"
#include "protocol/wrapper.h"
#include "sound/sound_manager.h"
#include "ui/event_data.h"

class CharactorSelectManager;

/// Sorting orders of the shell's overlays: dialogs above the scenes, the waiting overlay above the
/// dialogs, both below the scene-change cover (1000).
namespace DialogLayer {
inline constexpr int DIALOG = 100;
inline constexpr int SERVER_LOADING = 900;
}  // namespace DialogLayer

class DialogSetting : public platform::Component {
  public:
    using Action = std::function<void()>;

    platform::Ref<platform::Text> titleText;
    platform::Ref<platform::Text> discriptionText;
    platform::Ref<platform::GameObject> yesNoButtonObject;
    platform::Ref<platform::GameObject> closeButtonObject;
    /// Picture of the picture-with-caption panel (its parent's parent); its first child is the caption.
    platform::Ref<platform::Image> iconImage;
    Action yesAction;
    Action noAction;
    Action closeAction;
    /// The resident sound manager, set by SetInitialize.
    platform::Ref<SoundManager> soundManager;
    platform::Ref<platform::GameObject> ScrollWindowObject;
    platform::Ref<platform::Text> ScrollText;
    /// Picture of the ability panel (its parent's parent), shown beside the plain text.
    platform::Ref<platform::Image> abilityIconImage;
    platform::TextAnchor scrollTextAnchor = platform::TextAnchor::MiddleLeft;
    /// Per event kind, the standing panel of the event mode (index = kind).
    std::vector<platform::Ref<platform::GameObject>> eventDialogObject;
    /// The name typed in the name input; its parent's parent is the name input panel.
    platform::Ref<platform::InputField> nameInputField;
    /// Reward button of the event mode; its parent is hidden until the event has ended.
    platform::Ref<platform::Button> getRewordButton;
    platform::Sprite ticketSprite;
    platform::Ref<CharactorSelectManager> charactorSelectManager;

    // The layout's own parts.
    platform::Ref<platform::Canvas> canvas;
    platform::Ref<platform::GameObject> window;
    platform::Ref<platform::Animator> animator;

    /// Keeps the resident sound manager for the buttons' sounds. The dialog's canvas is a screen
    /// overlay already, so there is no camera to attach.
    void SetInitialize(SoundManager* manager);

    /// Title, the yes/no pair and both callbacks. The message goes into the plain text, or, with a
    /// picture, becomes the caption of the picture panel and the plain text is hidden.
    void SetYesNoDialog(const std::string& title, const std::string& discription, Action YesSelectAction,
                        Action NoSelectAction = {}, const platform::Sprite& iconSprite = {});
    /// Title, the close button and its callback. With a picture and abilityFlag 0 the picture panel
    /// shows the message as its caption; with abilityFlag 1 the ability panel shows the picture and
    /// the message stays in the plain text.
    void SetCloseDialog(const std::string& title, const std::string& discription, Action CloseSelectAction,
                        const platform::Sprite& iconSprite = {}, int abilityFlag = 0);
    /// Title, the close button and its callback; the message scrolls in the scroll window, aligned
    /// by scrollTextAnchor. The picture is not shown.
    void SetCloseDialogScroll(const std::string& title, const std::string& discription,
                              Action CloseSelectAction, const platform::Sprite& iconSprite = {});
    /// Title, the close button and the name input; the callback reads nameInputField.
    void SetCloseNameInput(const std::string& title, const std::string& discription,
                           Action CloseSelectAction);

    /// The event mode: the event's name and its description scrolling, the standing panel of its
    /// kind, and, once it has ended, the reward button (`reword` runs when it is tapped; the
    /// dialog stays open). Kinds 1, 6, 7: the button works until the reward is collected; kinds 4
    /// and 5 only for the winner; kinds 2 and 3 have no reward.
    void SetEventCloseDialogScroll(const EventData& data, Action CloseSelectAction, Action reword = {});

    /// Button handlers: sound, callback (when set), then the dialog closes and is destroyed.
    void OnTapYesButton();
    void OnTapNoButton();
    void OnTapCloseButton();
    /// The event mode's reward button: runs the reward action; the dialog stays open.
    void OnTapRewordButton();

    /// The record a list reply is read into, and the reader (see wrapper.h).
    template <typename T>
    using Wrapper = json_list::Wrapper<T>;
    /// The rows of a JSON array reply; an empty list, and `ok` false, when it is not one.
    template <typename T>
    static std::vector<T> ListFromJson(std::string_view json, bool* ok = nullptr) {
        return json_list::ListFromJson<T>(json, ok);
    }

    /// True once a button was tapped: the dialog plays its closing animation and then goes.
    bool closing() const { return closing_; }

    void Awake() override;
    void Update() override;

  private:
    void SetTitle(const std::string& title);
    void ShowPicturePanel(const platform::Sprite& sprite, const std::string& caption);
    void ShowAbilityPanel(const platform::Sprite& sprite);
    /// Sizes the scroll content to the scroll text in a body that ends `bodyBottom` above the
    /// window's bottom, and scrolls it to its top.
    void FitScrollContent(float bodyBottom);
    void PlayButtonSound(const char* name);
    /// Runs `action` (a copy: it may set a new mode on this dialog) and starts closing.
    void Finish(const char* sound, const Action& action);
    void Close();

    /// Shrinks the window on screens narrower than it (its opening and closing too).
    void FitToScreen();
    bool closing_ = false;
    float fitScale_ = 1;
    Action rewordAction_;
};

/// The scale at which a dialog window `width` canvas units wide fits the screen with a small margin
/// on each side: 1 on the reference screen, less on narrower (taller) phones.
float DialogFitScale(const platform::Engine& engine, float width);
/// Shrinks a dialog's window (a child of the animator's object) on screens narrower than `width`
/// plus a margin, with its opening and closing scale; `fitScale` is the scale applied so far
/// (start at 1).
void FitDialogWindow(platform::GameObject* window, platform::Animator* animator, float width,
                     float& fitScale);

/// What every dialog's root holds: its own canvas sorted over the scenes, the shade "Back" that
/// takes every tap outside the window (the dialog is modal), and the "Window" whose CanvasGroup the
/// opening and closing fade.
struct DialogFrame {
    platform::Canvas* canvas = nullptr;
    platform::GameObject* back = nullptr;
    platform::GameObject* window = nullptr;
};

/// Lays out `root` as a dialog with a framed window ("Art/UI/DialogFrame") of `size`, its centre at
/// `offset` from the screen's.
DialogFrame MakeDialogFrame(platform::GameObject& root, platform::Vec2 offset, platform::Vec2 size);
/// Lays out `root` as a dialog whose window is the whole screen, under a cream cover that hides
/// the scene while the dialog is open (the lists of the home screen).
DialogFrame MakeScreenDialogFrame(platform::GameObject& root);
/// The bold white title on the window's pink band, `width` wide.
platform::Text* MakeDialogTitle(platform::GameObject* window, const std::string& text, float width);

/// Bold white label of a button with a rim in the button's line colour (they read better on the
/// light frames); `size` > 0 also sets its size.
void RimLabel(platform::GameObject* button, platform::Color rim, float size = 0);

/// Calls `method` of `self` when `button` is tapped, as long as the component lives.
template <class T>
void OnTap(platform::GameObject* button, platform::Ref<T> self, void (T::*method)()) {
    button->GetComponent<platform::Button>()->AddListener([self, method] {
        if (T* target = self.get()) (target->*method)();
    });
}

/// The opening and closing every dialog plays, on its root: its child "Window" grows in and fades
/// and its shade "Back" fades, in real time (states "Open" and "Close"). `windowScale` is the
/// window's resting scale (DialogFitScale on narrow screens).
platform::Animator* AddDialogAnimations(platform::GameObject& root, float windowScale = 1);

/// Lines a text of that size takes in a box `width` wide (an estimate from the character widths,
/// used to size the scrolled text's content).
int EstimateTextLines(std::string_view utf8, float fontSize, float width);

/// The open dialogs in drawing order, bottom first (closing ones too): the objects made from a
/// "Common/Dialog/" template that no other such object holds (the rows and buttons of a dialog's
/// lists are made from such templates too).
std::vector<platform::GameObject*> OpenDialogs(platform::Engine& engine);
/// True for a dialog that plays its closing and takes no more taps.
bool DialogClosing(const platform::GameObject* dialog);
/// The active descendant of that name (a dialog's "CloseButton"), or null.
platform::GameObject* ActiveDescendant(platform::GameObject* root, std::string_view name);
/// What Escape does to the rewarded video (its skip or close button, whichever shows) and the
/// dialogs below it: the topmost one that is not closing is left by its close button (else its
/// "no" button, else the play menu's continue button, else the lists' "もどる"), as a tap would:
/// not while a tap would not reach it (covered, or not interactable). True when a dialog took the
/// key: also one that asks for a name or has none of those buttons (the wait for the server),
/// which stays open (nothing below it is reached through it).
bool CloseTopmostDialog(platform::Engine& engine);

/// Registers "Common/Dialog/BasicDialog", "Common/Dialog/CreditDialog" and
/// "Common/Dialog/ServerLoading".
void RegisterDialogContent(platform::Engine& engine);
