/*
 * Uploads the saved record to the game server and fetches it back, using one window with two
 * modes. StartBackup sends first and opens the window only once the upload has succeeded, to show
 * the id and password. StartRestore opens the window first, and its load button passes the typed
 * values to Load, which fetches the record and makes it the live one. Both requests run behind a
 * loading overlay that either callback removes before it shows a result, and server failures are
 * told in a separate basic dialog. The callbacks hold Ref handles, since the objects they name may
 * be gone when a reply arrives.
 */
#include "online/dialog_backup.h"

#include "flow/scene_change_manager.h"
#include "online/server_client.h"
#include "online/server_connection.h"
#include "platform/animation.h"
#include "platform/log.h"
#include "protocol/server_records.h"
#include "record/save_data.h"
#include "ui/dialog_setting.h"
#include "ui/server_loading.h"
#include "ui/ui_factory.h"

using platform::Color;
using platform::GameObject;
using platform::Ref;

namespace {

constexpr const char* kTemplate = "Common/Dialog/BackupDialog";
constexpr const char* kLoading = "Common/Dialog/ServerLoading";
constexpr const char* kAfterRestore = "Logo";

constexpr const char* kSoundClose = "button13";
constexpr const char* kSoundLoad = "button16";

constexpr Color kNavy = Color::Hex(0x2B3A67);
constexpr Color kHint = Color::Hex(0x9C9CA8);
constexpr Color kPinkLine = Color::Hex(0xC9456F);
constexpr Color kBlueLine = Color::Hex(0x2A6FB8);

// Narrow enough for the narrowest phone (295 units wide) at full size.
constexpr float kWindowWidth = 276;
// The message ends at 66 + 58 = 124, the ID block spans 130 to 190 and the password block 196 to
// 256, which leaves the lowest 100 units for the button row. Moving a block or adding one means
// checking these sums again.
constexpr float kWindowHeight = 356;
constexpr float kSide = 18;
// 276 - 2 * 18 = 240 units for the fields and the button rows.
constexpr float kInner = kWindowWidth - 2 * kSide;

// `top` is a positive distance down from the window's upper edge to the element's own upper edge;
// it is negated because y grows upwards.
ui::Layout FromTop(float top, float height, float width = kInner) {
    return ui::Anchored({0.5f, 1}, {0, -top}, {width, height}, {0.5f, 1});
}

/// A labelled one-line field; returns the field.
platform::InputField* Field(GameObject* win, const std::string& name, const char* label, float top) {
    // The label takes 18 units and the frame starts 20 below `top`, so a whole block is 20 + 40 =
    // 60 units high.
    ui::MakeText(name + "Label", win, label, 14, kNavy, FromTop(top, 18), platform::TextAnchor::MiddleLeft)
        ->GetComponent<platform::Text>()
        ->bold = true;
    GameObject* frame =
        ui::MakeImage(name + "Frame", win, "Art/UI/InputField", Color::White(), FromTop(top + 20, 40));
    // This image is fully transparent: it draws nothing and serves as the surface that takes the
    // taps for the input field.
    GameObject* field = ui::MakeImage(name + "Field", frame, "", Color(1, 1, 1, 0), ui::Stretch());
    field->GetComponent<platform::Image>()->raycastTarget = true;
    GameObject* text =
        ui::MakeText("Text", field, "", 18, kNavy, ui::Stretch(12), platform::TextAnchor::MiddleLeft);
    text->GetComponent<platform::Text>()->wrap = false;
    GameObject* hint = ui::MakeText("Placeholder", field, std::string(label) + "を入力", 16, kHint,
                                    ui::Stretch(12), platform::TextAnchor::MiddleLeft);
    hint->GetComponent<platform::Text>()->wrap = false;
    auto* input = field->AddComponent<platform::InputField>();
    input->textComponent = text->GetComponent<platform::Text>();
    input->placeholder = hint->GetComponent<platform::Text>();
    // GenerateCredential makes strings of this same length, so a generated id or password fits in
    // full.
    input->characterLimit = ServerClient::USERID_LENGTH;
    ui::AddFocusMark(input, frame);
    return input;
}

// Builds both modes into one window. The two button rows lie in the same place and start hidden;
// SetCloseDialog or SetYesNoDialog later turns one of them on.
void BuildBackupDialog(GameObject& root) {
    const DialogFrame frame = MakeDialogFrame(root, {0, 8}, {kWindowWidth, kWindowHeight});
    GameObject* win = frame.window;
    // The same factor goes to AddDialogAnimations at the end, so the window's scale and its
    // animations are set up from one value.
    const float fit = DialogFitScale(root.engine(), kWindowWidth);
    win->rect.localScale = {fit, fit};
    platform::Text* title = MakeDialogTitle(win, "", kWindowWidth - 48);
    title->wrap = false;
    GameObject* disc = ui::MakeText("Discription", win, "", 15, kNavy, FromTop(66, 58));
    disc->GetComponent<platform::Text>()->lineSpacing = 1.15f;

    platform::InputField* id = Field(win, "Id", "ID", 130);
    platform::InputField* password = Field(win, "Password", "Password", 196);

    // The component is created before the buttons because their callbacks capture a handle to it.
    // Each callback tests that handle, so a tap that comes after the dialog is gone does nothing.
    auto* dialog = root.AddComponent<DialogBackup>();
    Ref<DialogBackup> self(dialog);

    // Backup mode: one close button. Restore mode: load and cancel.
    GameObject* save = ui::MakeObject("SaveBackup", win, ui::Anchored({0.5f, 0}, {0, 20}, {kInner, 52}));
    GameObject* close = ui::MakeButton("CloseButton", save, "Art/UI/ButtonPink", "閉じる",
                                       ui::Centered({0, 0}, {160, 52}), [self] {
                                           if (self) self->OnTapCloseButton();
                                       });
    RimLabel(close, kPinkLine);
    save->SetActive(false);
    GameObject* load = ui::MakeObject("LoadBackup", win, ui::Anchored({0.5f, 0}, {0, 20}, {kInner, 52}));
    // Two buttons with a gap of 8 share the row: (240 - 8) / 2 = 116 units each.
    const float half = (kInner - 8) / 2;
    GameObject* loadButton = ui::MakeButton("LoadButton", load, "Art/UI/ButtonPink", "読み込む",
                                            ui::Anchored({0, 0.5f}, {0, 0}, {half, 52}), [self] {
                                                if (self) self->OnTapLoadDialogButton();
                                            });
    GameObject* cancel = ui::MakeButton(
        "CloseButton", load, "Art/UI/ButtonBlue", "キャンセル", ui::Anchored({1, 0.5f}, {0, 0}, {half, 52}),
        [self] {
            if (self) self->OnTapCloseButton();
        },
        18);
    RimLabel(loadButton, kPinkLine);
    RimLabel(cancel, kBlueLine);
    load->SetActive(false);

    dialog->titleText = title;
    dialog->discriptionText = disc->GetComponent<platform::Text>();
    dialog->inputId = id;
    dialog->inputPassword = password;
    // This relies on ui::MakeButton naming its label child "Text".
    dialog->ButtonText = loadButton->FindChild("Text")->GetComponent<platform::Text>();
    dialog->saveBackup = save;
    dialog->loadBackup = load;
    dialog->canvas = frame.canvas;
    dialog->window = win;

    AddDialogAnimations(root, fit);
}

// Looked up anew for each request; null when the scene has no connection, which the callers report
// with NO_SERVER_TEXT.
ServerConnection* FindServer() {
    return platform::FindObjectOfType<ServerConnection>();
}

/// A basic close dialog at `sortingOrder`; `then` runs when it is closed.
void Notice(SoundManager* sound, int sortingOrder, const std::string& text, DialogSetting::Action then = {}) {
    GameObject* o = platform::Game().Instantiate("Common/Dialog/BasicDialog");
    DialogSetting* d = o != nullptr ? o->GetComponent<DialogSetting>() : nullptr;
    if (d == nullptr) {
        platform::Log("DialogBackup: no basic dialog for: " + text);
        // The follow-up runs even without a dialog; otherwise a successful restore would never go
        // on to "Logo".
        if (then) then();
        return;
    }
    d->SetInitialize(sound);
    if (d->canvas) d->canvas->sortingOrder = sortingOrder;
    d->SetCloseDialog(DialogBackup::NOTICE_TITLE, text, std::move(then));
}

// The returned window shows no buttons yet, so the caller must choose a mode or the player cannot
// close it. Null, with a log line, when the window could not be made.
DialogBackup* OpenBackupDialog(SoundManager* sound, int sortingOrder) {
    GameObject* o = platform::Game().Instantiate(kTemplate);
    DialogBackup* d = o != nullptr ? o->GetComponent<DialogBackup>() : nullptr;
    if (d == nullptr) {
        platform::Log("DialogBackup: no backup dialog");
        return nullptr;
    }
    d->SetInitialize(sound);
    if (d->canvas) d->canvas->sortingOrder = sortingOrder;
    return d;
}

/// The waiting overlay; the request is tied to it, so a scene change that takes it away also
/// drops the request's callbacks.
GameObject* ShowLoading() {
    return platform::Game().Instantiate(kLoading);
}

// Does nothing when the overlay was never made or has already gone with its scene.
void HideLoading(const Ref<GameObject>& loading) {
    if (GameObject* o = loading.get()) platform::Destroy(o);
}

platform::Component* OwnerOf(GameObject* loading) {
    if (loading == nullptr) return nullptr;
    return loading->GetComponent<ServerLoading>();
}

// Runs when the player closes the success message. The restored record is already live by then, so
// a scene change that cannot start is only logged.
void ReturnToLogo() {
    SceneChangeManager* change = platform::FindObjectOfType<SceneChangeManager>();
    if (change == nullptr || !change->ChangeScene(kAfterRestore))
        platform::Log("DialogBackup: the change to \"Logo\" after the restore could not start");
}

// Tells three failures apart: no connection, no matching backup, and a backup that does not read
// as a record. The current record is replaced only after the last of these checks.
void Load(const std::string& userId, const std::string& password, const Ref<SoundManager>& sound,
          int sortingOrder) {
    ServerConnection* server = FindServer();
    if (server == nullptr) {
        platform::Log("DialogBackup: no server connection on Manager");
        Notice(sound.get(), sortingOrder, DialogBackup::NO_SERVER_TEXT);
        return;
    }
    Ref<GameObject> loading(ShowLoading());
    server->GetSaveData(
        userId, password,
        [loading, sound, sortingOrder, userId, password](const std::string& body) {
            HideLoading(loading);
            bool ok = false;
            const std::vector<savedataClass> rows = json_list::ListFromJson<savedataClass>(body, &ok);
            // An empty list is a valid reply that holds no backup for this id and password, so it
            // gets the same message as a reply that does not parse.
            if (!ok || rows.empty()) {
                Notice(sound.get(), sortingOrder, DialogBackup::MISMATCH_TEXT);
                return;
            }
            // Only the first row is used; further rows are ignored.
            if (!DialogBackup::RestoreRecord(rows.front().savedata, userId, password)) {
                Notice(sound.get(), sortingOrder, DialogBackup::UNREADABLE_TEXT);
                return;
            }
            Notice(sound.get(), sortingOrder, DialogBackup::RESTORED_TEXT, ReturnToLogo);
        },
        [loading, sound, sortingOrder] {
            HideLoading(loading);
            Notice(sound.get(), sortingOrder, DialogBackup::NO_SERVER_TEXT);
        },
        OwnerOf(loading.get()));
}

}  // namespace

