#include "server/ranking_checks.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>

namespace server {

std::optional<std::string> DecodeBase64(const std::string& text) {
    if (text.size() % 4 != 0) return std::nullopt;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        bool alpha = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
                     c == '/';
        bool pad = c == '=' && i + 2 >= text.size() && (i + 1 == text.size() || text[i + 1] == '=');
        if (!alpha && !pad) return std::nullopt;
    }
    std::string out(text.size() / 4 * 3, '\0');
    int n =
        EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                        reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    if (n < 0) return std::nullopt;
    size_t size = static_cast<size_t>(n);
    if (!text.empty() && text.back() == '=') --size;
    if (text.size() > 1 && text[text.size() - 2] == '=') --size;
    out.resize(size);
    return out;
}

RankingChecks::RankingChecks(Storage& storage, RankingBook& book, VerifyMode mode,
                             std::shared_ptr<PlayReplayer> replayer, int workers,
                             std::function<std::string()> now, std::function<void(const std::string&)> log)
    : storage_(storage),
      book_(book),
      mode_(mode),
      replayer_(std::move(replayer)),
      now_(std::move(now)),
      log_(std::move(log)) {
    if (mode_ == VerifyMode::Off || !replayer_) return;
    // Shows a verified entry unless the player has a later one in the lists already (a check
    // that finished after a later entry of theirs, on another server).
    auto show = [this](const Submission& s) {
        std::optional<RankingEntry> shown = storage_.FindRanking(s.day, s.entry.userId);
        if (Storage::CallFailed()) return false;
        if (shown && shown->submittedMs > s.entry.submittedMs) return true;
        return book_.Put(s.day, s.entry);
    };
    // NOTE: four threads for each replay at once: a thread that has replayed its entry waits for
    // the store (a sync, the next group) while another one's replay runs. The replayer itself
    // holds the replays at once to `workers` (its processes).
    pool_ = std::make_unique<VerifyPool>(storage_, *replayer_, 4 * std::max(1, workers), show, now_, log_);
}

RankingChecks::~RankingChecks() = default;

bool RankingChecks::Load() {
    if (!pool_) return true;
    Storage::ClearCallFailure();
    SubmissionFilter f;
    f.state = Verification::Unverified;
    // NOTE: the newest first, at most this many with their records in memory; any older ones wait
    // for a later start.
    f.limit = 100000;
    f.withRecords = true;
    std::vector<Submission> left = storage_.ListSubmissions(f);
    if (Storage::CallFailed()) return false;
    if (!left.empty())
        log_("verify: " + std::to_string(left.size()) + " entries left unverified are checked again");
    for (auto it = left.rbegin(); it != left.rend(); ++it) pool_->Add(std::move(*it));
    takenPending_.fetch_add(static_cast<int64_t>(left.size()), std::memory_order_relaxed);
    return true;
}

RankingChecks::StateCounts RankingChecks::Counts() const {
    StateCounts c;
    c.pending = takenPending_.load(std::memory_order_relaxed);
    c.rejected = takenRejected_.load(std::memory_order_relaxed);
    c.unverifiable = takenUnverifiable_.load(std::memory_order_relaxed);
    if (pool_) {
        c.verified = pool_->verified();
        c.rejected += pool_->rejected();
    }
    return c;
}

