// Groups of ranking entries in both stores (SQLite, and PostgreSQL when it is installed): each
// entry of a group is told what it replaced as if the entries had been stored one by one, also
// when a group holds one user twice; on PostgreSQL, groups of several stores at once never wait
// for each other in a circle and leave every user's best day right, groups written at once each
// count the serial up, and accounts made many at a time and looked up at once each get their own.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <thread>

#include "server/password.h"
#include "server/pg_storage.h"
#include "server/server_fixture.h"
#include "server/sqlite_storage.h"
#include "server/store_fixture.h"
#include "server/throwaway_services.h"

namespace {

using server::RankingChange;
using server::RankingPut;

RankingPut Put(const std::string& day, const std::string& user, int64_t score, int64_t ms) {
    RankingPut p;
    p.day = day;
    p.entry.userId = user;
    p.entry.userName = "n" + user;
    p.entry.score = score;
    p.entry.piece = 7;
    p.entry.character = 2;
    p.entry.iconId = 3;
    p.entry.scoreTime = day + " 12:00:00";
    p.entry.submittedMs = ms;
    return p;
}

/// What storing entries one by one does: each user's score per day, the best being the highest.
class Model {
  public:
    RankingChange Store(const RankingPut& p) {
        RankingChange c;
        auto& days = scores_[p.entry.userId];
        if (auto d = days.find(p.day); d != days.end()) c.oldDayScore = d->second;
        if (!days.empty()) c.oldBestScore = Best(p.entry.userId);
        days[p.day] = p.entry.score;
        c.newBestScore = Best(p.entry.userId);
        return c;
    }
    int64_t Best(const std::string& user) const {
        int64_t best = INT64_MIN;
        for (const auto& [day, score] : scores_.at(user)) best = std::max(best, score);
        return best;
    }
    const std::map<std::string, std::map<std::string, int64_t>>& scores() const { return scores_; }

  private:
    std::map<std::string, std::map<std::string, int64_t>> scores_;
};

std::string Text(const std::optional<int64_t>& v) {
    return v ? std::to_string(*v) : "none";
}

class RankingGroups : public server_test::EachStore {
  protected:
    void SetUp() override { OpenStore("groups"); }
};

TEST_P(RankingGroups, EachEntryIsToldWhatItReplacedAsIfStoredOneByOne) {
    const std::string d1 = "2026-05-09", d2 = "2026-05-10", d3 = "2026-05-11";
    const std::vector<std::vector<RankingPut>> groups = {
        {Put(d1, "A", 100, 1), Put(d1, "B", 50, 2)},
        // A overwrites its only day lower, then enters another day twice in the same group.
        {Put(d1, "A", 80, 3), Put(d2, "A", 90, 4), Put(d2, "A", 70, 5), Put(d1, "B", 60, 6)},
        // A lowers its best day below another: the best moves to that day.
        {Put(d1, "A", 10, 7), Put(d3, "C", 5, 8)},
        {},
        // The same user and day three times, the last one lowest; a best day raised and lowered.
        {Put(d3, "B", 500, 9), Put(d3, "B", 400, 10), Put(d3, "B", 20, 11), Put(d2, "C", 7, 12),
         Put(d2, "C", 6, 13)},
    };
    Model model;
    int64_t serial = store->RankingSerial();
    for (size_t g = 0; g < groups.size(); ++g) {
        std::vector<RankingChange> changes;
        int64_t after = -1;
        // Every other group is committed first and awaited apart, as the ranking's writer does.
        bool ok = false;
        if (g % 2 == 0) {
            ok = store->PutRankings(groups[g], &changes, &after);
        } else {
            uint64_t ticket = 0;
            ok = store->PutRankingsCommitted(groups[g], &changes, &after, &ticket) &&
                 store->AwaitDurable(ticket);
        }
        ASSERT_TRUE(ok) << "group " << g << ": " << store->LastError();
        ASSERT_EQ(changes.size(), groups[g].size()) << "group " << g;
        EXPECT_EQ(after, serial + 1) << "group " << g << " counts the serial up once";
        EXPECT_EQ(store->RankingSerial(), after);
        serial = after;
        for (size_t i = 0; i < groups[g].size(); ++i) {
            RankingChange want = model.Store(groups[g][i]);
            SCOPED_TRACE("group " + std::to_string(g) + " entry " + std::to_string(i));
            EXPECT_EQ(Text(changes[i].oldDayScore), Text(want.oldDayScore));
            EXPECT_EQ(Text(changes[i].oldBestScore), Text(want.oldBestScore));
            EXPECT_EQ(changes[i].newBestScore, want.newBestScore);
        }
    }
    for (const auto& [user, days] : model.scores()) {
        for (const auto& [day, score] : days) {
            auto row = store->FindRanking(day, user);
            ASSERT_TRUE(row) << user << " " << day;
            EXPECT_EQ(row->score, score) << user << " " << day;
        }
        auto best = store->FindRanking(server::kAllDays, user);
        ASSERT_TRUE(best) << user;
        EXPECT_EQ(best->score, model.Best(user)) << user;
        EXPECT_EQ(days.at(best->scoreTime.substr(0, 10)), best->score) << user << "'s best names its day";
    }
    EXPECT_EQ(store->RankingCount(server::kAllDays), 3);
    EXPECT_EQ(store->RankingCount(d2), 2);
}

INSTANTIATE_TEST_SUITE_P(Stores, RankingGroups, ::testing::Values("sqlite", "postgresql"),
                         [](const auto& info) { return std::string(info.param); });

class PostgresGroups : public RankingGroups {};

TEST_P(PostgresGroups, GroupsOfSeveralStoresAtOnceKeepEveryBestDay) {
    // Two stores (two servers) with two writing threads each, on few users and days, so that
    // nearly every group shares users with groups being written at the same moment; one thread
    // writes groups of more users than a group locks one by one.
    std::string error;
    std::vector<std::unique_ptr<server::PgStorage>> stores;
    for (int i = 0; i < 2; ++i) {
        stores.push_back(server::PgStorage::Open(uri, &error));
        ASSERT_TRUE(stores.back()) << error;
    }
    const int64_t before = store->RankingSerial();
    const std::vector<std::string> days = {"2026-05-09", "2026-05-10", "2026-05-11"};
    constexpr int kGroups = 60;
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 5; ++t) {
        threads.emplace_back([&, t] {
            std::mt19937 rng(t);
            server::PgStorage& s = *stores[t % 2];
            for (int g = 0; g < kGroups; ++g) {
                std::vector<RankingPut> group;
                int size = t == 4 ? 700 : 1 + static_cast<int>(rng() % 12);
                for (int i = 0; i < size; ++i) {
                    std::string user =
                        t == 4 && i >= 8 ? "Many" + std::to_string(i) : "U" + std::to_string(rng() % 8);
                    group.push_back(Put(days[rng() % days.size()], user, rng() % 1000, g * 100 + i));
                }
                std::vector<RankingChange> changes;
                uint64_t ticket = 0;
                bool ok = t % 2 == 0 ? s.PutRankings(group, &changes, nullptr)
                                     : s.PutRankingsCommitted(group, &changes, nullptr, &ticket) &&
                                           s.AwaitDurable(ticket);
                if (!ok) {
                    ADD_FAILURE() << "thread " << t << " group " << g << ": " << s.LastError();
                    ++failures;
                    return;
                }
            }
        });
    }
    for (std::thread& t : threads) t.join();
    ASSERT_EQ(failures.load(), 0);
    EXPECT_EQ(store->RankingSerial(), before + 5 * kGroups) << "each group counted the serial up once";
    for (int u = 0; u < 8; ++u) {
        std::string user = "U" + std::to_string(u);
        int64_t best = -1;
        for (const std::string& day : days)
            if (auto row = store->FindRanking(day, user)) best = std::max(best, row->score);
        auto stored = store->FindRanking(server::kAllDays, user);
        ASSERT_TRUE(stored) << user;
        EXPECT_EQ(stored->score, best) << user << "'s best day is the highest of its days";
        auto day = store->FindRanking(stored->scoreTime.substr(0, 10), user);
        ASSERT_TRUE(day);
        EXPECT_EQ(day->score, stored->score) << user << "'s best day names a day of that score";
    }
}

