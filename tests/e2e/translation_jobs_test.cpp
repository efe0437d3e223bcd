// Translation jobs end to end: the real binary (one or two instances), the real database and the
// Cloud Translation stand-in.

#include <gtest/gtest.h>

#include <csignal>
#include <mutex>
#include <set>

#include "tests/e2e/translation_jobs_fixture.hpp"

namespace e2e {
namespace {

using namespace std::chrono_literals;

// Products 1-20 have no Polish row; 21-40 have their own name and title there; 41-45 have all
// eight texts; 46-50 have an empty row.
class TranslationJobs : public TranslationJobsFixture {
 protected:
  void SetUp() override {
    TranslationJobsFixture::SetUp();
    for (int n = 21; n <= 50; ++n) {
      std::vector<std::pair<std::string, std::string>> texts;
      if (n <= 40) texts = {{"name", fmt::format("Mój {}", n)}, {"meta_title", "Tytuł & co"}};
      if (n > 40 && n <= 45) {
        for (auto [column, text] : SourceTexts(n)) texts.emplace_back(column, "własny " + text);
      }
      InsertRow(n, 2, texts, fmt::format("moj-{}", n));
    }
  }
};

TEST_F(TranslationJobs, FillOnlyEmptyTargetFieldsAndSendWhatTheEstimateSaid) {
  Start(JobEnv());
  const Headers editor = SignIn("editor@shop.test");
  const Headers admin = SignIn("admin@shop.test", true);

  // Requests that are refused before anything is stored or sent.
  // 99 and 100 have no English texts: named by the estimate, left out of the job.
  const std::string list = Request(2, "list", Range(1, 50) + ",100,99");
  EXPECT_EQ(Jobs("POST", "/start", {}, list).status, 401);
  const std::pair<std::string, int> refused[] = {
      {Request(2, "all", ""), 403},
      {Request(2, "missing", ""), 403},
      {Request(2, "list", "1", "all"), 403},
      {Request(2, "list", ""), 400},
      {Request(2, "list", "0"), 400},
      {Request(2, "some", "1"), 400},
      {Request(2, "list", "1", "every"), 400},
      {Request(2, "list", Range(1, 10001)), 400},
      {Request(99, "list", "1"), 400},  // no such target language
      {R"({"shopID":1,"fromLangID":99,"toLangID":2,"scope":"list","productIDs":[1]})", 400},
      {R"({"shopID":9,"fromLangID":1,"toLangID":2,"scope":"list","productIDs":[1]})", 404},
  };
  for (const auto& [body, status] : refused) {
    EXPECT_EQ(Jobs("POST", "/start", editor, body).status, status) << body;
    EXPECT_EQ(Jobs("POST", "/estimate", editor, body).status, status) << body;
  }
  EXPECT_EQ(Count("norvo_translation_jobs"), 0);
  EXPECT_EQ(Jobs("POST", "/estimate", admin, Request(2, "missing", "")).status, 200);
  EXPECT_EQ(Do("POST", "/api/v1/restricted/translation-jobs/start",
               {editor[0], {"Content-Type", "application/x-www-form-urlencoded"}}, "scope=list")
                .status,
            415);

  // The missing scope counts the products without Polish texts: 1-20 and 46-50.
  const auto missing = Object(Jobs("POST", "/estimate", admin, Request(2, "missing", "")));
  EXPECT_EQ(missing.at("products").as_int64(), 25);
  EXPECT_EQ(missing.at("total").as_int64(), 25);
  EXPECT_TRUE(missing.at("missingSource").as_array().empty());

  const http_client::Reply estimate = Jobs("POST", "/estimate", editor, list);
  ASSERT_EQ(estimate.status, 200) << estimate.body;
  const auto e = Object(estimate);
  EXPECT_EQ(e.at("products").as_int64(), 45);  // sent; 46-50 have every Polish text already
  EXPECT_EQ(e.at("total").as_int64(), 50);
  EXPECT_EQ(boost::json::serialize(e.at("missingSource")), "[99,100]");
  EXPECT_TRUE(stand_in_.TranslateCalls().empty());

  const uint64_t id = StartJob(editor, list);
  ASSERT_NE(id, 0u);
  // One job per shop and target language while it runs, whoever asks.
  const http_client::Reply second = Jobs("POST", "/start", admin, Request(2, "list", "1"));
  EXPECT_EQ(second.status, 409);
  EXPECT_EQ(ErrorOf(second), Shipped("en", "translation_jobs.already_running"));
  ASSERT_TRUE(WaitState(editor, id, "finished"));

  const auto job = Job(editor, id);
  EXPECT_EQ(job.at("total").as_int64(), e.at("total").as_int64());
  EXPECT_EQ(job.at("done").as_int64(), 45);
  EXPECT_EQ(job.at("skipped").as_int64(), 5);
  EXPECT_EQ(job.at("failed").as_int64(), 0);
  EXPECT_EQ(job.at("scope").as_string(), "list");
  EXPECT_EQ(job.at("write").as_string(), "empty");
  EXPECT_FALSE(job.at("startedAt").is_null());
  EXPECT_FALSE(job.at("finishedAt").is_null());
  // What was sent is what the estimate said, counted in code points of what the stand-in got.
  uint64_t received = 0;
  for (const auto& call : stand_in_.TranslateCalls()) received += call.contents.front().size();
  EXPECT_EQ(job.at("charactersSent").as_int64(), e.at("characters").as_int64());
  EXPECT_EQ(received, e.at("characters").to_number<uint64_t>());
  EXPECT_EQ(stand_in_.TranslateCalls().size(), 45u);

  for (int n = 1; n <= 50; ++n) {
    const auto texts = Texts(n, 2);
    for (const auto& [column, source] : SourceTexts(n)) {
      std::string want = Replaced(source, "Cat", "Kot");
      if (n > 20 && n <= 40 && column == "name") want = fmt::format("Mój {}", n);
      if (n > 20 && n <= 40 && column == "meta_title") want = "Tytuł & co";
      if (n > 40 && n <= 45) want = "własny " + source;
      EXPECT_EQ(texts.at(column), want) << n << " " << column;
    }
    // A row the job created: its slug from the translated name, its keywords from the source row.
    EXPECT_EQ(texts.at("link_rewrite"), (n <= 20 ? "kot-" : "moj-") + std::to_string(n)) << n;
    EXPECT_EQ(texts.at("meta_keywords"), "kw") << n;
  }
  EXPECT_EQ(Writes(2).size(), 45u);

  // The same job again over products whose Polish rows are gone: everything from the memory, so
  // nothing is sent and the same texts are written.
  std::map<int, std::map<std::string, std::string>> first;
  for (int n = 1; n <= 20; ++n) first[n] = Texts(n, 2);
  db_.Exec("DELETE FROM ps_product_lang WHERE id_lang = 2 AND id_product <= 20");
  const auto again = Object(Jobs("POST", "/estimate", editor, list));
  EXPECT_EQ(again.at("products").as_int64(), 20);
  EXPECT_EQ(again.at("characters").as_int64(), 0);
  EXPECT_GT(again.at("charactersFromMemory").as_int64(), 0);
  const uint64_t second_id = StartJob(editor, list);
  ASSERT_TRUE(WaitState(editor, second_id, "finished"));
  const auto second_job = Job(editor, second_id);
  EXPECT_EQ(second_job.at("done").as_int64(), 20);
  EXPECT_EQ(second_job.at("charactersSent").as_int64(), 0);
  EXPECT_EQ(second_job.at("charactersFromMemory"), again.at("charactersFromMemory"));
  EXPECT_EQ(stand_in_.TranslateCalls().size(), 45u);
  for (int n = 1; n <= 20; ++n) EXPECT_EQ(Texts(n, 2), first[n]) << n;

  // The same product through the single translation gives the same texts.
  const http_client::Reply single =
      Do("GET",
         "/api/v1/restricted/product-description/translate-product-description?productID=7&"
         "productShopID=1&productFromLangID=1&productToLangID=2",
         editor);
  ASSERT_EQ(single.status, 200) << single.body;
  for (const auto& [column, text] : Texts(7, 2)) {
    if (column != "link_rewrite" && column != "meta_keywords") {
      EXPECT_EQ(Object(single).at(column).as_string(), text) << column;
    }
  }

  const auto listed = Object(Jobs("GET", "?limit=1", editor));
  EXPECT_EQ(listed.at("total").as_int64(), 2);
  EXPECT_EQ(listed.at("jobs").as_array().size(), 1u);
  EXPECT_EQ(listed.at("jobs").as_array().at(0).at("id").to_number<uint64_t>(), second_id);
  EXPECT_EQ(Jobs("GET", "/job?id=999", editor).status, 404);
  EXPECT_EQ(Jobs("GET", "/job?id=x", editor).status, 400);
}

TEST_F(TranslationJobs, RetryRefusalsAndTimeOutsFailBrokenRepliesAndCancel) {
  Start(JobEnv());
  const Headers editor = SignIn("editor@shop.test");
  const Headers other = SignIn("other@shop.test");
  const Headers admin = SignIn("admin@shop.test", true);

  // Product 1: 429 twice; 2: no answer within the call's limit once; 3: a broken reply; 4: 503
  // once; 5: fine.
  std::map<int, int> seen;
  std::mutex mu;
  stand_in_.SetReply([&](const gcloudtest::TranslateCall& call) {
    int n = 0;
    for (int i = 1; i <= 5; ++i) {
      if (call.contents.front().find(fmt::format("Cat {}.", i)) != std::string::npos) n = i;
    }
    int attempt = 0;
    {
      std::lock_guard lock(mu);
      attempt = ++seen[n];
    }
    if (n == 1 && attempt <= 2) return http_stub::Reply::Json(429, R"({"error":{"code":429}})");
    if (n == 4 && attempt == 1) return http_stub::Reply::Json(503, R"({"error":{"code":503}})");
    if (n == 2 && attempt == 1) std::this_thread::sleep_for(2500ms);
    std::string text = Replaced(call.contents.front(), "Cat", "Kot");
    if (n == 3) text = "<p>broken";
    return http_stub::Reply::Json(
        200,
        boost::json::serialize(boost::json::object{
            {"translations", boost::json::array{boost::json::object{{"translatedText", text}}}}}));
  });
  const uint64_t id = StartJob(editor, Request(3, "list", Range(1, 5)));
  ASSERT_TRUE(WaitState(editor, id, "finished"));
  auto job = Job(editor, id);
  EXPECT_EQ(job.at("done").as_int64(), 4);
  EXPECT_EQ(job.at("failed").as_int64(), 1);
  EXPECT_EQ(CallsFor(1), 3u);
  EXPECT_EQ(CallsFor(2), 2u);
  EXPECT_EQ(CallsFor(3), 1u);  // never retried
  EXPECT_EQ(CallsFor(4), 2u);
  EXPECT_EQ(CallsFor(5), 1u);
  EXPECT_EQ(Texts(2, 3).at("name"), "Kot 2.");
  EXPECT_TRUE(Texts(3, 3).empty());
  const http_client::Reply failures = Jobs("GET", "/job/failures?id=" + std::to_string(id), editor);
  ASSERT_EQ(failures.status, 200) << failures.body;
  EXPECT_EQ(failures.body, R"({"failures":[{"productID":3,"reason":")" +
                               Shipped("en", "error.err_openai_bad_output") + R"("}]})");

  // Retry is its starter's or an administrator's; the failed product is then translated.
  EXPECT_EQ(Jobs("POST", "/job/retry", other, fmt::format(R"({{"id":{}}})", id)).status, 403);
  stand_in_.SetReply({});
  ASSERT_EQ(Jobs("POST", "/job/retry", editor, fmt::format(R"({{"id":{}}})", id)).status, 200);
  ASSERT_TRUE(WaitState(editor, id, "finished"));
  job = Job(editor, id);
  EXPECT_EQ(job.at("done").as_int64(), 5);
  EXPECT_EQ(job.at("failed").as_int64(), 0);
  EXPECT_EQ(Texts(3, 3).at("name"), "Kot 3.");

  // A cancelled job claims nothing more, and the calls it abandoned write nothing.
  delay_ms_ = 1500;
  const size_t before = stand_in_.TranslateCalls().size();
  const uint64_t slow = StartJob(editor, Request(3, "list", Range(6, 50)));
  ASSERT_TRUE(WaitUntil([&] { return stand_in_.TranslateCalls().size() > before; }));
  const std::string cancel = fmt::format(R"({{"id":{}}})", slow);
  const http_client::Reply refused = Jobs("POST", "/job/cancel", other, cancel);
  EXPECT_EQ(refused.status, 403);
  EXPECT_EQ(ErrorOf(refused), Shipped("en", "translation_jobs.not_yours"));
  const http_client::Reply cancelled = Jobs("POST", "/job/cancel", admin, cancel);
  ASSERT_EQ(cancelled.status, 200) << cancelled.body;
  EXPECT_EQ(Object(cancelled).at("job").at("state").as_string(), "cancelled");
  EXPECT_TRUE(WaitUntil(
      [&] {
        return Count("norvo_translation_job_items WHERE holder <> '' AND job_id = " +
                     std::to_string(slow)) == 0;
      },
      5s));
  std::this_thread::sleep_for(2s);  // the abandoned calls have answered by now
  EXPECT_LE(stand_in_.TranslateCalls().size(), before + 4u);
  EXPECT_EQ(Count("ps_product_lang WHERE id_lang = 3 AND id_product > 5"), 0);
  EXPECT_EQ(Job(editor, slow).at("done").as_int64(), 0);
  EXPECT_EQ(Job(editor, slow).at("state").as_string(), "cancelled");
}

