#pragma once
// Ranking entries checked by replaying their play: what a replayer must do, how its outcome is
// judged against the entry, and the pool of workers that checks entries behind SetRanking.
//
// The game's rules are not linked here (the game embeds this library): a PlayReplayer comes from
// outside. `game-server` gives a ProcessReplayer, which replays in worker processes of its own
// program (`game-server replay-worker`, server/play/), so that a replay that goes wrong takes
// down one worker, never the server, and replays run side by side.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "server/storage.h"

namespace server {

/// What a play record says about the play before it is replayed.
struct RecordFacts {
    /// The key of the state the play's random source starts from (see PlayReplayer::SeedKey);
    /// none: the record names no seed.
    std::optional<std::string> seed;
    int64_t character = 0;  ///< the heroine, 1 to 3
    int64_t iconId = 0;     ///< the equipped icon
    int64_t frames = 0;     ///< the frames the record covers
    int64_t events = 0;     ///< its pointer events
};

/// What replaying a record gave.
struct ReplayOutcome {
    bool ran = false;   ///< false: the record could not be replayed (`error` says why)
    std::string error;  ///< one line
    int64_t score = 0;
    int64_t pieces = 0;
    uint64_t stateHash = 0;
    /// Where the replay left the states the record carries (empty when it agreed, or when the
    /// record carries none): one line naming the first frame that differs.
    std::string divergence;
};

/// Reads and replays play records. Both calls may be made from several threads at once.
class PlayReplayer {
  public:
    virtual ~PlayReplayer() = default;
    /// The cheap checks made before any replay (size, version, frame range, event count) and the
    /// record's facts; false with a one-line `why` when the record is refused.
    virtual bool Inspect(std::string_view record, RecordFacts* facts, std::string* why) = 0;
    /// Replays the record headless in a fresh engine.
    virtual ReplayOutcome Replay(std::string_view record) = 0;
    /// The key that the record of a play started from the play seed `seed` names (what Inspect
    /// gives as RecordFacts::seed): the server hands out seeds and keeps their keys.
    virtual std::string SeedKey(uint64_t seed) = 0;
};

/// The largest record taken (a 60-second play is well under 8 KB).
inline constexpr size_t kMaxRecordBytes = 64 * 1024;

/// Empty when the entry agrees with its record and the replay, else the one-line reason.
std::string JudgeEntry(const RankingEntry& claimed, const RecordFacts& facts, const ReplayOutcome& outcome);

/// The "verify" setting: "off", "async" or "strict".
enum class VerifyMode { Off, Async, Strict };
std::optional<VerifyMode> VerifyModeFromName(const std::string& name);
const char* VerifyModeName(VerifyMode mode);

/// Checks stored submissions on worker threads. A submission's check: replay, judge, then, when
/// it agrees, `show` is called (which puts the entry in the lists) and the submission is marked
/// verified; else it is marked rejected. The submissions of one user are checked in the order
/// they came (one worker per user), so a later entry is never overtaken by an earlier one.
class VerifyPool {
  public:
    /// `show(submission)` puts the entry in the lists; false when the store failed (the
    /// submission then stays unverified, to be checked again at the next start).
    VerifyPool(Storage& storage, PlayReplayer& replayer, int workers,
               std::function<bool(const Submission&)> show, std::function<std::string()> now,
               std::function<void(const std::string&)> log);
    ~VerifyPool();
    VerifyPool(const VerifyPool&) = delete;
    VerifyPool& operator=(const VerifyPool&) = delete;

    /// Queues an unverified submission (with its record).
    void Add(Submission submission);
    /// Checks one submission on the calling thread; gives the state it ended in (Unverified when
    /// the store failed).
    Verification CheckNow(const Submission& submission, std::string* reason);
    /// Waits until every queued submission has been checked.
    void WaitIdle();
    int64_t checked() const;
    /// Submissions added and not yet checked (queued or being replayed).
    size_t queued();
    /// Submissions waiting for a worker (not being replayed yet).
    size_t waiting();
    /// Checks (also CheckNow's) that ended verified, and rejected, since the pool began.
    int64_t verified() const { return verified_.load(std::memory_order_relaxed); }
    int64_t rejected() const { return rejected_.load(std::memory_order_relaxed); }

  private:
    struct Worker;
    void Run(Worker& w);
    Storage& storage_;
    PlayReplayer& replayer_;
    std::function<bool(const Submission&)> show_;
    std::function<std::string()> now_;
    std::function<void(const std::string&)> log_;
    mutable std::mutex mutex_;
    std::condition_variable idle_;
    size_t pending_ = 0;
    int64_t checked_ = 0;
    std::atomic<int64_t> verified_{0};
    std::atomic<int64_t> rejected_{0};
    std::vector<std::unique_ptr<Worker>> workers_;
};

/// A replayer whose replays run in child processes: `program args...` started once per process
/// and fed records on its standard input (see server/play/replay_worker.h for the exchange).
/// `inspector` makes the cheap checks and the seed keys in this process. A process that dies or overruns
/// `timeoutMs` is ended and started again; its replay answers "not replayed". (SIGPIPE is ignored
/// from the first one on, unless the program handles it: a worker that died must not take the
/// writing server with it.)
class ProcessReplayer final : public PlayReplayer {
  public:
    ProcessReplayer(std::vector<std::string> command, std::shared_ptr<PlayReplayer> inspector, int processes,
                    int timeoutMs = 10000);
    ~ProcessReplayer() override;
    bool Inspect(std::string_view record, RecordFacts* facts, std::string* why) override;
    ReplayOutcome Replay(std::string_view record) override;
    std::string SeedKey(uint64_t seed) override { return inspector_->SeedKey(seed); }
    struct Child;

  private:
    std::vector<std::string> command_;
    std::shared_ptr<PlayReplayer> inspector_;
    int timeoutMs_;
    std::mutex mutex_;
    std::condition_variable freed_;
    std::vector<std::unique_ptr<Child>> idle_;
    int started_ = 0;
    int processes_;
};

/// The exchange with a replay worker, written out so that both ends share it: a request is the
/// record's length in decimal, a newline and the record's bytes; the answer is one line
/// "ok SCORE PIECES HASH [DIVERGENCE...]" or "error REASON...".
std::string ReplayAnswerLine(const ReplayOutcome& outcome);
ReplayOutcome ParseReplayAnswer(const std::string& line);

}  // namespace server

namespace server {

/// The replay worker's side of the exchange: reads requests from `inFd` until it closes, replays
/// each with `replayer` and answers on `outFd`. A request longer than kMaxRecordBytes, or one
/// that cannot be read, ends the worker (exit code 1); else 0 when the input ends.
int RunReplayWorker(PlayReplayer& replayer, int inFd, int outFd);

}  // namespace server
