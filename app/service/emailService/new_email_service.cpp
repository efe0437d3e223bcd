#include "app/service/emailService/emailService.hpp"
#include "app/service/langsService/lang_service.hpp"

namespace emailService {

EmailService NewEmailService() {
  const langsService::LangService& langs = langsService::LangSrv();
  // One database query per message: the translation cache does not know the codes.
  return EmailService(config::cfg().Email,
                      [&langs](std::string_view isoCode) -> errors::Result<uint64_t> {
                        auto lang = langs.GetLanguageByISOCode(isoCode);
                        if (!lang) return errors::Fail(lang.error());
                        return lang->ID;
                      });
}

}  // namespace emailService
