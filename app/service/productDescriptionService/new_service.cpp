#include <fstream>
#include <sstream>

#include "app/service/productDescriptionService/productDescriptionService.hpp"
#include "app/utils/offload/offload.hpp"
#include "lib/gcloud/credentials.hpp"
#include "lib/log/log.hpp"

namespace productDescriptionService {
namespace {

errors::Result<std::string> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return errors::Fail(errors::Errorf("open {}: {}", path, std::strerror(errno)));
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) return errors::Fail(errors::Errorf("read {}: {}", path, std::strerror(errno)));
  return std::move(text).str();
}

}  // namespace

errors::Result<ProductDescriptionService> NewProductDescriptionService(
    const config::GoogleTranslateConfig& cfg, db::Database db, langsService::LangService langs,
    bool allowActiveContent) {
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
  gcloud::TranslateOptions options;
  options.pool = &offload::Translation();
  if (!cfg.APIBaseURL.empty()) options.base_url = cfg.APIBaseURL;  // empty: Google's own
  auto client = gcloud::TranslationClient::New(std::move(tokens), std::move(options));
  if (!client) {
    return errors::Fail(errors::Errorf(
        "productDescriptionService: cannot create Translation client: {}", client.error().What()));
  }
  return ProductDescriptionService(std::move(db), std::move(*client), cfg.ProjectID,
                                   std::move(langs), allowActiveContent);
}

ProductDescriptionService New(const config::GoogleTranslateConfig& cfg, db::Database db,
                              langsService::LangService langs, bool allowActiveContent) {
  auto srv = NewProductDescriptionService(cfg, std::move(db), std::move(langs), allowActiveContent);
  if (!srv) logging::Fatal(srv.error().What());
  return std::move(*srv);
}

}  // namespace productDescriptionService
