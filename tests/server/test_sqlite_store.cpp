// The SQLite store's own work beside the writer: checkpoints on their own thread keep the WAL
// small under steady writes, and nothing is lost by them.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <thread>

#include "server/server_fixture.h"
#include "server/sqlite_storage.h"

namespace {

using server_test::ServerFixture;

server::RankingPut Put(int user, int64_t score, int64_t ms) {
    server::RankingEntry e;
    e.userId = "U" + std::to_string(user);
    e.userName = "player " + std::to_string(user);
    e.score = score;
    e.character = 1;
    e.scoreTime = "2026-05-10 12:00:00";
    e.submittedMs = ms;
    return {"2026-05-10", e};
}

TEST(SqliteStore, CheckpointsBesideTheWriterKeepTheWalSmallAndLoseNothing) {
    ServerFixture f;
    server::SqliteStorage::Options options;
    options.checkpointFrames = 64;
    std::string error;
    auto store = server::SqliteStorage::Open(f.DbPath(), options, &error);
    ASSERT_TRUE(store) << error;
    const std::string wal = f.DbPath() + "-wal";
    constexpr int kUsers = 3000;
    constexpr int kGroups = 60;
    std::mt19937 rng(3);
    std::vector<int64_t> last(kUsers, -1);
    uintmax_t largestWal = 0;
    for (int g = 0; g < kGroups; ++g) {
        // Entries of users all over the table: every group dirties pages everywhere.
        std::vector<server::RankingPut> puts;
        for (int i = 0; i < 200; ++i) {
            int user = static_cast<int>(rng() % kUsers);
            int64_t score = rng() % 100000;
            puts.push_back(Put(user, score, g * 1000 + i));
            last[static_cast<size_t>(user)] = score;
        }
        ASSERT_TRUE(store->PutRankings(puts, nullptr, nullptr)) << store->LastError();
        if (g == kGroups / 2) {
            // Half way: the checkpoint thread has run, without any commit doing it.
            while (store->checkpoints() < 2) std::this_thread::yield();
        }
        largestWal = std::max(largestWal, std::filesystem::file_size(wal));
    }
    // Each group writes far more than 64 pages, so checkpoints ran after most of them; the WAL
    // starts over after each and stays the size of a few groups, not of all sixty.
    constexpr uintmax_t kFrame = 4096 + 24;
    EXPECT_GE(store->checkpoints(), 2);
    EXPECT_LT(largestWal, 12 * 200 * kFrame) << "the WAL grew with every group";
    int64_t users = 0;
    for (int64_t s : last) users += s >= 0;
    store.reset();
    // Everything is there when the file is opened again.
    auto reopened = server::SqliteStorage::Open(f.DbPath(), &error);
    ASSERT_TRUE(reopened) << error;
    EXPECT_EQ(reopened->RankingCount("2026-05-10"), users);
    for (int u = 0; u < kUsers; u += 97) {
        if (last[static_cast<size_t>(u)] < 0) continue;
        std::optional<server::RankingEntry> e = reopened->FindRanking("2026-05-10", "U" + std::to_string(u));
        ASSERT_TRUE(e) << u;
        EXPECT_EQ(e->score, last[static_cast<size_t>(u)]) << u;
    }
}

}  // namespace
