#include "app/game_content.h"

#include <algorithm>

#include "flow/game_content.h"
#include "flow/manager_scene.h"
#include "home/charactor_select_manager.h"
#include "home/icon_manager.h"
#include "online/dialog_backup.h"
#include "online/server_connection.h"
#include "puzzle/puzzle_scene.h"
#include "results/dialog_ranking.h"
#include "results/reword_manager.h"
#include "results/send_leader_board.h"
#include "store/dialog_setting_shop.h"
#include "store/video_ad_controller.h"
#include "story/adventure_main_manager.h"
#include "tables/icon_setting.h"
#include "tables/message_set.h"
#include "title/title_manager.h"
#include "ui/menu_dialog.h"

void RegisterGameContent(platform::Engine& engine) {
    RegisterShellContent(engine);
    // The server client on "Manager", uploading the record at every scene change.
    AddResidentComponents(engine, ServerConnection::AddToManager);
    // The backup dialog, and the menu's backup and restore buttons that open it.
    RegisterDialogBackup(engine);
    SetMenuBackupActions(engine, {DialogBackup::StartBackup, DialogBackup::StartRestore});
    // The platform leaderboard's reporter and the rewarded video, also resident.
    AddResidentComponents(engine, SendLeaderBoard::AddToManager);
    AddResidentComponents(engine, VideoAdController::AddToManager);
    RegisterTitleScene(engine);
    RegisterStoreContent(engine);
    RegisterStoryContent(engine);
    RegisterPuzzleContent(engine);
    // The ranking dialog shows each row's icon from the icon table.
    std::vector<platform::Sprite> iconPictures;
    for (const IconKind& icon : IconSetting::Instance().icons) iconPictures.push_back(icon.iconSprite);
    RegisterRankingDialog(engine, std::move(iconPictures));
    // The icon list and draw; the first-owned icons come back at every start of the home screen.
    RegisterIconDialog(engine);
    AddResidentComponents(engine, FirstIconsAtHomeStart::AddToManager);
    // The score-reward list shows the heroines' lines that their cumulative scores unlock.
    RegisterRewardDialog(engine);
    RegisterHomeScene(engine);
}