// Starts the opening animation and arranges the end of the closing one: the object is destroyed
// when the "Close" state has ended, not when Finish starts it.
void DialogBackup::Awake() {
    if (auto* a = gameObject()->GetComponent<platform::Animator>()) {
        Ref<DialogBackup> self(this);
        a->onStateEnd.push_back([self](const std::string& state) {
            if (state == "Close" && self) platform::Destroy(self->gameObject());
        });
        a->Play("Open");
    }
}

// A null manager only leaves the buttons silent, as Finish tests the handle before it plays a
// sound.
void DialogBackup::SetInitialize(SoundManager* manager) {
    soundManager = manager;
}

// The fields must be filled by the caller, as StartBackup does before this call. The restore row
// is not hidden here, so a window should be given one mode only.
void DialogBackup::SetCloseDialog(const std::string& title, const std::string& discription,
                                  Action CloseSelectAction) {
    if (platform::Text* t = titleText.get()) t->text = title;
    if (platform::Text* t = discriptionText.get()) t->text = discription;
    noAction = std::move(CloseSelectAction);
    // The id and password are shown to be written down, not edited.
    for (platform::InputField* f : {inputId.get(), inputPassword.get()})
        if (f != nullptr) f->interactable = false;
    if (GameObject* o = saveBackup.get()) o->SetActive(true);
}

