#pragma once
// The e-mail settings of the tests that send through the SMTP stand-in on `port`: plain SMTP on
// 127.0.0.1, no login, the shop's sender and an administrator to notify.

#include <cstdint>

#include "app/config/config.hpp"

namespace smtptest {

inline config::EmailConfig EmailConfig(uint16_t port) {
  return {.SMTPHost = "127.0.0.1",
          .SMTPPort = port,
          .SMTPUser = "",
          .SMTPPassword = "",
          .FromEmail = "shop@shop.test",
          .FromName = "Shop",
          .AdminEmail = "admin@shop.test",
          .Enabled = true};
}

}  // namespace smtptest
