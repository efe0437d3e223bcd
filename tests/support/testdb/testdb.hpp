#pragma once
// A fresh database per test fixture on the test MariaDB server named by the NORVO_TEST_DB_HOST,
// NORVO_TEST_DB_PORT, NORVO_TEST_DB_USER and NORVO_TEST_DB_PASSWORD variables, with
// db/schema.sql loaded. Dropped when the object goes away. Every failure throws, so a test
// without a server fails instead of passing quietly.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "app/config/config.hpp"
#include "lib/sql/sql.hpp"

namespace testdb {

// The server's address from the environment; throws std::runtime_error naming a missing variable.
sql::Options ServerFromEnv();

class TestDatabase {
 public:
  // Creates the database and loads the schema.
  TestDatabase();
  ~TestDatabase();
  TestDatabase(const TestDatabase&) = delete;
  TestDatabase& operator=(const TestDatabase&) = delete;

  const std::string& Name() const noexcept { return name_; }
  // Connection settings for this database (host, port, user, password, name; pool defaults).
  config::DatabaseConfig Config() const;
  sql::Options Options() const;
  // A pool on this database, opened on first use, with the statement error log off.
  std::shared_ptr<sql::Pool> Pool();
  // Runs trusted fixture SQL (several statements allowed) in this database; throws on error.
  void Exec(std::string_view script) const;

 private:
  sql::Options server_;
  std::string name_;
  std::shared_ptr<sql::Pool> pool_;
};

}  // namespace testdb