// An empty NoSelectAction makes the cancel button just close the window, which is how StartRestore
// uses it.
void DialogBackup::SetYesNoDialog(const std::string& title, const std::string& discription,
                                  Action YesSelectAction, Action NoSelectAction) {
    if (platform::Text* t = titleText.get()) t->text = title;
    if (platform::Text* t = discriptionText.get()) t->text = discription;
    yesAction = std::move(YesSelectAction);
    noAction = std::move(NoSelectAction);
    if (GameObject* o = loadBackup.get()) o->SetActive(true);
}

// Shared end of all the buttons. The first tap wins: closing_ is never reset, so another tap
// during the closing animation neither repeats the sound nor runs an action.
void DialogBackup::Finish(const char* sound, const Action& action) {
    if (closing_) return;
    closing_ = true;
    if (SoundManager* s = soundManager.get()) s->PlaySeByName(sound, 1.0f);
    // Editing ends before the action runs, because the restore's action reads the text of both
    // fields.
    for (platform::InputField* f : {inputId.get(), inputPassword.get()})
        if (f != nullptr && f->focused()) f->EndEdit();
    if (action) {
        // `action` refers to the member yesAction or noAction; the copy keeps the callable alive
        // should the action replace that member.
        Action run = action;
        run();
    }
    if (GameObject* w = window.get())
        if (auto* g = w->GetComponent<platform::CanvasGroup>()) g->interactable = false;
    auto* a = gameObject()->GetComponent<platform::Animator>();
    // Without a running animator the "Close" state would never end and the window would stay, so
    // it is destroyed directly.
    if (a != nullptr && a->isActiveAndEnabled()) {
        a->Play("Close");
    } else {
        platform::Destroy(gameObject());
    }
}

