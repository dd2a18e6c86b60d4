#pragma once
// A test run on each store: SQLite in the test's folder, and PostgreSQL in a throwaway cluster
// (skipped where PostgreSQL is not installed). The parameter is "sqlite" or "postgresql".
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "server/pg_storage.h"
#include "server/server_fixture.h"
#include "server/sqlite_storage.h"
#include "server/throwaway_services.h"

namespace server_test {

class EachStore : public ::testing::TestWithParam<const char*>, public ServerFixture {
  protected:
    /// Opens `store` for the parameter, on PostgreSQL in a new database named `database`. A
    /// SetUp that goes on after it returns when `IsSkipped() || HasFatalFailure()`.
    void OpenStore(const std::string& database) {
        std::string error;
        if (sqlite()) {
            store = server::SqliteStorage::Open(DbPath(), &error);
        } else {
            pg = std::make_unique<ThrowawayPostgres>(std::filesystem::path(DbPath()).parent_path());
            if (!pg->installed()) GTEST_SKIP() << "PostgreSQL is not installed";
            ASSERT_TRUE(pg->started());
            uri = pg->Create(database);
            store = server::PgStorage::Open(uri, &error);
        }
        ASSERT_TRUE(store) << error;
    }
    void TearDown() override {
        store.reset();
        pg.reset();
    }
    bool sqlite() const { return std::string(GetParam()) == "sqlite"; }

    std::unique_ptr<ThrowawayPostgres> pg;
    std::string uri;  ///< the PostgreSQL database's, empty on SQLite
    std::unique_ptr<server::Storage> store;
};

}  // namespace server_test
