#pragma once
// The real binary with administrators: accounts made in the database, -grant-admin run through
// the binary, bearer tokens from real sign-ins, and helpers for the admin routes.

#include <boost/json/parse.hpp>
#include <string>

#include "tests/e2e/auth_fixture.hpp"
#include "tests/e2e/shipped_text.hpp"
#include "tests/support/testdb/languages.hpp"

namespace e2e {

class AdminFixture : public AuthService {
 protected:
  void SetUp() override { db_.Exec(testdb::kLanguages); }

  void StartService(bool approval = false) {
    Start({{"AUTH_REQUIRE_APPROVAL", approval ? "true" : "false"}});
  }

  // The database settings of the test database, for runs of the binary beside the service.
  Env DatabaseEnv() {
    const config::DatabaseConfig dbc = db_.Config();
    return {{"DB_HOST", dbc.Host},
            {"DB_PORT", std::to_string(dbc.Port)},
            {"DB_USER", dbc.User},
            {"DB_PASSWORD", dbc.Password},
            {"DB_NAME", dbc.Name}};
  }

  struct Ran {
    int code = -1;
    std::string err;
  };
  // norvo -grant-admin EMAIL over the given database settings.
  Ran GrantAdmin(const std::string& email, Env database = {}) {
    if (database.empty()) database = DatabaseEnv();
    Env env = {{"PATH", "/usr/bin:/bin"}};
    for (auto& kv : database) env.push_back(kv);
    proctest::Process p = StartNorvo(env, dir_.path(), {"-grant-admin", email});
    auto status = p.Wait(std::chrono::seconds(30));
    if (!status || !status->Exited()) return {};
    return {status->code, p.Stderr()};
  }

  // A local account with a password (Password123), made in the database.
  uint64_t Person(const std::string& email, const std::string& first, const std::string& last,
                  bool verified = true) {
    auto hash = bcrypt::Hash("Password123", 4);
    auto done = db_.Pool()->Exec(
        "INSERT INTO norvo_customers (email, password, first_name, last_name, email_verified, "
        "created_at, updated_at) VALUES (?, ?, ?, ?, ?, NOW(6), NOW(6))",
        {email, *hash, first, last, verified});
    if (!done) throw std::runtime_error(done.error().What());
    return done->last_insert_id;
  }
  // An active administrator that signed in; its bearer header.
  Headers AdminSignedIn(const std::string& email, const std::string& first = "Ann") {
    Person(email, first, "Admin");
    EXPECT_EQ(GrantAdmin(email).code, 0);
    return Bearer(email);
  }

  Headers Bearer(const std::string& email) {
    const http_client::Reply r = Login(email);
    EXPECT_EQ(r.status, 200) << r.body;
    if (r.status != 200) return {};
    const auto token = boost::json::parse(r.body).at("access_token").as_string();
    return {{"Authorization", "Bearer " + std::string(token)}};
  }

  http_client::Reply Admin(const std::string& method, const std::string& path, const Headers& auth,
                           const std::string& body = {},
                           std::string content_type = "application/json") {
    Headers headers = auth;
    if (!body.empty()) headers.push_back({"Content-Type", std::move(content_type)});
    return Do(method, "/api/v1/restricted/admin" + path, headers, body);
  }
  http_client::Reply Action(const std::string& action, uint64_t id, const Headers& auth) {
    return Admin("POST", "/user/" + action, auth, R"({"id":)" + std::to_string(id) + "}");
  }

  uint64_t IdOf(const std::string& email) {
    auto row = db_.Pool()->QueryRow("SELECT id FROM norvo_customers WHERE email = ?", {email});
    return row ? (*row)[0].Uint64() : 0;
  }
  int64_t Admins() { return Count("norvo_customers WHERE role = 'admin' AND is_active = 1"); }
  static std::string Text(std::string_view key) { return Shipped("en", key); }
};

}  // namespace e2e
