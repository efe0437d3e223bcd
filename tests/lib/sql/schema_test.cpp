/*
 * Checks that the schema helpers add a column or index only where the table has nothing that
 * serves. A table with an oddly named index and a wrongly typed column goes through the same calls
 * twice, and information_schema then shows what it became.
 */
#include "lib/sql/schema.hpp"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/testdb/testdb.hpp"

namespace {

// Indexes of table t as "name:first column:unique" lines.
std::string Indexes(sql::Pool& db) {
  // SEQ_IN_INDEX = 1 gives one row per index, however many columns it spans.
  auto rows = db.Query(
      "SELECT INDEX_NAME, COLUMN_NAME, NON_UNIQUE FROM information_schema.STATISTICS WHERE "
      "TABLE_SCHEMA = DATABASE() AND TABLE_NAME = 't' AND SEQ_IN_INDEX = 1 ORDER BY INDEX_NAME");
  std::string out;
  for (const sql::Row& r : *rows) {
    out += r[0].Text() + ":" + r[1].Text() + ":" + (r[2].Int64() == 0 ? "u" : "-") + " ";
  }
  return out;
}

TEST(Schema, ChangesOnlyWhatIsMissing) {
  testdb::TestDatabase db;
  sql::Pool& pool = *db.Pool();
  db.Exec("CREATE TABLE t (id INT PRIMARY KEY, a INT, b INT, KEY odd_name (a), KEY by_b (b))");

  // The second pass finds the first pass's additions in place and must still succeed without
  // adding more.
  for (int run = 0; run < 2; ++run) {
    ASSERT_TRUE(sql::AddColumnIfMissing(pool, "t", "c", "`c` VARCHAR(10) NULL"));
    ASSERT_TRUE(sql::AddColumnIfMissing(pool, "t", "a", "`a` BIGINT NOT NULL"));  // kept as INT
    // An index on `a` exists under another name; `b` has one but not a unique one.
    ASSERT_TRUE(sql::AddIndexIfMissing(pool, "t", "a", false, "INDEX `idx_a` (`a`)"));
    ASSERT_TRUE(sql::AddIndexIfMissing(pool, "t", "b", true, "UNIQUE INDEX `uk_b` (`b`)"));
    ASSERT_TRUE(sql::AddIndexIfMissing(pool, "t", "c", false, "INDEX `idx_c` (`c`)"));
  }
  // Each fallback is the opposite of the expected answer, so a failed lookup fails the test.
  EXPECT_TRUE(sql::HasColumn(pool, "t", "c").value_or(false));
  EXPECT_FALSE(sql::HasColumn(pool, "t", "d").value_or(true));
  auto a = pool.QueryRow(
      "SELECT DATA_TYPE FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = DATABASE() AND "
      "TABLE_NAME = 't' AND COLUMN_NAME = 'a'");
  ASSERT_TRUE(a);
  EXPECT_EQ((*a)[0].Text(), "int");
  EXPECT_EQ(Indexes(pool), "by_b:b:- idx_c:c:- odd_name:a:- PRIMARY:id:u uk_b:b:u ");
}

}  // namespace
