/*
 * Installs three services on the engine, each call replacing nothing but its own kind. `headless`
 * decides only how addresses are opened, and `noVideo` reaches only the video overlay.
 */
#include "app/platform_services.h"

#include <memory>

#include "platform/files.h"
#include "platform/leaderboard.h"
#include "platform/open_url.h"
#include "platform/rewarded_video.h"
#include "platform/sdl/desktop_open_url.h"
#include "platform/video_overlay.h"
#include "store/video_overlay_content.h"

void ChoosePlatformServices(platform::Engine& engine, bool headless, bool noVideo) {
    platform::SetRewardedVideoService(
        engine, std::make_shared<platform::OverlayRewardedVideo>(!noVideo, GameVideoOverlayContent()));
    // The path is put together here, so the data directory must be set before this call.
    platform::SetLeaderboardService(engine, std::make_shared<platform::RecordingLeaderboard>(
                                                platform::DataDirectory() + "/leaderboard.tsv"));
    if (headless)
        platform::SetUrlOpener(engine, std::make_shared<platform::LoggingUrlOpener>());
    else
        platform::SetUrlOpener(engine, std::make_shared<platform::DesktopUrlOpener>());
}
