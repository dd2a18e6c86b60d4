/*
 * Checks ranking submissions by replaying their play records and stores the verdict.
 * VerifyPool::Add queues a submission with one worker thread, whose Run passes it to CheckNow: the
 * record is inspected, its seed compared, the play replayed, and JudgeEntry's answer decides the
 * new state. ProcessReplayer runs replays in child processes over pipes; RunReplayWorker is the
 * loop for the child's end, and ReplayAnswerLine and ParseReplayAnswer are the two halves of the
 * answer format. CheckNow reads Storage's per-thread failure note, so that note must be cleared
 * before each check. Storage's fallbacks for stores without submissions are here too.
 */
#include "server/verifier.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <sstream>

namespace server {

// Storage's defaults: a store without submissions fails each call. ------------------------------

const char* VerificationName(Verification v) {
    switch (v) {
        case Verification::Unchecked:
            return "unchecked";
        case Verification::Unverified:
            return "unverified";
        case Verification::Verified:
            return "verified";
        case Verification::Rejected:
            return "rejected";
        case Verification::Unverifiable:
            return "unverifiable";
    }
    // Reached only by a number outside the enum; it gets the name of a state that is never shown.
    return "rejected";
}

// Compares against VerificationName, so that writing and reading share one set of texts. A state
// added to the enum must join this list too, or its stored name reads back as nullopt. The match
// is exact: "Verified" gives nullopt.
std::optional<Verification> VerificationFromName(const std::string& name) {
    for (Verification v : {Verification::Unchecked, Verification::Unverified, Verification::Verified,
                           Verification::Rejected, Verification::Unverifiable})
        if (name == VerificationName(v)) return v;
    return std::nullopt;
}

// Leaves the submission and the claim untouched; the note is what tells the caller that the store
// failed rather than refused.
bool Storage::AddSubmission(Submission*, const std::string&, SeedClaim*) {
    NoteCallFailure();
    return false;
}
// Stops at the first failure, so the entries after it keep their old ids and claims. An empty
// group succeeds. The ticket is 0 because nothing is left to wait for.
bool Storage::AddSubmissionsCommitted(std::vector<SubmissionPut>* puts, uint64_t* ticket) {
    *ticket = 0;
    for (SubmissionPut& p : *puts)
        if (!AddSubmission(&p.submission, p.now, &p.claim)) return false;
    return true;
}
bool Storage::SetSubmissionState(int64_t, Verification, Verification, const std::string&,
                                 const std::string&) {
    NoteCallFailure();
    return false;
}
std::optional<Submission> Storage::FindSubmission(int64_t) {
    NoteCallFailure();
    return std::nullopt;
}
std::vector<Submission> Storage::ListSubmissions(const SubmissionFilter&) {
    NoteCallFailure();
    return {};
}
std::vector<std::pair<Verification, int64_t>> Storage::CountSubmissions() {
    NoteCallFailure();
    return {};
}
// -1 keeps a failure apart from a true count of 0.
int64_t Storage::CountScoresAbove(const std::string&, int64_t) {
    NoteCallFailure();
    return -1;
}
bool Storage::IssueSeeds(const std::string&, const std::vector<std::string>&, int64_t, const std::string&) {
    NoteCallFailure();
    return false;
}

// Judging ------------------------------------------------------------------------------------

std::string JudgeEntry(const RankingEntry& claimed, const RecordFacts& facts, const ReplayOutcome& outcome) {
    // The empty string means that everything agrees; CheckNow takes any other text as a rejection.
    // What the record itself states is compared first, and the replay's numbers are used only if
    // it ran to the end without diverging. A claim of 5000 against a replay of 4800 gives "the
    // entry claims score 5000, the replay scored 4800".
    if (claimed.character != facts.character)
        return "the entry names heroine " + std::to_string(claimed.character) + ", the record heroine " +
               std::to_string(facts.character);
    if (claimed.iconId != facts.iconId)
        return "the entry names icon " + std::to_string(claimed.iconId) + ", the record icon " +
               std::to_string(facts.iconId);
    if (!outcome.ran) return "the record could not be replayed: " + outcome.error;
    if (!outcome.divergence.empty()) return "the replay diverges from the record: " + outcome.divergence;
    if (claimed.score != outcome.score)
        return "the entry claims score " + std::to_string(claimed.score) + ", the replay scored " +
               std::to_string(outcome.score);
    if (claimed.piece != outcome.pieces)
        return "the entry claims " + std::to_string(claimed.piece) + " pieces cleared, the replay cleared " +
               std::to_string(outcome.pieces);
    return {};
}

// An unknown name gives nullopt instead of a default mode, so the caller has to decide what a
// misspelt setting means.
std::optional<VerifyMode> VerifyModeFromName(const std::string& name) {
    if (name == "off") return VerifyMode::Off;
    if (name == "async") return VerifyMode::Async;
    if (name == "strict") return VerifyMode::Strict;
    return std::nullopt;
}

const char* VerifyModeName(VerifyMode mode) {
    switch (mode) {
        case VerifyMode::Off:
            return "off";
        case VerifyMode::Async:
            return "async";
        case VerifyMode::Strict:
            return "strict";
    }
    return "off";
}

// The pool -----------------------------------------------------------------------------------

struct VerifyPool::Worker {
    // Guards `queue` and `stop`. The pool's counters have their own mutex, VerifyPool::mutex_.
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<Submission> queue;
    bool stop = false;
    std::thread thread;
};

VerifyPool::VerifyPool(Storage& storage, PlayReplayer& replayer, int workers,
                       std::function<bool(const Submission&)> show, std::function<std::string()> now,
                       std::function<void(const std::string&)> log)
    : storage_(storage),
      replayer_(replayer),
      show_(std::move(show)),
      now_(std::move(now)),
      log_(std::move(log)) {
    // At least one worker is made, even for 0 or less, since Add takes a hash modulo their number.
    for (int i = 0; i < std::max(1, workers); ++i) workers_.push_back(std::make_unique<Worker>());
    for (auto& w : workers_) {
        // The thread keeps the plain pointer; it stays valid because the Worker lives on the heap
        // and is freed only after the destructor has joined the thread.
        Worker* worker = w.get();
        worker->thread = std::thread([this, worker] {
            pthread_setname_np(pthread_self(), "verify");
            Run(*worker);
        });
    }
}

VerifyPool::~VerifyPool() {
    // Every worker is told to stop before any is joined, so they finish their current checks side
    // by side. `stop` is set under the lock so that a worker about to wait cannot miss the wake.
    for (auto& w : workers_) {
        {
            std::lock_guard lock(w->mutex);
            w->stop = true;
        }
        w->wake.notify_all();
    }
    for (auto& w : workers_) w->thread.join();
}

void VerifyPool::Add(Submission submission) {
    // The user id picks the worker, so one user's submissions are checked one at a time in the
    // order they were added, while those of other users may run in parallel.
    Worker& w = *workers_[std::hash<std::string>()(submission.entry.userId) % workers_.size()];
    {
        // Counted before it is queued: otherwise a fast worker could count the submission down
        // before it was counted up.
        std::lock_guard lock(mutex_);
        ++pending_;
    }
    {
        std::lock_guard lock(w.mutex);
        w.queue.push_back(std::move(submission));
    }
    w.wake.notify_one();
}

void VerifyPool::Run(Worker& w) {
    for (;;) {
        Submission s;
        {
            std::unique_lock lock(w.mutex);
            w.wake.wait(lock, [&] { return w.stop || !w.queue.empty(); });
            // NOTE: stopping leaves queued submissions unverified in the store; the next start
            // queues them again.
            if (w.stop) break;
            s = std::move(w.queue.front());
            w.queue.pop_front();
        }
        std::string reason;
        // CheckNow asks CallFailed after its writes; a note left by the previous submission would
        // make this one look like a store failure.
        Storage::ClearCallFailure();
        // The verdict is not needed here, as CheckNow has stored it. After a store failure the
        // submission is not queued again by this loop.
        CheckNow(s, &reason);
        {
            // Counted down only after the check, so WaitIdle also waits for submissions that have
            // left the queue but are still being replayed.
            std::lock_guard lock(mutex_);
            --pending_;
            ++checked_;
        }
        idle_.notify_all();
    }
    // Submissions dropped by the stop are taken off the count, or a thread in WaitIdle would never
    // wake.
    std::lock_guard lock(mutex_);
    pending_ -= w.queue.size();
    idle_.notify_all();
}

// Gives Verified or Rejected once the verdict stands, and Unverified when the store failed, so
// that the submission can be checked again. The calling thread's failure note must be clear on
// entry. `*reason` must come in empty, since the seed and record checks only ever set it on a
// mismatch and its emptiness is the verdict.
Verification VerifyPool::CheckNow(const Submission& s, std::string* reason) {
    RecordFacts facts;
    std::string why;
    if (!replayer_.Inspect(s.record, &facts, &why)) {
        *reason = "bad record: " + why;
    } else if (facts.seed != s.seed) {
        *reason = "the record's seed is not the one stored with the entry";
    } else {
        // With a deadline 3000 ms away and a replay of 1200 ms, the deadline moves 1200 ms later
        // and the store still has its 3000 ms. A thread without a deadline is left without one.
        const auto began = std::chrono::steady_clock::now();
        ReplayOutcome outcome = replayer_.Replay(s.record);
        // The replay is no wait for the store: a request's deadline for the store (strict
        // verification answers after the replay) moves on by the replay's time.
        if (Storage::CallDeadline() != Storage::Deadline{})
            Storage::SetCallDeadline(Storage::CallDeadline() + (std::chrono::steady_clock::now() - began));
        *reason = JudgeEntry(s.entry, facts, outcome);
    }
    const std::string now = now_();
    if (!reason->empty()) {
        // False without a failure note means that the submission was no longer Unverified, because
        // another check had moved it; the verdict is then still returned. Only a noted failure
        // gives Unverified.
        if (!storage_.SetSubmissionState(s.entryId, Verification::Unverified, Verification::Rejected, *reason,
                                         now) &&
            Storage::CallFailed())
            return Verification::Unverified;
        log_("verify: entry " + std::to_string(s.entryId) + " of " + s.entry.userId +
             " rejected: " + *reason);
        rejected_.fetch_add(1, std::memory_order_relaxed);
        return Verification::Rejected;
    }
    // Shown first, marked Verified second: if the second step fails, the submission is still
    // Unverified and a later check repeats both. `show_` can therefore be called again for an
    // entry it has already handled.
    if (!show_(s)) {
        *reason = "the store failed";
        log_("verify: entry " + std::to_string(s.entryId) +
             " verified but not stored: " + storage_.LastError());
        return Verification::Unverified;
    }
    if (!storage_.SetSubmissionState(s.entryId, Verification::Unverified, Verification::Verified, "", now) &&
        Storage::CallFailed()) {
        *reason = "the store failed";
        return Verification::Unverified;
    }
    verified_.fetch_add(1, std::memory_order_relaxed);
    return Verification::Verified;
}

void VerifyPool::WaitIdle() {
    std::unique_lock lock(mutex_);
    // `pending_` covers queued and running checks alike, so empty queues alone do not end the
    // wait.
    idle_.wait(lock, [&] { return pending_ == 0; });
}

int64_t VerifyPool::checked() const {
    std::lock_guard lock(mutex_);
    return checked_;
}

// Counts submissions being checked as well as those in the queues. With five added and two workers
// busy on one each, this gives 5 and waiting() gives 3.
size_t VerifyPool::queued() {
    std::lock_guard lock(mutex_);
    return pending_;
}

size_t VerifyPool::waiting() {
    // Each queue is locked in turn, so the sum is no snapshot of one instant while submissions
    // come and go.
    size_t n = 0;
    for (auto& w : workers_) {
        std::lock_guard lock(w->mutex);
        n += w->queue.size();
    }
    return n;
}

// The worker exchange --------------------------------------------------------------------------

std::string ReplayAnswerLine(const ReplayOutcome& o) {
    // The answer must stay one line: a line break inside a text would end it early, and the
    // remainder would be read as the answer to the next replay.
    auto oneLine = [](std::string s) {
        for (char& c : s)
            if (c == '\n' || c == '\r') c = ' ';
        return s;
    };
    // Gives "error <text>" for a replay that did not run, else "ok <score> <pieces> <hash>" with
    // the divergence after it, if any: "ok 4800 35 991" or "ok 4800 35 991 piece 12 differs".
    if (!o.ran) return "error " + oneLine(o.error.empty() ? "not replayed" : o.error);
    std::string line =
        "ok " + std::to_string(o.score) + " " + std::to_string(o.pieces) + " " + std::to_string(o.stateHash);
    if (!o.divergence.empty()) line += " " + oneLine(o.divergence);
    return line;
}

ReplayOutcome ParseReplayAnswer(const std::string& line) {
    ReplayOutcome o;
    if (line.rfind("error ", 0) == 0) {
        o.error = line.substr(6);
        return o;
    }
    std::istringstream in(line);
    std::string word;
    // The three numbers are required; a line that lacks one counts as a failed replay, not as a
    // score of 0.
    if (!(in >> word) || word != "ok" || !(in >> o.score >> o.pieces >> o.stateHash)) {
        o.error = "the replay worker answered something else";
        return o;
    }
    // The rest of the line is the divergence, spaces included. It stays empty when the line ends
    // after the hash.
    std::getline(in >> std::ws, o.divergence);
    o.ran = true;
    return o;
}

// Worker processes -----------------------------------------------------------------------------

struct ProcessReplayer::Child {
    pid_t pid = -1;
    int in = -1;   ///< its standard input
    int out = -1;  ///< its standard output
    std::string buffer;
    // Closes the pipes, then kills and reaps the process so that no zombie is left. Dropping the
    // object is thus how Replay ends a worker that hangs. The test on `pid` matters, as kill with
    // -1 would signal every process it may reach.
    ~Child() {
        if (in >= 0) ::close(in);
        if (out >= 0) ::close(out);
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }
};

ProcessReplayer::ProcessReplayer(std::vector<std::string> command, std::shared_ptr<PlayReplayer> inspector,
                                 int processes, int timeoutMs)
    : command_(std::move(command)),
      inspector_(std::move(inspector)),
      timeoutMs_(timeoutMs),
      processes_(std::max(1, processes)) {
    // Writing to a worker that has exited raises SIGPIPE, which by default ends the whole server.
    // Ignored, the write fails instead and Replay reports it. A handler the program has already
    // set is kept.
    struct sigaction current {};
    if (::sigaction(SIGPIPE, nullptr, &current) == 0 && current.sa_handler == SIG_DFL)
        ::signal(SIGPIPE, SIG_IGN);
}

ProcessReplayer::~ProcessReplayer() = default;

bool ProcessReplayer::Inspect(std::string_view record, RecordFacts* facts, std::string* why) {
    // Inspection runs in this process through the given inspector; only the replay goes to a
    // child.
    return inspector_->Inspect(record, facts, why);
}

namespace {

std::unique_ptr<ProcessReplayer::Child> Spawn(const std::vector<std::string>& command, std::string* error);

}  // namespace

ReplayOutcome ProcessReplayer::Replay(std::string_view record) {
    ReplayOutcome failed;
    std::unique_ptr<Child> child;
    {
        std::unique_lock lock(mutex_);
        // `started_` counts idle and busy children together, so a caller waits only when all
        // `processes_` are busy.
        freed_.wait(lock, [&] { return !idle_.empty() || started_ < processes_; });
        if (!idle_.empty()) {
            child = std::move(idle_.back());
            idle_.pop_back();
        } else {
            // The place is taken under the lock, before the slower spawn outside it, so that other
            // threads cannot start more children than allowed meanwhile.
            ++started_;
        }
    }
    // Must be called exactly once on every way out: with the child when it can serve again, with
    // nullptr to free its place. A missed call would lose that place for good.
    auto giveBack = [&](std::unique_ptr<Child> c) {
        {
            std::lock_guard lock(mutex_);
            if (c) {
                idle_.push_back(std::move(c));
            } else {
                --started_;
            }
        }
        freed_.notify_one();
    };
    if (!child) {
        child = Spawn(command_, &failed.error);
        if (!child) {
            giveBack(nullptr);
            return failed;
        }
    }
    // The length goes first because a record may itself hold line breaks: the record "abc" is sent
    // as "3\nabc".
    std::string request = std::to_string(record.size()) + "\n";
    request.append(record);
    size_t sent = 0;
    while (sent < request.size()) {
        ssize_t n = ::write(child->in, request.data() + sent, request.size() - sent);
        if (n < 0 && errno == EINTR) continue;
        // The child is not given back; it ends with its object on return, and a later call starts
        // a new one.
        if (n <= 0) {
            failed.error = "the replay worker went away";
            giveBack(nullptr);
            return failed;
        }
        sent += static_cast<size_t>(n);
    }
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs_);
    for (;;) {
        // An answer may arrive in pieces, so it is used only once its line break is there.
        size_t eol = child->buffer.find('\n');
        if (eol != std::string::npos) {
            std::string line = child->buffer.substr(0, eol);
            child->buffer.erase(0, eol + 1);
            giveBack(std::move(child));
            return ParseReplayAnswer(line);
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                          std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            failed.error = "the replay took longer than " + std::to_string(timeoutMs_) + " ms";
            giveBack(nullptr);  // the child is ended with its object
            return failed;
        }
        pollfd p{child->out, POLLIN, 0};
        int r = ::poll(&p, 1, static_cast<int>(left.count()));
        if (r < 0 && errno == EINTR) continue;
        // A time-out of poll goes back to the top, where the deadline test reports it.
        if (r <= 0) continue;
        char buf[4096];
        ssize_t n = ::read(child->out, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            int status = 0;
            pid_t pid = child->pid;
            // The process is reaped here; cleared, the pid keeps ~Child from signalling a number
            // the system may have given to another process.
            child->pid = -1;
            ::waitpid(pid, &status, 0);
            failed.error = WIFSIGNALED(status)
                               ? "the replay worker died of signal " + std::to_string(WTERMSIG(status))
                               : "the replay worker ended";
            giveBack(nullptr);
            return failed;
        }
        child->buffer.append(buf, static_cast<size_t>(n));
    }
}

