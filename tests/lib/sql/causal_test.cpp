// Causal reads: on a Galera node a Read::kCausal statement runs under wsrep_sync_wait = 1; on a
// plain server, and with the setting off, nothing changes. The Galera cases run where
// NORVO_TEST_GALERA_PORT names a node on 127.0.0.1 (user root, no password), as the cluster test
// pass provides.

#include <gtest/gtest.h>

#include <cstdlib>

#include "lib/sql/sql.hpp"
#include "tests/support/testdb/testdb.hpp"

namespace {

int64_t SyncWait(sql::Pool& pool, sql::Read read) {
  auto row = pool.QueryRow("SELECT @@session.wsrep_sync_wait", {}, sql::Rerun::kOnConflict, read);
  EXPECT_TRUE(row) << row.error().What();
  return row ? (*row)[0].Int64() : -1;
}

std::shared_ptr<sql::Pool> Open(sql::Options options, bool causal_reads) {
  options.causal_reads = causal_reads;
  auto pool = sql::Pool::Open(options);
  if (!pool) throw std::runtime_error(pool.error().What());
  return *pool;
}

struct Case {
  bool causal_reads;
  int64_t causal, local;
};

void Check(const sql::Options& server, std::initializer_list<Case> cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.causal_reads);
    auto pool = Open(server, c.causal_reads);
    EXPECT_EQ(SyncWait(*pool, sql::Read::kCausal), c.causal);
    EXPECT_EQ(SyncWait(*pool, sql::Read::kLocal), c.local);
    // The wait belonged to its statement: the session is as it was.
    auto tx = pool->Begin();
    ASSERT_TRUE(tx);
    auto row = tx->QueryRow("SELECT @@session.wsrep_sync_wait");
    ASSERT_TRUE(row);
    EXPECT_EQ((*row)[0].Int64(), 0);
  }
}

TEST(CausalRead, IsAnOrdinaryReadOnAPlainServer) {
  testdb::TestDatabase db;
  Check(db.Options(), {{true, 0, 0}, {false, 0, 0}});
}

TEST(CausalRead, WaitsForTheClusterOnAGaleraNode) {
  const char* port = std::getenv("NORVO_TEST_GALERA_PORT");
  if (port == nullptr) GTEST_SKIP() << "NORVO_TEST_GALERA_PORT is not set";
  sql::Options node;
  node.host = "127.0.0.1";
  node.port = static_cast<unsigned>(std::atoi(port));
  node.user = "root";
  Check(node, {{true, 1, 0}, {false, 0, 0}});
}

}  // namespace
