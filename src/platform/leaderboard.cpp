/*
 * Keeps the best score per board in memory and, when given a file, on disk. The constructor loads
 * the file; ReportScore builds the new table aside, writes it out whole and only then adopts it,
 * so memory and file agree after a failed write. Leaderboard and SetLeaderboardService reach the
 * service through a slot held by the engine, which Current fills with a memory-only default when
 * it is empty.
 */
#include "platform/leaderboard.h"

#include <sstream>

#include "platform/engine.h"
#include "platform/files.h"
#include "platform/format.h"
#include "platform/log.h"

namespace platform {

namespace {
// A board id is a setting; kept to one line of printable text so it stays one field of the file.
bool UsableId(const std::string& id) {
    // The limit is in bytes, not characters.
    if (id.empty() || id.size() > 200) return false;
    // Tab and newline are below 0x20, so an id cannot break the line format. Reading bytes as
    // unsigned lets UTF-8 text pass.
    for (unsigned char c : id)
        if (c < 0x20 || c == 0x7F) return false;
    return true;
}
}  // namespace

RecordingLeaderboard::RecordingLeaderboard(std::string file) : file_(std::move(file)) {
    if (file_.empty() || !FileExists(file_)) return;
    std::optional<std::string> text = ReadWholeFile(file_);
    if (!text) {
        Log("Leaderboard: " + file_ + " cannot be read; starting empty");
        return;
    }
    std::istringstream in(*text);
    std::string line;
    int lineNo = 0;
    while (std::getline(in, line)) {
        ++lineNo;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        // A line without a tab gets no score and is skipped. If an id occurs twice, the later line
        // wins, even with a lower score.
        const size_t tab = line.rfind('\t');
        std::optional<int64_t> score =
            tab == std::string::npos ? std::nullopt : ParseInt64(line.substr(tab + 1));
        if (!score || !UsableId(line.substr(0, tab))) {
            Log("Leaderboard: " + file_ + ":" + std::to_string(lineNo) + ": not 'id<TAB>score'; skipped");
            continue;
        }
        best_[line.substr(0, tab)] = *score;
    }
}

void RecordingLeaderboard::ReportScore(const std::string& leaderboardId, int64_t score,
                                       std::function<void(bool)> done) {
    auto answer = [&](bool ok) {
        if (done) done(ok);
    };
    if (!accept || !UsableId(leaderboardId)) {
        Log("Leaderboard: the score " + std::to_string(score) + " was refused");
        answer(false);
        return;
    }
    std::map<std::string, int64_t> next = best_;
    // The first score of a board is taken whatever its value; later ones only when higher. With a
    // best of 50, a report of 30 leaves 50 in the table but is still added to reports_.
    auto [it, added] = next.emplace(leaderboardId, score);
    if (!added && score > it->second) it->second = score;
    if (!file_.empty()) {
        std::string content;
        for (const auto& [id, best] : next) content += id + "\t" + std::to_string(best) + "\n";
        std::string error;
        if (!WriteWholeFileAtomic(file_, content, &error)) {
            Log("Leaderboard: the score " + std::to_string(score) + " could not be recorded: " + error);
            answer(false);
            return;
        }
    }
    best_ = std::move(next);
    reports_.push_back({leaderboardId, score});
    Log("Leaderboard " + leaderboardId + ": score " + std::to_string(score) + " recorded (best " +
        std::to_string(best_[leaderboardId]) + ")");
    // Called last, so the callback already sees the new best score and report.
    answer(true);
}

void RecordingLeaderboard::ShowLeaderboard(const std::string& leaderboardId) {
    // Counts each request to show, even when there is nothing to list.
    ++shown_;
    if (best_.empty()) {
        Log("Leaderboard: no scores recorded yet");
        return;
    }
    for (const auto& [id, best] : best_)
        if (leaderboardId.empty() || id == leaderboardId)
            Log("Leaderboard " + id + ": best " + std::to_string(best));
}

namespace {
struct LeaderboardSlot {
    std::shared_ptr<LeaderboardService> service;
};
// Returns a reference to the slot itself, so SetLeaderboardService can assign through it; after a
// nullptr, the next call creates a fresh default without the earlier scores.
std::shared_ptr<LeaderboardService>& Current(Engine& engine) {
    std::shared_ptr<LeaderboardService>& service = engine.Service<LeaderboardSlot>().service;
    if (!service) service = std::make_shared<RecordingLeaderboard>();
    return service;
}
}  // namespace

// The reference is valid only as long as something owns that service; replacing it can destroy it.
LeaderboardService& Leaderboard(Engine& engine) {
    return *Current(engine);
}

void SetLeaderboardService(Engine& engine, std::shared_ptr<LeaderboardService> service) {
    Current(engine) = std::move(service);
}

}  // namespace platform
