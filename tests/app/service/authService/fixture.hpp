#pragma once
// An account service over a fresh test database, with its e-mails delivered to an SMTP stand-in.

#include <gtest/gtest.h>

#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "app/service/authService/authService.hpp"
#include "app/upgrade/upgrade.hpp"
#include "lib/bcrypt/bcrypt.hpp"
#include "tests/support/smtp/email_config.hpp"
#include "tests/support/smtp/server.hpp"
#include "tests/support/testdb/testdb.hpp"

namespace auth_test {

class AuthFixture : public ::testing::Test {
 protected:
  AuthFixture() {
    if (auto made = upgrade::Run(*db_.Pool()); !made) {
      throw std::runtime_error(made.error().What());
    }
    email_cfg_.SMTPPort = smtp_.port();
    mailer_ = std::make_shared<emailService::EmailService>(email_cfg_, nullptr);
    outbox_ = std::make_unique<emailService::Outbox>(mailer_);
    auth_cfg_ = {.JWTSecret = "test-secret",
                 .JWTExpiration = 900,
                 .RefreshExpiration = 3600,
                 .Throttle = {},
                 .RequireApproval = false,
                 .ReuseGrace = std::chrono::seconds(10),
                 .SessionRetention = std::chrono::hours(1)};
    Rebuild();
  }

  // Makes the service anew after a change of auth_cfg_.
  void Rebuild() {
    auth_ = std::make_unique<authService::AuthService>(db::Database(db_.Pool()), auth_cfg_,
                                                       "https://shop.test", *outbox_);
  }

  // A verified, active local account with the given password (bcrypt at a low cost: the
  // check is the same at every cost).
  model::Customer Account(const std::string& email, const std::string& password = "Password123") {
    model::Customer c{.Email = email,
                      .Password = *bcrypt::Hash(password, 4),
                      .FirstName = "Ada",
                      .LastName = "Lovelace",
                      .EmailVerified = true};
    auto created = auth_->customers().Create(c);
    if (!created) throw std::runtime_error(created.error().What());
    return c;
  }

  // The token of the link in the next e-mail to arrive.
  std::string MailedToken() {
    auto sessions = smtp_.WaitSessions(++mails_);
    if (sessions.size() < mails_) return "";
    std::smatch m;
    const std::string& data = sessions[mails_ - 1].data;
    if (!std::regex_search(data, m, std::regex("token=([0-9a-f]{64})"))) return "";
    return m[1];
  }
  // Every e-mail delivered so far (waits for those already queued).
  std::vector<smtptest::Session> Mails() {
    outbox_wait();
    return smtp_.Drain();
  }
  void outbox_wait() {
    for (int i = 0; i < 500 && outbox_->Pending() > 0; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }

  int64_t Count(const std::string& where) {
    auto row = db_.Pool()->QueryRow("SELECT COUNT(*) FROM " + where);
    return row ? (*row)[0].Int64() : -1;
  }

  testdb::TestDatabase db_;
  smtptest::Server smtp_{smtptest::ServerOptions{}};
  config::EmailConfig email_cfg_ = smtptest::EmailConfig(0);
  std::shared_ptr<emailService::EmailService> mailer_;
  std::unique_ptr<emailService::Outbox> outbox_;
  config::AuthConfig auth_cfg_;
  std::unique_ptr<authService::AuthService> auth_;
  size_t mails_ = 0;
};

}  // namespace auth_test
