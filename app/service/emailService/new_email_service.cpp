#include "app/service/emailService/emailService.hpp"

namespace emailService {

EmailService NewEmailService(const config::EmailConfig& config, langsService::LangService langs,
                             Enqueue enqueue) {
  // One database query per message: the translation cache does not know the codes.
  return EmailService(
      config, [langs = std::move(langs)](std::string_view isoCode) -> errors::Result<uint64_t> {
        auto lang = langs.GetLanguageByISOCode(isoCode);
        if (!lang) return errors::Fail(lang.error());
        return lang->ID;
      },
      smtp::Options{}, std::move(enqueue));
}

}  // namespace emailService
