// Submissions written in groups (in both stores, PostgreSQL when it is installed): each of a group
// is stored with its own state, also two of one group on one seed; a group that fails stores none
// of its submissions and each of them is answered as failed; the submissions that arrive while a
// group is written share the next one, and SetRanking answers 500 when its group failed.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <memory>
#include <thread>

#include "platform/crypto.h"
#include "server/pg_storage.h"
#include "server/rank_index.h"
#include "server/ranking_book.h"
#include "server/ranking_checks.h"
#include "server/server_fixture.h"
#include "server/sqlite_storage.h"
#include "server/store_fixture.h"
#include "server/throwaway_services.h"

namespace {

using server::SeedClaim;
using server::Submission;
using server::SubmissionPut;
using server::Verification;

constexpr const char* kDay = "2026-05-10";

SubmissionPut Make(const std::string& user, int64_t score, std::optional<std::string> seed,
                   std::string record = std::string("rec\0ord", 7)) {
    SubmissionPut p;
    Submission& s = p.submission;
    s.day = kDay;
    s.entry.userId = user;
    s.entry.userName = "n" + user;
    s.entry.score = score;
    s.entry.piece = 7;
    s.entry.character = 2;
    s.entry.iconId = 3;
    s.entry.scoreTime = "2026-05-10 12:00:00";
    s.entry.submittedMs = 1000 + score;
    s.seed = std::move(seed);
    s.record = std::move(record);
    if (s.record.empty()) {
        s.state = Verification::Unverifiable;
        s.reason = "no play record";
    }
    p.now = "2026-05-10 12:00:0" + std::to_string(score % 10);
    return p;
}

int64_t Stored(server::Storage& store) {
    int64_t n = 0;
    for (const auto& [state, count] : store.CountSubmissions()) n += count;
    return n;
}

/// A group's submissions as they should be stored: what each claims and the state it gets.
struct Case {
    const char* what;
    const char* user;
    std::optional<std::string> seed;
    std::string record;
    SeedClaim claim;
    Verification state;
};

std::vector<Case> GroupCases() {
    return {
        {"its own fresh seed", "alice", "11", "r1", SeedClaim::Claimed, Verification::Unverified},
        {"the same seed again in the same group", "alice", "11", "r2", SeedClaim::Used,
         Verification::Rejected},
        {"a seed of another account", "alice", "22", "r3", SeedClaim::NotIssued, Verification::Unverifiable},
        {"no record", "bob", std::nullopt, "", SeedClaim::None, Verification::Unverifiable},
        {"bob's own seed", "bob", "22", "r5", SeedClaim::Claimed, Verification::Unverified},
    };
}

void ExpectStoredAsCases(server::Storage& store, const std::vector<Case>& cases,
                         const std::vector<SubmissionPut>& puts) {
    ASSERT_EQ(puts.size(), cases.size());
    int64_t last = 0;
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        const SubmissionPut& p = puts[i];
        EXPECT_GT(p.submission.entryId, last) << c.what << ": ids in the order they came";
        last = p.submission.entryId;
        EXPECT_EQ(p.claim, c.claim) << c.what;
        EXPECT_EQ(p.submission.state, c.state) << c.what;
        std::optional<Submission> back = store.FindSubmission(p.submission.entryId);
        ASSERT_TRUE(back) << c.what;
        EXPECT_EQ(back->entry.userId, c.user) << c.what;
        EXPECT_EQ(back->state, c.state) << c.what;
        EXPECT_EQ(back->seed, c.seed) << c.what;
        EXPECT_EQ(back->record, c.record) << c.what;
        EXPECT_EQ(back->reason.empty(), c.state == Verification::Unverified)
            << c.what << ": " << back->reason;
        EXPECT_EQ(back->checkedAt, c.state == Verification::Unverified ? "" : p.now) << c.what;
    }
    EXPECT_EQ(Stored(store), static_cast<int64_t>(cases.size()));
}

class SubmissionGroups : public server_test::EachStore {
  protected:
    void SetUp() override {
        OpenStore("subgroups");
        if (IsSkipped() || HasFatalFailure()) return;
        ASSERT_TRUE(store->IssueSeeds("alice", {"11"}, 32, "2026-05-10 11:00:00"));
        ASSERT_TRUE(store->IssueSeeds("bob", {"22"}, 32, "2026-05-10 11:00:00"));
    }
};

