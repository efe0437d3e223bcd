/*
 * Creates a uniquely named database on the server described by the environment, loads the schema
 * into it and drops it on destruction. server_ holds the settings without this database's name and
 * serves to create and drop it; Options() adds the name for fixture SQL and the pool. Check turns
 * a failed status into an exception, so a broken setup stops the test.
 */
#include "tests/support/testdb/testdb.hpp"

#include <fmt/format.h>
#include <unistd.h>

#include <atomic>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace testdb {
namespace {

std::string Require(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) {
    throw std::runtime_error(fmt::format(
        "{} is not set: database tests need a MariaDB server (scripts/test starts one)", name));
  }
  return value;
}

std::string ReadSchema() {
  std::string path = std::string(NORVO_SOURCE_DIR) + "/db/schema.sql";
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The process id separates test programs running at once, the counter separates databases within
// one program, and the clock remainder makes a clash unlikely when an id is reused. Process 4711's
// first name might be norvo_test_4711_0_52340.
std::string UniqueName() {
  static std::atomic<unsigned> counter{0};
  auto now = std::chrono::steady_clock::now().time_since_epoch().count();
  return fmt::format("norvo_test_{}_{}_{}", ::getpid(), counter++, now % 1000000);
}

void Check(const errors::Status& st, std::string_view what) {
  if (!st) throw std::runtime_error(fmt::format("{}: {}", what, st.error().What()));
}

}  // namespace

sql::Options ServerFromEnv() {
  sql::Options opts;
  opts.host = Require("NORVO_TEST_DB_HOST");
  std::string port = Require("NORVO_TEST_DB_PORT");
  auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), opts.port);
  // from_chars stops at the first character that is not a digit without reporting an error, so
  // "3306x" is refused only by the comparison with the end.
  if (ec != std::errc() || end != port.data() + port.size()) {
    throw std::runtime_error("NORVO_TEST_DB_PORT is not a port: " + port);
  }
  opts.user = Require("NORVO_TEST_DB_USER");
  opts.password = Require("NORVO_TEST_DB_PASSWORD");
  opts.log_errors = false;
  return opts;
}

TestDatabase::TestDatabase() : server_(ServerFromEnv()), name_(UniqueName()) {
  // Runs with server_, as the new name cannot be selected before the database exists; the schema
  // then goes through Exec, which does select it.
  Check(sql::RunScript(server_, fmt::format("CREATE DATABASE `{}` CHARACTER SET utf8mb4 COLLATE "
                                            "utf8mb4_unicode_ci",
                                            name_)),
        "creating the test database");
  Exec(ReadSchema());
}

TestDatabase::~TestDatabase() {
  // Gives up this object's share of the pool before the drop. The drop's status is discarded
  // because a destructor must not throw.
  pool_.reset();
  (void)sql::RunScript(server_, fmt::format("DROP DATABASE IF EXISTS `{}`", name_));
}

sql::Options TestDatabase::Options() const {
  sql::Options opts = server_;
  opts.database = name_;
  return opts;
}

config::DatabaseConfig TestDatabase::Config() const {
  config::DatabaseConfig cfg;
  cfg.Host = server_.host;
  cfg.Port = server_.port;
  cfg.User = server_.user;
  cfg.Password = server_.password;
  cfg.Name = name_;
  cfg.SSLMode = "disable";
  cfg.MaxIdleConns = 10;
  cfg.MaxOpenConns = 100;
  cfg.ConnMaxLifetime = std::chrono::hours(1);
  cfg.ConflictRetries = 5;
  cfg.SyncWait = true;
  return cfg;
}

std::shared_ptr<sql::Pool> TestDatabase::Pool() {
  if (!pool_) {
    auto pool = sql::Pool::Open(Options());
    if (!pool)
      throw std::runtime_error("opening a pool on the test database: " + pool.error().What());
    pool_ = std::move(*pool);
  }
  return pool_;
}

void TestDatabase::Exec(std::string_view script) const {
  Check(sql::RunScript(Options(), script), "running fixture SQL");
}

}  // namespace testdb
