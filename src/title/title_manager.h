#pragma once
// The title screen ("Title"): the title music, a tap anywhere that checks the server for a newer
// version, shows the terms of use to a player who has never played, plays the title effect and
// moves to the home screen; a credits button.
#include <optional>
#include <string>
#include <string_view>

#include "platform/engine.h"
#include "platform/format.h"
#include "platform/object.h"
#include "platform/routine.h"

class SceneChangeManager;
class SoundManager;
class ServerConnection;
class SendLeaderBoard;

/// The app's own version text and its store page: build settings.
#ifndef GAME_APP_VERSION
#define GAME_APP_VERSION "1.0"
#endif
#ifndef GAME_STORE_PAGE_URL
#define GAME_STORE_PAGE_URL "https://moonbun-works.example/chain-puzzle/"
#endif

class TitleManager : public platform::Component {
  public:
    platform::Ref<platform::GameObject> manager;
    platform::Ref<SceneChangeManager> managerScript;
    platform::Ref<SoundManager> soundManager;
    platform::Ref<ServerConnection> serverConnection;
    platform::Ref<SendLeaderBoard> sendLeaderBoard;
    /// Where the title effect is placed.
    platform::Ref<platform::GameObject> TitleCanvas;
    /// Kept for the layout; the credits button makes its own dialog from the template.
    platform::Ref<platform::GameObject> CreditDialog;
    /// The title was tapped; never cleared while the scene lives.
    bool titleTapFlag = false;

    /// The version this build compares with the server's, and the address of its store page.
    std::string appVersion = GAME_APP_VERSION;
    std::string storePageUrl = GAME_STORE_PAGE_URL;

    void Start() override;
    void OnTapTitle();
    void OnTapCreditButton();
    platform::Routine TitleEffectRoutine();

    /// A version text as a decimal number with '.' as the point ("1.10" is 1.1); nothing when the
    /// text is not a number.
    static std::optional<platform::DecimalNumber> ReadVersionNumber(std::string_view text);

  private:
    void OnVersionReceived(const std::string& body);
    void OnVersionFailed();
    void RemoveLoading();
    /// A close dialog whose closing goes back to the logo.
    void ShowErrorAndReturnToLogo(const std::string& title, const std::string& text);
    void ShowTerms();
    platform::Ref<platform::GameObject> loading_;
};

/// Registers the scene "Title" and the template "Common/Effect/TitleEffect".
void RegisterTitleScene(platform::Engine& engine);
