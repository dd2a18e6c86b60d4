// A database made by an older server reaches the current schema with its data: the event's reward
// columns, renamed by migration 3, keep their values in SQLite and in PostgreSQL, and PostgreSQL's
// ranking serial, spread over slots by migration 5, keeps counting from where it was.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "platform/files.h"
#include "server/migrations.h"
#include "server/pg_storage.h"
#include "server/sqlite_storage.h"
#include "server/throwaway_services.h"
#include "support/harness.h"

namespace {

// The event an older server stored, in the columns of its schema.
constexpr const char* kOldEvent =
    "INSERT INTO event (event_id, kind, icon_id, name, description, start_at, end_at, reword_start_at,"
    " reword_end_at, reword_ticket, created_at) VALUES (7, 2, 3, 'E', 'D', '2026-05-01 00:00:00',"
    " '2026-06-01 00:00:00', '2026-06-01 00:00:00', '2026-06-08 00:00:00', 40, '2026-04-30 12:00:00')";

void ExpectTheOldEvent(server::Storage& storage) {
    auto e = storage.FindEvent(7);
    ASSERT_TRUE(e.has_value()) << "the event is still there";
    EXPECT_EQ(e->name, "E");
    EXPECT_EQ(e->rewordStartAt, "2026-06-01 00:00:00");
    EXPECT_EQ(e->rewordEndAt, "2026-06-08 00:00:00");
    EXPECT_EQ(e->rewordTicket, 40);
    EXPECT_TRUE(storage.SetEventEnd(7, "2026-06-02 00:00:00", "2026-06-09 00:00:00")) << "and can be changed";
    EXPECT_EQ(storage.FindEvent(7)->rewordEndAt, "2026-06-09 00:00:00");
}

TEST(Migrations, AnSqliteDatabaseOfSchema2KeepsItsEventsRewardColumns) {
    test::TempDir dir;
    const std::string path = dir.path() + "/old.db";
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
        for (size_t i = 0; i < 2; ++i)
            ASSERT_EQ(
                sqlite3_exec(db, std::string(server::Migrations()[i].sql).c_str(), nullptr, nullptr, nullptr),
                SQLITE_OK)
                << server::Migrations()[i].name << ": " << sqlite3_errmsg(db);
        ASSERT_EQ(sqlite3_exec(db, "PRAGMA user_version = 2", nullptr, nullptr, nullptr), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db, kOldEvent, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
        sqlite3_close(db);
    }
    std::string error;
    auto storage = server::SqliteStorage::Open(path, &error);
    ASSERT_TRUE(storage) << error;
    EXPECT_EQ(storage->SchemaVersion(), static_cast<int>(server::Migrations().size()));
    ExpectTheOldEvent(*storage);
}

/// A PostgreSQL database as a server of schema `schema` left it: its migrations, then `rows`; made
/// in a throwaway cluster with the PostgreSQL client of the same installation, then opened by this
/// server (which upgrades it) as `storage`.
class OldPostgres {
  public:
    void Make(size_t schema, const std::string& rows) {
        // The cluster's own user (when run as root) must reach its folder inside ours.
        std::filesystem::permissions(
            dir_.path(), std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                             std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
                             std::filesystem::perms::others_exec);
        pg_ = std::make_unique<server_test::ThrowawayPostgres>(dir_.path());
        if (!pg_->installed()) GTEST_SKIP() << "PostgreSQL is not installed (scripts/packages.txt lists it)";
        ASSERT_TRUE(pg_->started()) << "the throwaway PostgreSQL starts";
        const std::string uri = pg_->Create("old");
        ASSERT_FALSE(uri.empty());
        const std::string psql = server_test::FindProgram(
            "psql",
            {"/usr/lib/postgresql/15/bin", "/usr/lib/postgresql/16/bin", "/usr/lib/postgresql/17/bin"});
        ASSERT_FALSE(psql.empty()) << "psql beside the server";
        std::string sql;
        for (size_t i = 0; i < schema; ++i) sql += std::string(server::PostgresMigrations()[i].sql) + "\n";
        sql +=
            "CREATE TABLE schema_version (version INTEGER NOT NULL);\n"
            "INSERT INTO schema_version (version) VALUES (" +
            std::to_string(schema) + ");\n" + rows;
        const std::string file = dir_.path() + "/old.sql";
        ASSERT_TRUE(platform::WriteWholeFileAtomic(file, sql, platform::FileAccess::Shared));
        const std::string run = "'" + psql + "' -q -v ON_ERROR_STOP=1 -d '" + uri + "' -f '" + file + "' >'" +
                                dir_.path() + "/psql.log' 2>&1";
        ASSERT_EQ(std::system(run.c_str()), 0)
            << platform::ReadWholeFile(dir_.path() + "/psql.log").value_or("");
        std::string error;
        storage = server::PgStorage::Open(uri, &error);
        ASSERT_TRUE(storage) << error;
        EXPECT_EQ(storage->SchemaVersion(), static_cast<int>(server::PostgresMigrations().size()));
    }

  private:
    test::TempDir dir_;
    std::unique_ptr<server_test::ThrowawayPostgres> pg_;

  public:
    std::unique_ptr<server::PgStorage> storage;  // last, so that it closes before the cluster stops
};

TEST(Migrations, APostgresDatabaseOfSchema2KeepsItsEventsRewardColumns) {
    OldPostgres old;
    old.Make(2, std::string(kOldEvent) + ";\n");
    if (IsSkipped() || HasFatalFailure()) return;
    ExpectTheOldEvent(*old.storage);
}

TEST(Migrations, APostgresDatabaseOfSchema4KeepsCountingItsRankingSerial) {
    // Before schema 5 the serial was one row; a server that kept a top list of serial 41 must see
    // every later write as newer.
    OldPostgres old;
    old.Make(4,
             "UPDATE ranking_serial SET serial = 41;\n"
             "INSERT INTO ranking (day, user_id, user_name, score, piece, character_id, icon_id, score_time,"
             " submitted_ms) VALUES ('2026-05-10', 'A', 'a', 300, 1, 1, 1, '2026-05-10 12:00:00', 1);\n"
             "INSERT INTO ranking_best SELECT user_id, day, user_name, score, piece, character_id, icon_id,"
             " score_time, submitted_ms FROM ranking;\n");
    if (IsSkipped() || HasFatalFailure()) return;
    server::PgStorage* storage = old.storage.get();
    EXPECT_EQ(storage->RankingSerial(), 41);
    server::RankingEntry lower{"A", "a", 200, 1, 1, 1, "2026-05-11 12:00:00", 2};
    std::vector<server::RankingChange> changes;
    int64_t serial = 0;
    ASSERT_TRUE(storage->PutRankings({{"2026-05-11", lower}}, &changes, &serial)) << storage->LastError();
    EXPECT_EQ(serial, 42);
    EXPECT_EQ(storage->RankingSerial(), 42);
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].oldBestScore.value_or(-1), 300) << "the old rows are read";
    EXPECT_EQ(changes[0].newBestScore, 300);
}

}  // namespace