TEST_P(SubmissionGroups, EachOfAGroupIsStoredWithItsState) {
    const std::vector<Case> cases = GroupCases();
    std::vector<SubmissionPut> puts;
    for (size_t i = 0; i < cases.size(); ++i)
        puts.push_back(Make(cases[i].user, static_cast<int64_t>(i), cases[i].seed, cases[i].record));
    uint64_t ticket = 0;
    ASSERT_TRUE(store->AddSubmissionsCommitted(&puts, &ticket)) << store->LastError();
    ASSERT_TRUE(store->AwaitDurable(ticket));
    ExpectStoredAsCases(*store, cases, puts);
}

TEST_P(SubmissionGroups, AFailedGroupStoresNone) {
    // The last of the group fails: SQLite's disk is full for its record; PostgreSQL refuses a
    // name that is not UTF-8.
    std::vector<SubmissionPut> puts = {Make("alice", 1, "11"), Make("bob", 2, std::nullopt, "")};
    SubmissionPut failing = Make("carol", 3, std::nullopt, std::string(60000, 'x'));
    if (sqlite()) {
        ASSERT_TRUE(dynamic_cast<server::SqliteStorage&>(*store).SetMaxPageCount(1));
    } else {
        failing.submission.entry.userName = "n\xff";
    }
    puts.push_back(failing);
    uint64_t ticket = 0;
    EXPECT_FALSE(store->AddSubmissionsCommitted(&puts, &ticket));
    EXPECT_FALSE(store->LastError().empty());
    EXPECT_EQ(Stored(*store), 0) << "none of the group is kept";
    if (sqlite()) {
        ASSERT_TRUE(dynamic_cast<server::SqliteStorage&>(*store).SetMaxPageCount(100000));
    }
    // The seed the first one took is untaken again.
    std::vector<SubmissionPut> again = {Make("alice", 4, "11")};
    ASSERT_TRUE(store->AddSubmissionsCommitted(&again, &ticket)) << store->LastError();
    ASSERT_TRUE(store->AwaitDurable(ticket));
    EXPECT_EQ(again[0].claim, SeedClaim::Claimed);
}

INSTANTIATE_TEST_SUITE_P(Stores, SubmissionGroups, ::testing::Values("sqlite", "postgresql"),
                         [](const auto& info) { return std::string(info.param); });

