/*
 * Turns a message into mail. Dispatch gives it an id and then either hands it to the enqueue
 * callback or sends it on the spot; SendEmail composes the MIME text and passes it to SMTP. The
 * queue's sender threads call SendEmail with the claimed message, so both routes share one way of
 * composing.
 */
#include <fmt/format.h>

#include "app/service/emailService/emailService.hpp"
#include "lib/mime/mime.hpp"

namespace emailService {

EmailService::EmailService(const config::EmailConfig& config, LangLookup langLookup,
                           smtp::Options smtpOptions, Enqueue enqueue, Letterhead letterhead)
    : config_(config),
      lang_lookup_(std::move(langLookup)),
      smtp_options_(std::move(smtpOptions)),
      enqueue_(std::move(enqueue)),
      letterhead_(std::move(letterhead)) {}

errors::Status EmailService::dispatch(emailqueue::Message message,
                                      std::optional<std::chrono::seconds> valid_for) const {
  if (!config_.Enabled) return errors::Fail(errors::New("email service is disabled"));
  // Made once here and kept with the queued message, so that a message sent again (a lease that
  // ran out mid-send) carries the same id and readers and filters see one message.
  auto id = mime::NewMessageID(config_.FromEmail);
  if (!id) return errors::Fail(errors::Wrap("failed to send email", id.error()));
  message.message_id = std::move(*id);
  // Without a queue the caller waits for the whole SMTP exchange, and valid_for has no effect.
  if (!enqueue_) return SendEmail(message);
  return enqueue_(message, valid_for);
}

errors::Status EmailService::SendEmail(std::string_view to, std::string_view subject,
                                       std::string_view body, const smtp::Watch& watch) const {
  // Leaves text and message_id empty, so the overload below makes the id itself.
  return SendEmail(
      emailqueue::Message{
          .to = std::string(to), .subject = std::string(subject), .body = std::string(body)},
      watch);
}

errors::Status EmailService::SendEmail(const emailqueue::Message& message,
                                       const smtp::Watch& watch) const {
  // Checked here as well as in dispatch, because sender threads and the string overload get here
  // without passing through it.
  if (!config_.Enabled) return errors::Fail(errors::New("email service is disabled"));

  std::string id = message.message_id;
  // A message from dispatch keeps its id over repeated attempts; one without gets a fresh id on
  // each call.
  if (id.empty()) {
    auto made = mime::NewMessageID(config_.FromEmail);
    if (!made) return errors::Fail(errors::Wrap("failed to send email", made.error()));
    id = std::move(*made);
  }
  // The date is that of this attempt: a message queued at 10:00 and sent at 10:20 carries 10:20.
  auto msg = mime::Compose({.from_name = config_.FromName,
                            .from_address = config_.FromEmail,
                            .to = message.to,
                            .subject = message.subject,
                            .message_id = std::move(id),
                            .date = std::chrono::system_clock::now(),
                            .text = message.text,
                            .html = message.body});
  if (!msg) return errors::Fail(errors::Wrap("failed to send email", msg.error()));

  std::string addr = fmt::format("{}:{}", config_.SMTPHost, config_.SMTPPort);
  smtp::PlainAuth auth{"", config_.SMTPUser, config_.SMTPPassword, config_.SMTPHost};
  if (auto sent =
          smtp::SendMail(addr, auth, config_.FromEmail, message.to, *msg, smtp_options_, watch);
      !sent) {
    // The cause must stay reachable through the wrap: QueueSender::Deliver tests it with
    // errors::Is for ErrHeldBack and ErrMaybeDelivered to choose between releasing, giving up and
    // failing.
    return errors::Fail(errors::Wrap("failed to send email", sent.error()));
  }
  return {};
}

}  // namespace emailService
