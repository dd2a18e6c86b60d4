#pragma once
// Reports scores to the platform's game-services leaderboard; lives on the resident "Manager".
// The game's own flows do not call it: the play and the result screen keep a reference for their
// controls. The service behind it is the platform's (platform/leaderboard.h).
#include <cstdint>
#include <functional>
#include <string>

#include "platform/object.h"

class SendLeaderBoard : public platform::Component {
  public:
    /// The leaderboard id of the build (a setting).
    static constexpr const char* LEADERBOARD_ID = "chain_puzzle_high_score";
    std::string leaderboardId = LEADERBOARD_ID;

    /// Puts the component on "Manager" (the game's wiring of the resident scene).
    static void AddToManager(platform::GameObject& manager);

    /// The player is always taken as signed in.
    bool LeaderBoardAuthenticate();
    /// Opens the platform's leaderboard screen of this board.
    void ShowLeaderBoardUI();
    /// Reports `score`; `result` hears whether the platform took it. Logs "enter send high score",
    /// "start report", then "success" or "failed" when the platform answers.
    void SendHighScore(int64_t score, std::function<void(bool)> result);
};