// A product whose write fails after its call: the call's characters stay in the job's tally
// (its retries take the texts from the memory and send nothing), so the tally is what went out.
TEST_F(TranslationJobs, AWriteThatFailsAfterItsCallKeepsTheCallsCharacters) {
  Start(JobEnv());
  const Headers editor = SignIn("editor@shop.test");
  db_.Exec(
      "CREATE TRIGGER test_refuse_2 BEFORE INSERT ON ps_product_lang FOR EACH ROW "
      "IF NEW.id_product = 2 AND NEW.id_lang = 3 THEN "
      "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'refused by the test'; END IF");
  const std::string body = Request(3, "list", "1,2");
  const int64_t estimated =
      Object(Jobs("POST", "/estimate", editor, body)).at("characters").as_int64();
  const uint64_t id = StartJob(editor, body);
  ASSERT_TRUE(WaitState(editor, id, "finished"));
  const auto job = Job(editor, id);
  EXPECT_EQ(job.at("done").as_int64(), 1);
  EXPECT_EQ(job.at("failed").as_int64(), 1);
  EXPECT_EQ(CallsFor(2), 1u);
  EXPECT_EQ(job.at("charactersSent").as_int64(), estimated);
}

// Two instances share one job; one stops at SIGTERM and the other is killed mid-job and started
// again: every product is written once, and only calls in flight at a stop are made twice.
TEST_F(TranslationJobs, InstancesShareAJobAndSurviveStopsAndKills) {
  Start(JobEnv());
  const Headers editor = SignIn("editor@shop.test");
  Service other = StartAnother();
  delay_ms_ = 150;
  const uint64_t id = StartJob(editor, Request(3, "list", Range(1, 50)));
  ASSERT_TRUE(WaitUntil([&] { return Job(editor, id).at("done").as_int64() >= 10; }));

  // SIGTERM: the instance leaves at once, its items free for the other instance.
  ASSERT_TRUE(other.process->Signal(SIGTERM));
  auto stopped = other.process->Wait(8s);
  ASSERT_TRUE(stopped.has_value());
  EXPECT_TRUE(stopped->Exited() && stopped->code == 0);
  const std::string held_by_other =
      "norvo_translation_job_items WHERE holder LIKE '%:" + std::to_string(other.process->Pid()) +
      ":%'";
  EXPECT_EQ(Count(held_by_other), 0);

  ASSERT_TRUE(WaitUntil([&] { return Job(editor, id).at("done").as_int64() >= 25; }));
  ASSERT_TRUE(service_.process->Signal(SIGKILL));
  service_.process->Wait(5s);
  Start(JobEnv());
  const Headers again = SignIn("editor2@shop.test");
  ASSERT_TRUE(WaitState(again, id, "finished"));

  EXPECT_EQ(Job(again, id).at("done").as_int64(), 50);
  const auto writes = Writes(3);
  EXPECT_EQ(writes.size(), 50u);
  for (const auto& [product, count] : writes) EXPECT_EQ(count, 1) << product;
  std::set<std::string> callers;
  size_t calls = 0;
  for (const auto& call : stand_in_.TranslateCalls()) {
    callers.insert(call.authorization);
    ++calls;
  }
  EXPECT_GE(callers.size(), 3u);  // each instance did part of the job
  EXPECT_GE(calls, 50u);
  EXPECT_LE(calls, 50u + 4u + 4u);  // plus what was in flight at the two stops
}

