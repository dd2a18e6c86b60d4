#pragma once
// SetRanking's entries checked by replaying their play records, and the play seeds handed out
// for them (GetPlaySeeds). The lists (the `ranking` tables, the rank index) hold only what they
// show: an entry goes there at once when nothing is checked ("off"), after its replay agreed
// ("async": on the pool's workers, "strict": before SetRanking answers), and never when it was
// rejected or cannot be checked. Every submission is kept in `ranking_submission` with its state.
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "server/ranking_book.h"
#include "server/storage.h"
#include "server/verifier.h"

namespace server {

/// Seeds one GetPlaySeeds gives at most, and the untaken seeds an account keeps.
inline constexpr int kSeedsPerRequest = 8;
inline constexpr int kOpenSeedsKept = 32;

class RankingChecks {
  public:
    /// `replayer` may be null only with mode Off. `now` gives the local date-time text.
    RankingChecks(Storage& storage, RankingBook& book, VerifyMode mode,
                  std::shared_ptr<PlayReplayer> replayer, int workers, std::function<std::string()> now,
                  std::function<void(const std::string&)> log);
    ~RankingChecks();

    /// Queues the submissions a previous run left unverified; false when the store fails.
    bool Load();

    /// The outcome of a submission: an HTTP status and its one-line reason (200: taken).
    struct Answer {
        int status = 200;
        std::string reason;
        int64_t entryId = 0;
        Verification state = Verification::Unchecked;
        std::string logNote;  ///< for the log only (the store's reason of a 500)
    };
    /// Takes `entry` of `day` with its record field (null: none was sent; else Base64 text).
    Answer Submit(const std::string& day, const RankingEntry& entry, const std::string* recordField);

    /// The player's own row of `day` (or kAllDays) when their latest entry is not shown yet
    /// (unverified or unverifiable) and would stand above or instead of `shown`: that entry with
    /// the rank it would have among the shown entries. Nothing when `shown` is theirs to see.
    std::optional<RankingRow> OwnUnshown(const std::string& day, const std::string& userId,
                                         const std::optional<RankingRow>& shown);

    /// Hands out up to `count` new play seeds bound to `userId` (none when nothing is checked);
    /// nothing when the store fails.
    std::optional<std::vector<uint64_t>> IssueSeeds(const std::string& userId, int count);

    /// Entries this server took, by the state each reached (an entry checked later counts as
    /// pending when it is stored and again as verified or rejected by its check), since it began.
    struct StateCounts {
        int64_t pending = 0, verified = 0, rejected = 0, unverifiable = 0;
    };
    StateCounts Counts() const;

    VerifyMode mode() const { return mode_; }
    /// The pool (async and strict), for tests and benchmarks; null when off.
    VerifyPool* pool() { return pool_.get(); }

  private:
    Storage& storage_;
    RankingBook& book_;
    VerifyMode mode_;
    std::shared_ptr<PlayReplayer> replayer_;
    std::function<std::string()> now_;
    std::function<void(const std::string&)> log_;
    std::unique_ptr<VerifyPool> pool_;
    // What Submit found as it stored an entry (the checks count the rest).
    std::atomic<int64_t> takenPending_{0}, takenRejected_{0}, takenUnverifiable_{0};
};

/// Strict Base64 (standard alphabet, padded); nothing when `text` is not.
std::optional<std::string> DecodeBase64(const std::string& text);

}  // namespace server
