// Ranking submissions and play seeds in both stores (SQLite, and PostgreSQL when it is installed):
// a seed is taken once and only by its account, a state moves only from the state named, and the
// lists of submissions filter as asked.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "server/pg_storage.h"
#include "server/server_fixture.h"
#include "server/sqlite_storage.h"
#include "server/store_fixture.h"
#include "server/throwaway_services.h"

namespace {

using server::SeedClaim;
using server::Submission;
using server::Verification;

// Runs every test here once for each store named at the bottom, so both backends have to meet the
// same expectations. Make builds a submission in memory; AddSubmission takes its address, stores
// it and fills in its entry id and state, and FindSubmission or ListSubmissions then reads back
// what was kept. A seed has to be issued to an account before a submission of that account can
// claim it, so the seed tests call IssueSeeds first.
class SubmissionStores : public server_test::EachStore {
  protected:
    void SetUp() override { OpenStore("submissions"); }
    Submission Make(const std::string& user, int64_t score, std::optional<std::string> seed) {
        Submission s;
        s.day = "2026-05-10";
        s.entry.userId = user;
        s.entry.userName = "n" + user;
        s.entry.score = score;
        s.entry.piece = 7;
        s.entry.character = 2;
        s.entry.iconId = 3;
        s.entry.scoreTime = "2026-05-10 12:00:00";
        // Counts up from 1000, so the first submission of a test gets 1001 and later ones differ
        // although their scoreTime is the same.
        s.entry.submittedMs = ++ms;
        s.seed = seed;
        // The explicit length keeps the zero byte and the "ord" behind it; built from the bare
        // literal, the string would end at "rec" and the comparison of records would not notice a
        // store that cuts there.
        s.record = std::string("rec\0ord", 7);
        return s;
    }
    int64_t ms = 1000;
};

TEST_P(SubmissionStores, ASeedIsTakenOnceAndOnlyByItsAccount) {
    // 32 hex digits, 128 bits: too large for a 64-bit integer.
    const std::string high = "fedcba98765432100123456789abcdef";
    ASSERT_TRUE(store->IssueSeeds("alice", {"11", high}, 32, "2026-05-10 11:00:00"));
    ASSERT_TRUE(store->IssueSeeds("bob", {"22"}, 32, "2026-05-10 11:00:00"));
    EXPECT_FALSE(store->IssueSeeds("bob", {"11"}, 32, "2026-05-10 11:00:01")) << "a seed is issued once";
    struct Case {
        const char* what;
        const char* user;
        std::optional<std::string> seed;
        SeedClaim claim;
        Verification state;
    } cases[] = {
        {"its own fresh seed", "alice", "11", SeedClaim::Claimed, Verification::Unverified},
        {"the same seed again", "alice", "11", SeedClaim::Used, Verification::Rejected},
        {"a seed of another account", "alice", "22", SeedClaim::NotIssued, Verification::Unverifiable},
        {"a seed never issued", "alice", "33", SeedClaim::NotIssued, Verification::Unverifiable},
        {"no seed", "alice", std::nullopt, SeedClaim::None, Verification::Unverified},
        {"a long key", "alice", high, SeedClaim::Claimed, Verification::Unverified},
        {"bob's seed for bob", "bob", "22", SeedClaim::Claimed, Verification::Unverified},
    };
    // The rows share one store and depend on their order: "11" is Used in the second only because
    // the first took it, and alice's failed try at "22" must leave it for bob in the last.
    for (const Case& c : cases) {
        Submission s = Make(c.user, 100, c.seed);
        SeedClaim claim = SeedClaim::None;
        ASSERT_TRUE(store->AddSubmission(&s, "2026-05-10 12:00:00", &claim))
            << c.what << ": " << store->LastError();
        EXPECT_EQ(claim, c.claim) << c.what;
        EXPECT_EQ(s.state, c.state) << c.what;
        std::optional<Submission> back = store->FindSubmission(s.entryId);
        ASSERT_TRUE(back) << c.what;
        EXPECT_EQ(back->state, c.state) << c.what;
        EXPECT_EQ(back->seed, c.seed) << c.what;
        EXPECT_EQ(back->record, s.record) << c.what << ": the record's bytes as sent";
        EXPECT_EQ(back->entry.score, 100) << c.what;
        // A reason is present exactly when the state is something other than Unverified.
        EXPECT_EQ(back->reason.empty(), c.state == Verification::Unverified)
            << c.what << ": " << back->reason;
    }
}

TEST_P(SubmissionStores, UntakenSeedsBeyondTheKeptNumberAreForgotten) {
    // The third argument is the number kept: "4" and "5" bring the untaken seeds to five, so two
    // have to go.
    ASSERT_TRUE(store->IssueSeeds("alice", {"1", "2", "3"}, 3, "2026-05-10 11:00:00"));
    ASSERT_TRUE(store->IssueSeeds("alice", {"4", "5"}, 3, "2026-05-10 11:00:01"));
    int claimed = 0;
    for (std::string seed : {"1", "2", "3", "4", "5"}) {
        Submission s = Make("alice", 1, seed);
        SeedClaim claim = SeedClaim::None;
        ASSERT_TRUE(store->AddSubmission(&s, "now", &claim));
        // Adds 1 for a claimed seed and 0 otherwise; a submission with a forgotten seed is still
        // stored, so the assertion above holds for all five.
        claimed += claim == SeedClaim::Claimed;
    }
    EXPECT_EQ(claimed, 3) << "three untaken seeds are kept";
    Submission s = Make("alice", 1, "5");
    SeedClaim claim = SeedClaim::None;
    ASSERT_TRUE(store->AddSubmission(&s, "now", &claim));
    EXPECT_EQ(claim, SeedClaim::Used) << "the newest were kept";
}

TEST_P(SubmissionStores, StatesMoveOnlyFromTheStateNamedAndListsFilter) {
    Submission a = Make("alice", 500, std::nullopt);
    Submission b = Make("bob", 300, std::nullopt);
    ASSERT_TRUE(store->AddSubmission(&a, "t", nullptr));
    ASSERT_TRUE(store->AddSubmission(&b, "t", nullptr));
    EXPECT_TRUE(
        store->SetSubmissionState(a.entryId, Verification::Unverified, Verification::Verified, "", "t2"));
    // The entry is Verified by now, so the expected Unverified no longer matches and the call
    // returns false.
    EXPECT_FALSE(
        store->SetSubmissionState(a.entryId, Verification::Unverified, Verification::Rejected, "x", "t3"))
        << "a check that comes second changes nothing";
    EXPECT_TRUE(store->SetSubmissionState(b.entryId, Verification::Unverified, Verification::Rejected,
                                          "forged", "t2"));
    EXPECT_EQ(store->FindSubmission(a.entryId)->state, Verification::Verified);
    EXPECT_EQ(store->FindSubmission(b.entryId)->reason, "forged");
    EXPECT_EQ(store->FindSubmission(b.entryId)->checkedAt, "t2");

    server::SubmissionFilter f;
    EXPECT_EQ(store->ListSubmissions(f).size(), 2u);
    // b was added last but has the lower score, 300 against 500, so an order by score would fail
    // here.
    EXPECT_EQ(store->ListSubmissions(f)[0].entryId, b.entryId) << "newest first";
    EXPECT_TRUE(store->ListSubmissions(f)[0].record.empty()) << "lists leave records out unless asked";
    f.withRecords = true;
    EXPECT_EQ(store->ListSubmissions(f)[0].record, b.record);
    f.state = Verification::Rejected;
    ASSERT_EQ(store->ListSubmissions(f).size(), 1u);
    EXPECT_EQ(store->ListSubmissions(f)[0].entry.userId, "bob");
    // Clears the Rejected state as well; left in place, it would hide alice's Verified submission
    // from the last list.
    f = {};
    f.userId = "alice";
    f.day = "2026-05-11";
    EXPECT_TRUE(store->ListSubmissions(f).empty());
    f.day = "2026-05-10";
    EXPECT_EQ(store->ListSubmissions(f).size(), 1u);
    auto counts = store->CountSubmissions();
    // One entry per state in use: one submission is Verified, the other Rejected.
    EXPECT_EQ(counts.size(), 2u);

    // Only the lists' entries are counted above a score.
    ASSERT_TRUE(store->PutRanking("2026-05-10", a.entry));
    EXPECT_EQ(store->CountScoresAbove("2026-05-10", 400), 1);
    // Strictly above: an equal score does not count.
    EXPECT_EQ(store->CountScoresAbove("2026-05-10", 500), 0);
    // bob's 300 is also above 100, but he was never put in the ranking, so the count stays 1.
    EXPECT_EQ(store->CountScoresAbove(server::kAllDays, 100), 1);
    EXPECT_EQ(store->CountScoresAbove("2026-05-11", 0), 0);
}

INSTANTIATE_TEST_SUITE_P(Stores, SubmissionStores, ::testing::Values("sqlite", "postgresql"));

}  // namespace
