#pragma once
// The platform's game-services leaderboard: report a score to a leaderboard id, and show the
// leaderboard screen. The service in use belongs to the engine, chosen at start-up; the desktop
// one is a RecordingLeaderboard that keeps each board's best score in a file of the data directory
// and logs every report, tests use one without a file.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace platform {

class Engine;

class LeaderboardService {
  public:
    virtual ~LeaderboardService() = default;
    /// Signs the player in to the service; true when signed in.
    virtual bool Authenticate() { return true; }
    /// Reports `score` to the board; `done` hears whether the service took it (on the main thread,
    /// at once or in a later frame).
    virtual void ReportScore(const std::string& leaderboardId, int64_t score,
                             std::function<void(bool)> done) = 0;
    /// Opens the service's own screen of that board (an empty id: all boards).
    virtual void ShowLeaderboard(const std::string& leaderboardId) = 0;
};

/// Keeps every board's best score (in memory and, when given a file, in that file as lines
/// "id<TAB>best") and logs each report and each showing; answers at once.
class RecordingLeaderboard : public LeaderboardService {
  public:
    /// `file` empty: memory only. A file that cannot be read starts empty (and is logged).
    explicit RecordingLeaderboard(std::string file = "");

    void ReportScore(const std::string& leaderboardId, int64_t score,
                     std::function<void(bool)> done) override;
    void ShowLeaderboard(const std::string& leaderboardId) override;

    struct Report {
        std::string leaderboardId;
        int64_t score = 0;
    };
    /// Every report taken, oldest first.
    const std::vector<Report>& reports() const { return reports_; }
    /// Best score per board.
    const std::map<std::string, int64_t>& best() const { return best_; }
    int shownCount() const { return shown_; }
    /// Test hook: when false, reports are refused (answered false, nothing recorded).
    bool accept = true;

  private:
    std::string file_;
    std::vector<Report> reports_;
    std::map<std::string, int64_t> best_;
    int shown_ = 0;
};

/// The service of that engine; a memory-only RecordingLeaderboard until one is set.
LeaderboardService& Leaderboard(Engine& engine);
/// Chosen at start-up; nullptr returns to the default.
void SetLeaderboardService(Engine& engine, std::shared_ptr<LeaderboardService> service);

}  // namespace platform
