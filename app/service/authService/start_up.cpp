/*
 * Logs an error at start-up when JWTSecret is empty, and lets the caller carry on.
 */
#include "app/service/authService/authService.hpp"
#include "lib/log/log.hpp"

namespace authService {

void StartUp(const config::AuthConfig& auth) {
  if (auth.JWTSecret.empty()) {
    logging::Error("AUTH_JWT_SECRET is not set: no access token is issued or accepted");
  }
}

}  // namespace authService