RankingChecks::Answer RankingChecks::Submit(const std::string& day, const RankingEntry& entry,
                                            const std::string* recordField) {
    Answer a;
    Submission s;
    s.day = day;
    s.entry = entry;
    const std::string now = now_();
    if (recordField != nullptr && !recordField->empty()) {
        if (recordField->size() > (kMaxRecordBytes + 2) / 3 * 4)
            return {400, "field playRecord is longer than " + std::to_string(kMaxRecordBytes) + " bytes"};
        std::optional<std::string> record = DecodeBase64(*recordField);
        if (!record) return {400, "field playRecord is not Base64 text"};
        s.record = std::move(*record);
    }
    if (mode_ == VerifyMode::Off || !replayer_) {
        // Nothing is checked and nothing kept beside the lists: the entry is shown at once, as
        // on a server that knows no records.
        std::string why;
        if (!book_.Put(day, entry, &why)) return {500, "storage failure", 0, Verification::Unchecked, why};
        return {200, "", 0, Verification::Unchecked, ""};
    }
    RecordFacts facts;
    if (s.record.empty()) {
        s.state = Verification::Unverifiable;
        s.reason = "no play record";
    } else {
        std::string why;
        if (!replayer_->Inspect(s.record, &facts, &why)) return {400, "bad play record: " + why};
        if (facts.character != entry.character || facts.iconId != entry.iconId)
            return {mode_ == VerifyMode::Strict ? 403 : 400,
                    JudgeEntry(entry, facts, ReplayOutcome{true, "", entry.score, entry.piece, 0, ""})};
        if (facts.seed) {
            s.seed = facts.seed;
            s.state = Verification::Unverified;
        } else {
            s.state = Verification::Unverifiable;
            s.reason = "the play has no seed from this server";
        }
    }
    if (mode_ == VerifyMode::Strict && s.state != Verification::Unverified)
        return {403, s.reason + " (this server takes only verified entries)"};
    // Stored in a group with the submissions that arrive meanwhile (one transaction and one sync
    // for them all), and answered once durable; the checks see it only then.
    SubmissionPut put{std::move(s), now, SeedClaim::None};
    std::string why;
    if (!book_.PutSubmission(&put, &why)) return {500, "storage failure", 0, Verification::Unchecked, why};
    s = std::move(put.submission);
    a.entryId = s.entryId;
    a.state = s.state;
    switch (s.state) {
        case Verification::Unverified:
            takenPending_.fetch_add(1, std::memory_order_relaxed);
            break;
        case Verification::Rejected:
            takenRejected_.fetch_add(1, std::memory_order_relaxed);
            break;
        case Verification::Unverifiable:
            takenUnverifiable_.fetch_add(1, std::memory_order_relaxed);
            break;
        default:
            break;
    }
    if (s.state != Verification::Unverified) {
        a.reason = s.reason;
        if (mode_ == VerifyMode::Strict) a.status = 403;
        return a;
    }
    if (mode_ == VerifyMode::Async) {
        pool_->Add(std::move(s));
        return a;
    }
    std::string reason;
    a.state = pool_->CheckNow(s, &reason);
    if (a.state == Verification::Verified) return a;
    a.status = a.state == Verification::Rejected ? 403 : 500;
    a.reason = a.state == Verification::Rejected ? reason : "storage failure";
    if (a.status == 500) a.logNote = storage_.LastError();
    return a;
}

std::optional<RankingRow> RankingChecks::OwnUnshown(const std::string& day, const std::string& userId,
                                                    const std::optional<RankingRow>& shown) {
    if (mode_ == VerifyMode::Off) return std::nullopt;
    SubmissionFilter f;
    f.day = day == kAllDays ? "" : day;
    f.userId = userId;
    f.limit = 20;
    std::optional<Submission> latest;
    for (Submission& s : storage_.ListSubmissions(f)) {
        if (s.state == Verification::Rejected) continue;
        if (s.state == Verification::Unverified || s.state == Verification::Unverifiable)
            latest = std::move(s);
        break;
    }
    if (!latest) return std::nullopt;
    if (shown && (day == kAllDays ? shown->entry.score >= latest->entry.score
                                  : shown->entry.submittedMs >= latest->entry.submittedMs))
        return std::nullopt;
    int64_t above = storage_.CountScoresAbove(day, latest->entry.score);
    if (above < 0) return std::nullopt;
    if (shown && shown->entry.score > latest->entry.score) --above;  // their own shown entry
    return RankingRow{above + 1, latest->entry};
}

std::optional<std::vector<uint64_t>> RankingChecks::IssueSeeds(const std::string& userId, int count) {
    // Without checks no seed is worth keeping: the game then deals its own.
    if (mode_ == VerifyMode::Off || !replayer_) return std::vector<uint64_t>{};
    std::vector<uint64_t> seeds(static_cast<size_t>(std::clamp(count, 1, kSeedsPerRequest)));
    if (RAND_bytes(reinterpret_cast<unsigned char*>(seeds.data()), static_cast<int>(seeds.size() * 8)) != 1)
        return std::nullopt;
    std::vector<std::string> keys;
    for (uint64_t seed : seeds) keys.push_back(replayer_->SeedKey(seed));
    if (!storage_.IssueSeeds(userId, keys, kOpenSeedsKept, now_())) return std::nullopt;
    return seeds;
}

}  // namespace server