namespace {

std::unique_ptr<ProcessReplayer::Child> Spawn(const std::vector<std::string>& command, std::string* error) {
    // Close-on-exec keeps these ends out of other children spawned meanwhile. One that held a copy
    // of a write end would hide the end of file that tells of a worker's exit. The dup2 actions
    // give the child its standard input and output without that flag.
    int toChild[2], fromChild[2];
    if (::pipe2(toChild, O_CLOEXEC) != 0) {
        *error = std::string("cannot make a pipe: ") + std::strerror(errno);
        return nullptr;
    }
    if (::pipe2(fromChild, O_CLOEXEC) != 0) {
        *error = std::string("cannot make a pipe: ") + std::strerror(errno);
        ::close(toChild[0]);
        ::close(toChild[1]);
        return nullptr;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, toChild[0], 0);
    posix_spawn_file_actions_adddup2(&actions, fromChild[1], 1);
    std::vector<char*> argv;
    // `argv` points into `command`, which must outlive the spawn and hold at least one item.
    for (const std::string& a : command) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    // posix_spawn does not search PATH, so the first item must be a path. It returns the error
    // number, which is why `rc` and not errno is put into words below.
    int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    // The parent then closes the child's ends: while it held the write end itself, reading would
    // never reach the end of file when the child exits.
    posix_spawn_file_actions_destroy(&actions);
    ::close(toChild[0]);
    ::close(fromChild[1]);
    if (rc != 0) {
        *error = "cannot start the replay worker " + command[0] + ": " + std::strerror(rc);
        ::close(toChild[1]);
        ::close(fromChild[0]);
        return nullptr;
    }
    auto child = std::make_unique<ProcessReplayer::Child>();
    child->pid = pid;
    child->in = toChild[1];
    child->out = fromChild[0];
    return child;
}

}  // namespace

}  // namespace server

