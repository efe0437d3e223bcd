/*
 * Builds a ready TranslationService from configuration. The credentials file is read and parsed
 * into a service account, which feeds a token source, which feeds the translation client; the
 * first step that fails ends the construction with an error saying which one it was. The file is
 * read only here, so a changed key takes effect with the next service built. Configured limits are
 * turned into unsigned values on the way.
 */
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "app/service/translationService/translationService.hpp"
#include "app/utils/offload/offload.hpp"
#include "lib/gcloud/credentials.hpp"
#include "lib/log/log.hpp"

namespace translationService {
namespace {

errors::Result<std::string> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return errors::Fail(errors::Errorf("open {}: {}", path, std::strerror(errno)));
  std::ostringstream text;
  text << in.rdbuf();
  // Only bad() counts as a failed read: reaching the end of the file is the normal way out.
  if (in.bad()) return errors::Fail(errors::Errorf("read {}: {}", path, std::strerror(errno)));
  return std::move(text).str();
}

// A plain cast would turn -1 into the largest uint64_t, so anything below 1 becomes 0 first.
uint64_t NoneBelowOne(int64_t value) { return value > 0 ? static_cast<uint64_t>(value) : 0; }

}  // namespace

Limits LimitsFrom(const config::TranslationLimitsConfig& cfg) {
  Limits limits;
  // Unlike the limits below, a value under 1 does not become 0 here: the default of Limits stays.
  if (cfg.MaxInFlight > 0) limits.max_in_flight = static_cast<unsigned>(cfg.MaxInFlight);
  limits.chars_per_minute = NoneBelowOne(cfg.CharsPerMinute);
  limits.daily_cap = NoneBelowOne(cfg.DailyCharCap);
  limits.account_chars_per_hour = NoneBelowOne(cfg.AccountCharsPerHour);
  return limits;
}

errors::Result<std::shared_ptr<const TranslationService>> NewTranslationService(
    const config::GoogleTranslateConfig& cfg, const config::TranslationLimitsConfig& limits,
    const db::Database& db) {
  auto content = ReadFile(cfg.CredentialsFile);
  if (!content) {
    return errors::Fail(
        errors::Errorf("productDescriptionService: cannot read credentials file {}: {}",
                       logging::Quote(cfg.CredentialsFile), content.error().What()));
  }
  auto account = gcloud::ParseServiceAccount(*content);
  if (!account) {
    return errors::Fail(errors::Errorf(
        "productDescriptionService: cannot build Google credentials: {}", account.error().What()));
  }
  auto tokens = std::make_shared<gcloud::TokenSource>(
      std::move(*account),
      gcloud::TokenOptions{.scopes = {std::string(gcloud::kCloudTranslationScope)},
                           .pool = &offload::Translation()});
  // The client's calls and the token source above run on the same offload pool.
  gcloud::TranslateOptions options;
  options.pool = &offload::Translation();
  if (!cfg.APIBaseURL.empty()) options.base_url = cfg.APIBaseURL;  // empty: Google's own
  auto client = gcloud::TranslationClient::New(std::move(tokens), std::move(options));
  if (!client) {
    return errors::Fail(errors::Errorf(
        "productDescriptionService: cannot create Translation client: {}", client.error().What()));
  }
  // The project ID is passed on unchecked: an empty one still allows answers from the memory, and
  // TranslateFields reports it once something has to be sent.
  return std::make_shared<const TranslationService>(db, std::move(*client), cfg.ProjectID,
                                                    LimitsFrom(limits));
}

}  // namespace translationService