TEST_P(PostgresGroups, GroupsOfOtherUsersAtOnceEachCountTheSerialUp) {
    // Groups that share no user never wait for each other, so many of them count the serial's
    // slots up at the same moment: none of those counts may be lost.
    std::string error;
    std::vector<std::unique_ptr<server::PgStorage>> stores;
    for (int i = 0; i < 2; ++i) {
        stores.push_back(server::PgStorage::Open(uri, &error));
        ASSERT_TRUE(stores.back()) << error;
    }
    const int64_t before = store->RankingSerial();
    constexpr int kThreads = 8, kGroups = 100;
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            server::PgStorage& s = *stores[t % 2];
            for (int g = 0; g < kGroups; ++g) {
                std::vector<RankingChange> changes;
                if (!s.PutRankings({Put("2026-05-10", "T" + std::to_string(t), g, g)}, &changes, nullptr)) {
                    ADD_FAILURE() << "thread " << t << " group " << g << ": " << s.LastError();
                    ++failures;
                    return;
                }
            }
        });
    }
    for (std::thread& t : threads) t.join();
    ASSERT_EQ(failures.load(), 0);
    EXPECT_EQ(store->RankingSerial(), before + kThreads * kGroups) << "each group counted the serial up once";
}

TEST_P(PostgresGroups, AccountsLookedUpAtOnceEachGetTheirOwn) {
    constexpr int kAccounts = 40;
    std::vector<server::Account> made;
    for (int i = 0; i < kAccounts; ++i)
        made.push_back(server::MakeAccount("K" + std::to_string(i), "pw" + std::to_string(i), 1));
    ASSERT_TRUE(store->CreateAccounts(made, {"QUJD", "0:00:01", 1}, "2026-05-10 12:00:00"))
        << store->LastError();
    auto backup = store->GetBackup("K39");
    ASSERT_TRUE(backup) << "each account has its backup";
    EXPECT_EQ(backup->saveData, "QUJD");
    EXPECT_FALSE(store->CreateAccounts({server::MakeAccount("K7", "other", 1)}, {"QUJD", "0:00:01", 1},
                                       "2026-05-10 12:00:00"))
        << "an id taken already";
    std::vector<std::thread> threads;
    std::atomic<int> wrong{0};
    for (int t = 0; t < 16; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 30; ++round) {
                int i = (t * 7 + round) % (kAccounts + 10);  // the last ten have no account
                std::string id = "K" + std::to_string(i);
                server::Storage::ClearCallFailure();
                std::optional<server::Account> a = store->FindAccount(id);
                bool right = !server::Storage::CallFailed() &&
                             (i < kAccounts ? a && a->userId == id &&
                                                  server::CheckPassword(*a, "pw" + std::to_string(i))
                                            : !a);
                if (!right) ++wrong;
            }
        });
    }
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(wrong.load(), 0);
}

INSTANTIATE_TEST_SUITE_P(Store, PostgresGroups, ::testing::Values("postgresql"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