void DialogBackup::OnTapCloseButton() {
    Finish(kSoundClose, noAction);
}

// The window closes whatever the fetch brings, so after a mismatch the player has to open the
// restore again.
void DialogBackup::OnTapLoadDialogButton() {
    Finish(kSoundLoad, yesAction);
}

bool DialogBackup::RestoreRecord(const std::string& savedata, const std::string& userId,
                                 const std::string& password) {
    // The backup is uploaded without its password; the one typed to fetch it is put back.
    if (savedata.empty() || !ServerConnection::RestoreBackup(savedata, password)) return false;
    // NOTE: the backup is stored under the typed id, which is the record's own id already; it is
    // set all the same so the record and its account cannot disagree.
    SaveData::Instance().userId = userId;
    return true;
}

// The result window is opened from the success callback, so the id and password are never
// presented as a finished backup when the upload failed.
void DialogBackup::StartBackup(SoundManager* manager, int sortingOrder) {
    Ref<SoundManager> sound(manager);
    ServerConnection* server = FindServer();
    if (server == nullptr) {
        platform::Log("DialogBackup: no server connection on Manager");
        Notice(manager, sortingOrder, NO_SERVER_TEXT);
        return;
    }
    Ref<GameObject> loading(ShowLoading());
    server->SetSaveData(
        [loading, sound, sortingOrder] {
            HideLoading(loading);
            DialogBackup* d = OpenBackupDialog(sound.get(), sortingOrder);
            if (d == nullptr) return;
            // Read when the reply arrives, so the fields show the record as it is then.
            const SaveData& record = SaveData::Instance();
            if (platform::InputField* f = d->inputId.get()) f->SetText(record.userId);
            if (platform::InputField* f = d->inputPassword.get()) f->SetText(record.password);
            d->SetCloseDialog(NOTICE_TITLE, BACKUP_DONE_TEXT, {});
        },
        [loading, sound, sortingOrder] {
            HideLoading(loading);
            Notice(sound.get(), sortingOrder, NO_SERVER_TEXT);
        },
        OwnerOf(loading.get()));
}

// No request is sent until the load button is tapped; cancelling leaves the record untouched.
void DialogBackup::StartRestore(SoundManager* manager, int sortingOrder) {
    Ref<SoundManager> sound(manager);
    DialogBackup* d = OpenBackupDialog(manager, sortingOrder);
    if (d == nullptr) return;
    if (platform::InputField* f = d->inputId.get()) f->SetText("");
    if (platform::InputField* f = d->inputPassword.get()) f->SetText("");
    Ref<DialogBackup> self(d);
    d->SetYesNoDialog(NOTICE_TITLE, RESTORE_ASK_TEXT,
                      [self, sound, sortingOrder] {
                          DialogBackup* dialog = self.get();
                          if (dialog == nullptr) return;
                          // Both texts are copied out now, since the window closes while the
                          // request is still under way.
                          const std::string id = dialog->inputId ? dialog->inputId->text() : std::string();
                          const std::string password =
                              dialog->inputPassword ? dialog->inputPassword->text() : std::string();
                          Load(id, password, sound, sortingOrder);
                      },
                      {});
}

// Has to run before StartBackup or StartRestore needs the window, as both instantiate it by the
// name registered here.
void RegisterDialogBackup(platform::Engine& engine) {
    engine.RegisterTemplate(kTemplate, BuildBackupDialog);
}
