/*
 * Runs the service as a separate process against a per-test database and a local SMTP server, and
 * talks to it over HTTP as a client would. A test may first change the secret, then calls `Start`,
 * which brings up the SMTP server, builds the environment from it and the database settings, and
 * launches the process; requests need that to have happened. Replies are then taken apart by the
 * free functions for cookies, errors and messages. State is also checked from behind the service,
 * through SQL counts, captured logs and received mail. Mail is read in order of arrival through a
 * counter kept by the fixture.
 */
#pragma once
// The real binary over a test database of its own and an SMTP stand-in, with helpers to speak to
// the account endpoints and to read what they set.

#include <gtest/gtest.h>

#include <boost/json/parse.hpp>
#include <chrono>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "lib/bcrypt/bcrypt.hpp"
#include "tests/e2e/norvo_process.hpp"
#include "tests/support/http_client/http_client.hpp"
#include "tests/support/smtp/server.hpp"
#include "tests/support/testdb/testdb.hpp"

namespace e2e {

using Headers = std::vector<http_client::HeaderField>;
inline const Headers kJSON = {{"Content-Type", "application/json"}};

// Set-Cookie lines by cookie name, in the order they came.
struct SetCookies {
  // Keeps every name in order, repeats included, whereas `lines` keeps only the last line for a
  // name; comparing `names` therefore also catches a cookie set twice.
  std::vector<std::string> names;
  std::map<std::string, std::string> lines;
  std::string Value(const std::string& name) const {
    auto it = lines.find(name);
    if (it == lines.end()) return "";
    const std::string& line = it->second;
    // For `access_token=abc; Path=/`, `eq` is 12 and `semi` is 16, so 3 characters from position
    // 13 give `abc`. Without a semicolon the length becomes huge and `substr` stops at the end of
    // the line.
    const size_t eq = line.find('='), semi = line.find(';');
    return line.substr(eq + 1, semi - eq - 1);
  }
};

inline SetCookies CookiesOf(const http_client::Reply& reply) {
  SetCookies out;
  for (const std::string& line : reply.All("Set-Cookie")) {
    const std::string name = line.substr(0, line.find('='));
    out.names.push_back(name);
    out.lines[name] = line;
  }
  return out;
}

inline std::string ErrorOf(const http_client::Reply& reply) {
  boost::system::error_code ec;
  auto v = boost::json::parse(reply.body, ec);
  // The fallback carries the whole body, so a failed comparison shows what the service really
  // answered.
  if (ec || !v.is_object() || !v.as_object().contains("error"))
    return "(no error: " + reply.body + ")";
  return std::string(v.at("error").as_string());
}

inline std::string MessageOf(const http_client::Reply& reply) {
  boost::system::error_code ec;
  auto v = boost::json::parse(reply.body, ec);
  if (ec || !v.is_object() || !v.as_object().contains("message")) return "(no message)";
  return std::string(v.at("message").as_string());
}

class AuthService : public ::testing::Test {
 protected:
  // Starts the service; `extra` variables win over the defaults here.
  void Start(Env extra = {}, smtptest::ServerOptions smtp = {}) {
    // Must come before the environment is built, because the server's port goes into
    // EMAIL_SMTP_PORT.
    smtp_ = std::make_unique<smtptest::Server>(smtp);
    const config::DatabaseConfig dbc = db_.Config();
    Env env = {{"DB_HOST", dbc.Host},
               {"DB_PORT", std::to_string(dbc.Port)},
               {"DB_USER", dbc.User},
               {"DB_PASSWORD", dbc.Password},
               {"DB_NAME", dbc.Name},
               {"AUTH_JWT_SECRET", secret_},
               {"AUTH_JWT_EXPIRATION", "900"},
               {"AUTH_REFRESH_EXPIRATION", "3600"},
               {"APP_BASE_URL", "https://front.test"},
               {"EMAIL_ENABLED", "true"},
               {"EMAIL_SMTP_HOST", "127.0.0.1"},
               {"EMAIL_SMTP_PORT", std::to_string(smtp_->port())},
               {"EMAIL_FROM", "shop@shop.test"},
               {"EMAIL_ADMIN", "admin@shop.test"}};
    Override(env, std::move(extra));
    service_ = Service::Start(dir_.path(), env);
  }

  http_client::Reply Do(const std::string& method, const std::string& target,
                        const Headers& headers = {}, const std::string& body = {}) {
    // A new client for each request, so calls made from several threads at once share no
    // connection object.
    http_client::Client client(service_.port, "127.0.0.1", std::chrono::seconds(30));
    auto reply = client.Do(method, target, headers, body);
    if (!reply) throw std::runtime_error("no reply to " + method + " " + target);
    return *reply;
  }
  // Headers passed by the caller replace the JSON default instead of adding to it, so a call that
  // passes only a cookie sends no Content-Type from here.
  http_client::Reply Post(const std::string& path, const std::string& json,
                          Headers headers = kJSON) {
    return Do("POST", "/api/v1/public/auth" + path, headers, json);
  }
  http_client::Reply Me(const Headers& headers) {
    return Do("GET", "/api/v1/public/auth/me", headers);
  }

  // A verified, active account made directly in the database.
  void Account(const std::string& email, const std::string& password = "Password123") {
    // A low bcrypt cost keeps the hashing quick; the cost is stored within the hash, so the
    // service can still verify it.
    auto hash = bcrypt::Hash(password, 4);
    // `is_active` is not listed, so the account is active through the column's default.
    db_.Pool()->Exec(
        "INSERT INTO norvo_customers (email, password, first_name, last_name, email_verified, "
        "created_at, updated_at) VALUES (?, ?, 'Ada', 'Lovelace', 1, NOW(6), NOW(6))",
        {email, *hash});
  }
  http_client::Reply Login(const std::string& email, const std::string& password = "Password123") {
    return Post("/login", R"({"email":")" + email + R"(","password":")" + password + R"("})");
  }

  // The token of the link in the next e-mail to arrive.
  std::string MailedToken() {
    // The counter moves on even when an empty string is returned, so every message has to be taken
    // in turn, including those without a link. Tests check for 64 characters where an empty token
    // would mislead.
    auto sessions = smtp_->WaitSessions(++mails_);
    if (sessions.size() < mails_) return "";
    std::smatch m;
    const std::string& data = sessions[mails_ - 1].data;
    if (!std::regex_search(data, m, std::regex("token=([0-9a-f]{64})"))) return "";
    return m[1];
  }

  // `where` is everything after FROM: a table name, with or without a WHERE clause. With no row
  // the result is -1, which cannot pass for an expected count of 0.
  int64_t Count(const std::string& where) {
    auto row = db_.Pool()->QueryRow("SELECT COUNT(*) FROM " + where);
    return row ? (*row)[0].Int64() : -1;
  }

  // Everything the service wrote so far.
  std::string Logs() { return service_.process->Stdout() + service_.process->Stderr(); }
  // The request log line is written after the reply has gone out, so a test waits for it.
  bool RequestLogged(const std::string& text) {
    return service_.process->WaitFor(proctest::Stream::kStdout, text, std::chrono::seconds(5));
  }

  // Read by `Start`, so a test that wants another value must set it before that call.
  std::string secret_ = "e2e-secret";
  // Members are destroyed in reverse order, so the service goes before the SMTP server, the
  // directory and the database it uses. Keep `service_` declared after them.
  testdb::TestDatabase db_;
  ScratchDir dir_;
  std::unique_ptr<smtptest::Server> smtp_;
  Service service_;
  size_t mails_ = 0;
};

}  // namespace e2e
