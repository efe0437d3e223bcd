#pragma once
// The real binary with the Cloud Translation stand-in, 50 products of shop 1 in English, and
// helpers for the translation job routes; the stand-in's translation turns every "Cat" into
// "Kot", so a translated text is its source with that word replaced.

#include <fmt/format.h>

#include <atomic>
#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "tests/e2e/auth_fixture.hpp"
#include "tests/e2e/shipped_text.hpp"
#include "tests/support/gcloud/translation_stand_in.hpp"
#include "tests/support/testdb/languages.hpp"

namespace e2e {

// The search resumes behind the inserted text, so a replacement that contains `from` is not
// replaced again. `from` must not be empty: it would match at every position and the loop would
// never end.
inline std::string Replaced(std::string text, std::string_view from, std::string_view to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// The eight updatable texts of product n in English; "Cat n." names the product in a call.
inline std::vector<std::pair<std::string, std::string>> SourceTexts(int n) {
  // The full stop closes the number: "Cat 1." is not found in "Cat 10.", so CallsFor(1) does not
  // count product 10.
  const std::string tag = fmt::format("Cat {}.", n);
  return {{"description", fmt::format("<p class=\"x\">{} sleeps <b>all</b> day</p>", tag)},
          {"description_short", "<p>Short " + tag + "</p>"},
          {"meta_description", "Meta " + tag},
          {"meta_title", "Title " + tag},
          {"name", tag},
          {"available_now", "Now " + tag},
          {"available_later", "Later " + tag},
          {"usage", "<p>Use &amp; " + tag + "</p>"}};
}

class TranslationJobsFixture : public AuthService {
 protected:
  void SetUp() override {
    db_.Exec(testdb::kLanguages);
    db_.Exec(
        "INSERT INTO norvo_language (id, created_at, name, iso_code, lang_code, date_format, "
        "date_format_short, is_default, active, flag) VALUES "
        "(3, NOW(6), 'Deutsch', 'de', 'de-de', 'd.m.Y', 'd.m', 0, 1, 'de')");
    // The link is in lower case and lies outside SourceTexts, so replacing "Cat" would leave it as
    // it is.
    for (int n = 1; n <= 50; ++n) InsertRow(n, 1, SourceTexts(n), "cat-" + std::to_string(n));
    // Every change of a product text is logged, so a test can count the writes of each product.
    db_.Exec(
        "CREATE TABLE test_writes (id_product INT UNSIGNED, id_lang INT UNSIGNED);"
        "CREATE TRIGGER test_writes_log AFTER UPDATE ON ps_product_lang FOR EACH ROW "
        "INSERT INTO test_writes VALUES (NEW.id_product, NEW.id_lang);");
    stand_in_.WriteCredentials(dir_.path() / "service-account.json");
    // The delay is read at each call, so a test can change it while a job runs. Only the first
    // text of a call is translated: "Title Cat 7." comes back as "Title Kot 7.".
    stand_in_.SetTranslator([this](const gcloudtest::TranslateCall& call) {
      if (const int ms = delay_ms_.load(); ms > 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
      }
      return Replaced(call.contents.front(), "Cat", "Kot");
    });
  }

  // SourceTexts(0) supplies only the column names here; the values come from `texts`. A name in
  // `texts` that is not one of those columns is ignored without an error.
  void InsertRow(int n, int lang, const std::vector<std::pair<std::string, std::string>>& texts,
                 const std::string& link) {
    std::string columns = "id_product, id_shop, id_lang, link_rewrite, meta_keywords";
    std::string marks = "?, 1, ?, ?, 'kw'";
    // The order follows the question marks: product, language, link. The shop is the literal 1
    // between them.
    std::vector<sql::Value> args{n, lang, link};
    // The texts not given are empty.
    for (const auto& [column, unused] : SourceTexts(0)) {
      std::string text;
      for (const auto& [c, t] : texts) {
        if (c == column) text = t;
      }
      // The backticks are needed for `usage`, which is a reserved word in MySQL.
      columns += ", `" + column + "`";
      marks += ", ?";
      args.emplace_back(text);
    }
    auto done = db_.Pool()->Exec(
        "INSERT INTO ps_product_lang (" + columns + ") VALUES (" + marks + ")", args);
    if (!done) throw std::runtime_error(done.error().What());
  }

  // `extra` is applied last and so wins over these values. The times are short against the 30
  // seconds that WaitUntil allows by default.
  Env JobEnv(Env extra = {}) {
    Env env{{"GOOGLE_APPLICATION_CREDENTIALS", (dir_.path() / "service-account.json").string()},
            {"GOOGLE_CLOUD_PROJECT_ID", "proj-e2e"},
            {"GOOGLE_TRANSLATE_BASE_URL", stand_in_.BaseURL()},
            {"AUTH_REQUIRE_APPROVAL", "false"},
            {"TRANSLATION_JOBS_IN_FLIGHT", "4"},
            {"TRANSLATION_JOBS_POLL", "100ms"},
            {"TRANSLATION_JOBS_RETRY_DELAY", "100ms"},
            {"TRANSLATION_JOBS_RETRY_MAX", "400ms"},
            {"TRANSLATION_JOBS_ATTEMPTS", "4"},
            {"TRANSLATION_JOBS_CALL_TIMEOUT", "1s"},
            {"TRANSLATION_JOBS_LEASE", "3s"}};
    Override(env, std::move(extra));
    return env;
  }
  // Another instance on the same database and stand-in.
  Service StartAnother(Env extra = {}) {
    const config::DatabaseConfig dbc = db_.Config();
    Env env = JobEnv(std::move(extra));
    // Applied after `extra`, so a caller cannot point the second instance at another database. The
    // shared secret lets both instances verify the same access tokens.
    Override(env, {{"DB_HOST", dbc.Host},
                   {"DB_PORT", std::to_string(dbc.Port)},
                   {"DB_USER", dbc.User},
                   {"DB_PASSWORD", dbc.Password},
                   {"DB_NAME", dbc.Name},
                   {"AUTH_JWT_SECRET", secret_}});
    return Service::Start(dir_.path(), env);
  }

  // A signed-in account's bearer header; an administrator when `admin`.
  Headers SignIn(const std::string& email, bool admin = false) {
    Account(email);
    // The role is set before the login, so the token is issued to an account that is already an
    // administrator.
    if (admin) {
      db_.Pool()->Exec("UPDATE norvo_customers SET role = 'admin' WHERE email = ?", {email});
    }
    const http_client::Reply r = Login(email);
    EXPECT_EQ(r.status, 200) << r.body;
    if (r.status != 200) return {};
    return {{"Authorization",
             "Bearer " + std::string(boost::json::parse(r.body).at("access_token").as_string())}};
  }

  http_client::Reply Jobs(const std::string& method, const std::string& path, const Headers& auth,
                          const std::string& body = {}) {
    Headers headers = auth;
    if (!body.empty()) headers.emplace_back("Content-Type", "application/json");
    return Do(method, "/api/v1/restricted/translation-jobs" + path, headers, body);
  }
  // Request(2, "s", "1,2") gives
  // {"shopID":1,"fromLangID":1,"toLangID":2,"scope":"s","productIDs":[1,2],"write":"empty"}. With
  // empty `ids` the member is left out rather than sent as an empty array. The arguments are
  // pasted in without escaping.
  static std::string Request(int to, const std::string& scope, const std::string& ids,
                             const std::string& write = "empty") {
    std::string body =
        fmt::format(R"({{"shopID":1,"fromLangID":1,"toLangID":{},"scope":"{}")", to, scope);
    if (!ids.empty()) body += R"(,"productIDs":[)" + ids + "]";
    return body + R"(,"write":")" + write + R"("})";
  }
  // Both ends are included: Range(3, 5) is "3,4,5". When `from` is above `to` the result is empty,
  // which Request takes as no productIDs at all.
  static std::string Range(int from, int to) {
    std::string ids;
    for (int n = from; n <= to; ++n) ids += (ids.empty() ? "" : ",") + std::to_string(n);
    return ids;
  }
  static boost::json::object Object(const http_client::Reply& r) {
    return boost::json::parse(r.body).as_object();
  }
  // Starts a job and returns its id (0 when refused).
  uint64_t StartJob(const Headers& auth, const std::string& body) {
    const http_client::Reply r = Jobs("POST", "/start", auth, body);
    EXPECT_EQ(r.status, 201) << r.body;
    if (r.status != 201) return 0;
    return Object(r).at("job").at("id").to_number<uint64_t>();
  }
  // A status other than 200 is recorded as a failure, but the body is still parsed, so a reply
  // without a "job" member throws.
  boost::json::object Job(const Headers& auth, uint64_t id) {
    const http_client::Reply r = Jobs("GET", "/job?id=" + std::to_string(id), auth);
    EXPECT_EQ(r.status, 200) << r.body;
    return Object(r).at("job").as_object();
  }
  // Polls until the condition holds or `limit` passes; true when it held.
  static bool WaitUntil(const std::function<bool()>& condition,
                        std::chrono::milliseconds limit = std::chrono::seconds(30)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
      if (condition()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // One last check, for a condition that came true during the final sleep. It also means that a
    // limit of zero still tests the condition once.
    return condition();
  }
  // Compares for equality at each poll, so a state that lasts less than the 50 ms pause can be
  // missed. A job that settles in another state uses up the whole limit before this returns false.
  bool WaitState(const Headers& auth, uint64_t id, std::string_view state) {
    return WaitUntil([&] { return Job(auth, id).at("state").as_string() == state; });
  }

  // The stand-in's calls that name product n.
  size_t CallsFor(int n) {
    const std::string tag = fmt::format("Cat {}.", n);
    size_t count = 0;
    for (const auto& call : stand_in_.TranslateCalls()) {
      // The comparison adds 1 or 0. The emptiness test must come first, because front() on an
      // empty list is undefined.
      count += !call.contents.empty() && call.contents.front().find(tag) != std::string::npos;
    }
    return count;
  }
  // The updatable texts of product n in a language, by column ("" for a missing row).
  std::map<std::string, std::string> Texts(int n, int lang) {
    std::map<std::string, std::string> out;
    auto rows = db_.Pool()->Query(
        "SELECT description, description_short, meta_description, meta_title, name, "
        "available_now, available_later, `usage`, link_rewrite, meta_keywords FROM "
        "ps_product_lang WHERE id_product = ? AND id_shop = 1 AND id_lang = ?",
        {n, lang});
    // A failed query gives the same empty map as a missing row.
    if (!rows || rows->empty()) return out;
    const auto& columns = rows->front().Columns();
    for (size_t i = 0; i < columns.size(); ++i) out[columns[i]] = rows->front()[i].Text();
    return out;
  }
  // Writes of each product's texts in a language, by product.
  std::map<uint64_t, int64_t> Writes(int lang) {
    // Counts updated rows, not columns: eight texts set by one UPDATE count 1, by eight statements
    // 8. Plain inserts are not logged, and a product without updates has no entry.
    std::map<uint64_t, int64_t> out;
    auto rows = db_.Pool()->Query(
        "SELECT id_product, COUNT(*) FROM test_writes WHERE id_lang = ? GROUP BY id_product",
        {lang});
    if (rows) {
      for (const auto& r : *rows) out[r[0].Uint64()] = r[1].Int64();
    }
    return out;
  }

  gcloudtest::TranslationStandIn stand_in_;
  std::atomic<int> delay_ms_{0};
};

}  // namespace e2e
