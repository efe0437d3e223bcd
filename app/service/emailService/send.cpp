#include <fmt/format.h>

#include "app/service/emailService/emailService.hpp"

namespace emailService {
namespace {

void AppendHeader(std::string& out, std::string_view name, std::string_view value) {
  out.append(name).append(": ").append(value).append("\r\n");
}

}  // namespace

EmailService::EmailService(const config::EmailConfig& config, LangLookup langLookup,
                           smtp::Options smtpOptions, Enqueue enqueue)
    : config_(config),
      lang_lookup_(std::move(langLookup)),
      smtp_options_(std::move(smtpOptions)),
      enqueue_(std::move(enqueue)) {}

errors::Status EmailService::dispatch(std::string_view to, std::string_view subject,
                                      std::string_view body,
                                      std::optional<std::chrono::seconds> valid_for) const {
  if (!enqueue_ || !config_.Enabled) return SendEmail(to, subject, body);
  return enqueue_(to, subject, body, valid_for);
}

errors::Status EmailService::SendEmail(std::string_view to, std::string_view subject,
                                       std::string_view body, const smtp::Watch& watch) const {
  if (!config_.Enabled) return errors::Fail(errors::New("email service is disabled"));

  std::string msg;
  AppendHeader(msg, "From", fmt::format("{} <{}>", config_.FromName, config_.FromEmail));
  AppendHeader(msg, "To", to);
  AppendHeader(msg, "Subject", subject);
  AppendHeader(msg, "MIME-Version", "1.0");
  AppendHeader(msg, "Content-Type", "text/html; charset=utf-8");
  msg.append("\r\n").append(body);

  std::string addr = fmt::format("{}:{}", config_.SMTPHost, config_.SMTPPort);
  smtp::PlainAuth auth{"", config_.SMTPUser, config_.SMTPPassword, config_.SMTPHost};
  if (auto sent = smtp::SendMail(addr, auth, config_.FromEmail, to, msg, smtp_options_, watch);
      !sent) {
    return errors::Fail(errors::Wrap("failed to send email", sent.error()));
  }
  return {};
}

}  // namespace emailService
