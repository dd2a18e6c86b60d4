// Ranks from the index kept beside the store, entries written in groups, and passwords checked once.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <random>
#include <set>
#include <thread>

#include "server/credential_cache.h"
#include "server/game_server.h"
#include "server/rank_index.h"
#include "server/ranking_book.h"
#include "server/server_fixture.h"
#include "server/sqlite_storage.h"

namespace {

using server::RankingEntry;
using server_test::ServerFixture;

// Runs ScoreCounts beside a multiset that takes the same changes and is counted the slow, obvious
// way. The fixed seed makes a failing step come back on the next run.
TEST(ScoreCounts, AnswersAsCountingDoes) {
    std::mt19937 rng(11);
    // The range sets how often scores repeat: 0 to 3 packs 5000 entries onto four values, while 0
    // to 100000 leaves most of them apart.
    for (int range : {3, 50, 100000}) {
        std::multiset<int64_t> held;
        std::uniform_int_distribution<int> score(0, range);
        // Built at once from a first lot (as the index loads a day), then changed one by one.
        std::vector<int64_t> first;
        for (int i = 0; i < 5000; ++i) first.push_back(score(rng));
        held.insert(first.begin(), first.end());
        server::ScoreCounts counts = server::ScoreCounts::Of(first);
        ASSERT_EQ(counts.size(), 5000) << "range " << range;
        for (int step = 0; step < 20000; ++step) {
            int64_t s = score(rng);
            // About one step in three removes an entry, so the counts keep growing while both
            // directions are exercised.
            if (!held.empty() && rng() % 3 == 0) {
                // Picks the lowest held score not below s, or the lowest of all if there is none,
                // so a count is never taken off a score that is not held.
                auto it = held.lower_bound(s);
                if (it == held.end()) it = held.begin();
                // Must come before the erase, which invalidates the iterator. Erasing by iterator
                // removes one copy; erasing by value would remove every equal score.
                counts.Add(*it, -1);
                held.erase(it);
            } else {
                counts.Add(s, 1);
                held.insert(s);
            }
            // Walking the multiset takes time in proportion to its size, so the comparison is made
            // on a sample of the steps.
            if (step % 97 == 0) {
                int64_t probe = score(rng);
                // Starting from upper_bound leaves out scores equal to the probe: with 1, 2, 2, 3
                // held, a probe of 2 has one above it. That is what gives tied players the same
                // rank.
                int64_t above = static_cast<int64_t>(std::distance(held.upper_bound(probe), held.end()));
                ASSERT_EQ(counts.CountAbove(probe), above) << "range " << range << ", step " << step;
                ASSERT_EQ(counts.size(), static_cast<int64_t>(held.size())) << "range " << range;
            }
        }
        // No score is below 0, so everything held lies above -1 and the count must equal the size.
        EXPECT_EQ(counts.CountAbove(-1), static_cast<int64_t>(held.size())) << "range " << range;
    }
}

// The scoreTime is fixed whatever day the entry is stored under; the tests using this helper
// compare ranks and scores, not that time.
RankingEntry Entry(const std::string& user, int64_t score, int64_t ms) {
    RankingEntry e;
    e.userId = user;
    e.userName = user;
    e.score = score;
    e.character = 1;
    e.scoreTime = "2026-05-10 12:00:00";
    e.submittedMs = ms;
    return e;
}

// Takes only the database path from ServerFixture: no server is started, and the tests drive a
// RankingBook directly on the store.
class RankingBookTest : public ::testing::Test, public ServerFixture {
  protected:
    void SetUp() override {
        std::string error;
        store = server::SqliteStorage::Open(DbPath(), &error);
        ASSERT_TRUE(store) << error;
    }
    // The books are locals of the tests and work on this store, so it has to outlive them, which a
    // fixture member does.
    std::unique_ptr<server::SqliteStorage> store;
    std::vector<std::string> notices;
};

TEST_F(RankingBookTest, IndexRanksEqualTheStoresCountAtAnyPlace) {
    // Days already stored are loaded at start; new entries, overwrites (also lower) and a second
    // day follow through the book, from several threads.
    std::mt19937 rng(5);
    // Written straight to the store before the book exists, so the index can learn of these 300
    // users only through Load.
    for (int i = 0; i < 300; ++i)
        ASSERT_TRUE(store->PutRanking("2026-05-09", Entry("U" + std::to_string(i), rng() % 500, i)));
    server::RankingBook book(*store, std::make_unique<server::MemoryRankIndex>(),
                             [this](const std::string& l) { notices.push_back(l); });
    ASSERT_TRUE(book.Load({"2026-05-10", "2026-05-09"}));
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t) {
        // Each thread has its own generator, since one shared without a lock would be a data race.
        // The ids reach U399, so some users are new to the earlier day. An ASSERT failing in here
        // ends this thread's work only, not the test.
        threads.emplace_back([&, t] {
            std::mt19937 r(100 + t);
            for (int i = 0; i < 150; ++i) {
                std::string day = i % 4 == 0 ? "2026-05-09" : "2026-05-10";
                ASSERT_TRUE(book.Put(day, Entry("U" + std::to_string(r() % 400), r() % 500, 1000 + i)));
            }
        });
    }
    for (auto& t : threads) t.join();
    // Guards the comparison below: had the book fallen back to counting in the store, the store
    // would be compared with itself and the index would go untested.
    ASSERT_TRUE(book.indexInUse()) << "only this book wrote";
    for (const char* day : {"2026-05-10", "2026-05-09", server::kAllDays}) {
        // Covers every id that could have been drawn. One without an entry on the day must be
        // missing from both answers.
        for (int i = 0; i < 400; ++i) {
            std::string user = "U" + std::to_string(i);
            std::optional<server::RankingRow> counted = store->OwnRanking(day, user);
            std::optional<server::RankingRow> indexed = book.Own(day, user);
            ASSERT_EQ(counted.has_value(), indexed.has_value()) << day << " " << user;
            if (counted) {
                EXPECT_EQ(indexed->rank, counted->rank) << day << " " << user;
                EXPECT_EQ(indexed->entry.score, counted->entry.score) << day << " " << user;
            }
        }
    }
    // A day asked about that the index did not hold is loaded then.
    ASSERT_TRUE(store->PutRanking("2026-04-01", Entry("Old1", 5, 1)));
    ASSERT_TRUE(store->PutRanking("2026-04-01", Entry("Old2", 9, 2)));
    // A second book with an empty index of its own, so nothing the first book loaded can help it.
    server::RankingBook fresh(*store, std::make_unique<server::MemoryRankIndex>(), [](const std::string&) {});
    ASSERT_TRUE(fresh.Load({}));
    // Old2 has 9 against 5, which puts Old1 second; an index that did not load the whole day would
    // miss Old2 and say 1.
    EXPECT_EQ(fresh.Own("2026-04-01", "Old1")->rank, 2) << "a day loaded on demand";
    EXPECT_TRUE(fresh.indexInUse());
}