namespace server {

// Serves requests one after another until the input ends. Gives 0 when it ends between two
// requests, and 1 on a malformed or cut-off request or a failed write.
int RunReplayWorker(PlayReplayer& replayer, int inFd, int outFd) {
    std::string buffer;
    // Reads until the buffer holds at least `need` bytes; it may take in more, which stays for the
    // next request. False at the end of input or on an error.
    auto fill = [&](size_t need) {
        char buf[8192];
        while (buffer.size() < need) {
            ssize_t n = ::read(inFd, buf, sizeof buf);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            buffer.append(buf, static_cast<size_t>(n));
        }
        return true;
    };
    for (;;) {
        size_t eol;
        while ((eol = buffer.find('\n')) == std::string::npos) {
            // Without this bound, input that never sends a line break would grow the buffer
            // forever.
            if (buffer.size() > 20) return 1;
            // Asks for just one byte more than is held, so a length line that has arrived is
            // handled without waiting for further input.
            if (!fill(buffer.size() + 1)) return buffer.empty() ? 0 : 1;
        }
        std::string lengthText = buffer.substr(0, eol);
        buffer.erase(0, eol + 1);
        size_t length = 0;
        // Nine digits reach at most 999999999, so the sum below cannot overflow before it is
        // compared with kMaxRecordBytes.
        if (lengthText.empty() || lengthText.size() > 9) return 1;
        for (char c : lengthText) {
            if (c < '0' || c > '9') return 1;
            length = length * 10 + static_cast<size_t>(c - '0');
        }
        if (length > kMaxRecordBytes) return 1;
        if (!fill(length)) return 1;
        std::string record = buffer.substr(0, length);
        buffer.erase(0, length);
        std::string line = ReplayAnswerLine(replayer.Replay(record)) + "\n";
        size_t sent = 0;
        // A pipe may take only part of the line at once, so the rest is sent in further rounds.
        while (sent < line.size()) {
            ssize_t n = ::write(outFd, line.data() + sent, line.size() - sent);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return 1;
            sent += static_cast<size_t>(n);
        }
    }
}

}  // namespace server