class SubmissionBook : public ::testing::Test, public server_test::ServerFixture {
  protected:
    void SetUp() override {
        std::string error;
        store = server::SqliteStorage::Open(DbPath(), &error);
        ASSERT_TRUE(store) << error;
        ASSERT_TRUE(store->IssueSeeds("alice", {"11"}, 32, "2026-05-10 11:00:00"));
        ASSERT_TRUE(store->IssueSeeds("bob", {"22"}, 32, "2026-05-10 11:00:00"));
        book = std::make_unique<server::RankingBook>(*store, std::make_unique<server::MemoryRankIndex>(),
                                                     [](const std::string&) {});
        ASSERT_TRUE(book->Load({kDay}));
    }
    /// Another connection holds the write lock, so that a group waits while more queue behind it.
    void Block() {
        ASSERT_EQ(sqlite3_open(DbPath().c_str(), &blocker), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(blocker, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    }
    void Unblock() {
        ASSERT_EQ(sqlite3_exec(blocker, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(blocker);
        blocker = nullptr;
    }
    /// Puts `first` alone in a group held by the blocker, then `rest` queued behind it, then lets
    /// them go: each one's answer, `first`'s at the front.
    std::vector<int> PutBehindOne(SubmissionPut first, std::vector<SubmissionPut>* rest) {
        Block();
        std::vector<int> ok(rest->size() + 1, -1);
        std::vector<std::thread> threads;
        threads.emplace_back([&] { ok[0] = book->PutSubmission(&first); });
        while (!book->writing()) std::this_thread::yield();  // the writer took the first group
        for (size_t i = 0; i < rest->size(); ++i)
            threads.emplace_back([&, i] { ok[i + 1] = book->PutSubmission(&(*rest)[i]); });
        while (book->queued() != rest->size()) std::this_thread::yield();  // all behind the first
        Unblock();
        for (auto& t : threads) t.join();
        return ok;
    }
    std::unique_ptr<server::SqliteStorage> store;
    std::unique_ptr<server::RankingBook> book;
    sqlite3* blocker = nullptr;
};

TEST_F(SubmissionBook, SubmissionsArrivingDuringAWriteShareTheNextGroup) {
    const std::vector<Case> cases = GroupCases();
    std::vector<SubmissionPut> rest;
    for (size_t i = 0; i < cases.size(); ++i)
        rest.push_back(Make(cases[i].user, static_cast<int64_t>(i), cases[i].seed, cases[i].record));
    // NOTE: the group's order is the order the threads joined it; the cases depend on it (the
    // same seed twice), so they queue one by one.
    Block();
    std::vector<int> ok(cases.size() + 1, -1);
    std::vector<std::thread> threads;
    SubmissionPut first = Make("carol", 9, std::nullopt, "");
    threads.emplace_back([&] { ok[0] = book->PutSubmission(&first); });
    while (!book->writing()) std::this_thread::yield();
    for (size_t i = 0; i < rest.size(); ++i) {
        threads.emplace_back([&, i] { ok[i + 1] = book->PutSubmission(&rest[i]); });
        while (book->queued() != i + 1) std::this_thread::yield();
    }
    Unblock();
    for (auto& t : threads) t.join();
    for (size_t i = 0; i < ok.size(); ++i)
        EXPECT_EQ(ok[i], 1) << "submission " << i << " answered once durable";
    EXPECT_EQ(book->submissionGroups(), 2) << "the first alone, then those that came meanwhile together";
    EXPECT_EQ(book->submissions(), static_cast<int64_t>(cases.size() + 1));
    EXPECT_EQ(book->groups(), 0) << "no ranking group was written for them";
    EXPECT_EQ(first.submission.state, Verification::Unverifiable);
    EXPECT_GT(rest[0].submission.entryId, first.submission.entryId);
    ASSERT_TRUE(store->FindSubmission(first.submission.entryId));
    // Checked against the store as a whole: the first one's row is counted with the others.
    std::vector<Case> all = cases;
    std::vector<SubmissionPut> stored = rest;
    all.insert(all.begin(),
               Case{"the first", "carol", std::nullopt, "", SeedClaim::None, Verification::Unverifiable});
    stored.insert(stored.begin(), first);
    ExpectStoredAsCases(*store, all, stored);
    EXPECT_EQ(store->RankingCount(kDay), 0) << "submissions are not in the lists";
}

TEST_F(SubmissionBook, EveryOneOfAFailedGroupIsAnsweredAsFailedAndNoneIsStored) {
    ASSERT_TRUE(store->SetMaxPageCount(1));  // the disk is full: the large record does not fit
    std::vector<SubmissionPut> rest = {Make("alice", 1, "11"), Make("bob", 2, std::nullopt, ""),
                                       Make("carol", 3, std::nullopt, std::string(60000, 'x'))};
    std::vector<int> ok = PutBehindOne(Make("dave", 4, std::nullopt, ""), &rest);
    EXPECT_EQ(ok[0], 1) << "the first group, alone, fits";
    for (size_t i = 1; i < ok.size(); ++i)
        EXPECT_EQ(ok[i], 0) << "submission " << i << " of the failed group";
    EXPECT_EQ(book->submissionGroups(), 2);
    EXPECT_EQ(Stored(*store), 1) << "only the first group's submission";
}

/// Records "SEEDKEY" or "-" (no seed) followed by anything; nothing is replayed here.
class NoReplays final : public server::PlayReplayer {
  public:
    bool Inspect(std::string_view record, server::RecordFacts* facts, std::string*) override {
        if (record[0] != '-') facts->seed = std::string(record.substr(0, 2));
        facts->character = 2;
        facts->iconId = 3;
        facts->frames = 1;
        return true;
    }
    server::ReplayOutcome Replay(std::string_view) override { return {}; }
    std::string SeedKey(uint64_t seed) override { return std::to_string(seed); }
};

TEST_F(SubmissionBook, SetRankingAnswers500WhenItsGroupFailed) {
    server::RankingChecks checks(
        *store, *book, server::VerifyMode::Async, std::make_shared<NoReplays>(), 1,
        [] { return std::string("2026-05-10 12:00:00"); }, [](const std::string&) {});
    auto entry = [](const std::string& user) { return Make(user, 5, std::nullopt).submission.entry; };
    const std::string small = platform::Base64Encode("-small");
    server::RankingChecks::Answer taken = checks.Submit(kDay, entry("alice"), &small);
    EXPECT_EQ(taken.status, 200);
    EXPECT_EQ(taken.state, Verification::Unverifiable);
    ASSERT_TRUE(store->FindSubmission(taken.entryId)) << "stored before the answer";

    ASSERT_TRUE(store->SetMaxPageCount(1));
    const std::string large = platform::Base64Encode("-" + std::string(60000, 'x'));
    server::RankingChecks::Answer failed = checks.Submit(kDay, entry("bob"), &large);
    EXPECT_EQ(failed.status, 500);
    EXPECT_EQ(failed.reason, "storage failure");
    EXPECT_FALSE(failed.logNote.empty()) << "the store's reason goes to the log";
    EXPECT_EQ(Stored(*store), 1);
}

}  // namespace
