// The norvo API process: configuration, database, the service put together (web::Build), HTTP
// server.

#include <unistd.h>

#include <cstdio>

#include "app/cmd/grant_admin.hpp"
#include "app/cmd/process_init.hpp"
#include "app/config/config.hpp"
#include "app/db/db.hpp"
#include "app/delivery/web/build.hpp"
#include "app/delivery/web/server.hpp"
#include "app/ops/ops.hpp"
#include "app/utils/version/version.hpp"
#include "lib/flags/flags.hpp"
#include "lib/log/log.hpp"

int main(int argc, char** argv) {
  // Before any thread exists, so every thread inherits the blocked stop signals.
  web::BlockStopSignals();
  cmd::InitLibraries();

  ops::EarlyLogFormat();
  config::Init();
  const config::Config& cfg = config::cfg();
  ops::ApplyLogFormat(cfg.Server);
  ops::EnableMetrics(cfg.Server);
  web::ConfigureOffloadPools(cfg.Server);
  const db::Database database;
  database.Connect(cfg.Database);

  bool show_version = false;
  flags::FlagSet flag_set(argc > 0 ? argv[0] : "norvo");
  std::string grant_admin;
  flag_set.Bool("version", &show_version, false, "Show version information");
  flag_set.String("grant-admin", &grant_admin, "",
                  "Make the verified account with this e-mail an administrator, then exit");
  switch (flag_set.Parse(argc, argv)) {
    case flags::ParseResult::kHelp: return 0;
    case flags::ParseResult::kError: return 2;
    case flags::ParseResult::kOk: break;
  }
  if (show_version) {
    logging::Print(version::String() + "\n");
    return 0;
  }
  if (!grant_admin.empty()) return cmd::GrantAdmin(database, grant_admin);

  http::App app(web::HttpOptions(cfg.Server));
  web::Server server = web::Server::New(app, cfg);
  const std::unique_ptr<web::Components> service = web::Build(server, database);

  if (auto ran = server.Run(); !ran) {
    logging::Fatal("Failed to start server: " + ran.error().What());
  }
  // E-mails queued by the last requests go out within the same shutdown limit; what is left was
  // logged, and its senders still run, so leave without running destructors under them.
  if (!service->outbox->Drain(server.ShutdownDeadline())) {
    std::fflush(nullptr);
    _exit(0);
  }
  // The job workers stopped claiming at the signal; abandoned translation calls may still run on
  // their threads: then leave without destructors too.
  if (!service->jobs->Stop()) {
    std::fflush(nullptr);
    _exit(0);
  }
  return 0;
}
