#include "app/config/config.hpp"

#include <fmt/format.h>

#include <mutex>
#include <optional>
#include <string_view>

#include "app/config/schema.hpp"
#include "lib/dotenv/dotenv.hpp"
#include "lib/log/log.hpp"

namespace config {
namespace {

// `message` is followed directly by the error text, as in "...for server : env SERVER_PORT: ...".
template <class S>
void LoadSection(S& section, std::string_view message) {
  if (auto status = loadEnv(section); !status) {
    logging::Error(fmt::format("{}{}", message, status.error().What()));
  }
}

std::once_flag init_once;
std::optional<Config> instance;

}  // namespace

std::string GetDSN(const DatabaseConfig& db) {
  return fmt::format("{}:{}@tcp({}:{})/{}?charset=utf8mb4&parseTime=True&loc=Local", db.User,
                     db.Password, db.Host, db.Port, db.Name);
}

std::string DatabaseConfig::GetDSN() const { return config::GetDSN(*this); }

Config load() {
  Config cfg;
  if (auto loaded = dotenv::Load(".env"); !loaded) {
    logging::Error(fmt::format("not possible to load env: {}", loaded.error().What()));
  }
  LoadSection(cfg.Database, "not possible to load env variables for database : ");
  LoadSection(cfg.Server, "not possible to load env variables for server : ");
  LoadSection(cfg.Auth, "not possible to load env variables for auth : ");
  // Apart from Email, the remaining sections hold only texts and lists, which always convert;
  // their messages are there so that a future field of another kind cannot fail silently.
  LoadSection(cfg.OAuth.Google, "not possible to load env variables for oauth : ");
  LoadSection(cfg.App, "not possible to load env variables for app : ");
  LoadSection(cfg.Email, "not possible to load env variables for email : ");
  LoadSection(cfg.I18n, "not possible to load env variables for i18n : ");
  LoadSection(cfg.Pdf, "not possible to load env variables for pdf : ");
  LoadSection(cfg.GoogleTranslate, "not possible to load env variables for google translate : ");
  LoadSection(cfg.ProductText, "not possible to load env variables for product texts : ");
  LoadSection(cfg.TranslationLimits,
              "not possible to load env variables for translation limits : ");
  LoadSection(cfg.TranslationJobs, "not possible to load env variables for translation jobs : ");
  LoadSection(cfg.Housekeeping, "not possible to load env variables for housekeeping : ");
  return cfg;
}

void Init() {
  std::call_once(init_once, [] { instance = load(); });
}

const Config& cfg() {
  // A reader that runs before main's Init (a test, a static) still gets a loaded record.
  Init();
  return *instance;
}

}  // namespace config