// A job that reaches the daily cap pauses with that reason, and goes on once the cap is raised.
TEST_F(TranslationJobs, TheDailyCapPausesAJobUntilItIsRaised) {
  Start(JobEnv());
  Headers editor = SignIn("editor@shop.test");
  const std::string body = Request(3, "list", Range(1, 10));
  const auto estimate = Object(Jobs("POST", "/estimate", editor, body));
  const int64_t each = estimate.at("characters").as_int64() / 10;
  // Room for three products' calls a day. No recheck at first: the job stays paused.
  const std::string cap = std::to_string(each * 3 + each / 2);
  Start(JobEnv({{"TRANSLATE_DAILY_CHAR_CAP", cap},
                {"TRANSLATION_JOBS_PAUSE_RECHECK", "1h"},
                {"TRANSLATION_JOBS_CALL_TIMEOUT", "10s"}}));
  editor = SignIn("editor2@shop.test");
  // The stand-in answers after the workers have looked at the job's state at least once.
  delay_ms_ = 1500;
  const uint64_t id = StartJob(editor, body);
  // The pause comes with the first refused reservation; the calls already in flight see it, go
  // on and are written while the job stays paused.
  ASSERT_TRUE(WaitUntil([&] { return Job(editor, id).at("state").as_string() == "paused"; }));
  ASSERT_TRUE(WaitUntil([&] { return Job(editor, id).at("done").as_int64() == 3; }))
      << boost::json::serialize(Job(editor, id));
  delay_ms_ = 0;
  auto job = Job(editor, id);
  EXPECT_EQ(job.at("state").as_string(), "paused");
  EXPECT_EQ(job.at("pauseReason").as_string(), "daily_cap");
  EXPECT_EQ(job.at("failed").as_int64(), 0);
  EXPECT_EQ(stand_in_.TranslateCalls().size(), 3u);

  // Tried again after the recheck, it pauses again while the cap stays.
  Start(JobEnv({{"TRANSLATE_DAILY_CHAR_CAP", cap}, {"TRANSLATION_JOBS_PAUSE_RECHECK", "300ms"}}));
  editor = SignIn("editor4@shop.test");
  std::this_thread::sleep_for(1s);
  EXPECT_EQ(Job(editor, id).at("done").as_int64(), 3);
  EXPECT_EQ(stand_in_.TranslateCalls().size(), 3u);

  Start(JobEnv({{"TRANSLATE_DAILY_CHAR_CAP", "0"}, {"TRANSLATION_JOBS_PAUSE_RECHECK", "300ms"}}));
  editor = SignIn("editor3@shop.test");
  ASSERT_TRUE(WaitState(editor, id, "finished"));
  job = Job(editor, id);
  EXPECT_EQ(job.at("done").as_int64(), 10);
  EXPECT_TRUE(job.at("pauseReason").is_null());
  EXPECT_EQ(stand_in_.TranslateCalls().size(), 10u);
  for (const auto& [product, count] : Writes(3)) EXPECT_EQ(count, 1) << product;
}

}  // namespace
}  // namespace e2e
