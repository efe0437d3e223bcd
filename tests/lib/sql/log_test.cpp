/*
 * Checks what a pool writes to standard output when statement logging is on. The fixture creates a
 * table and a pool with log_errors set; a test then captures the descriptor, runs statements and
 * examines the text, which must show failed statements and empty single-row reads but no bound
 * values.
 */
#include <gtest/gtest.h>

#include <regex>

#include "lib/sql/sql.hpp"
#include "tests/support/testdb/capture.hpp"
#include "tests/support/testdb/testdb.hpp"

namespace {

class StatementLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    db_.Exec("CREATE TABLE t (id INT PRIMARY KEY, secret VARCHAR(32) UNIQUE)");
    sql::Options opts = db_.Options();
    opts.log_errors = true;
    auto pool = sql::Pool::Open(opts);
    ASSERT_TRUE(pool) << pool.error().What();
    pool_ = *pool;
  }

  static size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    // The search resumes one character further on, so overlapping hits count: "aa" is found twice
    // in "aaa".
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  }

  testdb::TestDatabase db_;
  std::shared_ptr<sql::Pool> pool_;
};

TEST_F(StatementLogTest, OneEntryPerFailedStatementWithoutValues) {
  // Capturing starts before the two successful statements, so an entry for either would break the
  // match below.
  testdb::CaptureFd out(STDOUT_FILENO);
  ASSERT_TRUE(pool_->Exec("INSERT INTO t VALUES (?, ?)", {1, "hunter2-value"}));
  ASSERT_TRUE(pool_->QueryRow("SELECT secret FROM t WHERE id = ?", {1}));
  // The server's text of a duplicate key quotes the value: the entry leaves it out.
  ASSERT_FALSE(pool_->Exec("INSERT INTO t VALUES (?, ?)", {2, "hunter2-value"}));
  std::string text = out.Text();

  // "<date> <time> <error>\n[<ms>ms] [rows:0] <statement>\n"
  std::regex entry(
      R"(^\d{4}/\d\d/\d\d \d\d:\d\d:\d\d Error 1062 \(23000\): Duplicate entry '\?' for key 'secret'\n)"
      R"(\[\d+\.\d{3}ms\] \[rows:0\] INSERT INTO t VALUES \(\?, \?\)\n$)");
  // regex_match must cover the whole text, so a second entry fails it as well.
  EXPECT_TRUE(std::regex_match(text, entry)) << text;
  EXPECT_EQ(text.find("hunter2"), std::string::npos);
}

TEST_F(StatementLogTest, SingleRowReadFindingNothingIsLogged) {
  testdb::CaptureFd out(STDOUT_FILENO);
  auto none = pool_->QueryRow("SELECT secret FROM t WHERE id = ?", {7});
  ASSERT_FALSE(none);
  ASSERT_TRUE(pool_->Query("SELECT secret FROM t WHERE id = ?", {7}));  // a list: no entry
  std::string text = out.Text();
  // One entry spans two lines, so two line feeds mean the list query added nothing.
  EXPECT_EQ(Count(text, "\n"), 2u) << text;
  EXPECT_EQ(Count(text, " record not found\n"), 1u) << text;
  EXPECT_NE(text.find("[rows:0] SELECT secret FROM t WHERE id = ?\n"), std::string::npos) << text;
}

TEST_F(StatementLogTest, SilentWhenSwitchedOff) {
  auto quiet = db_.Pool();  // the test helper's pool has the log off
  testdb::CaptureFd out(STDOUT_FILENO);
  EXPECT_FALSE(quiet->QueryRow("SELECT 1 FROM t"));
  EXPECT_EQ(out.Text(), "");
}

}  // namespace
