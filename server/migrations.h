#pragma once
// The database migrations of server/sql/, compiled into the program.
#include <string_view>
#include <vector>

namespace server {

struct Migration {
    std::string_view name;  ///< file name, e.g. "001_initial.sql"; its number is the schema version
    std::string_view sql;
};

/// Every migration in file-name order (SQLite).
const std::vector<Migration>& Migrations();
/// The same migrations for PostgreSQL, with the same numbers.
const std::vector<Migration>& PostgresMigrations();

}  // namespace server