TEST_F(RankingBookTest, EntriesArrivingDuringAWriteShareTheNextGroup) {
    server::RankingBook book(*store, std::make_unique<server::MemoryRankIndex>(), [](const std::string&) {});
    ASSERT_TRUE(book.Load({"2026-05-10"}));
    // Another connection holds the write lock, so the first group waits for the disk.
    sqlite3* blocker = nullptr;
    ASSERT_EQ(sqlite3_open(DbPath().c_str(), &blocker), SQLITE_OK);
    // IMMEDIATE takes SQLite's write lock at once, although this connection writes nothing. The
    // book's first group cannot be stored until the COMMIT below.
    ASSERT_EQ(sqlite3_exec(blocker, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    constexpr int kWriters = 8;
    std::vector<std::thread> threads;
    // Ints and not bools, because the elements of a vector<bool> share bytes and threads writing
    // neighbouring ones would race.
    std::vector<int> ok(kWriters, 0);
    threads.emplace_back([&] { ok[0] = book.Put("2026-05-10", Entry("First", 1, 1)); });
    while (!book.writing()) std::this_thread::yield();  // the first writer took its group
    // Started only after the first writer has taken its group, so none of these can join it. Their
    // scores are 1 to 7, which puts W7 on top at the end.
    for (int i = 1; i < kWriters; ++i)
        threads.emplace_back(
            [&, i] { ok[i] = book.Put("2026-05-10", Entry("W" + std::to_string(i), i, i)); });
    while (book.queued() != kWriters - 1) std::this_thread::yield();  // all behind the first
    // The lock is let go only when all seven are queued. Earlier, a late writer could end up in a
    // third group and the count below would vary from run to run.
    ASSERT_EQ(sqlite3_exec(blocker, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    for (auto& t : threads) t.join();
    sqlite3_close(blocker);
    for (int i = 0; i < kWriters; ++i) EXPECT_TRUE(ok[i]) << "writer " << i << " answered once durable";
    EXPECT_EQ(book.entries(), kWriters);
    EXPECT_EQ(book.groups(), 2) << "the first entry alone, then the seven that came meanwhile together";
    EXPECT_EQ(store->RankingCount("2026-05-10"), kWriters);
    EXPECT_EQ(book.Own("2026-05-10", "W7")->rank, 1);
}

/// The SQLite store with its syncs held back until the test lets them go (or fails them).
class HeldSyncs final : public server::Storage {
  public:
    // Keeps a reference and does not own the store, which has to outlive this wrapper.
    explicit HeldSyncs(server::Storage& s) : s_(s) {}
    // Works once and for good: released_ is never set back, so later syncs pass without waiting.
    // The flags change under the lock, so a waiter cannot miss them between its check and its
    // sleep.
    void Release(bool ok) {
        {
            std::lock_guard lock(m_);
            released_ = true;
            ok_ = ok;
        }
        cv_.notify_all();
    }
    /// Waits until a sync has been asked for.
    void AwaitAsked() {
        std::unique_lock lock(m_);
        // The counter never goes down, so this returns at once if the sync was asked for before
        // the call.
        cv_.wait(lock, [this] { return asked_ > 0; });
    }
    // Reports that it was asked, then blocks until Release. After Release(false) it answers false
    // without asking the real store; after Release(true) the real store's answer counts. The lock
    // is kept through that call, so waiting callers go through one by one.
    bool AwaitDurable(uint64_t ticket) override {
        std::unique_lock lock(m_);
        ++asked_;
        // Wakes AwaitAsked. Both kinds of waiter share one condition variable, hence notify_all
        // and a predicate on each wait.
        cv_.notify_all();
        cv_.wait(lock, [this] { return released_; });
        return ok_ && s_.AwaitDurable(ticket);
    }
    // Passed on without delay: entries are committed and visible at once, and what is held back is
    // only the wait for the disk.
    bool PutRankingsCommitted(const std::vector<server::RankingPut>& puts,
                              std::vector<server::RankingChange>* changes, int64_t* serial,
                              uint64_t* ticket) override {
        return s_.PutRankingsCommitted(puts, changes, serial, ticket);
    }
    // Runs wholly inside the wrapped store, so a sync made in there is not held by this class.
    bool PutRankings(const std::vector<server::RankingPut>& puts, std::vector<server::RankingChange>* changes,
                     int64_t* serial) override {
        return s_.PutRankings(puts, changes, serial);
    }
    // From here on calls are forwarded unchanged, so a book on top of this wrapper works with the
    // real store's data.
    std::optional<std::string> GetSetting(const std::string& k) override { return s_.GetSetting(k); }
    bool SetSetting(const std::string& k, const std::string& v) override { return s_.SetSetting(k, v); }
    std::optional<server::Account> FindAccount(const std::string& id) override { return s_.FindAccount(id); }
    bool CreateAccountWithBackup(const server::Account& a, const server::Backup& b,
                                 const std::string& now) override {
        return s_.CreateAccountWithBackup(a, b, now);
    }
    bool PutBackup(const std::string& id, const server::Backup& b, const std::string& now) override {
        return s_.PutBackup(id, b, now);
    }
    std::optional<server::Backup> GetBackup(const std::string& id) override { return s_.GetBackup(id); }
    int64_t RankingSerial() override { return s_.RankingSerial(); }
    std::optional<RankingEntry> FindRanking(const std::string& day, const std::string& id) override {
        return s_.FindRanking(day, id);
    }
    bool ForEachScore(const std::string& day,
                      const std::function<void(const std::string&, int64_t)>& f) override {
        return s_.ForEachScore(day, f);
    }
    std::vector<server::RankingRow> TopRanking(const std::string& day, int limit) override {
        return s_.TopRanking(day, limit);
    }
    std::optional<server::RankingRow> OwnRanking(const std::string& day, const std::string& id) override {
        return s_.OwnRanking(day, id);
    }
    int64_t RankingCount(const std::string& day) override { return s_.RankingCount(day); }
    int64_t AddEvent(const server::Event& e, const std::string& now) override { return s_.AddEvent(e, now); }
    std::vector<server::Event> ListEvents() override { return s_.ListEvents(); }
    std::optional<server::Event> FindEvent(int64_t id) override { return s_.FindEvent(id); }
    bool SetEventEnd(int64_t id, const std::string& end, const std::string& rewordEnd) override {
        return s_.SetEventEnd(id, end, rewordEnd);
    }
    bool AddEventReport(const server::EventReport& r, const std::string& now) override {
        return s_.AddEventReport(r, now);
    }
    server::EventStanding GetEventStanding(int64_t id) override { return s_.GetEventStanding(id); }
    // After Release(false) this still gives the wrapped store's last error, which knows nothing of
    // the failure made up here.
    std::string LastError() override { return s_.LastError(); }

  private:
    server::Storage& s_;
    // Guards asked_, released_ and ok_, which the test's thread and the book's callers share.
    std::mutex m_;
    std::condition_variable cv_;
    int asked_ = 0;
    bool released_ = false;
    bool ok_ = true;
};

TEST_F(RankingBookTest, AGroupIsAnsweredOnceDurableAndTheNextIsWrittenMeanwhile) {
    // The failing round comes second, on a store that already holds both entries from the first;
    // storing them again leaves the count at 2.
    for (bool syncs : {true, false}) {
        // New for each round, as a released wrapper cannot hold again, and declared before the
        // book that uses it so that it is destroyed after it.
        HeldSyncs held(*store);
        server::RankingBook book(held, std::make_unique<server::MemoryRankIndex>(),
                                 [](const std::string&) {});
        ASSERT_TRUE(book.Load({"2026-05-10"}));
        std::atomic<int> answered{0};
        // The -1 stands for not answered yet and differs from both possible answers.
        std::vector<int> ok(2, -1);
        std::thread first([&] {
            ok[0] = book.Put("2026-05-10", Entry("First", 10, 1));
            ++answered;
        });
        // Without this wait the second entry could share the first one's group, and the loop below
        // would wait for a second group that never comes.
        held.AwaitAsked();  // the first group is committed; its sync is held
        std::thread second([&] {
            ok[1] = book.Put("2026-05-10", Entry("Second", 20, 2));
            ++answered;
        });
        // The writer does not wait for the disk: the second group is committed behind the first.
        while (book.groups() != 2) std::this_thread::yield();
        // Asked of the real store: the commits are visible although neither sync has been let go.
        EXPECT_EQ(store->RankingCount("2026-05-10"), 2) << "both committed";
        // Each thread counts itself only after Put has returned, so 0 means both callers are still
        // waiting.
        EXPECT_EQ(answered.load(), 0) << "neither answered before its sync";
        // One call lets both syncs go, or fails both, as the flag stays set for whichever asks
        // later.
        held.Release(syncs);
        first.join();
        second.join();
        EXPECT_EQ(ok[0], syncs ? 1 : 0) << "answered as its sync went";
        EXPECT_EQ(ok[1], syncs ? 1 : 0) << "answered as its sync went";
        // The rank is checked only in the round whose syncs went through; there Second's 20 puts
        // First's 10 in place 2.
        if (!syncs) break;
        EXPECT_EQ(book.Own("2026-05-10", "First")->rank, 2);
    }
}

TEST_F(RankingBookTest, AnotherServersWritesAreNoticed) {
    // Two servers on one database, each with its own index: what one stores, the other ranks.
    server::RankingBook a(*store, std::make_unique<server::MemoryRankIndex>(), [](const std::string&) {});
    std::string error;
    // Opens the same file a second time, which stands for the store of another server. It is
    // declared before b, so b is destroyed first.
    auto otherStore = server::SqliteStorage::Open(DbPath(), &error);
    ASSERT_TRUE(otherStore) << error;
    server::RankingBook b(*otherStore, std::make_unique<server::MemoryRankIndex>(),
                          [this](const std::string& l) { notices.push_back(l); });
    // Both load before either writes, so neither index holds the other's entry and the ranks below
    // depend on noticing the foreign write.
    ASSERT_TRUE(a.Load({"2026-05-10"}));
    ASSERT_TRUE(b.Load({"2026-05-10"}));
    ASSERT_TRUE(a.Put("2026-05-10", Entry("X", 100, 1)));
    ASSERT_TRUE(b.Put("2026-05-10", Entry("Y", 200, 2)));
    // X has 100 against Y's 200. An answer from a's own index alone would put X first.
    EXPECT_EQ(a.Own("2026-05-10", "X")->rank, 2) << "A ranks X below B's Y";
    EXPECT_EQ(b.Own("2026-05-10", "X")->rank, 2) << "B ranks A's X";
    EXPECT_EQ(a.Own(server::kAllDays, "Y")->rank, 1);
    EXPECT_FALSE(b.indexInUse()) << "B counts in the store once it sees A's writes";
    // Has to be an ASSERT, as the next line reads the first notice.
    ASSERT_FALSE(notices.empty());
    EXPECT_NE(notices[0].find("--redis"), std::string::npos) << notices[0];
}

TEST(CredentialCache, RemembersKeyedHashesWithinItsBound) {
    server::CredentialCache cache(100);
    EXPECT_FALSE(cache.Known("Id1", "pass")) << "nothing known at first";
    cache.Remember("Id1", "pass");
    EXPECT_TRUE(cache.Known("Id1", "pass"));
    EXPECT_FALSE(cache.Known("Id1", "pasS")) << "another password checks again";
    // Id and password joined without a boundary would read "Id1pass" in both cases and pass for
    // the same entry.
    EXPECT_FALSE(cache.Known("Id1p", "ass")) << "the id and password are not just joined";
    EXPECT_FALSE(cache.Known("Id2", "pass")) << "another id";
    // Ten times as many ids as the room asked for, so the cache has to forget some.
    for (int i = 0; i < 1000; ++i) cache.Remember("U" + std::to_string(i), "p");
    EXPECT_GE(cache.slots(), 100u) << "room for what was asked";
    // For 100 this means thirteen buckets, 104 slots.
    EXPECT_LT(cache.slots(), 100u + 8) << "rounded up to whole buckets of eight, no more";
    EXPECT_LE(cache.size(), cache.slots()) << "bounded";
    EXPECT_GE(cache.size(), 90u) << "it fills before it forgets";
    server::CredentialCache restarted(100);
    EXPECT_FALSE(restarted.Known("U999", "p")) << "a restart checks again";
    server::CredentialCache off(0);
    // Must be harmless even though there is no slot to write to.
    off.Remember("Id1", "pass");
    EXPECT_FALSE(off.Known("Id1", "pass")) << "a cache of size 0 remembers nothing";
}

TEST(CredentialCache, AnotherPasswordReplacesTheIdsEntry) {
    server::CredentialCache cache(64);
    cache.Remember("Id1", "first");
    cache.Remember("Id1", "second");
    EXPECT_TRUE(cache.Known("Id1", "second"));
    EXPECT_FALSE(cache.Known("Id1", "first")) << "the password remembered before no longer passes";
    // A size of 2 would mean the second password was put beside the first instead of over it.
    EXPECT_EQ(cache.size(), 1u) << "one entry per id";
}

TEST(CredentialCache, AFullBucketForgetsItsOldestEntry) {
    // One bucket of eight: the ninth id makes room by forgetting the first; an id remembered
    // again keeps its place without pushing anyone out.
    server::CredentialCache cache(8);
    // The rest relies on a single bucket: with more of them, which id is forgotten would depend on
    // where the hashes fall.
    ASSERT_EQ(cache.slots(), 8u);
    for (int i = 0; i < 8; ++i) cache.Remember("U" + std::to_string(i), "p" + std::to_string(i));
    for (int i = 0; i < 8; ++i)
        EXPECT_TRUE(cache.Known("U" + std::to_string(i), "p" + std::to_string(i))) << i;
    // U3 is already held. If this took another slot it would push out U0, and U8 would then push
    // out U1, which the loop below still expects.
    cache.Remember("U3", "p3");
    cache.Remember("U8", "p8");
    EXPECT_FALSE(cache.Known("U0", "p0")) << "the oldest went";
    for (int i = 1; i <= 8; ++i)
        EXPECT_TRUE(cache.Known("U" + std::to_string(i), "p" + std::to_string(i))) << i;
    // With U0 gone, U1 is the oldest entry and the next to make room.
    cache.Remember("U9", "p9");
    EXPECT_FALSE(cache.Known("U1", "p1")) << "then the next oldest";
    EXPECT_EQ(cache.size(), 8u);
}

TEST(CredentialCache, HoldsAMillionPlayersInAFlatTable) {
    // A million players with the default room: every one is still known afterwards (each id
    // has two buckets and takes the emptier), in one allocation of 24 bytes a slot.
    constexpr int kPlayers = 1000000;
    server::CredentialCache cache(server::kDefaultCredentialCacheSize);
    EXPECT_EQ(cache.bytes(), cache.slots() * 24);
    // At 24 bytes a slot, 30 MiB holds at most 1310720 slots, so a million players fill at least
    // 76 percent of the table.
    EXPECT_LE(cache.bytes(), 30u << 20);
    // Everyone has the same password, so the entries differ by id alone.
    for (int i = 0; i < kPlayers; ++i) cache.Remember("P" + std::to_string(1000000 + i), "BenchPassw0d");
    int known = 0;
    for (int i = 0; i < kPlayers; ++i)
        known += cache.Known("P" + std::to_string(1000000 + i), "BenchPassw0d");
    // Exact on purpose: one player lost to a full bucket is enough to fail.
    EXPECT_EQ(known, kPlayers) << "players forgotten while the table had room";
    EXPECT_EQ(cache.size(), static_cast<size_t>(kPlayers));
    // This id is known, and the password differs from the remembered one in its last character
    // only.
    EXPECT_FALSE(cache.Known("P1000007", "BenchPassw0e")) << "and a wrong password is still refused";
}

}  // namespace
