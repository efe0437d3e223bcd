/*
 * Turns the settings into a working service, with the SMTP waits, the language lookup and the
 * letterhead filled in. The language service is moved into the lookup and lives with it, while the
 * e-mail settings are only referred to.
 */
#include "app/service/emailService/emailService.hpp"

namespace emailService {

smtp::Options SMTPOptions(const config::EmailConfig& config) {
  smtp::Options o;
  const auto set = [](std::chrono::milliseconds& wait, std::chrono::nanoseconds setting) {
    if (setting > std::chrono::nanoseconds::zero()) {
      // Cut to whole milliseconds, but a positive setting never becomes zero: 500 microseconds
      // give 1 ms.
      wait = std::max(std::chrono::milliseconds(1),
                      std::chrono::duration_cast<std::chrono::milliseconds>(setting));
    }
  };
  set(o.greeting_timeout, config.SMTPGreetingTimeout);
  set(o.command_timeout, config.SMTPCommandTimeout);
  set(o.data_timeout, config.SMTPDataTimeout);
  set(o.block_timeout, config.SMTPBlockTimeout);
  set(o.final_timeout, config.SMTPFinalTimeout);
  return o;
}

EmailService NewEmailService(const config::Config& config, langsService::LangService langs,
                             Enqueue enqueue) {
  // One database query per message: the translation cache does not know the codes.
  return EmailService(
      config.Email,
      [langs = std::move(langs)](std::string_view isoCode) -> errors::Result<uint64_t> {
        auto lang = langs.GetLanguageByISOCode(isoCode);
        // Passed on as it came, since linkLanguage tells an unknown code from a failed lookup by
        // this error.
        if (!lang) return errors::Fail(lang.error());
        return lang->ID;
      },
      SMTPOptions(config.Email), std::move(enqueue),
      Letterhead{.shop_name = config.App.Name, .approval_required = config.Auth.RequireApproval});
}

}  // namespace emailService
