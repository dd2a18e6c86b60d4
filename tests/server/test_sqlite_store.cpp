// The SQLite store's own work beside the writer: checkpoints on their own thread keep the WAL
// small under steady writes, and nothing is lost by them.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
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

TEST(SqliteStore, EachUsersBestDayFollowsEveryKindOfChange) {
    // Random entries of a few users over a few days, in groups: after each group the all-time
    // row of every user is the best of its days (by score, then the earlier submission), and
    // the changes reported for the index say what was there before and after.
    ServerFixture f;
    std::string error;
    auto store = server::SqliteStorage::Open(f.DbPath(), &error);
    ASSERT_TRUE(store) << error;
    const std::vector<std::string> days = {"2026-05-08", "2026-05-09", "2026-05-10"};
    struct Held {
        int64_t score, ms;
    };
    std::map<std::pair<int, std::string>, Held> model;  // (user, day) -> entry
    auto best = [&](int user) -> std::optional<std::pair<std::string, Held>> {
        std::optional<std::pair<std::string, Held>> b;
        for (const auto& [key, h] : model)
            if (key.first == user &&
                (!b || h.score > b->second.score || (h.score == b->second.score && h.ms < b->second.ms)))
                b = std::make_pair(key.second, h);
        return b;
    };
    std::mt19937 rng(11);
    int64_t ms = 0;
    for (int g = 0; g < 300; ++g) {
        std::vector<server::RankingPut> puts;
        std::vector<std::optional<int64_t>> oldDay, oldBest;
        std::vector<int64_t> newBest;
        for (int i = 0, n = 1 + static_cast<int>(rng() % 4); i < n; ++i) {
            const int user = static_cast<int>(rng() % 5);
            const std::string& day = days[rng() % days.size()];
            // Few distinct scores, so that equal scores (ordered by time) come up often.
            server::RankingPut put = Put(user, static_cast<int64_t>(rng() % 6) * 10, ++ms);
            put.day = day;
            auto held = model.find({user, day});
            oldDay.push_back(held == model.end() ? std::nullopt : std::optional<int64_t>(held->second.score));
            auto before = best(user);
            oldBest.push_back(before ? std::optional<int64_t>(before->second.score) : std::nullopt);
            model[{user, day}] = Held{put.entry.score, put.entry.submittedMs};
            newBest.push_back(best(user)->second.score);
            puts.push_back(put);
        }
        std::vector<server::RankingChange> changes;
        ASSERT_TRUE(store->PutRankings(puts, &changes, nullptr)) << store->LastError();
        ASSERT_EQ(changes.size(), puts.size());
        for (size_t i = 0; i < puts.size(); ++i) {
            EXPECT_EQ(changes[i].oldDayScore, oldDay[i]) << "group " << g << " entry " << i;
            EXPECT_EQ(changes[i].oldBestScore, oldBest[i]) << "group " << g << " entry " << i;
            EXPECT_EQ(changes[i].newBestScore, newBest[i]) << "group " << g << " entry " << i;
        }
        for (int user = 0; user < 5; ++user) {
            auto expected = best(user);
            std::optional<server::RankingEntry> row =
                store->FindRanking(server::kAllDays, "U" + std::to_string(user));
            ASSERT_EQ(row.has_value(), expected.has_value()) << "user " << user << " after group " << g;
            if (!row) continue;
            EXPECT_EQ(row->score, expected->second.score) << "user " << user << " after group " << g;
            EXPECT_EQ(row->submittedMs, expected->second.ms) << "user " << user << " after group " << g;
        }
    }
}

}  // namespace
