#include <atomic>

#include "app/db/db.hpp"
#include "app/service/authService/authService.hpp"
#include "lib/log/log.hpp"

namespace authService {

AuthService NewAuthService() {
  const config::Config& cfg = config::cfg();
  static std::atomic<bool> once{false};
  if (!once.exchange(true)) {
    if (cfg.Auth.JWTSecret.empty()) {
      logging::Error("AUTH_JWT_SECRET is not set: no access token is issued or accepted");
    }
    // Also when the database comes up after start-up; a failure leaves the table as it is.
    db::OnConnected([](std::shared_ptr<sql::Pool> pool) {
      if (pool) (void)EnsureRefreshTokensTable(*pool);
    });
  }
  return AuthService(nullptr, cfg.Auth, cfg.App.BaseURL, emailService::ProcessOutbox(),
                     cfg.OAuth.Google);
}

}  // namespace authService
