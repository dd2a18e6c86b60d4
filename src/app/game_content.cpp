#include "app/game_content.h"

#include "home/charactor_select_manager.h"
#include "online/server_connection.h"
#include "puzzle/icon_setting.h"
#include "puzzle/puzzle_scene.h"
#include "results/dialog_ranking.h"
#include "results/send_leader_board.h"
#include "shell/game_content.h"
#include "shell/manager_scene.h"
#include "shell/title/title_manager.h"
#include "store/dialog_setting_shop.h"
#include "store/video_ad_controller.h"
#include "story/adventure_main_manager.h"

void RegisterGameContent(platform::Engine& engine) {
    RegisterShellContent(engine);
    // The server client on "Manager", uploading the record at every scene change.
    AddResidentComponents(engine, ServerConnection::AddToManager);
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
    RegisterHomeScene(engine);
}
