// The norvo API process: configuration, database, translation catalogue, HTTP server.

#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <utility>

#include "app/cmd/process_init.hpp"
#include "app/config/config.hpp"
#include "app/db/db.hpp"
#include "app/delivery/web/server.hpp"
#include "app/service/emailService/outbox.hpp"
#include "app/service/langsService/lang_service.hpp"
#include "app/utils/i18n/i18n.hpp"
#include "app/utils/version/version.hpp"
#include "lib/flags/flags.hpp"
#include "lib/log/log.hpp"

namespace {

void LoadCatalogue() {
  if (auto loaded = langsService::LangSrv().LoadTranslations(); !loaded) {
    logging::Print("Warning: Failed to load translations on startup: " + loaded.error().What());
  } else {
    logging::Print("Translations loaded successfully on startup");
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Before any thread exists, so every thread inherits the blocked stop signals.
  web::BlockStopSignals();
  cmd::InitLibraries();

  config::Init();
  const config::Config& cfg = config::cfg();
  web::ConfigureOffloadPools(cfg.Server);
  db::Init(cfg.Database);
  i18n::TransStore();
  langsService::InitLangSrv(db::DB());

  bool show_version = false;
  flags::FlagSet flag_set(argc > 0 ? argv[0] : "norvo");
  flag_set.Bool("version", &show_version, false, "Show version information");
  switch (flag_set.Parse(argc, argv)) {
    case flags::ParseResult::kHelp: return 0;
    case flags::ParseResult::kError: return 2;
    case flags::ParseResult::kOk: break;
  }
  if (show_version) {
    logging::Print(version::String() + "\n");
    return 0;
  }

  http::App app(web::HttpOptions(cfg.Server));
  web::Server server = web::Server::New(app, cfg);
  if (auto setup = server.Setup(); !setup) {
    logging::Fatal("Failed to setup server: " + setup.error().What());
  }

  const bool connected = db::DB() != nullptr;
  LoadCatalogue();
  langsService::StartLanguageRefresh();
  if (!connected) {
    // A server that comes up later gets the same start-up steps once the retry reaches it.
    db::OnConnected([](const std::shared_ptr<sql::Pool>&) { LoadCatalogue(); });
    db::KeepConnecting(cfg.Database);
  }

  if (auto ran = server.Run(); !ran) {
    logging::Fatal("Failed to start server: " + ran.error().What());
  }
  // E-mails queued by the last requests go out within the same shutdown limit; what is left was
  // logged, and its senders still run, so leave without running destructors under them.
  if (!emailService::DrainProcessOutbox(server.ShutdownDeadline())) {
    std::fflush(nullptr);
    _exit(0);
  }
  return 0;
}
