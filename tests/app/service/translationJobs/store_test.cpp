// The job rows' guarded statements on the real database: a claim that lapsed writes nothing, and
// a paused job comes back after its recheck or on the next day.

#include "app/service/translationJobs/store.hpp"

#include <gtest/gtest.h>

#include "app/upgrade/upgrade.hpp"
#include "tests/support/testdb/testdb.hpp"

namespace translationJobs {
namespace {

using namespace std::chrono_literals;

class JobStore : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(upgrade::Run(*db_.Pool()));
    // A list job holds only the listed products that have source texts.
    db_.Exec(
        "INSERT INTO ps_product_lang (id_product, id_shop, id_lang, link_rewrite, name) "
        "VALUES (7, 1, 1, 'mug', 'Mug')");
    auto id = InsertJob(
        *db_.Pool(), Actor{.userID = 1},
        {.shopID = 1, .fromLangID = 1, .toLangID = 2, .scope = "list", .productIDs = {7}});
    ASSERT_TRUE(id) << id.error().What();
    id_ = *id;
    auto jobs = ActiveJobs(*db_.Pool());
    ASSERT_TRUE(jobs && jobs->size() == 1u);
    head_ = jobs->front();
  }
  Claim ClaimAs(const std::string& holder) {
    auto claim = ClaimItem(*db_.Pool(), head_, holder, 60s, 0);
    EXPECT_TRUE(claim && *claim) << holder;
    return claim && *claim ? **claim : Claim{};
  }
  // The item's state, holder and characters sent and from the memory.
  std::string Item() {
    auto row = db_.Pool()->QueryRow(
        "SELECT CONCAT_WS(' ', state, holder, characters_sent, characters_from_memory) FROM "
        "norvo_translation_job_items WHERE job_id = ?",
        {id_});
    return row ? (*row)[0].Text() : "(none)";
  }
  std::string State() { return JobState(*db_.Pool(), id_).value_or("(none)"); }

  testdb::TestDatabase db_;
  uint64_t id_ = 0;
  JobHead head_;
};

TEST_F(JobStore, AClaimThatLapsedChangesNothing) {
  const Claim lapsed = ClaimAs("old");
  db_.Exec("UPDATE norvo_translation_job_items SET lease_until = NOW(6) - INTERVAL 1 SECOND");
  const Claim current = ClaimAs("new");
  // While the new holder works, and once it has finished.
  for (const bool finished : {false, true}) {
    SCOPED_TRACE(finished ? "after the new holder finished" : "while the new holder holds it");
    if (finished) {
      ASSERT_TRUE(FinishItem(*db_.Pool(), current, "done", 80, 3).value_or(false));
    }
    const std::string before = Item();
    EXPECT_FALSE(FinishItem(*db_.Pool(), lapsed, "done", 50, 5).value_or(true));
    EXPECT_FALSE(FinishItem(*db_.Pool(), lapsed, "skipped", 0, 0).value_or(true));
    EXPECT_FALSE(FailItem(*db_.Pool(), lapsed, "late").value_or(true));
    ASSERT_TRUE(AddSent(*db_.Pool(), lapsed, 50));
    ASSERT_TRUE(ReleaseItem(*db_.Pool(), lapsed, 0ms, true, 4, "late"));
    EXPECT_EQ(Item(), before);
  }
  EXPECT_EQ(Item(), "done  80 3");
}

TEST_F(JobStore, APausedJobResumesAfterItsRecheckOrOnTheNextDay) {
  ASSERT_TRUE(PauseJob(*db_.Pool(), id_, "daily_cap"));
  ASSERT_EQ(State(), "paused");
  // Paused just now: not before the recheck.
  ASSERT_TRUE(ResumePaused(*db_.Pool(), 48h));
  EXPECT_EQ(State(), "paused");
  ASSERT_TRUE(ResumePaused(*db_.Pool(), 0ms));
  EXPECT_EQ(State(), "running");
  // Paused at the last moment of yesterday: a new day's budget, whatever the recheck.
  ASSERT_TRUE(PauseJob(*db_.Pool(), id_, "daily_cap"));
  db_.Exec("UPDATE norvo_translation_jobs SET paused_at = CURDATE() - INTERVAL 1 MICROSECOND");
  ASSERT_TRUE(ResumePaused(*db_.Pool(), 48h));
  EXPECT_EQ(State(), "running");
}

}  // namespace
}  // namespace translationJobs
