/*
 * Tests a named lease kept as a row in norvo_leases: who may take, renew and release it, and when
 * it passes to another holder. The fixture creates the table in a test database, and its helpers
 * turn a failed database call into a test failure, so that a plain false means a refusal. One test
 * plays both holders with objects in this process; the others start contender processes over the
 * same database.
 */
#include "app/lease/lease.hpp"

#include <gtest/gtest.h>

#include <string>

#include "tests/app/lease/contender.hpp"
#include "tests/support/testdb/testdb.hpp"

namespace {

using namespace std::chrono_literals;

class LeaseTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(lease::EnsureTable(*db_.Pool())); }

  std::string HolderOf(const std::string& name) {
    auto row = db_.Pool()->QueryRow("SELECT holder FROM norvo_leases WHERE name = ?", {name});
    return row ? (*row)[0].Text() : "(none)";
  }
  // Acquire answers on two levels: an error if the call failed, otherwise whether the lease was
  // obtained. An error is reported here and then counts as not held.
  bool Held(const lease::Lease& l, std::chrono::seconds ttl = 60s) {
    auto held = l.Acquire(*db_.Pool(), ttl);
    EXPECT_TRUE(held) << held.error().What();
    return held.value_or(false);
  }
  bool Renewed(const lease::Lease& l) {
    auto renewed = l.Renew(*db_.Pool(), 60s);
    EXPECT_TRUE(renewed) << renewed.error().What();
    return renewed.value_or(false);
  }

  testdb::TestDatabase db_;
};

TEST_F(LeaseTest, OneHolderAtATimeUntilItReleases) {
  const lease::Lease a("job", "a"), b("job", "b"), other("other-job", "b");
  EXPECT_FALSE(Renewed(a));  // never taken
  EXPECT_TRUE(Held(a));
  EXPECT_FALSE(Held(b));
  EXPECT_TRUE(Held(other));  // names are independent
  EXPECT_TRUE(Held(a));      // the holder takes it again: a renewal
  EXPECT_TRUE(Renewed(a));
  EXPECT_FALSE(Renewed(b));
  ASSERT_TRUE(b.Release(*db_.Pool()));  // not b's to release: nothing changes
  EXPECT_FALSE(Held(b));
  EXPECT_EQ(HolderOf("job"), "a");

  ASSERT_TRUE(a.Release(*db_.Pool()));
  EXPECT_FALSE(Renewed(a));
  EXPECT_TRUE(Held(b));
  EXPECT_EQ(HolderOf("job"), "b");
}

TEST_F(LeaseTest, AnotherProcessGetsItOnlyOnceReleased) {
  const lease::Lease mine("race", "test");
  ASSERT_TRUE(Held(mine));
  proctest::Process p = contender::Start({"lease", db_.Name(), "race", "other", "60"});
  // The refusal shows that the contender has already tried while the lease was held. Without this
  // wait, the release below could come before its first attempt.
  ASSERT_TRUE(p.WaitFor(proctest::Stream::kStdout, "refused", 30s)) << p.Stderr();
  EXPECT_EQ(p.Stdout().find("acquired"), std::string::npos);
  EXPECT_EQ(HolderOf("race"), "test");

  ASSERT_TRUE(mine.Release(*db_.Pool()));
  EXPECT_NE(contender::Finished(p).find("acquired"), std::string::npos);
  EXPECT_EQ(HolderOf("race"), "other");
  EXPECT_FALSE(Held(mine));
}

// A holder that stops renewing loses the lease when it expires, and not before: the other
// process's expiry (its acquisition time plus its 60 s) starts after the first one's ended.
TEST_F(LeaseTest, AnotherProcessGetsItOnceItExpires) {
  const lease::Lease mine("expiry", "test");
  ASSERT_TRUE(Held(mine));
  proctest::Process p = contender::Start({"lease", db_.Name(), "expiry", "other", "60"});
  ASSERT_TRUE(p.WaitFor(proctest::Stream::kStdout, "refused", 30s)) << p.Stderr();
  // The holder's last renewal had a second left, and it renews no more.
  db_.Exec("UPDATE norvo_leases SET expires_at = NOW(6) + INTERVAL 1 SECOND WHERE name = 'expiry'");
  auto ended = db_.Pool()->QueryRow("SELECT expires_at FROM norvo_leases WHERE name = 'expiry'");
  ASSERT_TRUE(ended);

  EXPECT_NE(contender::Finished(p).find("acquired"), std::string::npos);
  EXPECT_EQ(HolderOf("expiry"), "other");
  // For example, if the old lease ended at 12:00:01.00 and the other process took it at
  // 12:00:01.02, the new expiry is 12:01:01.02. Less 60 s that is 12:00:01.02, later than the old
  // end, so the query gives 1.
  auto after = db_.Pool()->QueryRow(
      "SELECT expires_at - INTERVAL 60 SECOND > ? FROM norvo_leases WHERE name = 'expiry'",
      {(*ended)[0]});
  ASSERT_TRUE(after);
  EXPECT_EQ((*after)[0].Int64(), 1);
  EXPECT_FALSE(Renewed(mine));
}

TEST_F(LeaseTest, OfTwoProcessesRacingForAFreeLeaseOneWins) {
  for (int round = 0; round < 3; ++round) {
    const std::string name = "free-" + std::to_string(round);
    const auto out =
        contender::Race({{"once", db_.Name(), name, "p1"}, {"once", db_.Name(), name, "p2"}});
    // A contender in "once" mode exits 0 whether it wins or is refused, so the winner can be told
    // only from its output.
    const bool first = out[0].find("acquired") != std::string::npos;
    const bool second = out[1].find("acquired") != std::string::npos;
    EXPECT_NE(first, second) << out[0] << " / " << out[1];
    EXPECT_EQ(HolderOf(name), first ? "p1" : "p2");
  }
}

}  // namespace
