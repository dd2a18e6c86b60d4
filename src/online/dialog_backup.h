#pragma once
// "Common/Dialog/BackupDialog": the backup of the saved record on the game server and its restore,
// opened by the menu's two backup buttons. After a backup it shows the user id and the password
// for the player to write down; for a restore it asks for them, fetches the backup, makes it the
// current record and returns to "Logo", whose scene change saves it on the device (and uploads it).
#include <functional>
#include <string>

#include "platform/engine.h"
#include "platform/object.h"
#include "platform/ui.h"
#include "sound/sound_manager.h"

class DialogBackup : public platform::Component {
  public:
    using Action = std::function<void()>;

    platform::Ref<platform::Text> titleText;
    platform::Ref<platform::Text> discriptionText;
    /// Run by the close button and by the load button.
    Action noAction;
    Action yesAction;
    platform::Ref<platform::InputField> inputId;
    platform::Ref<platform::InputField> inputPassword;
    /// Label of the restore mode's load button.
    platform::Ref<platform::Text> ButtonText;
    platform::Ref<SoundManager> soundManager;
    /// The buttons of the backup mode and of the restore mode; both hidden until a mode is set.
    platform::Ref<platform::GameObject> saveBackup;
    platform::Ref<platform::GameObject> loadBackup;

    // The layout's own parts.
    platform::Ref<platform::Canvas> canvas;
    platform::Ref<platform::GameObject> window;

    static constexpr const char* NOTICE_TITLE = "おしらせ";
    static constexpr const char* BACKUP_DONE_TEXT =
        "バックアップが完了しました。 以下を大切に保管してください。";
    static constexpr const char* RESTORE_ASK_TEXT = "IDとPasswordを入力してください。";
    static constexpr const char* MISMATCH_TEXT = "IDとPasswordが一致しません";
    static constexpr const char* RESTORED_TEXT =
        "バックアップの読み込みに成功しました！ タイトルへ戻ります。";
    static constexpr const char* UNREADABLE_TEXT =
        "バックアップを読み込めませんでした。 今のデータはそのまま残っています。";
    static constexpr const char* NO_SERVER_TEXT = "サーバーに接続できませんでした";

    /// Keeps the sound manager for the buttons' sounds (the canvas is a screen overlay already).
    void SetInitialize(SoundManager* manager);
    /// Backup mode: title, message, the close button and its action.
    void SetCloseDialog(const std::string& title, const std::string& discription, Action CloseSelectAction);
    /// Restore mode: title, message, the editable fields, the load and close buttons with their
    /// actions.
    void SetYesNoDialog(const std::string& title, const std::string& discription, Action YesSelectAction,
                        Action NoSelectAction = {});
    void OnTapCloseButton();
    void OnTapLoadDialogButton();

    bool closing() const { return closing_; }
    void Awake() override;

    /// The backup: uploads the record behind the waiting overlay and shows the id and password,
    /// or says the server could not be reached. Dialogs open at `sortingOrder`.
    static void StartBackup(SoundManager* sound, int sortingOrder);
    /// The restore: asks for the id and password, fetches the backup behind the waiting overlay,
    /// and on success makes it the current record and returns to "Logo" once the player closes
    /// the message.
    static void StartRestore(SoundManager* sound, int sortingOrder);
    /// Makes a fetched backup (the enciphered record) the live record, with the id and password
    /// the player typed to fetch it; it is written to the device at the next Save. False, with
    /// the current record kept, when the text does not read as a record.
    static bool RestoreRecord(const std::string& savedata, const std::string& userId,
                              const std::string& password);

  private:
    void Finish(const char* sound, const Action& action);
    bool closing_ = false;
};

/// Registers the template "Common/Dialog/BackupDialog".
void RegisterDialogBackup(platform::Engine& engine);
