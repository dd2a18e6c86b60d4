/*
 * Passes score reports and the leaderboard screen on to the platform's leaderboard service,
 * wrapping the owning object's engine anew for each call and keeping no state but the board id.
 */
#include "results/send_leader_board.h"

#include "platform/leaderboard.h"
#include "platform/log.h"

void SendLeaderBoard::AddToManager(platform::GameObject& manager) {
    manager.AddComponent<SendLeaderBoard>();
}

bool SendLeaderBoard::LeaderBoardAuthenticate() {
    return true;
}

void SendLeaderBoard::ShowLeaderBoardUI() {
    platform::Leaderboard(gameObject()->engine()).ShowLeaderboard(leaderboardId);
}

void SendLeaderBoard::SendHighScore(int64_t score, std::function<void(bool)> result) {
    platform::Log("enter send high score");
    const std::string id = leaderboardId;
    platform::Log("start report");
    platform::Leaderboard(gameObject()->engine())
        .ReportScore(id, score, [result = std::move(result)](bool ok) {
            platform::Log(ok ? "success" : "failed");
            // An empty `result` is allowed; the outcome is then only logged.
            if (result) result(ok);
        });
}
